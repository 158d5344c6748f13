#pragma once
// What sets the three look-ups apart: their console texts, their paths on the service, how an entry
// is written into the request path, and their result columns.
#include <cstddef>
#include <string_view>
#include <span>

// The service, in the request URLs and in the "Link" cells alike.
inline constexpr std::string_view virusTotalHost = "www.virustotal.com";

// Where a result cell comes from.
enum class CellSource {
  Status,  // the HTTP status in decimal
  Entry,   // the list entry as read
  Link,    // the service's page of the entry
  Date,    // getJsonDate at the path, for status 200 only
  Value,   // getJsonValue at the path with "Unknown", for status 200 only
};

struct ResultColumn {
  std::string_view name;
  CellSource source;
  std::span<const std::string_view> path;  // from the response's root ("data", "attributes", ...)
};

enum class EntryEncoding {
  Form,         // a space becomes "+"
  PathSegment,  // ":" is kept, a space is "%20"
};

struct LookupKind {
  std::string_view title;             // "Started the VirusTotal Domain Lookup command"
  std::string_view description;       // the first description line
  std::string_view loadingLine;       // "Loading domains. Please wait."
  std::string_view loadedPrefix;      // "Loaded domains: "
  std::string_view summaryPrefix;     // "Finished querying domains. "
  std::string_view summarySuffix;     // " Malicious domains found."
  std::string_view maliciousPrefix;   // "Found malicious domains: "
  std::string_view notFoundPrefix;    // "Domain not found: "
  std::string_view apiPath;           // "/api/v3/domains/"
  std::string_view linkPath;          // "/gui/domain/"
  EntryEncoding encoding;
  std::span<const ResultColumn> columns;  // in CSV order: "Response", the item column, ..., "Link"
};

// Every column list starts with "Response" and the item column.
inline constexpr size_t statusColumn = 0;
inline constexpr size_t itemColumn = 1;

extern const LookupKind domainLookup;
extern const LookupKind hashLookup;
extern const LookupKind ipLookup;

// Index of the column of that name in the kind's column list.
size_t columnIndex(const LookupKind& kind, std::string_view name);

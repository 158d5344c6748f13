#pragma once
// The look-up run shared by vt-domain-lookup, vt-hash-lookup and vt-ip-lookup.
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/virustotal/vt_kind.h"

struct LookupOptions {
  const std::string& apiKey;
  const std::string& list;  // the indicator list file
  const std::string& jsonOutput;
  const std::string& output;
  int64_t rateLimit;
  bool quiet;
};

// Looks every entry of the list up, one request task each, started one every
// pauseMilliseconds(rateLimit), and reports the results on the console, in the CSV file and in the
// JSON array of responses.
void virusTotalLookup(const LookupKind& kind, const LookupOptions& options);

// The pause after each task start, trunc(60.0 / rate * 1000.0) ms, and the estimate of the whole run,
// trunc(entries * (60.0 / rate)) s, for a rate of at least 1 per minute.
int64_t pauseMilliseconds(int64_t rateLimit);
int64_t estimatedSeconds(int64_t entryCount, int64_t rateLimit);

// Whether a "MaliciousCount" cell, read as a whole decimal number (an optional sign and digits, of
// any length), is above 0. Any other text raises [ValueError], naming the entry and the cell.
bool isMaliciousCount(std::string_view cell, std::string_view entry);

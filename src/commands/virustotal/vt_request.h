#pragma once
// One look-up of one list entry: the request path, the HTTPS GET, and the result row with the kept
// response.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "commands/virustotal/vt_budget.h"
#include "commands/virustotal/vt_kind.h"
#include "general/csv.h"
#include "general/https.h"

// What a request task sends back: the row of the kind's columns (cells it does not set are empty)
// and, when the run writes a JSON file, the response as that file shows it. The task formats the
// response itself, so that the formatting is done on the workers while the run keeps its pace.
struct VirusTotalResult {
  // What the answer holds of the run's budget, until the result is taken; given back once the
  // cells and the response are gone.
  AnswerShare share;
  RowTable row;
  // The element of a status-200 answer in the array of responses (readResponse), "{}" for any
  // other status; empty when no JSON file is written.
  std::string response;
};

// The entry as it goes into the request path. Letters, digits and "-" "." "_" "~" are kept (and
// ":" in a path segment); a space is "+" in form encoding; every other byte is "%" and two upper-case
// hexadecimal digits. An entry that is exactly "." or ".." is written "%2E" or "%2E%2E", so that no
// request leaves the kind's collection.
std::string encodeEntry(std::string_view entry, EntryEncoding encoding);
std::string requestPath(const LookupKind& kind, std::string_view entry);
// The longest request URL of a look-up. libcurl takes a URL of up to maxUrlBytes, but it cannot
// send a request much over 1 MiB and stalls sending one of some 130 KB; real entries give URLs of
// under 300 bytes.
inline constexpr size_t maxRequestUrlBytes = 65536;
// Whether the entry's request URL stays within maxRequestUrlBytes.
bool fitsInRequest(const LookupKind& kind, std::string_view entry);

// The result of an answer, with the response kept when `keepResponse`. For status 200 the body must
// be one JSON value: otherwise the parse error is raised [JsonParsingError]; a body nested deeper
// than maxResponseDepth, or a kept response larger than maxResponseElementBytes, fails as the
// request would ("GET <url> failed: ..." [HttpError]). Other statuses ignore the body. The answer's
// `share` goes into the result, told of what the reading holds with the body while it grows.
VirusTotalResult lookupResult(const LookupKind& kind, const std::string& entry, long status,
                              const std::string& body, bool keepResponse, AnswerShare share = {});

// Thrown by a look-up whose answer is 401: the service refused the API key, so that no other
// look-up of the run can succeed either.
struct ApiKeyRefused {};

// Sends the one request of an entry and builds its result, its answer held within `budget` from
// its first byte; transport failures are raised, and an answer of 401 throws ApiKeyRefused.
VirusTotalResult lookUpEntry(const LookupKind& kind, const std::string& entry, const HttpHeaders& headers,
                             bool keepResponse, AnswerBudget& budget, const std::atomic<bool>* abandon);

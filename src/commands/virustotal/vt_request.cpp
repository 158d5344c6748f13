#include "commands/virustotal/vt_request.h"

#include <utility>

#include "commands/virustotal/vt_response.h"

namespace {

bool keptAsIs(unsigned char c, EntryEncoding encoding) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c == '-' || c == '.' || c == '_' || c == '~') return true;
  return c == ':' && encoding == EntryEncoding::PathSegment;
}

}  // namespace

std::string encodeEntry(std::string_view entry, EntryEncoding encoding) {
  // A dot segment would take the request up the path (the client sends the path as it is).
  if (entry == ".") return "%2E";
  if (entry == "..") return "%2E%2E";
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(entry.size());
  for (const char byte : entry) {
    const auto c = static_cast<unsigned char>(byte);
    if (keptAsIs(c, encoding)) {
      encoded += byte;
    } else if (c == ' ' && encoding == EntryEncoding::Form) {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += hexDigits[c >> 4];
      encoded += hexDigits[c & 0xF];
    }
  }
  return encoded;
}

std::string requestPath(const LookupKind& kind, std::string_view entry) {
  return std::string(kind.apiPath) + encodeEntry(entry, kind.encoding);
}

bool fitsInRequest(const LookupKind& kind, std::string_view entry) {
  return httpsUrl(virusTotalHost, requestPath(kind, entry)).size() <= maxRequestUrlBytes;
}

VirusTotalResult lookupResult(const LookupKind& kind, const std::string& entry, long status,
                              const std::string& body, bool keepResponse, AnswerShare share) {
  VirusTotalResult result;
  result.share = std::move(share);
  result.row.resize(kind.columns.size());
  if (status == 200) {
    // What is kept of the answer is bounded as its body is, and fails as an oversize body does.
    // The depth is checked first, so that the reading never meets deeper nesting.
    auto fail = [&](const std::string& reason) {
      raiseFailedGet(httpsUrl(virusTotalHost, requestPath(kind, entry)), reason);
    };
    if (nestsDeeperThan(body, maxResponseDepth)) {
      fail("the body is nested deeper than " + std::to_string(maxResponseDepth) + " levels");
    }
    const ReadingGrowth onGrowth = [&](size_t bytes) { holdAnswerBytes(result.share, body.capacity() + bytes); };
    if (!readResponse(body, kind, result.row, keepResponse ? &result.response : nullptr, maxResponseElementBytes,
                      onGrowth) &&
        keepResponse) {
      fail("the body indented for the JSON file is larger than " + std::to_string(maxResponseElementBytes) + " bytes");
    }
  } else if (keepResponse) {
    result.response = "{}";
  }
  for (size_t i = 0; i < kind.columns.size(); ++i) {
    std::string& cell = result.row[i];
    switch (kind.columns[i].source) {
      case CellSource::Status: cell = std::to_string(status); break;
      case CellSource::Entry: cell = entry; break;
      case CellSource::Link:
        cell = "https://" + std::string(virusTotalHost) + std::string(kind.linkPath) + entry;
        break;
      case CellSource::Date:
      case CellSource::Value: break;  // read from a status-200 answer, empty for any other
    }
  }
  return result;
}

VirusTotalResult lookUpEntry(const LookupKind& kind, const std::string& entry, const HttpHeaders& headers,
                             bool keepResponse, AnswerBudget& budget, const std::atomic<bool>* abandon) {
  AnswerShare share(budget, abandon);
  HttpsLimits limits;
  limits.onBodyGrowth = [&share](size_t bytes) { holdAnswerBytes(share, bytes); };
  HttpsResponse response = httpsGet(virusTotalHost, requestPath(kind, entry), headers, abandon, limits);
  if (response.status == 401) throw ApiKeyRefused{};
  VirusTotalResult result = lookupResult(kind, entry, response.status, response.body, keepResponse, std::move(share));
  // The body is dropped: the result holds what it keeps.
  response.body = std::string();
  size_t kept = result.response.capacity();
  for (const std::string& cell : result.row) kept += cell.capacity();
  holdAnswerBytes(result.share, kept);
  return result;
}

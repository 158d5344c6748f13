#include "commands/virustotal/vt_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "general/errors.h"

namespace {

// Form turns a blank into a plus sign and escapes a colon, while PathSegment writes %20 and keeps
// the colon, which IPv6 addresses need. Both escape slash, question mark and hash, so that an
// entry cannot end its segment early.
TEST(VtRequest, EntriesAreEncodedIntoOnePathSegment) {
  struct Case {
    EntryEncoding encoding;
    // A std::string, because one entry holds a zero byte, at which a plain C string would end.
    std::string entry;
    const char* expected;
  } cases[] = {
      {EntryEncoding::Form, "a b", "a+b"},
      {EntryEncoding::Form, "\xC3\xBC.example", "%C3%BC.example"},
      {EntryEncoding::Form, "AZaz09-._~", "AZaz09-._~"},
      {EntryEncoding::Form, "+*:", "%2B%2A%3A"},
      {EntryEncoding::Form, "/?#%", "%2F%3F%23%25"},
      {EntryEncoding::Form, "x\r\n\x7F\xFF", "x%0D%0A%7F%FF"},
      {EntryEncoding::Form, std::string("a\0b", 3), "a%00b"},
      {EntryEncoding::PathSegment, "a b", "a%20b"},
      {EntryEncoding::PathSegment, "2001:db8::1", "2001:db8::1"},
      {EntryEncoding::PathSegment, "ab/cd?e#f", "ab%2Fcd%3Fe%23f"},
      {EntryEncoding::PathSegment, "1.2.3.4 ", "1.2.3.4%20"},
      {EntryEncoding::PathSegment, "d41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f00b204e9800998ecf8427e"},
      // Dot segments would leave the collection; longer runs of dots are ordinary names.
      {EntryEncoding::Form, ".", "%2E"},
      {EntryEncoding::Form, "..", "%2E%2E"},
      {EntryEncoding::PathSegment, "..", "%2E%2E"},
      {EntryEncoding::PathSegment, "...", "..."},
      {EntryEncoding::PathSegment, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeEntry(c.entry, c.encoding), c.expected) << c.entry;
  // The kind decides the encoding: the plus sign shows Form for domains, and the bare colons show
  // PathSegment for addresses. An empty entry leaves the collection path with its final slash.
  EXPECT_EQ(requestPath(domainLookup, "a b"), "/api/v3/domains/a+b");
  EXPECT_EQ(requestPath(hashLookup, ""), "/api/v3/files/");
  EXPECT_EQ(requestPath(ipLookup, "::1"), "/api/v3/ip_addresses/::1");
}

TEST(VtRequest, AnEntryFitsWhileItsRequestUrlStaysWithinWhatTheClientCanSend) {
  EXPECT_EQ(maxRequestUrlBytes, 65536u);
  // A space goes out as three bytes in a path segment, as "+" in form encoding.
  const size_t room = maxRequestUrlBytes - std::string_view("https://www.virustotal.com/api/v3/files/").size();
  EXPECT_TRUE(fitsInRequest(hashLookup, std::string(room, 'a')));
  EXPECT_FALSE(fitsInRequest(hashLookup, std::string(room + 1, 'a')));
  EXPECT_TRUE(fitsInRequest(hashLookup, std::string(room / 3, ' ')));
  EXPECT_FALSE(fitsInRequest(hashLookup, std::string(room / 3 + 1, ' ')));
  const size_t domainRoom = maxRequestUrlBytes - std::string_view("https://www.virustotal.com/api/v3/domains/").size();
  EXPECT_TRUE(fitsInRequest(domainLookup, std::string(domainRoom, ' ')));
  EXPECT_FALSE(fitsInRequest(domainLookup, std::string(domainRoom + 1, ' ')));
}

// The named cells of a result, "-" for a cell the result leaves empty.
std::vector<std::string> cells(const LookupKind& kind, const VirusTotalResult& result,
                               const std::vector<std::string_view>& names) {
  std::vector<std::string> values;
  for (std::string_view name : names) {
    const std::string& cell = result.row.at(columnIndex(kind, name));
    values.push_back(cell.empty() ? "-" : cell);
  }
  return values;
}

TEST(VtRequest, Status200CellsFollowTheirPathsWithUnknownForWhatIsMissing) {
  const std::string body =
      R"({"data":{"attributes":{"creation_date":3600,"last_analysis_date":0,"last_modification_date":-1,)"
      R"("whois_date":"2020","last_analysis_stats":{"malicious":12,"harmless":true,"suspicious":"5",)"
      R"("undetected":2.5},"reputation":-12,"whois":"a\nb","last_https_certificate":{"issuer":{"C":"US"}}}}})";
  const VirusTotalResult result = lookupResult(domainLookup, "bad example", 200, body, false);
  std::vector<std::string> expected = {"200", "bad example", "1970-01-01 01:00:00", "1970-01-01 00:00:00",
                                       "1969-12-31 23:59:59", "1970-01-01 00:00:00", "12", "Unknown", "5",
                                       "Unknown", "Unknown", "Unknown", "-12", "Unknown", "a\nb", "Unknown",
                                       "Unknown", "Unknown", "US",
                                       // The link keeps the entry as read.
                                       "https://www.virustotal.com/gui/domain/bad example"};
  EXPECT_EQ(result.row, expected);
  EXPECT_EQ(result.response, "");  // no JSON file, nothing kept
}

TEST(VtRequest, AnEmptyObjectGivesUnknownCellsAndOtherStatusesKeepOnlyThreeCells) {
  const VirusTotalResult empty = lookupResult(hashLookup, "h", 200, "{}", true);
  EXPECT_EQ(empty.row, (std::vector<std::string>{"200", "h", "Unknown", "Unknown", "Unknown", "Unknown",
                                                      "Unknown", "Unknown", "https://www.virustotal.com/gui/file/h"}));
  EXPECT_EQ(empty.response, "{}");

  // Any other status ignores the body, JSON or not.
  for (const long status : {404L, 429L, 301L, 500L}) {
    const VirusTotalResult other = lookupResult(ipLookup, "1.2.3.4", status, R"({"data":{"attributes":{}}})", true);
    EXPECT_EQ(cells(ipLookup, other, {"Response", "IP-Address", "Link", "MaliciousCount", "LastAnalysisDate"}),
              (std::vector<std::string>{std::to_string(status), "1.2.3.4",
                                        "https://www.virustotal.com/gui/ip_addresses/1.2.3.4", "-", "-"}));
    EXPECT_EQ(other.response, "{}");
  }
  EXPECT_EQ(lookupResult(ipLookup, "x", 502, "<html>", true).row[0], "502");
}

TEST(VtRequest, TheKeptResponseIsItsElementOfTheJsonArray) {
  // Members in the order received, one level deeper than the array, line breaks in texts escaped.
  const VirusTotalResult result =
      lookupResult(hashLookup, "h", 200, R"({"b":{"x":[1,"a\nb",2.50]},"a":[],"e":{}})", true);
  EXPECT_EQ(result.response,
            "{\n    \"b\": {\n      \"x\": [\n        1,\n        \"a\\nb\",\n        2.5\n      ]\n    },\n"
            "    \"a\": [],\n    \"e\": {}\n  }");
  EXPECT_EQ(lookupResult(hashLookup, "h", 200, "7", true).response, "7");
}

TEST(VtRequest, TheCellsAndTheKeptResponseAgreeOnHugeNumbersAndRepeatedMembers) {
  // The first "data" counts for the cells and for the JSON file alike.
  const VirusTotalResult twice = lookupResult(hashLookup, "h", 200,
                                              R"({"data":{"attributes":{"last_analysis_stats":{"malicious":0}}},)"
                                              R"("data":{"attributes":{"last_analysis_stats":{"malicious":9}}}})",
                                              true);
  EXPECT_EQ(cells(hashLookup, twice, {"MaliciousCount"}), std::vector<std::string>{"0"});
  EXPECT_EQ(twice.response,
            "{\n    \"data\": {\n      \"attributes\": {\n        \"last_analysis_stats\": {\n          \"malicious\": 0\n"
            "        }\n      }\n    }\n  }");
  // A number beyond the range of a double is another kind for the cells and kept as received.
  for (const bool keep : {false, true}) {
    const VirusTotalResult huge =
        lookupResult(hashLookup, "h", 200,
                     R"({"data":{"attributes":{"last_analysis_stats":{"malicious":1e400,"harmless":-1e400}}}})", keep);
    EXPECT_EQ(cells(hashLookup, huge, {"MaliciousCount", "HarmlessCount"}),
              (std::vector<std::string>{"Unknown", "Unknown"}));
    EXPECT_EQ(huge.response.find("\"malicious\": 1e400,\n") != std::string::npos, keep) << huge.response;
  }
}

TEST(VtRequest, AnAnswerNestedDeeperThan64LevelsFailsAsTheRequestWould) {
  auto nested = [](size_t levels) {
    std::string body = R"({"data":{"attributes":{"last_analysis_stats":{"malicious":0}}},"x":)";
    body.append(levels - 1, '[');
    body.append(levels - 1, ']');
    return body + "}";
  };
  for (const bool keep : {false, true}) {
    EXPECT_EQ(lookupResult(hashLookup, "h", 200, nested(64), keep).row[0], "200");
    for (const size_t levels : {65u, 1000u, 5000u}) {
      try {
        lookupResult(hashLookup, "a b", 200, nested(levels), keep);
        ADD_FAILURE() << levels;
      } catch (const UnhandledError& error) {
        EXPECT_EQ(error.message,
                  "GET https://www.virustotal.com/api/v3/files/a%20b failed: the body is nested deeper than 64 levels");
        EXPECT_EQ(error.kind, "HttpError");
      }
    }
  }
  // Any other status ignores the body, however deep.
  EXPECT_EQ(lookupResult(hashLookup, "h", 404, nested(1000), true).response, "{}");
}

TEST(VtRequest, CertificateCellsAreUnknownOneByOne) {
  const std::vector<std::string_view> names = {"SSL-CommonName", "SSL-IssuerCountry", "SSL-ValidAfter",
                                                "SSL-ValidUntil", "SSL-Issuer", "LastHTTPSCertDate"};
  const VirusTotalResult none = lookupResult(ipLookup, "x", 200, R"({"data":{"attributes":{}}})", false);
  EXPECT_EQ(cells(ipLookup, none, names), std::vector<std::string>(6, "Unknown"));
  const VirusTotalResult partial = lookupResult(
      ipLookup, "x", 200, 
      R"({"data":{"attributes":{"last_https_certificate_date":86400,"last_https_certificate":{)"
      R"("subject":{"CN":"*.example"},"issuer":{"C":"DE","CN":"CA"},"validity":{"not_before":"2024-01-01"}}}}})",
      false);
  // 86400 seconds are one day, hence January 2nd. The issuer has a CN, yet SSL-Issuer stays
  // Unknown, so that cell is not filled from CN.
  EXPECT_EQ(cells(ipLookup, partial, names),
            (std::vector<std::string>{"*.example", "DE", "2024-01-01", "Unknown", "Unknown", "1970-01-02 00:00:00"}));
  // "data" or "attributes" of another kind than an object: every cell is still filled.
  const VirusTotalResult odd = lookupResult(ipLookup, "x", 200, R"({"data":{"attributes":null}})", false);
  EXPECT_EQ(cells(ipLookup, odd, names), std::vector<std::string>(6, "Unknown"));
  EXPECT_EQ(cells(ipLookup, lookupResult(ipLookup, "x", 200, "[1]", false), {"LastWhoisDate"}),
            std::vector<std::string>{"Unknown"});
}

TEST(VtRequest, A200BodyThatIsNotJsonIsAnError) {
  struct Case {
    const char* body;
    const char* message;
  } cases[] = {
      {"", "input(1, 1) Error: { expected"},
      {"<html>", "input(1, 1) Error: { expected"},
      {"{\"data\":\n{", "input(2, 2) Error: string literal expected"},
  };
  for (const Case& c : cases) {
    try {
      lookupResult(domainLookup, "x", 200, c.body, true);
      ADD_FAILURE() << c.body;
    } catch (const UnhandledError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.body;
      EXPECT_EQ(error.kind, "JsonParsingError") << c.body;
    }
  }
}

}  // namespace

// End-to-end cases of vt-domain-lookup, vt-hash-lookup and vt-ip-lookup. The runs that reach the
// service take place in a private network and mount namespace against the fake HTTPS server of
// tests/e2e/virustotal/, which records every request it receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using nlohmann::json;

// runAgainstService searches the console output and the result files for this text, so no entry,
// fixture or expected message may contain it.
const std::string apiKey = "KEY-7d1c9e04b5";
// Prefix of the expected links, of the URL in expected error reports and of the redirect target.
// The look-ups address the service by this name, and the recorded Host header is compared with its
// host part.
const std::string host = "https://www.virustotal.com";

// The expected texts, paths and CSV layout of one look-up command. The helpers and tests take a
// Kind, so one test body can check all three commands against the same rules.
struct Kind {
  std::string command;
  std::string listOption;
  std::string title;
  std::string description;
  std::string loading;
  std::string loaded;
  std::string summaryPrefix;
  std::string summarySuffix;
  std::string maliciousPrefix;
  std::string notFoundPrefix;
  std::string apiPath;
  std::string linkPath;
  std::string csvHeader;
  // Number of header names, Link included. bareRow derives its run of commas from it, so it has to
  // change together with csvHeader.
  int columns;
};

// The console texts are compared character for character, spaces included: the summary is
// summaryPrefix, the number and summarySuffix joined without a separator. The header ends with a
// comma before its CR LF, and the data rows do the same.
const Kind domainKind{
    "vt-domain-lookup", "-d", "Started the VirusTotal Domain Lookup command",
    "This command will lookup a list of domains on VirusTotal.", "Loading domains. Please wait.",
    "Loaded domains: ", "Finished querying domains. ", " Malicious domains found.", "Found malicious domains: ",
    "Domain not found: ", "/api/v3/domains/", "/gui/domain/",
    "Response,Domain,CreationDate,LastAnalysisDate,LastModifiedDate,LastWhoisDate,MaliciousCount,HarmlessCount,"
    "SuspiciousCount,UndetectedCount,CommunityVotesHarmless,CommunityVotesMalicious,Reputation,Registrar,WhoisInfo,"
    "SSL-ValidAfter,SSL-ValidUntil,SSL-Issuer,SSL-IssuerCountry,Link,\r\n",
    20};

const Kind hashKind{
    "vt-hash-lookup", "-H", "Started the VirusTotal Hash Lookup command",
    "This command will lookup a list of file hashes on VirusTotal.", "Loading hashes. Please wait.",
    "Loaded hashes: ", "Finished querying hashes. ", " Malicious hashes found.", "Found malicious hashes: ",
    "Hash not found: ", "/api/v3/files/", "/gui/file/",
    "Response,Hash,FirstInTheWildDate,FirstSubmissionDate,LastSubmissionDate,MaliciousCount,HarmlessCount,"
    "SuspiciousCount,Link,\r\n",
    9};

const Kind ipKind{
    "vt-ip-lookup", "-i", "Started the VirusTotal IP Lookup command",
    "This command will lookup a list of IP addresses on VirusTotal.", "Loading IP addresses. Please wait.",
    "Loaded IP addresses: ", "Finished querying IP addresses. ", " Malicious IP addresses found.",
    "Found malicious IP address: ", "IP address not found: ", "/api/v3/ip_addresses/", "/gui/ip_addresses/",
    "Response,IP-Address,SSL-CommonName,SSL-IssuerCountry,LastAnalysisDate,LastModifiedDate,LastHTTPSCertDate,"
    "LastWhoisDate,MaliciousCount,HarmlessCount,SuspiciousCount,UndetectedCount,CommunityVotesHarmless,"
    "CommunityVotesMalicious,Reputation,RegionalInternetRegistry,Network,Country,AS-Owner,SSL-ValidAfter,"
    "SSL-ValidUntil,SSL-Issuer,WhoisInfo,Link,\r\n",
    24};

// The CSV rows of the answers in tests/fixtures/virustotal, for the entry each answer describes.
const std::string domainFixtureRow =
    "200,cdn-update.example,2022-04-29 12:16:07,2024-05-31 16:08:37,2024-05-31 16:13:20,2024-05-18 02:40:00,5,58,1,"
    "27,1,7,-12,\"Example Registrar, LLC\",\"Domain Name: CDN-UPDATE.EXAMPLE\nRegistrar: Example Registrar, "
    "LLC\nCreation Date: 2022-04-29T12:16:07Z\nUpdated Date: 2023-04-29T12:16:07Z\nName Server: "
    "NS1.CDN-UPDATE.EXAMPLE\nDNSSEC: unsigned\",2024-05-31 00:00:00,2024-08-29 23:59:59,Example Trust "
    "Services,US,https://www.virustotal.com/gui/domain/cdn-update.example,\r\n";
// Defined ahead of the row below because that row is built from it: variables of one source file
// are initialised in the order of their definitions. The same value serves as list entry, item
// field and end of the link.
const std::string hashEntry = "6f2c8a1e4b7d90c3e5a1f8b2d4c6e0a9b3d5f7e1c9a2b4d6f8e0a1c3e5b7d9f1";
const std::string hashFixtureRow = "200," + hashEntry +
                                   ",2023-11-14 23:13:20,2023-11-16 02:00:00,2024-05-28 12:40:00,41,0,2,"
                                   "https://www.virustotal.com/gui/file/" +
                                   hashEntry + ",\r\n";
const std::string ipFixtureRow =
    "200,203.0.113.54,portal.hosting.example,BE,2024-06-01 00:00:00,2024-06-01 00:05:00,2024-05-23 21:33:20,"
    "2024-05-06 12:53:20,3,61,0,27,2,4,-3,RIPE NCC,203.0.113.0/24,DE,Example Hosting GmbH,2024-01-16 12:00:00,"
    "2025-01-15 12:00:00,Example CA nv-sa,\"inetnum: 203.0.113.0 - 203.0.113.255\nnetname: "
    "EXAMPLE-HOSTING-NET\ncountry: DE\norg-name: Example Hosting GmbH\nsource: "
    "RIPE\",https://www.virustotal.com/gui/ip_addresses/203.0.113.54,\r\n";

// The row of an answer other than 200: status, entry and link, every other field empty.
std::string bareRow(const Kind& kind, const std::string& status, const std::string& entry) {
  // The entry's own comma is followed by one comma for each empty field between entry and link.
  // With the 9 columns of hashKind that is 9 - 3 = 6 commas, the 3 being status, entry and link.
  // The entry goes into the cell and into the link exactly as it was read, not URL-encoded.
  return status + "," + entry + "," + std::string(static_cast<size_t>(kind.columns - 3), ',') + host +
         kind.linkPath + entry + ",\r\n";
}

std::string sizeText(size_t bytes) {
  // Whole bytes up to 1023, then kilobytes with two decimals: 1023 gives "1023 Bytes", 1024 gives
  // "1.00 KB" and 1536 gives "1.50 KB". There is no larger unit.
  if (bytes < 1024) return std::to_string(bytes) + " Bytes";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f KB", static_cast<double>(bytes) / 1024.0);
  return text;
}

// The console of a run with -q, from the title line to the estimate.
std::string opening(const Kind& kind, size_t entries, int rate, const std::string& estimate) {
  // A run that fails during its look-ups prints this part and nothing after it, which is why it is
  // kept apart from closing. The estimate is passed in as text rather than calculated here, so a
  // test states the value it expects.
  return kind.title + "\n\n" + kind.description +
         "\nSpecify -j results.json to save the original JSON responses.\n"
         "The default rate is 4 requests per minute so increase this if you have a premium membership.\n\n" +
         kind.loading + "\n\n" + kind.loaded + std::to_string(entries) + "\nRate limit per minute: " +
         std::to_string(rate) + "\n\nEstimated time: " + estimate + "\n\n";
}

// The console after the look-ups: summary, per-result lines, saved lines (empty paths: none) and footer.
std::string closing(const Kind& kind, int malicious, const std::string& resultLines, const std::string& dir,
                    const std::string& csv, const std::string& jsonFile) {
  // The malicious number counts entries, not detections: one domain with five detections adds 1.
  // resultLines must bring its own line ends, one after each line.
  std::string text = "\n" + kind.summaryPrefix + std::to_string(malicious) + kind.summarySuffix + "\n\n" + resultLines;
  if (!csv.empty()) {
    // The size is taken from the file the run has just written, so closing has to be called after
    // the run and while the directory still exists. dir serves to find the file; the console names
    // the path as it was given on the command line. The blank line before the saved lines belongs
    // to the CSV line.
    text += "\nSaved CSV results to " + csv + " (" + sizeText(readFile(dir + "/" + csv).size()) + ")\n";
  }
  if (!jsonFile.empty()) {
    text += "Saved JSON responses to " + jsonFile + " (" + sizeText(readFile(dir + "/" + jsonFile).size()) + ")\n";
  }
  // The letters stand where maskElapsed replaces the changing numbers, so this text has to be
  // compared with masked output. The estimate in opening keeps its digits.
  return text + "\nElapsed time: H hours, M minutes, S seconds\n\n";
}

// A JSON array of the given pretty-printed elements, as the look-ups write it.
std::string jsonArray(const std::vector<std::string>& elements) {
  // An empty array has no line break inside, unlike the form built below.
  if (elements.empty()) return "[]";
  std::string text = "[";
  for (size_t i = 0; i < elements.size(); ++i) {
    // Each element starts on a new line two spaces in, and each line break inside it gets two more
    // spaces. The elements "{}" and "{\n}" become "[\n  {},\n  {\n  }\n]". The elements must
    // therefore already be indented in steps of two, since nothing is parsed or reformatted here.
    text += i == 0 ? "\n  " : ",\n  ";
    for (char c : elements[i]) {
      text += c;
      if (c == '\n') text += "  ";
    }
  }
  return text + "\n]";
}

std::string fixtureText(const std::string& name) {
  // A line break left at the end of the fixture would be copied and indented by jsonArray, putting
  // an extra line before the comma or the closing bracket.
  std::string text = readFile(fixture("virustotal/" + name));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The lines of a CSV file, each with its CR LF.
std::vector<std::string> csvRows(const std::string& csv) {
  // Splitting at CR LF, not at a bare LF, keeps a row whole when a quoted field such as WhoisInfo
  // contains LF line breaks. The line end is put back so that the rows can be compared with the
  // expected rows and joined again.
  std::vector<std::string> rows = splitLines(csv, "\r\n");
  for (std::string& row : rows) row += "\r\n";
  return rows;
}

// The item field of a row (no test entry holds a comma or a quote).
std::string itemOf(const std::string& row) {
  // For "404,missing.example,,," the search starts at position 4 and stops at the next comma. For
  // the empty entry, "400,,", the two positions are equal and the result is an empty string.
  const size_t first = row.find(',') + 1;
  return row.substr(first, row.find(',', first) - first);
}

// ---------------------------------------------------------------------------------------------
// Runs that send no request.

std::vector<std::string> lookupArgs(const Kind& kind, const std::string& list, std::vector<std::string> more) {
  // The -q option leaves out the banner, which opening does not contain. Options in `more` come
  // last; without an -r among them the run uses the default rate of 4 that the tests expect.
  std::vector<std::string> args{kind.command, "-q", "-a", apiKey, kind.listOption, list};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A file of zero bytes holds no entry at all, in contrast to an empty line, which is one. With
// nothing to look up no request is sent, so the test runs without the sandbox. The run still
// succeeds and writes both files.
TEST(VirusTotalLookup, AnEmptyListGivesTheHeaderAloneAndAnEmptyArray) {
  for (const Kind* kind : {&domainKind, &hashKind, &ipKind}) {
    TempDir dir;
    writeFile(dir.file("list.txt"), "");
    const RunResult r = runBrenok(lookupArgs(*kind, "list.txt", {"-o", "r.csv", "-j", "r.json"}), dir.path);
    EXPECT_EQ(r.code, 0) << kind->command;
    EXPECT_EQ(r.err, "") << kind->command;
    EXPECT_EQ(readFile(dir.file("r.csv")), kind->csvHeader) << kind->command;
    EXPECT_EQ(readFile(dir.file("r.json")), "[]") << kind->command;
    EXPECT_EQ(maskElapsed(r.out), opening(*kind, 0, 4, "0 hours, 0 minutes, 0 seconds") +
                                      closing(*kind, 0, "", dir.path, "r.csv", "r.json"))
        << kind->command;
  }
}

TEST(VirusTotalLookup, WithoutOutputsNoFileIsWritten) {
  TempDir dir;
  writeFile(dir.file("list.txt"), "");
  RunResult r = runBrenok(lookupArgs(hashKind, "list.txt", {}), dir.path);
  EXPECT_EQ(r.code, 0);
  // With empty paths closing adds no saved lines, so the footer directly follows the summary.
  EXPECT_EQ(maskElapsed(r.out),
            opening(hashKind, 0, 4, "0 hours, 0 minutes, 0 seconds") + closing(hashKind, 0, "", dir.path, "", ""));
  // An empty -o counts as none for the commands where it is mandatory.
  r = runBrenok(lookupArgs(ipKind, "list.txt", {"-o", ""}), dir.path);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(maskElapsed(r.out),
            opening(ipKind, 0, 4, "0 hours, 0 minutes, 0 seconds") + closing(ipKind, 0, "", dir.path, "", ""));
  EXPECT_EQ(readFile(dir.file("list.txt")), "");
}

TEST(VirusTotalLookup, AMissingListEndsTheRunWithExitCodeOne) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  for (const std::string list : {"nolist.txt", "folder"}) {
    const RunResult r = runBrenok(lookupArgs(domainKind, list, {"-o", "r.csv"}), dir.path);
    EXPECT_EQ(r.code, 1) << list;
    EXPECT_EQ(r.out, "The file " + list + " does not exist.\n") << list;
    EXPECT_EQ(r.err, "") << list;
    EXPECT_FALSE(pathExists(dir.file("r.csv")));
  }
  // Without -q the banner comes first.
  const RunResult r = runBrenok({"vt-ip-lookup", "-a", apiKey, "-i", "nolist.txt", "-o", "r.csv"}, dir.path);
  EXPECT_EQ(r.out, bannerText() + "The file nolist.txt does not exist.\n");
  EXPECT_EQ(r.code, 1);
}

TEST(VirusTotalLookup, ARateLimitBelowOneAndAnOutputOverTheListOrTheOtherOutputAreRefused) {
  TempDir dir;
  writeFile(dir.file("list.txt"), "a.example\r\n");
  std::filesystem::create_symlink("list.txt", dir.file("link.txt"));
  std::filesystem::create_directory(dir.file("sub"));
  struct Case {
    std::vector<std::string> options;
    std::string out;
  } cases[] = {
      {{"-o", "r.csv", "-r", "0"}, "The rate limit must be at least 1 request per minute.\n\n"},
      {{"-o", "r.csv", "-r", "-5"}, "The rate limit must be at least 1 request per minute.\n\n"},
      {{"-o", "list.txt"},
       "The output file 'list.txt' is the input file 'list.txt'. Please specify a different output file path.\n"},
      {{"-o", "r.csv", "-j", "link.txt"},
       "The output file 'link.txt' is the input file 'list.txt'. Please specify a different output file path.\n"},
      {{"-o", "r.csv", "-j", "r.csv"},
       "The JSON output file 'r.csv' is the CSV output file 'r.csv'. Please specify a different output file path.\n"},
      {{"-o", "r.csv", "-j", "sub/../r.csv"}, "The JSON output file 'sub/../r.csv' is the CSV output file 'r.csv'. "
                                               "Please specify a different output file path.\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = runBrenok(lookupArgs(domainKind, "list.txt", c.options), dir.path);
    EXPECT_EQ(r.code, 1) << c.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "") << c.out;
    EXPECT_FALSE(pathExists(dir.file("r.csv")));
    EXPECT_EQ(readFile(dir.file("list.txt")), "a.example\r\n");
  }
}

// ---------------------------------------------------------------------------------------------
// Runs against the fake service.

const std::string& sandboxProblem() {
  // The lambda runs once, at the first call, and its result is kept for the rest of the process.
  // It tries a plain --version run in new namespaces; an empty text means that this worked. Runs
  // restricted to the tests without requests never start the probe.
  static const std::string problem = [] {
    const RunResult r = runBrenokUnder({"unshare", "-mn"}, {"--version"});
    return r.code == 0 ? std::string() : "network and mount namespaces are not permitted here (unshare -mn: " +
                                             r.err + ")";
  }();
  return problem;
}

class VirusTotalService : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so a machine that forbids the namespaces
    // reports skipped tests instead of failures.
    if (!sandboxProblem().empty()) GTEST_SKIP() << sandboxProblem();
  }

  // Runs brenok with `args` in `dir`, against a fake service that answers by `routes`. A run that
  // waits where it should not (a pace, a slow answer) is killed after 20 seconds.
  static RunResult runAgainstService(const TempDir& dir, const json& routes, const std::vector<std::string>& args,
                                     const std::vector<std::string>& sandboxOptions = {}) {
    writeFile(dir.file("routes.json"), routes.dump());
    std::vector<std::string> sandbox{"timeout", "-s", "KILL", "20", "unshare", "-mn", "sh",
                                     std::string(BRENOK_SOURCE_DIR) + "/tests/e2e/virustotal/sandbox.sh", dir.path};
    sandbox.insert(sandbox.end(), sandboxOptions.begin(), sandboxOptions.end());
    RunResult r = runBrenokUnder(sandbox, args, dir.path);
    if (r.code == 125) {
      ADD_FAILURE() << "the sandbox could not be set up:\n"
                    << (pathExists(dir.file("sandbox.log")) ? readFile(dir.file("sandbox.log")) : "");
    }
    // The key goes into the request header and nowhere else.
    EXPECT_EQ(r.out.find(apiKey), std::string::npos);
    EXPECT_EQ(r.err.find(apiKey), std::string::npos);
    for (const char* name : {"r.csv", "r.json"}) {
      if (pathExists(dir.file(name))) {
        EXPECT_EQ(readFile(dir.file(name)).find(apiKey), std::string::npos);
      }
    }
    return r;
  }

  // The requests the fake service received, in the order it logged them.
  static std::vector<json> requestsOf(const TempDir& dir) {
    std::vector<json> requests;
    // No log means that no request was recorded, which gives an empty list rather than an error.
    if (!pathExists(dir.file("requests.jsonl"))) return requests;
    std::istringstream lines(readFile(dir.file("requests.jsonl")));
    // The log holds one JSON object per line. A line that does not parse throws and so fails the
    // test.
    for (std::string line; std::getline(lines, line);) requests.push_back(json::parse(line));
    return requests;
  }

  // Requests overlap, so the order in the log can differ from the order of the list. Sorting makes
  // the comparison independent of that while keeping repeated paths, so a request too many or too
  // few still shows.
  static std::vector<std::string> sortedPaths(const std::vector<json>& requests) {
    std::vector<std::string> paths;
    for (const json& request : requests) paths.push_back(request["path"]);
    std::sort(paths.begin(), paths.end());
    return paths;
  }
};

json answer(int status, const std::string& bodyFile = "") {
  // The doubled braces make an object with one member; nlohmann::json turns a list of pairs that
  // each begin with a string into an object.
  json response{{"status", status}};
  if (!bodyFile.empty()) response["body_file"] = bodyFile;
  return response;
}

json answerWithBody(int status, const std::string& body) { return {{"status", status}, {"body", body}}; }

const std::string cleanBody =
    "{\n  \"data\": {\n    \"attributes\": {\n      \"last_analysis_stats\": {\n        \"malicious\": 0\n"
    "      }\n    }\n  }\n}";
// The row of that answer, the one of any 200 answer whose only attribute is a MaliciousCount of 0.
std::string cleanRow(const std::string& entry) {
  return "200," + entry + ",Unknown,Unknown,Unknown,Unknown,0,Unknown,Unknown,Unknown,Unknown,Unknown,Unknown,Unknown,"
         "Unknown,Unknown,Unknown,Unknown,Unknown,https://www.virustotal.com/gui/domain/" + entry + ",\r\n";
}

TEST_F(VirusTotalService, EveryStatusClassGivesItsLineAndRow) {
  struct Case {
    std::string entry;
    json response;
    std::string line;  // the per-result console line, empty for none
    std::string row;
    std::string element;  // the JSON element
  } cases[] = {
      {"cdn-update.example", answer(200, "domain.json"),
       "Found malicious domains: cdn-update.example (Malicious count: 5)", domainFixtureRow,
       fixtureText("domain.json")},
      {"clean.example", answerWithBody(200, cleanBody), "", cleanRow("clean.example"), cleanBody},
      {"missing.example", answer(404, "notfound.json"), "Domain not found: missing.example",
       bareRow(domainKind, "404", "missing.example"), "{}"},
      {"forbidden.example", answer(403, "wrongcreds.json"), "Unknown error: 403 - forbidden.example",
       bareRow(domainKind, "403", "forbidden.example"), "{}"},
      {"quota.example", answer(429, "quota.json"), "Unknown error: 429 - quota.example",
       bareRow(domainKind, "429", "quota.example"), "{}"},
      {"bad+domain", answer(400, "badrequest.json"), "Unknown error: 400 - bad+domain",
       bareRow(domainKind, "400", "bad+domain"), "{}"},
      // A redirect is reported, not followed.
      {"moved.example",
       {{"status", 301}, {"headers", {{"Location", host + "/api/v3/domains/elsewhere.example"}}}},
       "Unknown error: 301 - moved.example", bareRow(domainKind, "301", "moved.example"), "{}"},
      {"broken.example", answer(500), "Unknown error: 500 - broken.example",
       bareRow(domainKind, "500", "broken.example"), "{}"},
      {"busy.example", answer(503), "Unknown error: 503 - busy.example", bareRow(domainKind, "503", "busy.example"),
       "{}"},
      // A repeated entry is looked up again.
      {"missing.example", answer(404, "notfound.json"), "Domain not found: missing.example",
       bareRow(domainKind, "404", "missing.example"), "{}"},
  };
  json routes{{"default", answer(404, "notfound.json")}, {"paths", json::object()}};
  std::string list;
  std::vector<std::string> expectedPaths;
  for (const Case& c : cases) {
    const std::string path = "/api/v3/domains/" + (c.entry == "bad+domain" ? "bad%2Bdomain" : c.entry);
    routes["paths"][path] = c.response;
    expectedPaths.push_back(path);
    list += c.entry + "\r\n";
  }
  TempDir dir;
  writeFile(dir.file("list.txt"), list);
  const std::vector<std::string> args =
      lookupArgs(domainKind, "list.txt", {"-o", "r.csv", "-j", "r.json", "-r", "60001"});
  const RunResult r = runAgainstService(dir, routes, args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");

  // Results come in the order they arrive; the console, the CSV and the JSON array share it.
  const std::string csv = readFile(dir.file("r.csv"));
  const std::vector<std::string> rows = csvRows(csv);
  ASSERT_EQ(rows.size(), std::size(cases) + 1);
  EXPECT_EQ(rows[0], domainKind.csvHeader);
  std::multimap<std::string, const Case*> byEntry;
  for (const Case& c : cases) byEntry.emplace(c.entry, &c);
  std::string lines;
  std::vector<std::string> expectedRows{domainKind.csvHeader};
  std::vector<std::string> elements;
  for (size_t i = 1; i < rows.size(); ++i) {
    const auto found = byEntry.find(itemOf(rows[i]));
    ASSERT_NE(found, byEntry.end()) << rows[i];
    const Case& c = *found->second;
    byEntry.erase(found);
    if (!c.line.empty()) lines += c.line + "\n";
    expectedRows.push_back(c.row);
    elements.push_back(c.element);
  }
  std::string expectedCsv;
  for (const std::string& row : expectedRows) expectedCsv += row;
  EXPECT_EQ(csv, expectedCsv);
  EXPECT_EQ(readFile(dir.file("r.json")), jsonArray(elements));
  EXPECT_EQ(maskElapsed(r.out), opening(domainKind, std::size(cases), 60001, "0 hours, 0 minutes, 0 seconds") +
                                    closing(domainKind, 1, lines, dir.path, "r.csv", "r.json"));

  // One request per entry, repeats included, and none for the redirect's target.
  const std::vector<json> requests = requestsOf(dir);
  std::sort(expectedPaths.begin(), expectedPaths.end());
  EXPECT_EQ(sortedPaths(requests), expectedPaths);
  for (const json& request : requests) {
    std::map<std::string, std::string> headers;
    for (const auto& header : request["headers"]) {
      std::string name = header[0];
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::tolower(ch); });
      EXPECT_EQ(headers.count(name), 0u) << name;
      headers[name] = header[1];
    }
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(headers["x-apikey"], apiKey);
    EXPECT_EQ(headers["accept-encoding"], "gzip");
    EXPECT_NE(headers["user-agent"], "");
    EXPECT_EQ(headers["host"], "www.virustotal.com");
    EXPECT_EQ(headers.count("accept"), 0u);
    EXPECT_EQ(headers.size(), 4u);
  }
}

// The fixtures fill the columns that the bare rows leave empty, including quoted fields with
// commas and line breaks. Each command gets its own run and directory.
TEST_F(VirusTotalService, EachKindFillsItsColumnsFromItsAnswer) {
  struct Case {
    const Kind* kind;
    std::string entry;
    std::string bodyFile;
    std::string row;
    std::string line;
  } cases[] = {
      {&domainKind, "cdn-update.example", "domain.json", domainFixtureRow,
       "Found malicious domains: cdn-update.example (Malicious count: 5)"},
      {&hashKind, hashEntry, "file.json", hashFixtureRow,
       "Found malicious hashes: " + hashEntry + " (Malicious count: 41)"},
      {&ipKind, "203.0.113.54", "ip.json", ipFixtureRow,
       "Found malicious IP address: 203.0.113.54 (Malicious count: 3)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("list.txt"), c.entry);  // a last line without a line end is an entry
    // The fixture answers under the exact path of the kind and entry; any other path gets a 404,
    // whose row would not match.
    const json routes{{"default", answer(404)}, {"paths", {{c.kind->apiPath + c.entry, answer(200, c.bodyFile)}}}};
    const RunResult r =
        runAgainstService(dir, routes, lookupArgs(*c.kind, "list.txt", {"-o", "r.csv", "-j", "r.json", "-r", "60000"}));
    ASSERT_EQ(r.code, 0) << c.kind->command << r.err;
    EXPECT_EQ(readFile(dir.file("r.csv")), c.kind->csvHeader + c.row) << c.kind->command;
    // The response as received, members in their order, one level deeper inside the array.
    EXPECT_EQ(readFile(dir.file("r.json")), jsonArray({fixtureText(c.bodyFile)})) << c.kind->command;
    EXPECT_EQ(maskElapsed(r.out), opening(*c.kind, 1, 60000, "0 hours, 0 minutes, 0 seconds") +
                                      closing(*c.kind, 1, c.line + "\n", dir.path, "r.csv", "r.json"))
        << c.kind->command;
  }
}

// Pairs each entry with the path the service must see. In a domain a space becomes "+", in an IP
// address "%20", and the colons of an IPv6 address stay. An entry of "." or ".." has its dots
// encoded, as a URL would otherwise treat it as a step within the path. In "../../users/me"
// encoding the slashes is enough, because the dots no longer form a segment of their own.
TEST_F(VirusTotalService, EntriesGoOutEncodedAndStayAsReadInTheirCells) {
  struct Case {
    const Kind* kind;
    std::vector<std::pair<std::string, std::string>> entryAndPath;
  } cases[] = {
      {&domainKind,
       {{"a b", "/api/v3/domains/a+b"},
        {"\xC3\xBC.example", "/api/v3/domains/%C3%BC.example"},
        {"+*", "/api/v3/domains/%2B%2A"},
        {".", "/api/v3/domains/%2E"},
        {"..", "/api/v3/domains/%2E%2E"}}},
      {&hashKind,
       {{"ab/cd?e#f", "/api/v3/files/ab%2Fcd%3Fe%23f"},
        {"..", "/api/v3/files/%2E%2E"},
        {"../../users/me", "/api/v3/files/..%2F..%2Fusers%2Fme"}}},
      {&ipKind,
       {{"2001:db8::1", "/api/v3/ip_addresses/2001:db8::1"},
        {"1.2.3.4 ", "/api/v3/ip_addresses/1.2.3.4%20"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string list;
    std::vector<std::string> paths, rows;
    for (const auto& [entry, path] : c.entryAndPath) {
      list += entry + "\r\n";
      paths.push_back(path);
      // The row is built from the entry as read, so a cell or link holding the encoded form would
      // not match.
      rows.push_back(bareRow(*c.kind, "404", entry));
    }
    writeFile(dir.file("list.txt"), list);
    const RunResult r =
        runAgainstService(dir, {{"default", answer(404)}},
                          lookupArgs(*c.kind, "list.txt", {"-o", "r.csv", "-r", "60001"}));
    ASSERT_EQ(r.code, 0) << c.kind->command << r.err;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(sortedPaths(requestsOf(dir)), paths) << c.kind->command;
    std::vector<std::string> written = csvRows(readFile(dir.file("r.csv")));
    // The header has to go before sorting, or it would be mixed in with the data rows. Both sides
    // are sorted because the order of arrival is not fixed.
    written.erase(written.begin());
    std::sort(written.begin(), written.end());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(written, rows) << c.kind->command;
  }
}

TEST_F(VirusTotalService, BlankEntriesAreSkippedAndUnusableKeysRefusedBeforeAnyRequest) {
  const std::string keyRefusal =
      "The API key must be printable ASCII characters without blanks. Please specify a valid API key.\n\n";
  const std::string entryPath = "/api/v3/domains/cdn-update.example";
  struct Case {
    const char* name;
    std::string key;
    std::string list;
    std::string refusal;             // the whole console of a refused run; empty for a run
    std::vector<std::string> paths;  // the requests sent
  } cases[] = {
      {"blank lines around an entry", apiKey, "\r\n \r\ncdn-update.example\r\n\t\r\n \t\v\f\r\r\n   ", "", {entryPath}},
      {"blank lines alone", apiKey, "\r\n\r\n \r\n\t", "", {}},
      {"a line break in the key", apiKey + "\r\nX-Injected: 1", "cdn-update.example\r\n", keyRefusal, {}},
      {"a space in the key", "KEY 7d1c", "cdn-update.example\r\n", keyRefusal, {}},
      {"a tab in the key", "KEY\t7d1c", "cdn-update.example\r\n", keyRefusal, {}},
      {"a non-ASCII key", "KEY-\xC3\xA9", "cdn-update.example\r\n", keyRefusal, {}},
      {"a control character in the key", "KEY\x7F", "cdn-update.example\r\n", keyRefusal, {}},
      {"an empty key", "", "cdn-update.example\r\n", keyRefusal, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("list.txt"), c.list);
    const json routes{{"default", answer(404)}, {"paths", {{entryPath, answer(200, "domain.json")}}}};
    const RunResult r = runAgainstService(dir, routes,
                                          {"vt-domain-lookup", "-q", "-a", c.key, "-d", "list.txt", "-o", "r.csv",
                                           "-j", "r.json", "-r", "60000"});
    EXPECT_EQ(sortedPaths(requestsOf(dir)), c.paths) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    if (!c.refusal.empty()) {
      EXPECT_EQ(r.code, 1) << c.name;
      EXPECT_EQ(r.out, c.refusal) << c.name;
      EXPECT_FALSE(pathExists(dir.file("r.csv"))) << c.name;
      continue;
    }
    const size_t entries = c.paths.size();
    std::string lines, rows = domainKind.csvHeader;
    std::vector<std::string> elements;
    for (size_t i = 0; i < entries; ++i) {
      lines += "Found malicious domains: cdn-update.example (Malicious count: 5)\n";
      rows += domainFixtureRow;
      elements.push_back(fixtureText("domain.json"));
    }
    EXPECT_EQ(r.code, 0) << c.name;
    EXPECT_EQ(readFile(dir.file("r.csv")), rows) << c.name;
    EXPECT_EQ(readFile(dir.file("r.json")), jsonArray(elements)) << c.name;
    EXPECT_EQ(maskElapsed(r.out), opening(domainKind, entries, 60000, "0 hours, 0 minutes, 0 seconds") +
                                      closing(domainKind, static_cast<int>(entries), lines, dir.path, "r.csv",
                                              "r.json"))
        << c.name;
  }
}

TEST_F(VirusTotalService, ARefusedKeyOrAnOversizeBodyEndsTheRunAtOnce) {
  const std::string keyRefused = "VirusTotal refused the API key (HTTP status 401). Please specify a valid API key.\n\n";
  const std::string failure = "Error: unhandled exception: GET " + host + "/api/v3/domains/first.example failed: ";
  const int limit = 64 << 20;
  const json slow{{"status", 200}, {"body", cleanBody}, {"delay", 30}};
  struct Case {
    const char* name;
    std::string list;
    std::string rate;
    json firstAnswer;
    std::string out;  // after the opening
    std::string err;
    size_t maxRequests;  // the waiting request may be called off before it is sent
  } cases[] = {
      // A pause of 30 s follows the first start: neither it nor the second request may follow.
      {"401 during the pause", "first.example\r\nsecond.example\r\n", "2", answer(401, "wrongcreds.json"), keyRefused,
       "", 1},
      // The other request would answer only after 30 s.
      {"401 while another request waits", "slow.example\r\nfirst.example\r\n", "60001",
       answer(401, "wrongcreds.json"), keyRefused, "", 2},
      {"a body of 64 MiB and a byte", "first.example\r\nsecond.example\r\n", "2",
       {{"status", 200}, {"body", cleanBody}, {"pad_to", limit + 1}}, "",
       failure + "the body is larger than 67108864 bytes [HttpError]\n", 1},
      {"a gzip body that inflates to 64 MiB and a byte", "first.example\r\nsecond.example\r\n", "2",
       {{"status", 200}, {"body", cleanBody}, {"pad_to", limit + 1}, {"gzip", true}}, "",
       failure + "the gzip body does not inflate: it holds more than 67108864 bytes [HttpError]\n", 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("list.txt"), c.list);
    writeFile(dir.file("r.csv"), "older results");
    const json routes{{"default", answer(404)},
                      {"paths", {{"/api/v3/domains/slow.example", slow}, {"/api/v3/domains/first.example", c.firstAnswer}}}};
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = runAgainstService(
        dir, routes, lookupArgs(domainKind, "list.txt", {"-o", "r.csv", "-j", "r.json", "-r", c.rate}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.name;
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.out, opening(domainKind, 2, std::stoi(c.rate), c.rate == "2" ? "0 hours, 1 minutes, 0 seconds"
                                                                            : "0 hours, 0 minutes, 0 seconds") +
                         c.out)
        << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_LE(requestsOf(dir).size(), c.maxRequests) << c.name;
    EXPECT_EQ(readFile(dir.file("r.csv")), "older results") << c.name;
    EXPECT_FALSE(pathExists(dir.file("r.json"))) << c.name;
  }
}

TEST_F(VirusTotalService, GzipBodiesAreInflatedOnlyWhenTheAnswerSaysSo) {
  const std::string failure = "Error: unhandled exception: GET " + host + "/api/v3/domains/cdn-update.example failed: ";
  struct Case {
    const char* name;
    json response;
    std::string errorStart;  // empty when the run succeeds
    std::string errorEnd;
  } cases[] = {
      {"plain", answer(200, "domain.json"), "", ""},
      {"gzip", {{"status", 200}, {"body_file", "domain.json"}, {"gzip", true}}, "", ""},
      {"GZIP", {{"status", 200}, {"body_file", "domain.json"}, {"gzip", true}, {"encoding", "GZIP"}}, "", ""},
      {"wrong gzip", {{"status", 200}, {"body_file", "domain.json"}, {"encoding", "gzip"}},
       failure + "the gzip body does not inflate: ", " [HttpError]\n"},
      {"gzip without its header", {{"status", 200}, {"body_file", "domain.json"}, {"gzip", true}, {"encoding", ""}},
       "Error: unhandled exception: input(1, 1) Error: ", " [JsonParsingError]\n"},
      // Fields after the last chunk are no part of the head.
      {"gzip in the trailer of a plain chunked body",
       {{"status", 200}, {"body_file", "domain.json"}, {"chunked", true}, {"trailer", {{"Content-Encoding", "gzip"}}}},
       "", ""},
      {"identity in the trailer of a gzip chunked body",
       {{"status", 200},
        {"body_file", "domain.json"},
        {"gzip", true},
        {"chunked", true},
        {"trailer", {{"Content-Encoding", "identity"}}}},
       "", ""},
      // An informational answer's head is not the answer's.
      {"gzip in the head of an early hint",
       {{"status", 200}, {"body_file", "domain.json"}, {"informational", {103, {{"Content-Encoding", "gzip"}}}}}, "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("list.txt"), "cdn-update.example\r\n");
    const json routes{{"paths", {{"/api/v3/domains/cdn-update.example", c.response}}}};
    const RunResult r =
        runAgainstService(dir, routes, lookupArgs(domainKind, "list.txt", {"-o", "r.csv", "-r", "60000"}));
    if (c.errorStart.empty()) {
      EXPECT_EQ(r.code, 0) << c.name << r.err;
      EXPECT_EQ(readFile(dir.file("r.csv")), domainKind.csvHeader + domainFixtureRow) << c.name;
    } else {
      EXPECT_EQ(r.code, 1) << c.name;
      EXPECT_TRUE(r.err.starts_with(c.errorStart) && r.err.ends_with(c.errorEnd)) << c.name << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name;
      EXPECT_FALSE(pathExists(dir.file("r.csv"))) << c.name;
    }
  }
}

TEST_F(VirusTotalService, ResultsAreReportedInTheOrderTheyArrive) {
  TempDir dir;
  writeFile(dir.file("list.txt"), "slow.example\r\nfast.example\r\n");
  const json routes{{"default", answer(404)},
                    {"paths",
                     {{"/api/v3/domains/slow.example", {{"status", 200}, {"body", cleanBody}, {"delay", 1.5}}}}}};
  const std::vector<std::string> args =
      lookupArgs(domainKind, "list.txt", {"-o", "r.csv", "-j", "r.json", "-r", "60001"});
  const RunResult r = runAgainstService(dir, routes, args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("r.csv")),
            domainKind.csvHeader + bareRow(domainKind, "404", "fast.example") + cleanRow("slow.example"));
  EXPECT_EQ(readFile(dir.file("r.json")), jsonArray({"{}", cleanBody}));
  EXPECT_EQ(maskElapsed(r.out), opening(domainKind, 2, 60001, "0 hours, 0 minutes, 0 seconds") +
                                    closing(domainKind, 0, "Domain not found: fast.example\n", dir.path, "r.csv",
                                            "r.json"));
}

TEST_F(VirusTotalService, AFailedLookupEndsTheRunWithOneReportAndNoFiles) {
  // Without a server or with a refused certificate, either entry's request may fail first.
  const std::string failure = "Error: unhandled exception: GET " + host + "/api/v3/domains/";
  // The connection cases compare the start and the end of the report, since the reason in between
  // varies. The two cases with a 200 answer put the whole report, line end included, into
  // errorStart.
  struct Case {
    const char* name;
    json response;
    std::vector<std::string> sandboxOptions;
    std::string errorStart;
    std::string errorEnd;
  } cases[] = {
      {"connection closed", {{"close", true}}, {}, failure, " [HttpError]\n"},
      {"no server", answer(200), {"--no-server"}, failure, " [HttpError]\n"},
      {"untrusted certificate", answer(200), {"--certificate=untrusted"}, failure, " [HttpError]\n"},
      {"certificate of another host", answer(200), {"--certificate=wrong-name"}, failure, " [HttpError]\n"},
      {"200 that is not JSON", answerWithBody(200, "<html></html>"), {},
       "Error: unhandled exception: input(1, 1) Error: { expected [JsonParsingError]\n", ""},
      {"200 without analysis stats", answerWithBody(200, R"({"data":{"attributes":{}}})"), {},
       "Error: unhandled exception: the MaliciousCount of fail.example is not a whole number: Unknown [ValueError]\n",
       ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("list.txt"), "cdn-update.example\r\nfail.example\r\n");
    // An earlier result file has to survive a failed run, so the outputs may be opened only once
    // every look-up has succeeded.
    writeFile(dir.file("r.csv"), "older results");
    // Where the service can be reached, cdn-update.example is answered properly and fail.example
    // alone breaks the run. One success must not lead to partial results.
    const json routes{{"default", answer(200, "domain.json")},
                      {"paths", {{"/api/v3/domains/fail.example", c.response}}}};
    const RunResult r = runAgainstService(
        dir, routes, lookupArgs(domainKind, "list.txt", {"-o", "r.csv", "-j", "r.json", "-r", "60000"}),
        c.sandboxOptions);
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_TRUE(r.err.starts_with(c.errorStart) && r.err.ends_with(c.errorEnd)) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    // The output is compared unmasked, because it ends with the estimate and has no elapsed time.
    // It also shows that result lines are held back until the look-ups are complete: the malicious
    // domain.json answer leaves no trace here.
    EXPECT_EQ(r.out, opening(domainKind, 2, 60000, "0 hours, 0 minutes, 0 seconds")) << c.name;
    EXPECT_EQ(readFile(dir.file("r.csv")), "older results") << c.name;
    EXPECT_FALSE(pathExists(dir.file("r.json"))) << c.name;
  }
}

TEST_F(VirusTotalService, AFailureEndsTheRunWithoutWaitingForThePaceOrOtherRequests) {
  const json slow{{"status", 200}, {"body", "{}"}, {"delay", 30}};
  const json closed{{"close", true}};
  const std::string transportFailure = "Error: unhandled exception: GET " + host + "/api/v3/domains/fail.example failed: ";
  struct Case {
    const char* name;
    std::string list;
    std::string rate;
    json failAnswer;
    std::string errorStart;
  } cases[] = {
      // A pause of 30 s follows the first start.
      {"during the pause", "fail.example\r\nslow.example\r\n", "2", closed, transportFailure},
      // The other request would answer only after 30 s.
      {"while another request waits", "slow.example\r\nfail.example\r\n", "60001", closed, transportFailure},
      // A count that is no number ends the run when its result arrives, not after the others.
      {"a result without a count, while another request waits", "fail.example\r\nslow.example\r\n", "60001",
       answerWithBody(200, R"({"data":{"attributes":{}}})"),
       "Error: unhandled exception: the MaliciousCount of fail.example is not a whole number: Unknown [ValueError]\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("list.txt"), c.list);
    const json routes{{"default", answer(404)},
                      {"paths", {{"/api/v3/domains/slow.example", slow}, {"/api/v3/domains/fail.example", c.failAnswer}}}};
    const auto start = std::chrono::steady_clock::now();
    const RunResult r =
        runAgainstService(dir, routes, lookupArgs(domainKind, "list.txt", {"-o", "r.csv", "-r", c.rate}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.name;
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_TRUE(r.err.starts_with(c.errorStart)) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    EXPECT_FALSE(pathExists(dir.file("r.csv"))) << c.name;
  }
}

TEST_F(VirusTotalService, WhatIsKeptOfAnAnswerIsBoundedAndTheFilesAgreeWithOrWithoutJson) {
  const std::string failure = "Error: unhandled exception: GET " + host + "/api/v3/domains/x.example failed: ";
  const std::string stats = R"({"data":{"attributes":{"last_analysis_stats":{"malicious":0}}}})";
  // Nested 1,000 deep inside an answer that is whole otherwise.
  const std::string deep = stats.substr(0, stats.size() - 1) + ",\"x\":" + std::string(1000, '[') +
                           std::string(1000, ']') + "}";
  // 62 levels, allowed, but 600,000 numbers each on a line of its own indented by 126 spaces.
  std::string wide = stats.substr(0, stats.size() - 1) + ",\"x\":" + std::string(61, '[');
  for (int i = 0; i < 600000; ++i) wide += "0,";
  wide += "0";
  wide.append(61, ']');
  wide += "}";
  const std::string huge = R"({"data":{"attributes":{"last_analysis_stats":{"malicious":0},"reputation":1e400,)"
                           R"("total_votes":{"harmless":-1E+400}}}})";
  const std::string hugeElement =
      "{\n  \"data\": {\n    \"attributes\": {\n      \"last_analysis_stats\": {\n        \"malicious\": 0\n"
      "      },\n      \"reputation\": 1e400,\n      \"total_votes\": {\n        \"harmless\": -1E+400\n      }\n"
      "    }\n  }\n}";
  const std::string twice = R"({"data":{"attributes":{"last_analysis_stats":{"malicious":0}}},)"
                            R"("data":{"attributes":{"last_analysis_stats":{"malicious":9}}}})";
  const json gzipped404{{"status", 404}, {"body", ""}, {"encoding", "gzip"}};
  struct Case {
    const char* name;
    json response;
    bool withJson;
    std::string err;           // empty for a run that succeeds
    std::string line = "";     // the result's console line, empty for none
    std::string row = "";
    std::string element = "";  // the element of the JSON array
  } cases[] = {
      {"nested 1,000 deep", {{"status", 200}, {"body", deep}, {"gzip", true}}, false,
       failure + "the body is nested deeper than 64 levels [HttpError]\n"},
      {"nested 1,000 deep, with -j", {{"status", 200}, {"body", deep}, {"gzip", true}}, true,
       failure + "the body is nested deeper than 64 levels [HttpError]\n"},
      {"indented past 64 MiB, with -j", {{"status", 200}, {"body", wide}, {"gzip", true}}, true,
       failure + "the body indented for the JSON file is larger than 67108864 bytes [HttpError]\n"},
      {"indented past 64 MiB, without -j", {{"status", 200}, {"body", wide}, {"gzip", true}}, false, "", "",
       cleanRow("x.example")},
      {"numbers beyond the double range", answerWithBody(200, huge), false, "", "", cleanRow("x.example")},
      {"numbers beyond the double range, with -j", answerWithBody(200, huge), true, "", "", cleanRow("x.example"),
       hugeElement},
      // The count, the row and the JSON file take the first of the two.
      {"data twice, with -j", answerWithBody(200, twice), true, "", "", cleanRow("x.example"), cleanBody},
      {"an empty gzip body under 404", gzipped404, true, "", "Domain not found: x.example",
       bareRow(domainKind, "404", "x.example"), "{}"},
      {"a broken gzip body under 404", {{"status", 404}, {"body", "not gzip"}, {"encoding", "gzip"}}, true, "",
       "Domain not found: x.example", bareRow(domainKind, "404", "x.example"), "{}"},
      {"an empty gzip body under 204", {{"status", 204}, {"body", ""}, {"encoding", "gzip"}}, true, "",
       "Unknown error: 204 - x.example", bareRow(domainKind, "204", "x.example"), "{}"},
      // Not inflated, but still bounded as received.
      {"a body of 64 MiB and a byte under 404", {{"status", 404}, {"pad_to", (64 << 20) + 1}}, true,
       failure + "the body is larger than 67108864 bytes [HttpError]\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("list.txt"), "x.example\r\n");
    writeFile(dir.file("r.csv"), "older results");
    std::vector<std::string> options{"-o", "r.csv", "-r", "60000"};
    if (c.withJson) options.insert(options.end(), {"-j", "r.json"});
    const RunResult r = runAgainstService(dir, {{"default", c.response}}, lookupArgs(domainKind, "list.txt", options));
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(requestsOf(dir).size(), 1u) << c.name;
    const std::string opened = opening(domainKind, 1, 60000, "0 hours, 0 minutes, 0 seconds");
    if (!c.err.empty()) {
      EXPECT_EQ(r.code, 1) << c.name;
      EXPECT_EQ(r.out, opened) << c.name;
      EXPECT_EQ(readFile(dir.file("r.csv")), "older results") << c.name;
      EXPECT_FALSE(pathExists(dir.file("r.json"))) << c.name;
      continue;
    }
    EXPECT_EQ(r.code, 0) << c.name;
    EXPECT_EQ(readFile(dir.file("r.csv")), domainKind.csvHeader + c.row) << c.name;
    if (c.withJson) {
      EXPECT_EQ(readFile(dir.file("r.json")), jsonArray({c.element})) << c.name;
    }
    EXPECT_EQ(maskElapsed(r.out), opened + closing(domainKind, 0, c.line.empty() ? "" : c.line + "\n", dir.path,
                                                   "r.csv", c.withJson ? "r.json" : ""))
        << c.name;
  }
}

TEST_F(VirusTotalService, AnEntryTooLongForARequestOrAnOutputThatCannotBeMadeIsRefusedBeforeAnyRequest) {
  const std::string opened = opening(domainKind, 2, 60000, "0 hours, 0 minutes, 0 seconds");
  // The opening up to the loading line, after which a refusal of the list comes.
  const std::string loading = opened.substr(0, opened.find(domainKind.loaded));
  const std::string quoted(100, 'a');
  std::string accented;  // 44,000 bytes as read, 132,000 once each byte is written %XX
  for (int i = 0; i < 22000; ++i) accented += "\xC3\xA9";
  // The longest entry: its URL has 65,536 bytes.
  const std::string longest(65536 - (host + domainKind.apiPath).size(), 'a');
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> options;
    std::string out;
    std::string err;
  } cases[] = {
      // The client could not send them: it stalls sending the first and fails the second.
      {"an entry of 200 KB after two that fit", std::string("ok1\r\nok1\r\n").append(200000, 'a').append("\r\n"),
       {"-o", "r.csv"},
       loading + "The entry on line 3 of list.txt is too long for a request; it begins '" + quoted +
           "'. Please specify entries that fit in a URL of 65536 bytes.\n\n",
       ""},
      {"an entry of 2 MB", std::string("a.example\r\n").append(2000000, 'a').append("\r\nb.example\r\n"), {"-o", "r.csv"},
       loading + "The entry on line 2 of list.txt is too long for a request; it begins '" + quoted +
           "'. Please specify entries that fit in a URL of 65536 bytes.\n\n",
       ""},
      {"an entry a byte longer than the longest", "a.example\r\n" + longest + "a\r\n", {"-o", "r.csv"},
       loading + "The entry on line 2 of list.txt is too long for a request; it begins '" + quoted +
           "'. Please specify entries that fit in a URL of 65536 bytes.\n\n",
       ""},
      // Blank lines count for the line number; the quote cuts no character.
      {"an entry too long once encoded", "\r\na.example\r\n \r\n" + accented + "\r\n", {"-o", "r.csv", "-j", "r.json"},
       loading + "The entry on line 4 of list.txt is too long for a request; it begins '" + accented.substr(0, 200) +
           "'. Please specify entries that fit in a URL of 65536 bytes.\n\n",
       ""},
      {"a CSV file in a missing directory", "a.example\r\nb.example\r\n", {"-o", "nodir/r.csv", "-j", "r.json"}, opened,
       "Error: unhandled exception: cannot open: nodir/r.csv [IOError]\n"},
      {"a JSON file in a missing directory", "a.example\r\nb.example\r\n", {"-o", "r.csv", "-j", "nodir/r.json"},
       opened, "Error: unhandled exception: cannot open: nodir/r.json [IOError]\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.file("list.txt"), c.list);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"-r", "60000"});
    const RunResult r = runAgainstService(dir, {{"default", answer(404)}}, lookupArgs(domainKind, "list.txt", options));
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(requestsOf(dir).size(), 0u) << c.name;
    EXPECT_FALSE(pathExists(dir.file("r.csv"))) << c.name;
    EXPECT_FALSE(pathExists(dir.file("r.json"))) << c.name;
  }
  // The longest entry goes out whole and gets its answer.
  TempDir dir;
  writeFile(dir.file("list.txt"), longest + "\r\n");
  const RunResult r =
      runAgainstService(dir, {{"default", answer(404)}}, lookupArgs(domainKind, "list.txt", {"-o", "r.csv", "-r", "60000"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sortedPaths(requestsOf(dir)), std::vector<std::string>{domainKind.apiPath + longest});
  EXPECT_EQ(readFile(dir.file("r.csv")), domainKind.csvHeader + bareRow(domainKind, "404", longest));
}

}  // namespace

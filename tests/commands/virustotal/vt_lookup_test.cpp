#include "commands/virustotal/vt_lookup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/virustotal/vt_kind.h"
#include "general/address_sanitizer.h"
#include "general/errors.h"
#include "general/worker_pool.h"
#include "support/support.h"

namespace {

// The pause is 60000 ms divided by the rate, rounded down: 7 gives 8571, and three such pauses
// make 25713 ms, estimated as 25 seconds. Above 60000 no pause is left.
TEST(VtLookup, PauseAndEstimateFollowTheRate) {
  struct Case {
    int64_t rate;
    int64_t entries;
    int64_t pause;
    int64_t estimate;
  } cases[] = {
      {7, 3, 8571, 25},
      {4, 10, 15000, 150},
      {1, 2, 60000, 120},
      {60000, 1000, 1, 1},
      {60001, 5, 0, 0},
      {std::numeric_limits<int64_t>::max(), 5, 0, 0},
      {4, 0, 15000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pauseMilliseconds(c.rate), c.pause) << c.rate;
    EXPECT_EQ(estimatedSeconds(c.entries, c.rate), c.estimate) << c.rate;
  }
}

TEST(VtLookup, MaliciousCountsAreWholeNumbersOfAnyLength) {
  struct Case {
    const char* cell;
    bool malicious;
  } cases[] = {
      {"0", false}, {"12", true}, {"-3", false}, {"+5", true}, {"000", false}, {"-0", false},
      {"99999999999999999999999", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isMaliciousCount(c.cell, "e"), c.malicious) << c.cell;
  for (const char* cell : {"Unknown", "", "+", "-", "1.5", " 5", "5 ", "0x1"}) {
    try {
      isMaliciousCount(cell, "bad.example");
      // Reached only when the call returned; without it, a cell wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << cell;
    } catch (const UnhandledError& error) {
      EXPECT_EQ(std::string(error.what()),
                "the MaliciousCount of bad.example is not a whole number: " + std::string(cell));
      EXPECT_EQ(error.kind, "ValueError");
    }
  }
}

// The answers of 64 MiB (some 65 KB as sent, gzip-compressed) that the service may send to every
// request at once: a count and a long array of zeros, the element of which passes the size bound
// of the JSON file, and for the `kept` entries of a run with -j an array of 3,000,000 zeros (an
// element of 27 MB) followed by blanks.
nlohmann::json largeAnswers(size_t kept) {
  const std::string count = R"({"data":{"attributes":{"last_analysis_stats":{"malicious":1}}},"a":[)";
  const size_t bytes = size_t{64} << 20;
  auto answer = [&](size_t zeros) {
    nlohmann::json parts = nlohmann::json::array();
    parts.push_back({count, 1});
    parts.push_back({"0,", zeros});
    parts.push_back({"0]}", 1});
    return nlohmann::json{{"status", 200}, {"gzip", true}, {"body_parts", parts}, {"pad_to", bytes}};
  };
  nlohmann::json routes{{"default", answer((bytes - count.size() - 3) / 2)}};
  for (size_t i = 0; i < kept; ++i) {
    routes["paths"]["/api/v3/domains/kept-" + std::to_string(i) + ".example"] = answer(3000000);
  }
  return routes;
}

// Whatever the service sends and however many workers read its answers at once, a run holds less
// than 1 GiB: its answers are read without a parse tree, and only one at a time holds more than an
// allowance of 1 MiB. Measured in this process, inside the fake service's namespace.
TEST(VtLookup, ARunsMemoryStaysBelowOneGibibyteWhateverTheAnswers) {
  if (addressSanitizerBuild) {
    GTEST_SKIP() << "AddressSanitizer keeps freed blocks in quarantine and shadows each one: the peak would not be "
                    "the program's (the Release build's unit tests measure it)";
  }
  // Every worker receives one (up to 16: the answers are read one after the other), and more wait.
  const size_t counted = std::min<size_t>(workerThreadCount(), 16) + 2;
  const size_t kept = 4;
  const std::string test = "VtLookup.ARunsMemoryStaysBelowOneGibibyteWhateverTheAnswers";
  if (!withFakeService()) {
    if (!fakeServiceProblem().empty()) GTEST_SKIP() << fakeServiceProblem();
    TempDir dir;
    std::string output;
    EXPECT_EQ(runTestWithFakeService(dir, largeAnswers(kept).dump(), test, output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  TempDir dir;
  struct Run {
    std::string list;
    size_t entries;
    std::string json;  // the JSON file, none when empty
  } runs[] = {{"counted", counted, ""}, {"kept", kept, "/dev/null"}};
  for (const Run& run : runs) {
    std::string list;
    for (size_t i = 0; i < run.entries; ++i) list += run.list + "-" + std::to_string(i) + ".example\n";
    writeFile(dir.file("list.txt"), list);
    virusTotalLookup(domainLookup, {"KEY", dir.file("list.txt"), run.json, dir.file("r.csv"), 60000, true});
    const std::vector<std::string> rows = splitLines(readFile(dir.file("r.csv")), "\r\n");
    ASSERT_EQ(rows.size(), run.entries + 1) << run.list;
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_TRUE(rows[i].starts_with("200,")) << rows[i];
  }
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(static_cast<size_t>(usage.ru_maxrss) * 1024, size_t{1} << 30) << usage.ru_maxrss << " KiB";
}

}  // namespace

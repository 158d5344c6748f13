#include "general/https.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "general/errors.h"
#include "support/support.h"

namespace {

std::string gzipped(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The buffer holds the worst case, so a single deflate call with Z_FINISH completes the stream
  // without a loop.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(InflateGzip, CompleteStreamsInflateAndBrokenOnesAreRefused) {
  std::string body;
  for (int i = 0; body.size() < 200000; ++i) body += std::to_string(i) + ",";  // past one output chunk
  const std::string one = gzipped(body);
  std::string corrupt = one;
  corrupt[corrupt.size() - 6] ^= 0x55;  // the checksum in the trailer
  struct Case {
    const char* name;
    std::string compressed;
    bool ok;
    std::string inflated;
    size_t maxBytes = defaultMaxBodyBytes;
  } cases[] = {
      {"one member", one, true, body},
      {"two members", gzipped("{\"a\":") + gzipped("1}"), true, "{\"a\":1}"},
      {"empty body", "", false, ""},
      {"plain text", "{\"data\":{}}", false, ""},
      {"cut short", one.substr(0, one.size() - 4), false, ""},
      {"corrupt", corrupt, false, ""},
      {"bytes after the stream", one + "junk", false, ""},
      {"at its limit", one, true, body, body.size()},
      {"a byte over its limit", one, false, "", body.size() - 1},
  };
  for (const Case& c : cases) {
    std::string inflated, error;
    EXPECT_EQ(inflateGzip(c.compressed, inflated, error, c.maxBytes), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(inflated, c.inflated) << c.name;
      EXPECT_EQ(error, "") << c.name;
    } else {
      EXPECT_NE(error, "") << c.name;
    }
  }
}

TEST(HttpsGet, ABodyOverItsLimitOrARequestPastItsTimeFails) {
  if (!withFakeService()) {
    if (!fakeServiceProblem().empty()) GTEST_SKIP() << fakeServiceProblem();
    TempDir dir;
    const nlohmann::json routes{{"paths",
                                 {{"/exact", {{"status", 200}, {"pad_to", 1000}}},
                                  {"/over", {{"status", 200}, {"pad_to", 1001}}},
                                  {"/drip", {{"status", 200}, {"pad_to", 50}, {"drip", 0.2}}}}}};
    std::string output;
    const int status =
        runTestWithFakeService(dir, routes.dump(), "HttpsGet.ABodyOverItsLimitOrARequestPastItsTimeFails", output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    return;
  }
  const HttpsLimits limits{.maxBodyBytes = 1000, .maxDuration = std::chrono::milliseconds(500), .onBodyGrowth = {}};
  const HttpsResponse exact = httpsGet("www.virustotal.com", "/exact", {}, nullptr, limits);
  EXPECT_EQ(exact.status, 200);
  EXPECT_EQ(exact.body, std::string(1000, ' '));
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/over", "the body is larger than 1000 bytes"},
      // A byte every 0.2 s never stalls the transfer, but 50 of them take 10 s.
      {"/drip", "timed out"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    try {
      httpsGet("www.virustotal.com", c.path, {}, nullptr, limits);
      ADD_FAILURE() << c.path;
    } catch (const UnhandledError& error) {
      EXPECT_TRUE(error.message.starts_with("GET https://www.virustotal.com" + c.path + " failed: ") &&
                  error.message.find(c.reason) != std::string::npos)
          << error.message;
      EXPECT_EQ(error.kind, "HttpError") << c.path;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.path;
  }
}

TEST(HttpsGet, AnOptionThatLibcurlRefusesFailsTheRequestByItsName) {
  // libcurl takes no URL over maxUrlBytes; the request fails before any connection is made.
  std::string path = "/";
  path.append(maxUrlBytes - httpsUrl("www.virustotal.com", "/").size() + 1, 'a');
  EXPECT_EQ(httpsUrl("www.virustotal.com", path).size(), maxUrlBytes + 1);
  try {
    httpsGet("www.virustotal.com", path, {});
    ADD_FAILURE();
  } catch (const UnhandledError& error) {
    EXPECT_EQ(error.message,
              "cannot set up a request to www.virustotal.com: libcurl refused CURLOPT_URL: "
              "A libcurl function was given a bad argument");
    EXPECT_EQ(error.kind, "HttpError");
  }
}

}  // namespace

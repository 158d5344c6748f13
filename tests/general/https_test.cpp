/*
 * Builds gzip data in memory with zlib and checks that inflateGzip returns the full text of
 * complete streams and an error message for the others. Members placed one after another must come
 * out as one joined text.
 */
#include "general/https.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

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
  // The last eight bytes are a four-byte CRC and a four-byte length, so this flips bits in the
  // CRC's third byte.
  corrupt[corrupt.size() - 6] ^= 0x55;  // the checksum in the trailer
  struct Case {
    const char* name;
    std::string compressed;
    bool ok;
    std::string inflated;
  } cases[] = {
      {"one member", one, true, body},
      {"two members", gzipped("{\"a\":") + gzipped("1}"), true, "{\"a\":1}"},
      {"empty body", "", false, ""},
      {"plain text", "{\"data\":{}}", false, ""},
      {"cut short", one.substr(0, one.size() - 4), false, ""},
      {"corrupt", corrupt, false, ""},
      {"bytes after the stream", one + "junk", false, ""},
  };
  for (const Case& c : cases) {
    std::string inflated, error;
    EXPECT_EQ(inflateGzip(c.compressed, inflated, error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(inflated, c.inflated) << c.name;
      EXPECT_EQ(error, "") << c.name;
    } else {
      EXPECT_NE(error, "") << c.name;
    }
  }
}

}  // namespace

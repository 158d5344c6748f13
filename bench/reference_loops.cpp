// The floors that the timeline commands are measured against: the plainest loops that do the
// same reading work, with nothing of brenok in them.
//   count  counts the line feeds of the file, read in blocks of BLOCK bytes (the line-count pass);
//   parse  cuts the file into lines through a BLOCK-byte buffer and parses every line with
//          simdjson's DOM parser, reading Channel, EventID and Details.Query (a typical command).
// usage: reference_loops count|parse TIMELINE [BLOCK]   (BLOCK defaults to 4 MiB)
// It prints "<mode>: <bytes> bytes, <lines> lines, <hits> hits, <seconds> s, <GB/s> GB/s", where
// hits counts the Sysmon 22 records that carry a query.
#include <simdjson.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Totals {
  size_t bytes = 0;
  size_t lines = 0;
  size_t hits = 0;
};

Totals countLines(std::FILE* file, size_t block) {
  Totals totals;
  std::vector<char> buffer(block);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, block, file)) > 0) {
    totals.bytes += got;
    const char* at = buffer.data();
    const char* end = at + got;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
      ++totals.lines;
      ++at;
    }
  }
  return totals;
}

// Returns false, after a message, at the first line that is not JSON.
bool parseLines(std::FILE* file, size_t block, Totals& totals) {
  simdjson::dom::parser parser;
  // The padding after the block lets simdjson read past the end of the last line in place.
  std::vector<char> buffer(block + simdjson::SIMDJSON_PADDING);
  size_t held = 0;  // bytes of an unfinished line kept at the start of the buffer
  bool atEnd = false;
  while (!atEnd) {
    if (held == block) {  // a line longer than the buffer: grow it
      block *= 2;
      buffer.resize(block + simdjson::SIMDJSON_PADDING);
    }
    size_t got = std::fread(buffer.data() + held, 1, block - held, file);
    totals.bytes += got;
    atEnd = got == 0;
    size_t end = held + got;
    size_t start = 0;
    while (start < end) {
      char* lineEnd = static_cast<char*>(std::memchr(buffer.data() + start, '\n', end - start));
      if (lineEnd == nullptr && !atEnd) break;  // the rest comes with the next read
      size_t length = (lineEnd ? lineEnd - buffer.data() : end) - start;
      simdjson::dom::element record;
      if (parser.parse(buffer.data() + start, length, false).get(record) != simdjson::SUCCESS) {
        std::fprintf(stderr, "parse error at line %zu\n", totals.lines + 1);
        return false;
      }
      ++totals.lines;
      std::string_view channel;
      int64_t eventId = 0;
      std::string_view query;
      if (record["Channel"].get(channel) == simdjson::SUCCESS && record["EventID"].get(eventId) == simdjson::SUCCESS &&
          channel == "Sysmon" && eventId == 22 && record["Details"]["Query"].get(query) == simdjson::SUCCESS) {
        ++totals.hits;
      }
      start += length + 1;
    }
    held = start < end ? end - start : 0;
    if (held > 0) std::memmove(buffer.data(), buffer.data() + start, held);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "count") != 0 && std::strcmp(argv[1], "parse") != 0)) {
    std::fprintf(stderr, "usage: reference_loops count|parse TIMELINE [BLOCK]\n");
    return 2;
  }
  std::string mode = argv[1];
  size_t block = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : size_t{4} << 20;
  if (block == 0) {
    std::fprintf(stderr, "reference_loops: BLOCK must be a positive number of bytes\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[2], "rb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  auto started = std::chrono::steady_clock::now();
  Totals totals;
  bool ok = true;
  if (mode == "count") {
    totals = countLines(file, block);
  } else {
    ok = parseLines(file, block, totals);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fclose(file);
  if (!ok) return 1;
  std::printf("%s: %zu bytes, %zu lines, %zu hits, %.3f s, %.2f GB/s\n", mode.c_str(), totals.bytes, totals.lines,
              totals.hits, seconds, totals.bytes / seconds / 1e9);
  return 0;
}

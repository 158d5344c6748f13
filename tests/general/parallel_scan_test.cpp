#include "general/parallel_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "general/errors.h"
#include "general/json.h"
#include "general/scan.h"
#include "support/support.h"

namespace {

ScanSettings settingsOf(size_t chunkSize, size_t threads, size_t lineLimit = maxLineLength, int64_t smallFileSize = 0,
                        size_t chunksPerWorker = 2) {
  return {.chunkSize = chunkSize,
          .smallFileSize = smallFileSize,
          .threadCount = threads,
          .chunksPerWorker = chunksPerWorker,
          .lineLimit = lineLimit};
}

// What a line reader gives: the lines, then the refusal that ended the reading, if any.
struct ReadLines {
  std::vector<std::string> lines;
  std::string refusal;
};

ReadLines lineReaderLines(const std::string& path, size_t limit) {
  ReadLines read;
  LineReader reader;
  openLineReader(reader, path, limit);
  try {
    std::string_view line;
    while (nextLine(reader, line)) read.lines.emplace_back(line);
  } catch (const UnhandledError& e) {
    read.refusal = e.what();
  }
  return read;
}

// Adds the lines of a loaded chunk; false after the refusal of a line too long.
bool takeChunkLines(ChunkBytes& chunk, const ScanFile& file, size_t limit, ReadLines& read) {
  std::string_view line;
  ChunkLine got;
  while ((got = nextChunkLine(chunk, file, limit, line)) == ChunkLine::Line) read.lines.emplace_back(line);
  if (got != ChunkLine::TooLong) return true;
  read.refusal = "line " + std::to_string(read.lines.size() + 1) + " of " + file.path + " is longer than " +
                 std::to_string(limit) + " bytes";
  return false;
}

// The lines of every chunk of a pass with workers, taken one chunk after the other.
ReadLines chunkedLines(const std::string& path, size_t chunkSize, size_t limit) {
  const ScanSettings settings = settingsOf(chunkSize, 2, limit);
  const ScanFile file = openScanFile(path);
  ReadLines read;
  ChunkBytes chunk;
  for (size_t k = 0; k < scanChunkCount(file, settings); ++k) {
    loadChunk(chunk, file, parallelChunkRange(file, settings, k));
    if (!takeChunkLines(chunk, file, limit, read)) break;
  }
  return read;
}

// The lines of the chunks of a pass on the calling thread, each beginning where the last ended.
ReadLines successiveChunkLines(const std::string& path, size_t chunkSize, size_t limit) {
  const ScanFile file = openScanFile(path);
  ReadLines read;
  ChunkBytes chunk;
  ChunkRange range{0, static_cast<int64_t>(chunkSize), true};
  for (;;) {
    loadChunk(chunk, file, range);
    if (!takeChunkLines(chunk, file, limit, read) || chunkReachedFileEnd(chunk)) break;
    range.begin = nextChunkBegin(chunk);
    range.end = range.begin + static_cast<int64_t>(chunkSize);
  }
  return read;
}

void expectSameLines(const ReadLines& expected, const ReadLines& got, const std::string& what) {
  EXPECT_EQ(got.lines, expected.lines) << what;
  EXPECT_EQ(got.refusal, expected.refusal) << what;
}

// Chunks cut wherever their size puts them give the line reader's lines: CR LF, a final CR, no
// final line feed, empty lines, lines longer than a chunk and longer than the read-ahead, and the
// refusal of a line beyond the limit with its number.
TEST(ChunkLinesTest, ChunksGiveTheLineReadersLines) {
  const std::string longLine(100000, 'x');  // beyond a chunk's read-ahead
  const std::vector<std::string> contents = {
      "",
      "\n",
      "\n\n",
      "a",
      "a\n",
      "a\r\n",
      "a\r",
      "ab\ncd\r\nef\n\n\ngh",
      "\r\n\r\n\rx\r",
      "one\n" + longLine + "\nthree\n",
      "one\n" + longLine,
      "one\n" + longLine + "\r\n",
      std::string("a\0b\nc", 5),
  };
  TempDir dir;
  for (size_t c = 0; c < contents.size(); ++c) {
    const std::string path = writeFile(dir.file("lines"), contents[c]);
    const ReadLines expected = lineReaderLines(path, maxLineLength);
    for (size_t chunkSize : {1, 2, 3, 5, 8, 64, 4096, 1 << 20}) {
      const std::string what = "content " + std::to_string(c) + ", chunk size " + std::to_string(chunkSize);
      expectSameLines(expected, chunkedLines(path, chunkSize, maxLineLength), what + " (workers)");
      expectSameLines(expected, successiveChunkLines(path, chunkSize, maxLineLength), what + " (one thread)");
    }
  }
}

TEST(ChunkLinesTest, RandomContentAndLimits) {
  std::mt19937 random(15);
  TempDir dir;
  const std::string path = dir.file("random");
  for (int round = 0; round < 300; ++round) {
    std::string content(random() % 200, ' ');
    for (char& c : content) c = "ab\r\n\n"[random() % 5];
    writeFile(path, content);
    const size_t limit = 1 + random() % 12;
    const ReadLines expected = lineReaderLines(path, limit);
    for (size_t chunkSize : {1, 2, 7, 30}) {
      const std::string what = "round " + std::to_string(round) + ", chunk size " + std::to_string(chunkSize);
      expectSameLines(expected, chunkedLines(path, chunkSize, limit), what + " (workers)");
      expectSameLines(expected, successiveChunkLines(path, chunkSize, limit), what + " (one thread)");
    }
  }
}

TEST(CountLinesInFileTest, WorkersCountAsTheCallingThreadDoes) {
  TempDir dir;
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::string content(random() % 3000, 'x');
    for (char& c : content) c = random() % 4 == 0 ? '\n' : 'x';
    const int64_t expected = std::count(content.begin(), content.end(), '\n') + 1;
    const ScanFile file = openScanFile(writeFile(dir.file("count"), content));
    for (size_t chunkSize : {3, 10, 333}) {
      EXPECT_EQ(countLinesInFile(file, settingsOf(chunkSize, 4)), expected);
      EXPECT_EQ(countLinesInFile(file, settingsOf(chunkSize, 1)), expected);
    }
  }
}

TEST(ScanWorkerCountTest, SmallFilesAndASingleCpuUseTheCallingThreadAloneAndChunksMayBeCapped) {
  TempDir dir;
  const ScanFile file = openScanFile(writeFile(dir.file("size"), std::string(1000, '\n')));
  EXPECT_EQ(scanWorkerCount(file, settingsOf(100, 8, maxLineLength, 1001)), 0u);  // below the small-file size
  EXPECT_EQ(scanWorkerCount(file, settingsOf(100, 1, maxLineLength, 1000)), 0u);  // one CPU
  EXPECT_EQ(scanWorkerCount(file, settingsOf(100, 8, maxLineLength, 1000)), 8u);
  EXPECT_EQ(scanWorkerCount(file, settingsOf(400, 8)), 3u);  // no more workers than chunks
  ScanSettings limited = settingsOf(100, 8);
  limited.maxChunkCount = 3;  // larger chunks instead of more
  EXPECT_EQ(scanChunkSize(file, limited), 334u);
  EXPECT_EQ(scanChunkCount(file, limited), 3u);
  EXPECT_EQ(parallelChunkRange(file, limited, 2).end, 1000);
}

// The chunks are applied in order whatever order the workers finish them in, and no more than the
// slots are ever processed ahead of the one being applied.
TEST(ChunkPipelineTest, AppliesInOrderWithAtMostTheSlotsInFlight) {
  constexpr size_t chunks = 200;
  constexpr size_t slots = 5;
  std::vector<size_t> slotChunk(slots);
  std::vector<size_t> applied;
  std::atomic<size_t> appliedCount{0};
  std::atomic<size_t> maxAhead{0};
  std::atomic<bool> slotMismatch{false};
  std::mt19937 random(3);
  std::vector<int> delays(chunks);
  for (int& d : delays) d = static_cast<int>(random() % 200);
  runChunkPipeline({chunks, slots, 4,
                    [&](size_t chunk, size_t slot, size_t) {
                      if (slot != chunk % slots) slotMismatch = true;
                      const size_t ahead = chunk - appliedCount.load();
                      size_t seen = maxAhead.load();
                      while (ahead > seen && !maxAhead.compare_exchange_weak(seen, ahead)) {
                      }
                      std::this_thread::sleep_for(std::chrono::microseconds(delays[chunk]));
                      slotChunk[slot] = chunk;
                    },
                    [&](size_t chunk, size_t slot) {
                      if (slotChunk[slot] != chunk) slotMismatch = true;
                      applied.push_back(chunk);
                      ++appliedCount;
                    }});
  ASSERT_EQ(applied.size(), chunks);
  for (size_t i = 0; i < chunks; ++i) EXPECT_EQ(applied[i], i);
  EXPECT_LT(maxAhead.load(), slots);
  EXPECT_FALSE(slotMismatch.load());
}

TEST(ChunkPipelineTest, WithoutWorkersEachChunkIsProcessedThenAppliedInTurn) {
  std::vector<std::string> steps;
  runChunkPipeline({3, 2, 0, [&](size_t chunk, size_t slot, size_t) { steps.push_back("p" + std::to_string(chunk) + std::to_string(slot)); },
                    [&](size_t chunk, size_t slot) { steps.push_back("a" + std::to_string(chunk) + std::to_string(slot)); }});
  EXPECT_EQ(steps, (std::vector<std::string>{"p00", "a00", "p10", "a10", "p20", "a20"}));
}

TEST(ChunkPipelineTest, AnErrorInTheApplyStepStopsTheWorkersAndPassesOn) {
  std::atomic<size_t> processed{0};
  EXPECT_THROW(runChunkPipeline({100000, 4, 4, [&](size_t, size_t, size_t) { ++processed; },
                                 [&](size_t chunk, size_t) {
                                   if (chunk == 10) throw std::runtime_error("stop");
                                 }}),
               std::runtime_error);
  EXPECT_LT(processed.load(), 20u);  // the chunks before, and those in flight
}

// A JSON line scan as a command makes one: the read step keeps a member and the raw line, the apply
// step records them with the line number.
struct SeenLine {
  int64_t lineNumber;
  std::string name;
  std::string line;
  bool operator==(const SeenLine&) const = default;
};

struct ScanRun {
  std::vector<SeenLine> seen;
  std::string error;  // the report that ended the run
  int64_t barCount = 0;
};

struct NameResult {
  std::string_view name;
  std::string_view line;
};

ScanRun scanWith(const std::string& path, const ScanSettings& settings, BadLine badLine) {
  ScanRun run;
  ProgressBar bar;
  try {
    scanJsonLines<NameResult>(
        path, &bar,
        [](JsonNode record, LineOutput<NameResult>& out) {
          // Each record must be an object with "name"; "skip" holds one that gives no result, and
          // "twice" one that gives two.
          const std::string_view name = requireText(record, "name");
          if (name == "skip") return;
          const NameResult result{keepText(out, name), out.line};
          emitResult(out, result);
          if (name == "twice") emitResult(out, result);
          if (hasKey(record, "failAfter")) requireMember(record, "missing");
        },
        [&](const NameResult& result, int64_t lineNumber) {
          run.seen.push_back({lineNumber, std::string(result.name), std::string(result.line)});
        },
        badLine, settings);
  } catch (const UnhandledError& e) {
    run.error = unhandledReport(e);
  }
  run.barCount = bar.count;
  return run;
}

// What the one-thread pass of the line reader gives, written out plainly.
ScanRun referenceScan(const std::string& path, BadLine badLine, size_t limit) {
  ScanRun run;
  LineReader reader;
  JsonLineParser parser;
  int64_t lineNumber = 0;
  try {
    openLineReader(reader, path, limit);
    std::string_view line;
    while (nextLine(reader, line)) {
      ++run.barCount;
      ++lineNumber;
      JsonNode record;
      if (badLine == BadLine::Skipped) {
        if (!tryParseJsonLine(parser, line, record)) continue;
      } else {
        record = parseJsonLine(parser, lineNumber, line);
      }
      const std::string name(requireText(record, "name"));
      if (name == "skip") continue;
      if (hasKey(record, "failAfter")) requireMember(record, "missing");
      for (int i = 0; i < (name == "twice" ? 2 : 1); ++i) run.seen.push_back({lineNumber, name, std::string(line)});
    }
  } catch (const UnhandledError& e) {
    run.error = unhandledReport(e);
  }
  return run;
}

std::string jsonLines(int count, int from = 1) {
  std::string text;
  for (int i = from; i < from + count; ++i) {
    text += "{\"name\":\"n" + std::to_string(i) + "\\u00e9\",\"pad\":\"" + std::string(static_cast<size_t>(i % 37), 'p') +
            "\"}" + (i % 3 == 0 ? "\r\n" : "\n");
  }
  return text;
}

// Every pass, on workers with chunks of many sizes and on the calling thread, gives what the
// one-thread line reader gives: results and line numbers, the report of the first failing line
// (after the results of the lines before it, and nothing of the lines after), and the bar's count.
TEST(ScanJsonLinesTest, WorkersGiveTheOneThreadPass) {
  const std::string tooLong = "{\"name\":\"" + std::string(1300, 'L') + "\"}\n";
  struct Case {
    std::string name;
    std::string content;
    BadLine badLine = BadLine::EndsRun;
  } cases[] = {
      {"plain, ending inside a chunk", jsonLines(500)},
      {"no final line feed", jsonLines(120) + "{\"name\":\"last\"}"},
      {"final CR LF", jsonLines(40) + "{\"name\":\"last\"}\r\n"},
      {"results of zero and two", jsonLines(30) + "{\"name\":\"skip\"}\n{\"name\":\"twice\"}\n" + jsonLines(30, 31)},
      {"a line that is not JSON late in the file", jsonLines(300) + "{\"name\":\"x\",}\n" + jsonLines(20, 302)},
      {"an empty line", jsonLines(50) + "\n" + jsonLines(50, 52)},
      {"a missing member", jsonLines(200) + "{\"other\":1}\n" + jsonLines(5, 202)},
      {"a read step that fails after emitting", jsonLines(90) + "{\"name\":\"f\",\"failAfter\":1}\n" + jsonLines(5)},
      {"a line longer than the limit", jsonLines(150) + tooLong + jsonLines(5)},
      {"a line longer than a chunk", jsonLines(20) + "{\"name\":\"" + std::string(900, 'w') + "\"}\n" + jsonLines(20)},
      {"lines that are not JSON passed over", jsonLines(60) + "not json\n\n" + jsonLines(60), BadLine::Skipped},
      {"empty", ""},
  };
  const size_t limit = 1000;
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = writeFile(dir.file("scan.jsonl"), c.content);
    const ScanRun expected = referenceScan(path, c.badLine, limit);
    auto check = [&](const ScanSettings& settings, const std::string& how) {
      const ScanRun got = scanWith(path, settings, c.badLine);
      EXPECT_EQ(got.seen, expected.seen) << c.name << ", " << how;
      EXPECT_EQ(got.error, expected.error) << c.name << ", " << how;
      EXPECT_EQ(got.barCount, expected.barCount) << c.name << ", " << how;
    };
    for (size_t chunkSize : {5, 64, 1000, 1 << 20}) {
      for (size_t threads : {2, 8}) {
        check(settingsOf(chunkSize, threads, limit), std::to_string(threads) + " workers, chunk " + std::to_string(chunkSize));
      }
      check(settingsOf(chunkSize, 1, limit), "one thread, chunk " + std::to_string(chunkSize));
    }
  }
  // The reports name the line in the file.
  const std::string path = writeFile(dir.file("bad.jsonl"), jsonLines(300) + "{\"name\":\"x\",}\n");
  EXPECT_EQ(scanWith(path, settingsOf(16, 4, limit), BadLine::EndsRun).error,
            "Error: unhandled exception: input(301, 13) Error: string literal expected [JsonParsingError]\n");
}

// An error raised by the apply step ends the pass there: the workers stop, and nothing of the
// lines after it is applied.
TEST(ScanJsonLinesTest, AnApplyStepErrorEndsThePass) {
  TempDir dir;
  const std::string path = writeFile(dir.file("apply.jsonl"), jsonLines(2000));
  for (size_t threads : {1, 6}) {
    int64_t lastApplied = 0;
    try {
      scanJsonLines<int>(
          path, nullptr, [](JsonNode, LineOutput<int>& out) { emitResult(out, 0); },
          [&](int, int64_t lineNumber) {
            if (lineNumber == 1234) raiseError("full", "IOError");
            lastApplied = lineNumber;
          },
          BadLine::EndsRun, settingsOf(50, threads, maxLineLength, 0, 3));
      FAIL() << "no error";
    } catch (const UnhandledError& e) {
      EXPECT_STREQ(e.what(), "full");
    }
    EXPECT_EQ(lastApplied, 1233);
  }
}

TEST(ScanJsonLinesTest, AMissingFileIsAnIOError) {
  try {
    scanJsonLines<int>(
        "/nonexistent/t.jsonl", nullptr, [](JsonNode, LineOutput<int>&) {}, [](int) {}, BadLine::EndsRun,
        defaultScanSettings());
    FAIL();
  } catch (const UnhandledError& e) {
    EXPECT_STREQ(e.what(), "cannot open: /nonexistent/t.jsonl");
    EXPECT_EQ(e.kind, "IOError");
  }
}

}  // namespace

#pragma once
// The reading pass of a timeline command.
#include <cstdint>
#include <string>
#include <string_view>

#include "general/json.h"
#include "general/progress.h"
#include "general/timeline.h"

// Reads the timeline line by line and hands each line, without its line end, to `visit`.
template <typename Visit>
void forEachLine(const std::string& path, Visit&& visit) {
  LineReader reader;
  openLineReader(reader, path);
  std::string_view line;
  while (nextLine(reader, line)) visit(line);
}

// Reads the timeline line by line and hands each record to `visit`; a line that is not JSON ends
// the run with a report that names its line number.
template <typename Visit>
void forEachRecord(const std::string& path, Visit&& visit) {
  JsonLineParser parser;
  int64_t lineNumber = 0;
  forEachLine(path, [&](std::string_view line) { visit(parseJsonLine(parser, ++lineNumber, line)); });
}

// What the reading pass does with a line that is not JSON: end the run with the parsing report,
// or pass over it without a word.
enum class BadLine { EndsRun, Skipped };

// The reading pass with the progress bar, whose total is the line count: it advances by one per
// line, skipped lines included, and is finished once the timeline is closed. `visit(line, record)`
// gets each line, without its line end, with its record.
template <typename Visit>
void scanTimelineLines(const std::string& path, int64_t lineCount, Visit&& visit,
                       BadLine badLine = BadLine::EndsRun) {
  ProgressBar bar = lineProgressBar(lineCount);
  JsonLineParser parser;
  JsonNode record;
  int64_t lineNumber = 0;
  forEachLine(path, [&](std::string_view line) {
    advanceProgress(bar);
    ++lineNumber;
    if (badLine == BadLine::EndsRun) {
      visit(line, parseJsonLine(parser, lineNumber, line));
    } else if (tryParseJsonLine(parser, line, record)) {
      visit(line, record);
    }
  });
  finishProgress(bar);
}

// scanTimelineLines for a command that needs only the records.
template <typename Visit>
void scanTimeline(const std::string& path, int64_t lineCount, Visit&& visit, BadLine badLine = BadLine::EndsRun) {
  scanTimelineLines(
      path, lineCount, [&](std::string_view, JsonNode record) { visit(record); }, badLine);
}

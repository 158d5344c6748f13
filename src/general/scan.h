#pragma once
// The reading pass of a timeline command.
#include <cstdint>
#include <string>
#include <string_view>

#include "general/json.h"
#include "general/progress.h"
#include "general/timeline.h"

// Reads the timeline line by line and hands each record to `visit`; a line that is not JSON ends
// the run with a report that names its line number.
template <typename Visit>
void forEachRecord(const std::string& path, Visit&& visit) {
  LineReader reader;
  openLineReader(reader, path);
  JsonLineParser parser;
  std::string_view line;
  int64_t lineNumber = 0;
  while (nextLine(reader, line)) visit(parseJsonLine(parser, ++lineNumber, line));
}

// forEachRecord with the progress bar, whose total is the line count: it advances by one per
// line and is finished once the timeline is closed.
template <typename Visit>
void scanTimeline(const std::string& path, int64_t lineCount, Visit&& visit) {
  ProgressBar bar = lineProgressBar(lineCount);
  forEachRecord(path, [&](JsonNode record) {
    advanceProgress(bar);
    visit(record);
  });
  finishProgress(bar);
}

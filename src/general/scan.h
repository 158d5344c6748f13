#pragma once
// The reading pass of a timeline command.
#include <cstdint>
#include <string>
#include <string_view>

#include "general/json.h"
#include "general/progress.h"
#include "general/timeline.h"

// Reads the timeline line by line: the progress bar, whose total is the line count, advances by
// one before each line is parsed; a line that is not JSON ends the run; `visit` gets each record.
// The bar is finished once the timeline is closed.
template <typename Visit>
void scanTimeline(const std::string& path, int64_t lineCount, Visit&& visit) {
  ProgressBar bar = lineProgressBar(lineCount);
  {
    LineReader reader;
    openLineReader(reader, path);
    JsonLineParser parser;
    std::string_view line;
    while (nextLine(reader, line)) {
      advanceProgress(bar);
      visit(parseJsonLine(parser, line));
    }
  }
  finishProgress(bar);
}

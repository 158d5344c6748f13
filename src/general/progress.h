#pragma once
// One console progress bar, drawn only when standard output is a terminal.
#include <chrono>
#include <cstddef>
#include <cstdint>

struct ProgressBar {
  int64_t total = 0;
  int64_t count = 0;
  bool active = false;  // standard output is a terminal
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point lastDraw;
  size_t drawnLength = 0;  // width of the last drawn line, so a shorter one can blank its rest
};

ProgressBar lineProgressBar(int64_t total);
// Advances by one and redraws at most once a second.
void advanceProgress(ProgressBar& bar);
// Advances by `count` at once, as many single advances would, but with one look at the clock.
void advanceProgressBy(ProgressBar& bar, int64_t count);
// Draws the final state and ends the bar's line.
void finishProgress(ProgressBar& bar);

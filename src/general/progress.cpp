/*
 * Keeps a one-line progress bar on the console, with all state in the caller's ProgressBar.
 * Advancing adds to the count and redraws over the same line once the interval since the last draw
 * has passed. Finishing draws regardless of the interval and moves to a new line.
 */
#include "general/progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "general/console.h"

namespace {

constexpr auto redrawInterval = std::chrono::nanoseconds(1'000'000'000);

// "MM:SS", or "H:MM:SS" from an hour on.
std::string clockText(double seconds) {
  // Zero, negative and NaN inputs become 0, and fractions of a second are cut off: 3725.9 gives
  // "1:02:05".
  int64_t whole = seconds > 0 ? static_cast<int64_t>(seconds) : 0;
  int64_t hours = whole / 3600;
  int64_t minutes = (whole % 3600) / 60;
  int64_t rest = whole % 60;
  if (hours > 0) {
    return fmt::format("{}:{:02}:{:02}", hours, minutes, rest);
  }
  return fmt::format("{:02}:{:02}", minutes, rest);
}

// Full blocks, then one of the seven partial blocks for the fraction of a cell.
std::string barCells(double fraction, int width) {
  static constexpr const char* partial[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  // With fraction 0.53 and width 40 this is 169: 21 full blocks, a one-eighth block and 18 spaces.
  int eighths = static_cast<int>(fraction * width * 8);
  int full = eighths / 8;
  std::string bar;
  for (int k = 0; k < full; ++k) {
    bar.append("█");
  }
  int used = full;
  if (used < width) {
    bar.append(partial[eighths % 8]);
    if (eighths % 8 != 0) {
      ++used;
    }
  }
  bar.append(static_cast<size_t>(width - used), ' ');
  return bar;
}

void draw(ProgressBar& bar, std::chrono::steady_clock::time_point now) {
  // A total of 0 shows as 100%, and a count past the total stays at 100%.
  double fraction = bar.total > 0 ? std::clamp(static_cast<double>(bar.count) / bar.total, 0.0, 1.0) : 1.0;
  double elapsed = std::chrono::duration<double>(now - bar.started).count();
  double rate = elapsed > 0 ? bar.count / elapsed : 0.0;
  std::string remaining = "?";
  if (rate > 0) {
    // At 300 of 1200 after 60 seconds the rate is 5, so 900 / 5 leaves "03:00".
    remaining = clockText(std::max<double>(bar.total - bar.count, 0) / rate);
  }
  std::string head = fmt::format("{:3}%", static_cast<int>(fraction * 100));
  std::string tail = fmt::format("{}/{} [{}<{}, {:.2f} it/s]", bar.count, bar.total, clockText(elapsed),
                                 remaining, rate);
  // Fit the line to the terminal so that the carriage return redraws it in place.
  int free = terminalWidth() - static_cast<int>(head.size() + tail.size()) - 5;
  int width = std::clamp(free, 1, 40);
  std::string line = head + " |" + barCells(fraction, width) + "| " + tail;
  // Computed from the parts because line.size() counts bytes, and a block character takes three in
  // UTF-8.
  size_t length = head.size() + 2 + static_cast<size_t>(width) + 2 + tail.size();  // cells on screen
  if (length < bar.drawnLength) {
    line.append(bar.drawnLength - length, ' ');
  }
  bar.drawnLength = length;
  writeOut("\r" + line);
  flushOut();
  bar.lastDraw = now;
}

}  // namespace

ProgressBar lineProgressBar(int64_t total) {
  ProgressBar bar;
  bar.total = total;
  bar.active = stdoutIsTerminal();
  if (bar.active) {
    bar.started = std::chrono::steady_clock::now();
    // Sets lastDraw, from which the first redraw interval is measured.
    draw(bar, bar.started);
  }
  return bar;
}

void advanceProgress(ProgressBar& bar) { advanceProgressBy(bar, 1); }

void advanceProgressBy(ProgressBar& bar, int64_t count) {
  // Counts even without a terminal, since advanceAppliedLines works out its step from this count.
  bar.count += count;
  if (!bar.active) {
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (now - bar.lastDraw >= redrawInterval) {
    draw(bar, now);
  }
}

void finishProgress(ProgressBar& bar) {
  if (!bar.active) {
    return;
  }
  draw(bar, std::chrono::steady_clock::now());
  writeOut("\n");
  bar.active = false;  // a second finish draws nothing
}

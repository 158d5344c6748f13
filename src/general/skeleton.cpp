#include "general/skeleton.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "general/banner.h"
#include "general/console.h"
#include "general/errors.h"
#include "general/timeline.h"

// The steady clock keeps the elapsed time right when the system clock is changed during a run.
StartTime startTimer() { return std::chrono::steady_clock::now(); }

void requireFile(const std::string& path) {
  if (fileExists(path)) {
    return;
  }
  echo("The file '" + path + "' does not exist. Please specify a valid file path.");
  endRun(1);
}

void requireListFile(const std::string& path) {
  if (fileExists(path)) {
    return;
  }
  echo("The file " + path + " does not exist.");
  endRun(1);
}

void requireJsonTimeline(const std::string& path) {
  requireFile(path);
  if (!isJsonConvertible(path)) {
    endRun(1);
  }
}

void refuseOutputOverInput(const std::string& input, const std::string& output) {
  if (!sameFile(input, output)) {
    return;
  }
  echo("The output file '" + output + "' is the input file '" + input +
       "'. Please specify a different output file path.");
  endRun(1);
}

StartTime startJsonTimelineCommand(bool quiet, const std::string& timeline) {
  // Taken before the banner and the file checks, so the elapsed time includes them.
  const StartTime start = startTimer();
  outputLaunchBanner(quiet);
  requireJsonTimeline(timeline);
  return start;
}

void refuseOptionValue(std::string_view message) {
  echo(message);
  echo("");
  endRun(1);
}

void requireOutputDirectory(const std::string& directory) {
  if (directory.empty()) refuseOptionValue("Please specify an output directory.");
}

void outputCommandIntro(std::string_view startedLine, const std::vector<std::string_view>& description,
                        StepForm form, int closingEmptyLines) {
  echo(startedLine);
  if (form == StepForm::Spaced) {
    echo("");
  }
  for (std::string_view line : description) {
    echo(line);
  }
  // A count of zero or less prints no empty line.
  for (int i = 0; i < closingEmptyLines; ++i) {
    echo("");
  }
}

int64_t outputLineCount(const std::string& path, StepForm form) {
  echo("Counting total lines. Please wait.");
  if (form == StepForm::Spaced) {
    echo("");
  }
  int64_t count = countLinesInTimeline(path);
  echo("Total lines: " + std::to_string(count));
  echo("");
  return count;
}

namespace {

// "cannot create: <dir>" [IOError] when the directory cannot be made (a read-only file system, a
// parent the user cannot write), or when a non-directory already stands at the path, for which
// create_directories reports success.
void createDirectories(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error || !directoryExists(dir)) {
    raiseError("cannot create: " + dir, "IOError");
  }
}

}  // namespace

// Announcing prints nothing when the directory exists, and otherwise the message followed by an
// empty line. Framed ends with an empty line in both cases and puts another before the message.
void ensureOutputDir(const std::string& dir, DirForm form) {
  bool missing = !directoryExists(dir);
  std::string message = "The directory '" + dir + "' does not exist so will be created.";
  if (form == DirForm::Announcing) {
    if (missing) {
      echo(message);
      createDirectories(dir);
      echo("");
    }
    return;
  }
  if (missing) {
    echo("");
    echo(message);
    // Runs after the message, so a failed creation still shows which directory was meant.
    createDirectories(dir);
  }
  echo("");
}

namespace {

// A short text built in place, so that the lines that may come once the output files are in place
// need no memory of their own.
struct ShortText {
  char text[96];
  size_t size = 0;
  std::string_view view() const { return {text, size}; }
  void add(std::string_view part) {
    size = static_cast<size_t>(std::copy(part.begin(), part.end(), text + size) - text);
  }
  // Locale-independent; a fixed-point number is rounded from its exact binary value, halves to even.
  template <typename Number>
  void addNumber(Number number) {
    size = static_cast<size_t>(std::to_chars(text + size, text + sizeof text, number).ptr - text);
  }
  void addFixed(double number, int decimals) {
    const auto end = std::to_chars(text + size, text + sizeof text, number, std::chars_format::fixed, decimals).ptr;
    size = static_cast<size_t>(end - text);
  }
};

// "28 Bytes", "1.50 KB", "2.00 MB", "1.25 GB".
ShortText fileSizeText(int64_t bytes) {
  ShortText text;
  if (bytes >= 1073741824) {
    text.addFixed(static_cast<double>(bytes) / 1073741824.0, 2);
    text.add(" GB");
  } else if (bytes >= 1048576) {
    text.addFixed(static_cast<double>(bytes) / 1048576.0, 2);
    text.add(" MB");
  } else if (bytes < 1024) {
    text.addNumber(bytes);
    text.add(" Bytes");
  } else {
    text.addFixed(static_cast<double>(bytes) / 1024.0, 2);
    text.add(" KB");
  }
  return text;
}

// "<h> hours, <m> minutes, <s> seconds".
ShortText durationText(int64_t seconds) {
  ShortText text;
  text.addNumber(seconds / 3600);
  text.add(" hours, ");
  text.addNumber((seconds % 3600) / 60);
  text.add(" minutes, ");
  text.addNumber(seconds % 60);
  text.add(" seconds");
  return text;
}

}  // namespace

// Written in pieces, which need no memory: the line may be printed once its file is in place, when
// nothing may fail any more.
void outputSavedFile(std::string_view prefix, std::string_view path, int64_t size) {
  writeOut(prefix);
  writeOut(path);
  writeOut(" (");
  writeOut(fileSizeText(size).view());
  echo(")");
}

void outputSavedFiles(const std::vector<SavedFile>& files) {
  echo("Saved files:");
  for (const SavedFile& file : files) {
    outputSavedFile("", file.path, file.size);
  }
}

void outputCount(std::string_view label, int64_t count) {
  ShortText digits;
  digits.addNumber(count);
  writeOut(label);
  echo(digits.view());
}

void outputSavedFilePlain(std::string_view path) {
  writeOut("Saved File ");
  echo(path);
}

std::string formatFileSize(int64_t bytes) { return std::string(fileSizeText(bytes).view()); }

std::string hoursMinutesSeconds(int64_t seconds) { return std::string(durationText(seconds).view()); }

// The last lines of a run, made without memory.
void outputElapsedTime(StartTime start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  writeOut("Elapsed time: ");
  echo(durationText(seconds).view());
  echo("");
}

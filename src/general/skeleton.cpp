#include "general/skeleton.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "general/banner.h"
#include "general/console.h"
#include "general/errors.h"
#include "general/timeline.h"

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
    createDirectories(dir);
  }
  echo("");
}

void outputSavedFile(std::string_view prefix, std::string_view path, int64_t size) {
  std::string line(prefix);
  line.append(path);
  line.append(" (");
  line.append(formatFileSize(size));
  line.append(")");
  echo(line);
}

void outputSavedFiles(const std::vector<SavedFile>& files) {
  echo("Saved files:");
  for (const SavedFile& file : files) {
    outputSavedFile("", file.path, file.size);
  }
}

void outputSavedFilePlain(std::string_view path) {
  std::string line = "Saved File ";
  line.append(path);
  echo(line);
}

std::string formatFileSize(int64_t bytes) {
  double quotient = 0;
  const char* unit = nullptr;
  if (bytes >= 1073741824) {
    quotient = static_cast<double>(bytes) / 1073741824.0;
    unit = " GB";
  } else if (bytes >= 1048576) {
    quotient = static_cast<double>(bytes) / 1048576.0;
    unit = " MB";
  } else if (bytes < 1024) {
    return std::to_string(bytes) + " Bytes";
  } else {
    quotient = static_cast<double>(bytes) / 1024.0;
    unit = " KB";
  }
  // to_chars is locale-independent and rounds the exact binary value, halves to even.
  char digits[64];
  auto result = std::to_chars(digits, digits + sizeof digits, quotient, std::chars_format::fixed, 2);
  std::string text(digits, result.ptr);
  text.append(unit);
  return text;
}

std::string hoursMinutesSeconds(int64_t seconds) {
  int64_t hours = seconds / 3600;
  int64_t minutes = (seconds % 3600) / 60;
  int64_t rest = seconds % 60;
  return std::to_string(hours) + " hours, " + std::to_string(minutes) + " minutes, " +
         std::to_string(rest) + " seconds";
}

void outputElapsedTime(StartTime start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  echo("Elapsed time: " + hoursMinutesSeconds(seconds));
  echo("");
}

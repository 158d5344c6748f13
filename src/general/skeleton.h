#pragma once
// The console steps that command routines share, in the order they take them.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using StartTime = std::chrono::steady_clock::time_point;
StartTime startTimer();

// The guards below end the run (endRun) with exit code 1 after their message when they refuse.
// Ends the run after "The file '<path>' does not exist. Please specify a valid file path."
void requireFile(const std::string& path);
// Ends the run after "The file <path> does not exist."
void requireListFile(const std::string& path);
// requireFile, then isJsonConvertible; ends the run when either fails.
void requireJsonTimeline(const std::string& path);
// Ends the run after "The output file '<output>' is the input file '<input>'. Please specify a
// different output file path." when both name the same file (same device and inode, links
// followed), so that writing the output cannot destroy the input. An output that does not exist
// yet passes. Called before anything is opened for writing, once per output path.
void refuseOutputOverInput(const std::string& input, const std::string& output);
// The first steps of every command that reads a JSONL timeline: the timer starts, the launch
// banner unless `quiet`, then requireJsonTimeline.
StartTime startJsonTimelineCommand(bool quiet, const std::string& timeline);
// Refuses an option value that the command checks itself: the message and an empty line, then
// exit code 1, so that a script can tell a refusal from a run. It ends the run through endRun, so
// that output files not yet complete are removed.
[[noreturn]] void refuseOptionValue(std::string_view message);
// Refuses an empty output directory ("Please specify an output directory.", exit code 1): the
// paths of the files inside it would otherwise begin with "/", in the file-system root.
void requireOutputDirectory(const std::string& directory);

enum class StepForm { Spaced, Compact };
// The started line, an empty line (spaced form only), the description lines, then
// `closingEmptyLines` empty lines.
void outputCommandIntro(std::string_view startedLine, const std::vector<std::string_view>& description,
                        StepForm form, int closingEmptyLines = 1);
// "Counting total lines. Please wait.", an empty line (spaced form), "Total lines: N", an empty line.
int64_t outputLineCount(const std::string& path, StepForm form);

enum class DirForm { Announcing, Framed };
void ensureOutputDir(const std::string& dir, DirForm form);

// prefix + path + " (" + formatFileSize(size) + ")"
void outputSavedFile(std::string_view prefix, std::string_view path, int64_t size);
struct SavedFile {
  std::string path;
  int64_t size;
};
// "Saved files:" then path + " (" + size + ")" per file.
void outputSavedFiles(const std::vector<SavedFile>& files);
// "Saved File " + path
void outputSavedFilePlain(std::string_view path);

// label + count, as a line. Like the saved-file lines and the elapsed time, it needs no memory:
// they may come once the output files are in place, when nothing may fail any more.
void outputCount(std::string_view label, int64_t count);

std::string formatFileSize(int64_t bytes);
std::string hoursMinutesSeconds(int64_t seconds);
// "Elapsed time: <h> hours, <m> minutes, <s> seconds" and an empty line.
void outputElapsedTime(StartTime start);

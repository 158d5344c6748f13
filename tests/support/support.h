#pragma once
// Helpers shared by the unit and the end-to-end tests: a temporary directory, whole-file reads
// and writes, and a line splitter.
#include <string>
#include <string_view>
#include <vector>

// A fresh directory under the system's temporary directory, removed with its contents (removeTree).
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

// Removes the directory and everything in it, however deep; what cannot be removed stays.
void removeTree(const std::string& path);

// The whole file; throws std::runtime_error when it cannot be read.
std::string readFile(const std::string& path);
// Creates or replaces the file with `content` and returns its path; throws std::runtime_error on
// a failure.
std::string writeFile(const std::string& path, const std::string& content);
bool pathExists(const std::string& path);
// The names in a directory (hidden ones included), sorted.
std::vector<std::string> directoryEntries(const std::string& dir);

// The pieces of `text` that end with `lineEnd`, without it, then the rest when it is not empty.
std::vector<std::string> splitLines(std::string_view text, std::string_view lineEnd = "\n");

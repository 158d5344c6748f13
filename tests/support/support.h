#pragma once
// Helpers shared by the unit and the end-to-end tests: a temporary directory, whole-file reads
// and writes, a line splitter, and the fake VirusTotal service for unit tests.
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

// For unit tests that reach the fake VirusTotal service of tests/e2e/virustotal, which needs a
// private network and mount namespace (as root): runs `test` of this test executable again inside
// one, the service answering by `routes` (the JSON text of its routes file) with its files in
// `dir`, and gives the exit status (128 + the number of a signal that ended it; -1 when it cannot
// be started) and everything the run wrote.
int runTestWithFakeService(const TempDir& dir, const std::string& routes, const std::string& test, std::string& output);
// Whether this process is such a run.
bool withFakeService();
// Why the namespaces cannot be had here; empty when they can.
std::string fakeServiceProblem();

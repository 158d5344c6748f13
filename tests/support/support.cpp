#include "support/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brenok-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, which is why the pattern is a modifiable string
  // and afterwards holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
}

namespace {

// The first subdirectory of the directory open as `fd` after every other entry of it is removed;
// empty when it has none. False when an entry cannot be removed.
bool removeFilesOf(int fd, std::string& subdirectory) {
  subdirectory.clear();
  const int listing = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) close(listing);
    return false;
  }
  bool removed = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const bool isDirectory = entry->d_type == DT_DIR ||
                             (entry->d_type == DT_UNKNOWN && fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISDIR(st.st_mode));
    if (isDirectory) {
      if (subdirectory.empty()) subdirectory = name;
    } else if (unlinkat(fd, entry->d_name, 0) != 0) {
      removed = false;
      break;
    }
  }
  closedir(dir);
  return removed;
}

}  // namespace

// Walks down and up through descriptors (up by ".."), one level open at a time, so that a tree
// deeper than a path can name goes too.
void removeTree(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::vector<std::string> names;  // from the top down to the directory open
  std::string subdirectory;
  while (fd >= 0 && removeFilesOf(fd, subdirectory)) {
    if (!subdirectory.empty()) {
      const int below = openat(fd, subdirectory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close(fd);
      fd = below;
      names.push_back(subdirectory);
      continue;
    }
    if (names.empty()) break;
    const int above = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = above;
    if (fd >= 0 && unlinkat(fd, names.back().c_str(), AT_REMOVEDIR) != 0) break;
    names.pop_back();
  }
  if (fd >= 0) close(fd);
  if (names.empty()) rmdir(path.c_str());
}

TempDir::~TempDir() { removeTree(path); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // For an empty file this inserts nothing and sets the fail bit of content, but str() still
  // returns the empty string.
  content << in.rdbuf();
  return content.str();
}

std::string writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

bool pathExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> directoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory iteration has no specified order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> splitLines(std::string_view text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a". lineEnd must not be empty, or
  // start would never advance.
  for (size_t end; (end = text.find(lineEnd, start)) != std::string_view::npos; start = end + lineEnd.size()) {
    lines.emplace_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

int runTestWithFakeService(const TempDir& dir, const std::string& routes, const std::string& test, std::string& output) {
  writeFile(dir.file("routes.json"), routes);
  const std::filesystem::path tests = std::filesystem::path(__FILE__).parent_path().parent_path();
  auto quoted = [](const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  };
  const std::string command = "BRENOK_HTTPS_SANDBOX=1 timeout -s KILL 60 unshare -mn sh " +
                              quoted(tests / "e2e/virustotal/sandbox.sh") + " " + quoted(dir.path) + " " +
                              quoted(std::filesystem::read_symlink("/proc/self/exe")) +
                              " --gtest_filter=" + quoted(test) + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = pclose(pipe);
  if (pathExists(dir.file("sandbox.log"))) output += readFile(dir.file("sandbox.log"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool withFakeService() { return std::getenv("BRENOK_HTTPS_SANDBOX") != nullptr; }

std::string fakeServiceProblem() {
  if (std::system("unshare -mn true >/dev/null 2>&1") == 0) return "";
  return "network and mount namespaces are not permitted here (unshare -mn)";
}

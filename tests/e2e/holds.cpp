#include "holds.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

FileLock::FileLock(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd < 0 || flock(fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path);
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::string lockedFileName(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  char name[64];
  std::snprintf(name, sizeof name, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  return name;
}

namespace {

// Whether the process has ended (a zombie, not yet waited for) or is gone.
bool hasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string number, name, state;
  // The name is in parentheses; a test's processes have names without blanks.
  return !(stat >> number >> name >> state) || state == "Z";
}

}  // namespace

std::string fileAwaitedByLock(pid_t pid) {
  // A waiter's line: "<n>: -> FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
  for (int i = 0; i < 600 && !hasEnded(pid); ++i) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      std::istringstream words(line);
      std::string number, arrow, kind, advisory, mode, holder, file;
      words >> number >> arrow >> kind >> advisory >> mode >> holder >> file;
      if (arrow == "->" && kind == "FLOCK" && holder == std::to_string(pid)) return file;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

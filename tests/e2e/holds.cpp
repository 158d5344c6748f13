#include "holds.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/support.h"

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

FileLease::FileLease(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  // The break of the lease is signalled to its holder with SIGURG, which it leaves alone, rather
  // than with SIGIO, which would end it.
  if (fd < 0 || fcntl(fd, F_SETSIG, SIGURG) != 0 || fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
    problem = "a lease cannot be taken on " + path + " here: " + std::strerror(errno);
  }
}

FileLease::~FileLease() { release(); }

void FileLease::release() {
  if (fd >= 0) close(fd);
  fd = -1;
}

namespace {

// Whether a thread of the process comes to wait in the kernel function `wait` within 30 seconds.
bool waitsIn(pid_t pid, const std::string& wait) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (int i = 0; i < 600 && !hasEnded(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      const std::string wchan = task.path().string() + "/wchan";
      if (pathExists(wchan) && readFile(wchan) == wait) return true;
    }
  }
  return false;
}

}  // namespace

bool waitsForALease(pid_t pid) { return waitsIn(pid, "__break_lease"); }

bool waitsAtAFifo(pid_t pid) { return waitsIn(pid, "wait_for_partner"); }

std::string makeNotRegular(NotRegular kind, const std::string& path) {
  switch (kind) {
    case NotRegular::SymbolicLink:
      std::filesystem::create_symlink("victim.txt", path);
      return "";
    case NotRegular::Fifo:
      if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO at " + path);
      return "";
    case NotRegular::Socket: {
      // Bound, then closed: the socket file stays, with no one listening.
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.size() >= sizeof address.sun_path) throw std::runtime_error("too long for a socket: " + path);
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = socketFd >= 0 && bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      if (socketFd >= 0) close(socketFd);
      if (!bound) throw std::runtime_error("cannot make a socket at " + path);
      return "";
    }
    case NotRegular::Device:
      return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                 ? ""
                 : "a device cannot be made here: " + std::string(std::strerror(errno));
    case NotRegular::Directory:
      std::filesystem::create_directory(path);
      return "";
  }
  return "";
}

std::string nameOf(NotRegular kind) {
  switch (kind) {
    case NotRegular::SymbolicLink: return "symbolic link";
    case NotRegular::Fifo: return "FIFO";
    case NotRegular::Socket: return "socket";
    case NotRegular::Device: return "device";
    case NotRegular::Directory: return "directory";
  }
  return "";
}

#include "general/links.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string_view>

#include "general/file_descriptor.h"

namespace {

// The descriptor of this process that the symbolic link at `link` stands for, or -1: procfs shows
// each descriptor as a link named by its number in the process's "fd" directory (reached as
// /proc/self/fd, /proc/<pid>/fd, /proc/thread-self/fd or /dev/fd), which reads as the path of the
// file open there. The directory is told by what it is, not by how it is spelt.
int descriptorNamedBy(const std::string& link) {
  const size_t slash = link.rfind('/');
  const std::string name = slash == std::string::npos ? link : link.substr(slash + 1);
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
  const FileDescriptor opened = openFile(directory, O_PATH | O_DIRECTORY);
  struct statfs system {};
  struct stat where {};
  if (!isOpen(opened) || ::fstatfs(opened.fd, &system) != 0 || system.f_type != PROC_SUPER_MAGIC ||
      ::fstat(opened.fd, &where) != 0) {
    return -1;
  }
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    // Held open while compared, so that procfs keeps the inode it numbered.
    const FileDescriptor ownDirectory = openFile(own, O_PATH | O_DIRECTORY);
    struct stat st {};
    if (isOpen(ownDirectory) && ::fstat(ownDirectory.fd, &st) == 0 && st.st_dev == where.st_dev &&
        st.st_ino == where.st_ino) {
      return std::stoi(name);
    }
  }
  return -1;
}

}  // namespace

LinkEnd followLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {current};
    if (const int descriptor = descriptorNamedBy(current); descriptor >= 0) return {current, descriptor};
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return {};
    const std::string_view next(target, static_cast<size_t>(length));
    const size_t slash = current.rfind('/');
    if (next.front() == '/' || slash == std::string::npos) {
      current = std::string(next);
    } else {
      current = current.substr(0, slash + 1) + std::string(next);
    }
  }
  return {};
}

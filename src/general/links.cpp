#include "general/links.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "general/file_descriptor.h"

namespace {

// The descriptors that the run was started with, in increasing order.
std::vector<int> givenDescriptors;

bool wasGiven(int descriptor) {
  return std::binary_search(givenDescriptors.begin(), givenDescriptors.end(), descriptor);
}

// A descriptor number as procfs names it, or -1.
int descriptorNumber(std::string_view name) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  int number = 0;
  for (char digit : name) number = number * 10 + (digit - '0');
  return number;
}

// Whether the directory at `path` (relative to `at`) is the one at `other`, by identity. Both are
// held open while compared, so that procfs keeps the inodes it numbered.
bool sameDirectory(int at, const char* path, const char* other) {
  const FileDescriptor first = openFileAt(at, path, O_PATH | O_DIRECTORY);
  const FileDescriptor second = openFile(other, O_PATH | O_DIRECTORY);
  struct stat a {};
  struct stat b {};
  return isOpen(first) && isOpen(second) && ::fstat(first.fd, &a) == 0 && ::fstat(second.fd, &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Standing { NoDescriptor, Own, Foreign };

// Whether the symbolic link at `link` stands for a descriptor, and whose: procfs shows each
// descriptor of a process as a link named by its number in the process's "fd" directory, which
// reads as the path of the file open there (a deleted file's with " (deleted)" added). This
// process's directory is reached as /proc/self/fd, /proc/<pid>/fd or /dev/fd, and those of its
// threads, which share its descriptors, as /proc/thread-self/fd or /proc/<pid>/task/<tid>/fd. The
// directory is told by what it is, not by how it is spelt; every other such directory is another
// process's.
Standing standingOf(const std::string& link, int& number) {
  const size_t slash = link.rfind('/');
  number = descriptorNumber(std::string_view(link).substr(slash == std::string::npos ? 0 : slash + 1));
  if (number < 0) return Standing::NoDescriptor;
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
  const FileDescriptor opened = openFile(directory, O_PATH | O_DIRECTORY);
  struct statfs system {};
  if (!isOpen(opened) || ::fstatfs(opened.fd, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) {
    return Standing::NoDescriptor;
  }
  // A thread's "fd" is in its directory under the process's "task".
  const bool own =
      sameDirectory(opened.fd, ".", "/proc/self/fd") || sameDirectory(opened.fd, "../..", "/proc/self/task");
  return own ? Standing::Own : Standing::Foreign;
}

}  // namespace

void noteGivenDescriptors() {
  givenDescriptors.clear();
  // procfs lists the open descriptors, so that the count of those the process may have (which may
  // be a million) does not matter.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir("/proc/self/fd"), ::closedir);
  if (!listing) {
    if (errno == ENOMEM) throw std::bad_alloc();
    return;
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    const int number = descriptorNumber(entry->d_name);
    // A descriptor that came through exec has close-on-exec clear. Those that the run opened
    // before this have it set: the listing's own, and /dev/null in place of a closed standard one.
    const int flags = number < 0 ? -1 : ::fcntl(number, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) givenDescriptors.push_back(number);
  }
  std::sort(givenDescriptors.begin(), givenDescriptors.end());
}

LinkEnd followLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {current};
    int number = -1;
    const Standing standing = standingOf(current, number);
    if (standing == Standing::Own && wasGiven(number)) return {current, number};
    if (standing != Standing::NoDescriptor) return {current, -1, true};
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

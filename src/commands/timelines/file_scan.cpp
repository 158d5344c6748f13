#include "commands/timelines/file_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

#include "general/console.h"
#include "general/errors.h"
#include "general/file_descriptor.h"

std::string_view getFileNameWithExt(std::string_view path) {
  // A plain backward walk: find_last_of looks each byte up in the set with a call of its own.
  size_t start = path.size();
  while (start > 0 && path[start - 1] != '\\' && path[start - 1] != '/') --start;
  return path.substr(start);
}

namespace {

// A directory of the tree being walked. Every directory below the one given is opened through its
// parent's descriptor by its own name, so that a tree deeper than a path can name is walked whole.
struct TreeDirectory {
  std::shared_ptr<TreeDirectory> parent;  // none for the directory given
  std::string name;                       // its name in its parent; the path given for the top
  // Open while subdirectories of it wait on the stack, unless closed to keep few descriptors: it
  // is then opened again from the nearest directory above it that is open.
  FileDescriptor descriptor;
  size_t waiting = 0;  // its subdirectories on the stack
  TreeDirectory(std::shared_ptr<TreeDirectory> above, std::string entryName)
      : parent(std::move(above)), name(std::move(entryName)) {}
  TreeDirectory(const TreeDirectory&) = delete;
  TreeDirectory& operator=(const TreeDirectory&) = delete;
  // Lets go of a long chain of parents one after another, not by a nested call per level.
  ~TreeDirectory() {
    std::shared_ptr<TreeDirectory> above = std::move(parent);
    while (above && above.use_count() == 1) above = std::move(above->parent);
  }
};
using DirectoryPointer = std::shared_ptr<TreeDirectory>;

// At most this many directories below the top keep their descriptors open at once.
constexpr size_t openDirectoryBudget = 64;

struct TreeWalk {
  std::string_view extension;
  std::vector<std::string> found;  // in the order met
  // The subdirectories still to list, with the directory each lies in; the last one pushed first.
  std::vector<std::pair<DirectoryPointer, std::string>> stack;
  // The directories below the top whose descriptors are open, the one nearest the top first. They
  // all lie on the path from the top to the directory listed last.
  std::deque<TreeDirectory*> open;
};

// The directory's path as the user would write it: the path given and the names below it.
std::string pathOf(const TreeDirectory& directory, std::string_view name = {}) {
  std::vector<std::string_view> names;
  if (!name.empty()) names.push_back(name);
  for (const TreeDirectory* at = &directory; at != nullptr; at = at->parent.get()) names.push_back(at->name);
  std::string path(names.back());
  for (auto it = names.rbegin() + 1; it != names.rend(); ++it) {
    if (!path.ends_with('/')) path += '/';
    path += *it;
  }
  return path;
}

[[noreturn]] void cannotList(const std::string& path) { raiseError("cannot list: " + path, "IOError"); }

// A subdirectory that has gone since its parent was listed, or is no directory any more (a link in
// its place, say), is passed over; one that cannot be opened for any other reason ends the run.
bool goneSinceListed(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

FileDescriptor openSubdirectory(int parentFd, const std::string& name) {
  int fd;
  do {
    fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

void keepOpen(TreeWalk& walk, TreeDirectory& directory, FileDescriptor descriptor) {
  directory.descriptor = std::move(descriptor);
  walk.open.push_back(&directory);
  while (walk.open.size() > openDirectoryBudget) {
    closeFile(walk.open.front()->descriptor);
    walk.open.pop_front();
  }
}

// The descriptor of a directory with subdirectories waiting, opened again when it was closed; -1
// when it has gone meanwhile.
int descriptorOf(TreeWalk& walk, TreeDirectory& directory) {
  if (isOpen(directory.descriptor)) return directory.descriptor.fd;
  std::vector<TreeDirectory*> closed;  // the top is always open
  TreeDirectory* at = &directory;
  for (; !isOpen(at->descriptor); at = at->parent.get()) closed.push_back(at);
  int fd = at->descriptor.fd;
  FileDescriptor passing;  // a directory on the way that nothing waits for
  for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
    FileDescriptor next = openSubdirectory(fd, (*it)->name);
    if (!isOpen(next)) {
      if (goneSinceListed(errno)) return -1;
      cannotList(pathOf(**it));
    }
    fd = next.fd;
    if ((*it)->waiting > 0) {
      keepOpen(walk, **it, std::move(next));
    } else {
      passing = std::move(next);
    }
  }
  return fd;
}

enum class EntryKind { Directory, RegularFile, Other };

EntryKind entryKind(int directoryFd, const dirent& entry, const TreeDirectory& directory) {
  switch (entry.d_type) {
    case DT_DIR: return EntryKind::Directory;
    case DT_REG: return EntryKind::RegularFile;
    case DT_UNKNOWN: break;  // some file systems do not say: ask without following a link
    default: return EntryKind::Other;
  }
  struct stat st {};
  if (::fstatat(directoryFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return EntryKind::Other;  // gone since it was listed
    const int error = errno;
    raiseError("cannot list: " + pathOf(directory) + ": " + std::strerror(error), "IOError");
  }
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return S_ISREG(st.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
}

struct DirectoryCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Lists one directory, open as `descriptor`: the matching names go to the found ones, the
// subdirectories onto the stack. The directory keeps its descriptor when it has any.
void listDirectory(TreeWalk& walk, const DirectoryPointer& directory, FileDescriptor descriptor) {
  // The listing reads through a descriptor of its own, so that the directory's stays usable.
  FileDescriptor listing(::fcntl(descriptor.fd, F_DUPFD_CLOEXEC, 0));
  const std::unique_ptr<DIR, DirectoryCloser> dir(isOpen(listing) ? ::fdopendir(listing.fd) : nullptr);
  if (dir == nullptr) {
    if (errno == ENOMEM) throw std::bad_alloc();  // the listing's buffer
    cannotList(pathOf(*directory));
  }
  listing.fd = -1;  // the listing owns it now
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      const int error = errno;
      if (error != 0) raiseError("cannot list: " + pathOf(*directory) + ": " + std::strerror(error), "IOError");
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    switch (entryKind(descriptor.fd, *entry, *directory)) {
      case EntryKind::Directory:
        walk.stack.emplace_back(directory, std::string(name));
        ++directory->waiting;
        break;
      case EntryKind::RegularFile:
        if (name.ends_with(walk.extension)) walk.found.emplace_back(name);
        break;
      case EntryKind::Other:
        break;
    }
  }
  if (directory->waiting == 0) return;
  if (directory->parent == nullptr) {
    directory->descriptor = std::move(descriptor);  // the top stays open to the end
  } else {
    keepOpen(walk, *directory, std::move(descriptor));
  }
}

}  // namespace

std::vector<std::string> getTargetExtFileLists(const std::string& directory, std::string_view extension) {
  TreeWalk walk{extension, {}, {}, {}};
  // The directory given is opened even through a link; links met inside it are not followed.
  FileDescriptor top = openFile(directory, O_RDONLY | O_DIRECTORY);
  if (isOpen(top)) listDirectory(walk, std::make_shared<TreeDirectory>(nullptr, directory), std::move(top));
  while (!walk.stack.empty()) {
    auto [parent, name] = std::move(walk.stack.back());
    walk.stack.pop_back();
    const int parentFd = descriptorOf(walk, *parent);
    FileDescriptor descriptor = parentFd < 0 ? FileDescriptor() : openSubdirectory(parentFd, name);
    const int error = errno;
    // Nothing else waits for the parent once its last subdirectory is open: it is the directory
    // deepest down of those open, so the last of them.
    if (--parent->waiting == 0 && !walk.open.empty() && walk.open.back() == parent.get()) {
      closeFile(parent->descriptor);
      walk.open.pop_back();
    }
    if (isOpen(descriptor)) {
      listDirectory(walk, std::make_shared<TreeDirectory>(std::move(parent), std::move(name)), std::move(descriptor));
    } else if (parentFd >= 0 && !goneSinceListed(error)) {
      cannotList(pathOf(*parent, name));
    }
  }
  std::reverse(walk.found.begin(), walk.found.end());
  NameSet seen;
  std::vector<std::string> names;
  for (std::string& name : walk.found) {
    if (hasName(seen, name)) continue;
    addName(seen, name);
    names.push_back(std::move(name));
  }
  if (names.empty()) {
    writeErr("Target file does not exist in specified directory. Please check your option parameters.\n");
    endRun(1);
  }
  return names;
}

std::vector<std::string> getUnlistedSeq(const std::vector<std::string>& target, NameSet& listed) {
  std::vector<std::string> unlisted;
  for (const std::string& name : target) {
    if (!hasName(listed, name)) unlisted.push_back(name);
  }
  return unlisted;
}

#include "commands/timelines/file_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

enum class EntryKind { Directory, RegularFile, Other };

EntryKind entryKind(int directoryFd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR: return EntryKind::Directory;
    case DT_REG: return EntryKind::RegularFile;
    case DT_UNKNOWN: break;  // some file systems do not say: ask without following a link
    default: return EntryKind::Other;
  }
  struct stat st {};
  if (::fstatat(directoryFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  if (S_ISDIR(st.st_mode)) return EntryKind::Directory;
  return S_ISREG(st.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
}

// Lists one directory: the matching names go to `found`, the subdirectories onto `stack`.
void listDirectory(const std::string& path, const std::string& relative, bool followLink, std::string_view extension,
                   std::vector<std::string>& found, std::vector<std::string>& stack) {
  FileDescriptor descriptor = openFile(path, O_RDONLY | O_DIRECTORY | (followLink ? 0 : O_NOFOLLOW));
  if (!isOpen(descriptor)) return;
  const int fd = descriptor.fd;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) return;
  descriptor.fd = -1;  // the listing owns it now
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int error = errno;
      ::closedir(dir);
      if (error != 0) raiseError("cannot list: " + path + ": " + std::strerror(error), "IOError");
      return;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    switch (entryKind(fd, *entry)) {
      case EntryKind::Directory:
        stack.push_back(relative.empty() ? std::string(name) : relative + "/" + std::string(name));
        break;
      case EntryKind::RegularFile:
        if (name.ends_with(extension)) found.emplace_back(name);
        break;
      case EntryKind::Other:
        break;
    }
  }
}

}  // namespace

std::vector<std::string> getTargetExtFileLists(const std::string& directory, std::string_view extension) {
  std::vector<std::string> found;  // in the order met
  std::vector<std::string> stack{""};
  while (!stack.empty()) {
    const std::string relative = std::move(stack.back());
    stack.pop_back();
    // The directory given is opened even through a link; links met inside it are not followed.
    const bool top = relative.empty();
    listDirectory(top ? directory : directory + "/" + relative, relative, top, extension, found, stack);
  }
  std::reverse(found.begin(), found.end());
  NameSet seen;
  std::vector<std::string> names;
  for (std::string& name : found) {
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

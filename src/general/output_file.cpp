#include "general/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "general/console.h"
#include "general/errors.h"
#include "general/links.h"
#include "general/signals.h"

namespace {

constexpr size_t wholeFileBuffer = 1 << 20;

// Six letters or digits for a temporary's name. O_EXCL settles any clash, so the fallback for a
// system without a random source needs only to differ from one call to the next.
std::string randomTag() {
  static constexpr char symbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<uint64_t> counter{0};  // files may be opened on more than one thread
    uint64_t mixed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (static_cast<uint64_t>(::getpid()) << 32) ^ (++counter * 0x9e3779b97f4a7c15u);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed);
      mixed >>= 8;
    }
  }
  std::string tag;
  for (unsigned char byte : bytes) tag += symbols[byte % (sizeof symbols - 1)];
  return tag;
}

// Where the last name of `path` begins.
size_t nameStartOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// "<directory>/.<name>.<tag>": hidden, beside the final path so that the rename stays within one
// file system; a long name is cut so that the temporary's name still fits.
std::string temporaryPathFor(const std::string& path) {
  const size_t nameStart = nameStartOf(path);
  constexpr size_t addedBytes = 8;  // two dots and the tag
  std::string temporary = path.substr(0, nameStart);
  temporary += '.';
  temporary.append(path, nameStart, NAME_MAX - addedBytes);
  temporary += '.';
  temporary += randomTag();
  return temporary;
}

// The replacement takes the permission bits and the group of the file it replaces, as writing
// that file in place would keep them; false when the group cannot be kept.
bool keepAttributes(int fd, const struct stat& replaced) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if (made.st_gid != replaced.st_gid && ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) return false;
  return ::fchmod(fd, replaced.st_mode & 0777) == 0;
}

enum class Temporary { Made, Unavailable, AttributesRefused };

// The directory that the file's paths are relative to.
int directoryOf(const OutputFile& file) { return isOpen(file.directory) ? file.directory.fd : AT_FDCWD; }

// The directory that the temporary's path is relative to.
int temporaryDirectoryOf(const OutputFile& file) {
  return isOpen(file.temporaryDirectory) ? file.temporaryDirectory.fd : directoryOf(file);
}

// Makes and registers a temporary beside `placePath`, in the temporary's directory: Unavailable
// when none can be made there. The temporary that replaces a file takes that file's permission
// bits and group (`replaced`), or is given up as AttributesRefused.
Temporary openTemporary(OutputFile& file, const std::string& placePath, const struct stat* replaced, mode_t mode) {
  const int directory = temporaryDirectoryOf(file);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = temporaryPathFor(placePath);
    // Registered before it exists, so that no moment passes in which an interrupt would leave it.
    const int slot = registerTemporary(directory, temporary);
    if (slot < 0) return Temporary::Unavailable;
    // Created as a plain create would make the file (mode 0666 less the umask), or private.
    FileDescriptor opened = openFileAt(directory, temporary, O_RDWR | O_CREAT | O_EXCL, mode);
    if (!isOpen(opened)) {
      const int error = errno;
      releaseTemporary(slot);
      if (error == EEXIST) continue;
      return Temporary::Unavailable;
    }
    if (replaced != nullptr && !keepAttributes(opened.fd, *replaced)) {
      opened = FileDescriptor();
      ::unlinkat(directory, temporary.c_str(), 0);
      releaseTemporary(slot);
      return Temporary::AttributesRefused;
    }
    markTemporaryMade(slot);
    file.descriptor = std::move(opened);
    file.temporaryPath = std::move(temporary);
    file.registrySlot = slot;
    return Temporary::Made;
  }
  return Temporary::Unavailable;
}

// A private temporary in the system's temporary directory (TMPDIR, else /tmp), for an older file
// beside which none can be made; it is copied over the file, never renamed, as it may lie on
// another file system. False when none can be made there either.
bool openTemporaryElsewhere(OutputFile& file) {
  const char* variable = std::getenv("TMPDIR");
  FileDescriptor directory = openFile(variable != nullptr && *variable != '\0' ? variable : "/tmp", O_PATH | O_DIRECTORY);
  if (!isOpen(directory)) return false;
  file.temporaryDirectory = std::move(directory);
  if (openTemporary(file, file.placePath.substr(nameStartOf(file.placePath)), nullptr, 0600) == Temporary::Made) {
    return true;
  }
  file.temporaryDirectory = FileDescriptor();
  return false;
}

// Opens `path` (relative to the directory open at `at`) for writing in place; with `noLinks`, as
// a file in an output directory, only a regular file.
FileDescriptor openInPlace(const OutputFile& file, int at, const std::string& path, int flags, bool noLinks) {
  FileDescriptor opened = noLinks ? openRegularFileAt(at, path, flags) : openFileAt(at, path, O_WRONLY | flags, 0666);
  if (!isOpen(opened)) raiseCannotOpenOutput(file.path, noLinks ? errno : 0);
  return opened;
}

// A descriptor of its own for writing through the process's descriptor `fd`, which shares its
// position and file with it; one that is not open for writing is refused as a read-only file is.
FileDescriptor writableDuplicate(int fd, const std::string& path) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_PATH) != 0 || (flags & O_ACCMODE) == O_RDONLY) raiseCannotOpenOutput(path, 0);
  FileDescriptor duplicate(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!isOpen(duplicate)) raiseCannotOpenOutput(path, 0);
  return duplicate;
}

// A file that the user names is made, placed and removed through a descriptor of the directory it
// is in (where its links lead), held from now on, so that it lands there whatever becomes of that
// directory's path: placePath becomes its name there. A directory that cannot be opened is one
// where the file can be neither made nor opened, and the open of the path as it stands says so.
void holdDirectoryOf(OutputFile& file) {
  const size_t nameStart = nameStartOf(file.placePath);
  std::string name = file.placePath.substr(nameStart);
  if (name.empty() || name == "." || name == "..") return;
  const std::string directory = nameStart == 0 ? "." : nameStart == 1 ? "/" : file.placePath.substr(0, nameStart - 1);
  FileDescriptor opened = openFile(directory, O_PATH | O_DIRECTORY);
  if (!isOpen(opened)) return;
  file.directory = std::move(opened);
  file.placePath = std::move(name);
}

// Chooses how the file is written, from what stands at its path, and makes what that way needs:
// the temporary, the older file to be written over, or the file itself. `name` is the path as
// given (relative to the output directory, or with links followed to the working directory),
// `placePath` where its links lead (relative to the file's directory).
WriteWay chooseWay(OutputFile& file, const std::string& name, bool noLinks) {
  if (!noLinks) holdDirectoryOf(file);
  const int givenAt = noLinks ? directoryOf(file) : AT_FDCWD;
  const std::string& target = file.placePath;
  struct stat existing {};
  const bool exists = !target.empty() && ::fstatat(directoryOf(file), target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  const bool isNew = !target.empty() && !exists && errno == ENOENT;
  // A file that this user may not write goes to the direct open, which refuses it.
  const bool writable = exists && S_ISREG(existing.st_mode) &&
                        ::faccessat(directoryOf(file), target.c_str(), W_OK, AT_EACCESS) == 0;
  // A file of ours alone under its name is replaced by a temporary that takes its mode and group.
  // A group that a file of ours cannot take (one the user is not in) is kept by writing it over.
  const bool replaceable = writable && existing.st_nlink == 1 && existing.st_uid == ::geteuid();
  bool besideUnavailable = false;
  if (isNew || replaceable) {
    switch (openTemporary(file, target, replaceable ? &existing : nullptr, 0666)) {
      case Temporary::Made: return WriteWay::RenameOver;
      case Temporary::AttributesRefused: break;
      case Temporary::Unavailable:
        // A file still to be made is made there or not at all ("cannot open").
        if (isNew) {
          file.descriptor = openInPlace(file, givenAt, name, O_CREAT | O_TRUNC, noLinks);
          return WriteWay::Direct;
        }
        besideUnavailable = true;
        break;
    }
  }
  if (writable) {
    // A file with other names, of another owner, with a group a file of ours cannot take, or
    // beside which no temporary can be made: opened now, so that a file that cannot be written
    // over is refused before the run's work. It is never cut before its new content is complete:
    // without a temporary anywhere, the run fails here.
    file.overwritten = openInPlace(file, directoryOf(file), target, 0, noLinks);
    if (!besideUnavailable && openTemporary(file, target, nullptr, 0600) == Temporary::Made) return WriteWay::CopyOver;
    if (openTemporaryElsewhere(file)) return WriteWay::CopyOver;
    raiseError("cannot write: " + file.path, "IOError");
  }
  // A device, a FIFO, or what cannot be written: with links followed, the path is opened as given,
  // so that a loop of links fails there.
  file.descriptor = openInPlace(file, givenAt, name, O_CREAT | O_TRUNC, noLinks);
  return WriteWay::Direct;
}

// Why what stands at `name` in the directory is not written as a file of an output directory:
// ELOOP for a symbolic link, ENXIO for anything else but a regular file; 0 for a regular file or
// nothing.
int refusalAt(int directory, const std::string& name) {
  struct stat st {};
  if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) return 0;
  return S_ISLNK(st.st_mode) ? ELOOP : ENXIO;
}

// Opens `name`: the path as given, or with `directory` a name inside that directory, only at a
// regular file.
void openOutput(OutputFile& file, const OutputDirectory* directory, const std::string& name) {
  OutputFile opened;
  const bool noLinks = directory != nullptr;
  opened.path = noLinks ? directory->path + "/" + name : name;
  opened.placePath = name;
  int descriptor = -1;
  if (noLinks) {
    opened.directory = FileDescriptor(::fcntl(directory->descriptor.fd, F_DUPFD_CLOEXEC, 0));
    if (!isOpen(opened.directory)) raiseCannotOpenOutput(opened.path, 0);
    if (const int refusal = refusalAt(opened.directory.fd, name)) raiseCannotOpenOutput(opened.path, refusal);
  } else if (!name.empty()) {
    LinkEnd end = followLinks(name);
    // A descriptor of another process, or one of this run's own files, is not written through.
    if (end.refused) raiseCannotOpenOutput(opened.path, 0);
    descriptor = end.descriptor;
    opened.placePath = std::move(end.path);
  }
  if (descriptor >= 0) {
    opened.descriptor = writableDuplicate(descriptor, opened.path);
    opened.way = WriteWay::ThroughDescriptor;
  } else {
    opened.way = chooseWay(opened, name, noLinks);
  }
  opened.buffer.reset(new char[wholeFileBuffer]);
  opened.capacity = wholeFileBuffer;
  file = std::move(opened);
}

// Writes bytes to the file; false when it refused them. A descriptor of the process may share its
// file with the console (-o /dev/stdout, or standard error merged into it), so what the console
// has buffered goes first, as it was printed first; when the console's file cannot be written, the
// failure is raised there, unless `cleanUp` (an unwinding run) asks for no exception.
bool writeBytes(OutputFile& file, const char* data, size_t size, bool cleanUp = false) {
  if (file.way == WriteWay::ThroughDescriptor) {
    if (cleanUp) {
      flushOutInCleanUp();
    } else {
      flushOut();
    }
  }
  return writeAll(file.descriptor.fd, data, size);
}

// Writes out the buffer; false when the file refused it.
bool flushBuffer(OutputFile& file, bool cleanUp = false) {
  if (file.used == 0) return !file.failed;
  if (!file.failed && !writeBytes(file, file.buffer.get(), file.used, cleanUp)) file.failed = true;
  file.used = 0;
  return !file.failed;
}

// Closes and removes the temporary without putting it in place.
void discardTemporary(OutputFile& file) {
  closeFile(file.descriptor);
  ::unlinkat(temporaryDirectoryOf(file), file.temporaryPath.c_str(), 0);
  releaseTemporary(std::exchange(file.registrySlot, -1));
  file.temporaryPath.clear();
}

// A file that will not be completed: its temporary goes, and a file that was to be written over
// stays as it was; a file written directly keeps what it was handed.
void abandon(OutputFile& file) {
  switch (file.way) {
    case WriteWay::RenameOver:
    case WriteWay::CopyOver:
      if (!file.temporaryPath.empty()) discardTemporary(file);
      closeFile(file.overwritten);
      break;
    case WriteWay::Direct:
    case WriteWay::ThroughDescriptor:
      if (isOpen(file.descriptor)) flushBuffer(file, true);
      break;
  }
}

// Puts back the size that the file to be written over had before its room was reserved.
void undoRoom(OutputFile& file) {
  struct stat st {};
  if (file.sizeBeforeRoom >= 0 && ::fstat(file.overwritten.fd, &st) == 0 && st.st_size != file.sizeBeforeRoom) {
    ::ftruncate(file.overwritten.fd, file.sizeBeforeRoom);
  }
  file.sizeBeforeRoom = -1;
}

// Reserves room for the whole new content in the file to be written over, so that the copy cannot
// run out of room halfway; false when there is not enough, the file as it was.
bool reserveRoom(OutputFile& file) {
  struct stat st {};
  if (::fstat(file.overwritten.fd, &st) != 0) return false;
  if (file.size == 0) return true;
  file.sizeBeforeRoom = st.st_size;
  int error;
  do {
    error = ::fallocate(file.overwritten.fd, 0, 0, file.size) == 0 ? 0 : errno;
  } while (error == EINTR);
  if (error == EOPNOTSUPP) {
    // A file system that reserves nothing (some network ones): the room past the older end is
    // taken by writing a byte into each of its blocks, which needs no reading of the file.
    error = file.size <= st.st_size ? 0 : ::posix_fallocate(file.overwritten.fd, st.st_size, file.size - st.st_size);
  }
  if (error != 0) undoRoom(file);
  return error == 0;
}

// Writes the file that is written over from the complete temporary, from its start, and cuts it
// to the new size.
bool copyOver(OutputFile& file) {
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(file.descriptor.fd, file.buffer.get(), file.capacity, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!writeAll(file.overwritten.fd, file.buffer.get(), static_cast<size_t>(n))) return false;
    offset += n;
  }
  file.sizeBeforeRoom = -1;
  return ::ftruncate(file.overwritten.fd, offset) == 0 && closeFile(file.overwritten);
}

// Puts a complete file in place; false when that failed, the temporary removed. Makes system calls
// only, as it runs while the handlers wait.
bool placeComplete(OutputFile& file) {
  if (!file.complete) return true;
  file.complete = false;
  const int at = directoryOf(file);
  switch (file.way) {
    case WriteWay::RenameOver:
      if (::renameat(at, file.temporaryPath.c_str(), at, file.placePath.c_str()) != 0) {
        abandon(file);
        return false;
      }
      break;
    case WriteWay::CopyOver:
      if (!copyOver(file)) {
        abandon(file);
        return false;
      }
      closeFile(file.descriptor);
      ::unlinkat(temporaryDirectoryOf(file), file.temporaryPath.c_str(), 0);
      break;
    case WriteWay::Direct:
    case WriteWay::ThroughDescriptor:
      return true;
  }
  releaseTemporary(std::exchange(file.registrySlot, -1));
  file.temporaryPath.clear();
  return true;
}

bool toBeWrittenOver(const OutputFile& file) { return file.complete && file.way == WriteWay::CopyOver; }

// Takes an exclusive flock on each older file that the step writes over, so that another run's
// copy over the same file waits until this one's last byte and size are written, and the file ends
// as the output of one of them. Waited for before the placing begins, while a signal still ends
// the run at once. Each file is locked once, however many of the step's names it has, and the
// files in the order of their identities, so that two runs over the same files never each hold
// one that the other waits for. Each lock is held by a descriptor of its own, until it goes; a
// file that cannot be locked (a file system without locks) is written over all the same.
std::vector<FileDescriptor> lockFilesWrittenOver(std::span<OutputFile> files) {
  struct Older {
    dev_t device;
    ino_t inode;
    int fd;
  };
  std::vector<Older> older;
  for (const OutputFile& file : files) {
    struct stat st {};
    if (toBeWrittenOver(file) && ::fstat(file.overwritten.fd, &st) == 0) {
      older.push_back({st.st_dev, st.st_ino, file.overwritten.fd});
    }
  }
  const auto identity = [](const Older& file) { return std::pair(file.device, file.inode); };
  std::sort(older.begin(), older.end(), [&](const Older& a, const Older& b) { return identity(a) < identity(b); });
  std::vector<FileDescriptor> locks;
  for (size_t i = 0; i < older.size(); ++i) {
    if (i > 0 && identity(older[i]) == identity(older[i - 1])) continue;
    FileDescriptor lock(::fcntl(older[i].fd, F_DUPFD_CLOEXEC, 0));
    if (!isOpen(lock)) continue;
    while (::flock(lock.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    locks.push_back(std::move(lock));
  }
  return locks;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : way(other.way),
      descriptor(std::move(other.descriptor)),
      path(std::move(other.path)),
      directory(std::move(other.directory)),
      placePath(std::move(other.placePath)),
      temporaryDirectory(std::move(other.temporaryDirectory)),
      temporaryPath(std::exchange(other.temporaryPath, {})),
      overwritten(std::move(other.overwritten)),
      sizeBeforeRoom(std::exchange(other.sizeBeforeRoom, -1)),
      registrySlot(std::exchange(other.registrySlot, -1)),
      complete(other.complete),
      buffer(std::move(other.buffer)),
      capacity(std::exchange(other.capacity, 0)),
      used(std::exchange(other.used, 0)),
      size(other.size),
      failed(other.failed) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    abandon(*this);
    way = other.way;
    descriptor = std::move(other.descriptor);
    path = std::move(other.path);
    directory = std::move(other.directory);
    placePath = std::move(other.placePath);
    temporaryDirectory = std::move(other.temporaryDirectory);
    temporaryPath = std::exchange(other.temporaryPath, {});
    overwritten = std::move(other.overwritten);
    sizeBeforeRoom = std::exchange(other.sizeBeforeRoom, -1);
    registrySlot = std::exchange(other.registrySlot, -1);
    complete = other.complete;
    buffer = std::move(other.buffer);
    capacity = std::exchange(other.capacity, 0);
    used = std::exchange(other.used, 0);
    size = other.size;
    failed = other.failed;
  }
  return *this;
}

OutputFile::~OutputFile() { abandon(*this); }

FileDescriptor openRegularFileAt(int directory, const std::string& name, int flags) {
  if (const int refusal = refusalAt(directory, name)) {
    errno = refusal;
    return FileDescriptor();
  }
  // Without waiting, in case a FIFO or a device has taken the name since.
  constexpr int always = O_WRONLY | O_NOFOLLOW;
  FileDescriptor opened = openFileAt(directory, name, always | O_NONBLOCK | flags, 0666);
  // Only a regular file under a lease refuses a non-blocking open so (a FIFO without a reader
  // gives ENXIO): it is waited for, as any open of it waits until the lease's holder lets go.
  if (!isOpen(opened) && errno == EWOULDBLOCK) opened = openFileAt(directory, name, always | flags, 0666);
  if (!isOpen(opened)) {
    if (errno == EISDIR) errno = ENXIO;
    return opened;
  }
  struct stat st {};
  const int status = ::fcntl(opened.fd, F_GETFL);
  if (::fstat(opened.fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 ||
      ::fcntl(opened.fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    opened = FileDescriptor();
    errno = ENXIO;
  }
  return opened;
}

void raiseCannotOpenOutput(const std::string& path, int error) {
  const char* reason = error == ELOOP ? ": it is a symbolic link" : error == ENXIO ? ": it is not a regular file" : "";
  raiseError("cannot open: " + path + reason, "IOError");
}

void openOutputDirectory(OutputDirectory& directory, const std::string& path) {
  FileDescriptor opened = openFile(path, O_PATH | O_DIRECTORY);
  if (!isOpen(opened)) raiseCannotOpenOutput(path, 0);
  directory.descriptor = std::move(opened);
  directory.path = path;
}

void openOutputFile(OutputFile& file, const std::string& path) { openOutput(file, nullptr, path); }

void openOutputFileInDirectory(OutputFile& file, const OutputDirectory& directory, const std::string& name) {
  openOutput(file, &directory, name);
}

void writeText(OutputFile& file, std::string_view text) {
  if (text.empty()) return;  // an empty view may carry no pointer at all
  file.size += static_cast<int64_t>(text.size());
  if (file.used + text.size() > file.capacity) {
    if (!flushBuffer(file)) raiseError("cannot write: " + file.path, "IOError");
    if (text.size() >= file.capacity) {
      if (!writeBytes(file, text.data(), text.size())) {
        file.failed = true;
        raiseError("cannot write: " + file.path, "IOError");
      }
      return;
    }
  }
  std::memcpy(file.buffer.get() + file.used, text.data(), text.size());
  file.used += text.size();
}

int64_t completeOutputFile(OutputFile& file) {
  if (file.complete || !isOpen(file.descriptor)) return file.size;
  bool ok = flushBuffer(file);
  // A temporary to be copied from stays open until then.
  if (file.way != WriteWay::CopyOver && !closeFile(file.descriptor)) ok = false;
  if (!ok) {
    abandon(file);
    raiseError("cannot write: " + file.path, "IOError");
  }
  file.complete = true;
  return file.size;
}

void placeOutputFiles(std::span<OutputFile> files) {
  OutputFile* failed = nullptr;
  {
    const std::vector<FileDescriptor> locks = lockFilesWrittenOver(files);
    const PlacingFiles held;
    for (OutputFile& file : files) {
      if (toBeWrittenOver(file) && !reserveRoom(file)) {
        failed = &file;
        break;
      }
    }
    if (failed != nullptr) {
      // Not a byte of any older file has changed: each gets its size back too, the reservations
      // undone last first, so that a file reserved under two of its names ends with the size it
      // had before the first.
      for (size_t i = files.size(); i-- > 0;) {
        if (toBeWrittenOver(files[i])) undoRoom(files[i]);
      }
      abandon(*failed);
    } else {
      for (OutputFile& file : files) {
        if (!placeComplete(file)) {
          failed = &file;
          break;
        }
      }
    }
  }
  if (failed != nullptr) raiseError("cannot write: " + failed->path, "IOError");
}

void placeOutputFile(OutputFile& file) { placeOutputFiles({&file, 1}); }

int64_t closeOutputFile(OutputFile& file) {
  const int64_t size = completeOutputFile(file);
  placeOutputFile(file);
  return size;
}

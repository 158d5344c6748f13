#include "general/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "general/errors.h"

namespace {

constexpr size_t wholeFileBuffer = 1 << 20;

// The temporaries being written, where a signal handler can reach them without allocating: fixed
// slots, each a state and a path. The state is one word, a kind and the thread that holds the slot:
// Claimed while the path is copied in, Opening while the file is being made, Live once it is open.
// The threads share the registry with a handler that may run on any one of them.
enum SlotKind : uint64_t { Free = 0, Claimed = 1, Opening = 2, Live = 3 };
constexpr int registrySize = 64;
struct RegistrySlot {
  std::atomic<uint64_t> state{Free};
  char path[PATH_MAX];
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the signal handler reads the slot states");
RegistrySlot registry[registrySize];

// Raised by the signal handlers as the run ends: no temporary is made after that, since nothing
// would remove it.
std::atomic<bool> ending{false};

uint64_t slotState(SlotKind kind) { return static_cast<uint64_t>(::gettid()) << 2 | kind; }
SlotKind kindOf(uint64_t state) { return static_cast<SlotKind>(state & 3); }
bool heldHere(uint64_t state) { return state >> 2 == static_cast<uint64_t>(::gettid()); }

// The slot that now holds `path`, or -1 when every slot is taken or the path cannot fit. The slot
// is left Opening: the caller makes the file, then marks the slot Live.
int registerTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (RegistrySlot& slot : registry) {
    uint64_t expected = Free;
    if (slot.state.compare_exchange_strong(expected, slotState(Claimed))) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.state.store(slotState(Opening));
      if (ending.load()) {
        // A handler is ending the run and may have passed this slot already; the thread waits
        // for the end instead of making a file that would stay behind.
        slot.state.store(Free);
        for (;;) ::pause();
      }
      return static_cast<int>(&slot - registry);
    }
  }
  return -1;
}

void markLive(int slot) { registry[slot].state.store(slotState(Live)); }

void releaseSlot(int slot) {
  if (slot >= 0) registry[slot].state.store(Free);
}

// Removes the registered temporaries. A file that another thread is making is waited for (a
// second at most), so that it is not made after its removal; the slot of a file that the
// interrupted thread itself was making is taken as it stands.
void removeRegistered() {
  for (RegistrySlot& slot : registry) {
    for (int waits = 0;; ++waits) {
      const uint64_t state = slot.state.load();
      const SlotKind kind = kindOf(state);
      if (kind == Opening && !heldHere(state) && waits < 1000) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
        continue;
      }
      if (kind == Live || kind == Opening) ::unlink(slot.path);
      break;
    }
  }
}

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

// "<directory>/.<name>.<tag>": hidden, beside the final path so that the rename stays within one
// file system; a long name is cut so that the temporary's name still fits.
std::string temporaryPathFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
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

// Opens a temporary beside `path` that will replace it; false when the path is to be written in
// place: it is a device, a FIFO or a symbolic link, a file that a rename would part from its other
// links or hand to another owner, or no temporary can be made beside it. A file that this user may
// not write is left to the in-place open too, which refuses it, rather than replaced.
bool openTemporary(OutputFile& file, const std::string& path) {
  if (path.empty()) return false;
  struct stat existing {};
  const bool exists = ::lstat(path.c_str(), &existing) == 0;
  if (exists) {
    if (!S_ISREG(existing.st_mode) || existing.st_nlink != 1 || existing.st_uid != ::geteuid()) return false;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  // A run that ends through exit() with a file still being written removes its temporary too.
  static const bool removedAtExit = std::atexit(removeRegistered) == 0;
  (void)removedAtExit;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = temporaryPathFor(path);
    // Registered before it exists, so that no moment passes in which an interrupt would leave it.
    const int slot = registerTemporary(temporary);
    if (slot < 0) return false;
    // Created as a plain create would make the file: mode 0666 less the umask.
    FileDescriptor opened = openFile(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (!isOpen(opened)) {
      const int error = errno;
      releaseSlot(slot);
      if (error == EEXIST) continue;
      return false;
    }
    if (exists && !keepAttributes(opened.fd, existing)) {
      opened = FileDescriptor();
      ::unlink(temporary.c_str());
      releaseSlot(slot);
      return false;
    }
    markLive(slot);
    file.descriptor = std::move(opened);
    file.temporaryPath = std::move(temporary);
    file.registrySlot = slot;
    return true;
  }
  return false;
}

void openInPlace(OutputFile& file, const std::string& path) {
  file.descriptor = openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!isOpen(file.descriptor)) raiseError("cannot open: " + path, "IOError");
}

// Writes out the buffer; false when the file refused it.
bool flushBuffer(OutputFile& file) {
  if (file.used == 0) return !file.failed;
  if (!file.failed && !writeAll(file.descriptor.fd, file.buffer.get(), file.used)) file.failed = true;
  file.used = 0;
  return !file.failed;
}

// Closes and removes the temporary without putting it in place.
void discardTemporary(OutputFile& file) {
  closeFile(file.descriptor);
  ::unlink(file.temporaryPath.c_str());
  releaseSlot(std::exchange(file.registrySlot, -1));
  file.temporaryPath.clear();
}

// A file that will not be completed: its temporary goes; a file written in place keeps what it was
// handed.
void abandon(OutputFile& file) {
  if (!file.temporaryPath.empty()) {
    discardTemporary(file);
  } else if (isOpen(file.descriptor)) {
    flushBuffer(file);
  }
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor(std::move(other.descriptor)),
      path(std::move(other.path)),
      temporaryPath(std::exchange(other.temporaryPath, {})),
      registrySlot(std::exchange(other.registrySlot, -1)),
      buffer(std::move(other.buffer)),
      capacity(std::exchange(other.capacity, 0)),
      used(std::exchange(other.used, 0)),
      size(other.size),
      failed(other.failed) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    abandon(*this);
    descriptor = std::move(other.descriptor);
    path = std::move(other.path);
    temporaryPath = std::exchange(other.temporaryPath, {});
    registrySlot = std::exchange(other.registrySlot, -1);
    buffer = std::move(other.buffer);
    capacity = std::exchange(other.capacity, 0);
    used = std::exchange(other.used, 0);
    size = other.size;
    failed = other.failed;
  }
  return *this;
}

OutputFile::~OutputFile() { abandon(*this); }

void openOutputFile(OutputFile& file, const std::string& path) {
  OutputFile opened;
  if (!openTemporary(opened, path)) openInPlace(opened, path);
  opened.path = path;
  opened.buffer.reset(new char[wholeFileBuffer]);
  opened.capacity = wholeFileBuffer;
  file = std::move(opened);
}

void openOutputFileInDirectory(OutputFile& file, const std::string& path) {
  openOutputFile(file, path);
}

void writeText(OutputFile& file, std::string_view text) {
  if (text.empty()) return;  // an empty view may carry no pointer at all
  file.size += static_cast<int64_t>(text.size());
  if (file.used + text.size() > file.capacity) {
    if (!flushBuffer(file)) raiseError("cannot write: " + file.path, "IOError");
    if (text.size() >= file.capacity) {
      if (!writeAll(file.descriptor.fd, text.data(), text.size())) {
        file.failed = true;
        raiseError("cannot write: " + file.path, "IOError");
      }
      return;
    }
  }
  std::memcpy(file.buffer.get() + file.used, text.data(), text.size());
  file.used += text.size();
}

int64_t closeOutputFile(OutputFile& file) {
  if (!isOpen(file.descriptor)) return file.size;
  bool ok = flushBuffer(file);
  if (!closeFile(file.descriptor)) ok = false;
  if (!file.temporaryPath.empty()) {
    if (ok && ::rename(file.temporaryPath.c_str(), file.path.c_str()) == 0) {
      releaseSlot(std::exchange(file.registrySlot, -1));
      file.temporaryPath.clear();
    } else {
      ok = false;
      discardTemporary(file);
    }
  }
  if (!ok) raiseError("cannot write: " + file.path, "IOError");
  return file.size;
}

void removeUnfinishedOutputFiles() {
  ending.store(true);
  removeRegistered();
}

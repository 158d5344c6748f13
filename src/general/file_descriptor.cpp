#include "general/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep -1.
  if (this != &other) {
    closeFile(*this);
    fd = std::exchange(other.fd, -1);
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { closeFile(*this); }

bool isOpen(const FileDescriptor& file) { return file.fd >= 0; }

FileDescriptor openFile(const std::string& path, int flags, mode_t mode) {
  return openFileAt(AT_FDCWD, path, flags, mode);
}

FileDescriptor openFileAt(int directory, const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(directory, path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

bool closeFile(FileDescriptor& file) {
  if (file.fd < 0) return true;
  // Linux releases the descriptor even when close(2) fails, so it is never retried.
  return ::close(std::exchange(file.fd, -1)) == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write the rest goes out next: 10 bytes with 4 written leaves 6.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

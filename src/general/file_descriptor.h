#pragma once
// Open files at the system-call level: one owner per descriptor, opening and writing that
// retry on EINTR.
#include <sys/types.h>

#include <cstddef>
#include <string>

// An open file descriptor (or none, -1), closed when its owner goes. Moved, never copied.
struct FileDescriptor {
  int fd = -1;
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
};

bool isOpen(const FileDescriptor& file);
// open(2) with O_CLOEXEC added, retried while interrupted; not open when it fails (errno says why).
FileDescriptor openFile(const std::string& path, int flags, mode_t mode = 0);
// The same relative to the directory open at `directory` (AT_FDCWD: the working directory).
FileDescriptor openFileAt(int directory, const std::string& path, int flags, mode_t mode = 0);
// Closes the descriptor now; false when close(2) reports a failure (a write that did not land).
bool closeFile(FileDescriptor& file);

// Writes every byte, retrying after an interruption or a short write; false on a failed write.
bool writeAll(int fd, const char* data, size_t size);

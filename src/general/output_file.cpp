#include "general/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "general/errors.h"

namespace {

constexpr size_t bufferSize = 1 << 20;

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes out the buffer; false when the file refused it.
bool flushBuffer(OutputFile& file) {
  if (file.used == 0) return !file.failed;
  if (!file.failed && !writeAll(file.fd, file.buffer.data(), file.used)) file.failed = true;
  file.used = 0;
  return !file.failed;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      path(std::move(other.path)),
      buffer(std::move(other.buffer)),
      used(std::exchange(other.used, 0)),
      size(other.size),
      failed(other.failed) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) {
      flushBuffer(*this);
      ::close(fd);
    }
    fd = std::exchange(other.fd, -1);
    path = std::move(other.path);
    buffer = std::move(other.buffer);
    used = std::exchange(other.used, 0);
    size = other.size;
    failed = other.failed;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd >= 0) {
    // The run is ending early: keep what was written so far.
    flushBuffer(*this);
    ::close(fd);
  }
}

void openOutputFile(OutputFile& file, const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) raiseError("cannot open: " + path, "IOError");
  file = OutputFile();
  file.fd = fd;
  file.path = path;
  file.buffer.resize(bufferSize);
}

void writeText(OutputFile& file, std::string_view text) {
  if (text.empty()) return;  // an empty view may carry no pointer at all
  file.size += static_cast<int64_t>(text.size());
  if (file.used + text.size() > file.buffer.size()) {
    if (!flushBuffer(file)) raiseError("cannot write: " + file.path, "IOError");
    if (text.size() >= file.buffer.size()) {
      if (!writeAll(file.fd, text.data(), text.size())) {
        file.failed = true;
        raiseError("cannot write: " + file.path, "IOError");
      }
      return;
    }
  }
  std::memcpy(file.buffer.data() + file.used, text.data(), text.size());
  file.used += text.size();
}

int64_t closeOutputFile(OutputFile& file) {
  if (file.fd < 0) return file.size;
  bool ok = flushBuffer(file);
  if (::close(file.fd) != 0) ok = false;
  file.fd = -1;
  if (!ok) raiseError("cannot write: " + file.path, "IOError");
  return file.size;
}

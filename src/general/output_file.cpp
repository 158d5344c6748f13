#include "general/output_file.h"

#include <fcntl.h>

#include <cstring>
#include <utility>

#include "general/errors.h"

namespace {

constexpr size_t bufferSize = 1 << 20;

// Writes out the buffer; false when the file refused it.
bool flushBuffer(OutputFile& file) {
  if (file.used == 0) return !file.failed;
  if (!file.failed && !writeAll(file.descriptor.fd, file.buffer.data(), file.used)) file.failed = true;
  file.used = 0;
  return !file.failed;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : descriptor(std::move(other.descriptor)),
      path(std::move(other.path)),
      buffer(std::move(other.buffer)),
      used(std::exchange(other.used, 0)),
      size(other.size),
      failed(other.failed) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // What this file buffered goes out before it is closed.
    if (isOpen(descriptor)) flushBuffer(*this);
    descriptor = std::move(other.descriptor);
    path = std::move(other.path);
    buffer = std::move(other.buffer);
    used = std::exchange(other.used, 0);
    size = other.size;
    failed = other.failed;
  }
  return *this;
}

OutputFile::~OutputFile() {
  // The run is ending early: keep what was written so far.
  if (isOpen(descriptor)) flushBuffer(*this);
}

void openOutputFile(OutputFile& file, const std::string& path) {
  FileDescriptor opened = openFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!isOpen(opened)) raiseError("cannot open: " + path, "IOError");
  file = OutputFile();
  file.descriptor = std::move(opened);
  file.path = path;
  file.buffer.resize(bufferSize);
}

void writeText(OutputFile& file, std::string_view text) {
  if (text.empty()) return;  // an empty view may carry no pointer at all
  file.size += static_cast<int64_t>(text.size());
  if (file.used + text.size() > file.buffer.size()) {
    if (!flushBuffer(file)) raiseError("cannot write: " + file.path, "IOError");
    if (text.size() >= file.buffer.size()) {
      if (!writeAll(file.descriptor.fd, text.data(), text.size())) {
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
  if (!isOpen(file.descriptor)) return file.size;
  bool ok = flushBuffer(file);
  if (!closeFile(file.descriptor)) ok = false;
  if (!ok) raiseError("cannot write: " + file.path, "IOError");
  return file.size;
}

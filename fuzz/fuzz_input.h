#pragma once
// Splitting a fuzzer input into pieces, and handing it to readers of files, for the harnesses.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// The input cut at every NUL byte (a NUL cannot appear in a command-line argument).
inline std::vector<std::string> splitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back() += static_cast<char>(data[i]);
    }
  }
  return pieces;
}

// Writes the bytes to the one memory file of the fuzzing run and returns a path to it, for the
// harnesses of readers that open a file.
inline std::string writeMemoryFile(const uint8_t* data, size_t size) {
  static const int fd = [] {
    const int opened = memfd_create("timeline", 0);
    if (opened < 0) std::abort();
    return opened;
  }();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  return "/proc/self/fd/" + std::to_string(fd);
}

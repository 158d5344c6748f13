#pragma once
// A buffered output file whose every failure is reported: opening fails with
// "cannot open: <path>" [IOError], a failed write or close with "cannot write: <path>" [IOError].
// When a run ends by an error, the destructor still writes out what was buffered.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "general/file_descriptor.h"

struct OutputFile {
  FileDescriptor descriptor;
  std::string path;
  std::vector<char> buffer;
  size_t used = 0;
  int64_t size = 0;  // bytes handed to the file so far, buffered ones included
  bool failed = false;
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();
};

// Creates or truncates the file.
void openOutputFile(OutputFile& file, const std::string& path);
void writeText(OutputFile& file, std::string_view text);
// Writes out the buffer and closes the file; returns the complete file's size.
int64_t closeOutputFile(OutputFile& file);

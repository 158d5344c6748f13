#pragma once
// A buffered output file whose every failure is reported: opening fails with
// "cannot open: <path>" [IOError], a failed write, close or replacement with
// "cannot write: <path>" [IOError]. Messages always name the final path.
//
// A file written whole (openOutputFile) never shows a half-written state: while it is written it
// is a temporary file beside its final path, renamed over that path only after the last write, the
// flush and the close succeeded. A run that ends any other way (an error, Ctrl-C, a fatal signal)
// removes the temporary, and an older file of that name stays as it was. A path that is not a
// plain file of ours (a device such as /dev/null, a FIFO, a symbolic link, a file with several
// links or another owner), or one beside which no temporary can be made, is written in place;
// when the run ends early, such a file keeps what was handed to it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "general/file_descriptor.h"

struct OutputFile {
  FileDescriptor descriptor;
  std::string path;           // the final path
  std::string temporaryPath;  // where the content goes until it is complete; empty when in place
  int registrySlot = -1;      // the temporary's entry in the list that interrupts clean up
  // Not cleared when it is made: a run that writes thousands of small files would otherwise spend
  // much of its time zeroing buffers.
  std::unique_ptr<char[]> buffer;
  size_t capacity = 0;
  size_t used = 0;
  int64_t size = 0;  // bytes handed to the file so far, buffered ones included
  bool failed = false;
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  // A file that was not closed is abandoned: its temporary is removed, or, written in place, it
  // keeps what was handed to it.
  ~OutputFile();
};

// Starts a file that replaces `path` once it is complete (see above).
void openOutputFile(OutputFile& file, const std::string& path);
// As openOutputFile, for a file that the program names inside an output directory: a symbolic
// link at the path is never written through, but refused with "cannot open: <path>: it is a
// symbolic link" [IOError].
void openOutputFileInDirectory(OutputFile& file, const std::string& path);
void writeText(OutputFile& file, std::string_view text);
// Writes out the buffer, closes the file and puts it in place; returns the complete file's size.
int64_t closeOutputFile(OutputFile& file);

// Removes the temporary of every output file still being written, for a signal handler that then
// ends the process: from then on no temporary is made, a thread about to make one waits for the
// end instead. Async-signal-safe; waits for a file that another thread is making at that moment.
void removeUnfinishedOutputFiles();

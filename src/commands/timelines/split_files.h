#pragma once
// The per-computer files of the two split commands. A computer name enters a path only in its safe
// form, and the safe form is the key: one file per safe form, opened at its first line and kept
// open until the end of the run. Two safe forms never share a file name, even where shortening a
// long one gives the other: the later one's name gets "-2" (or the first free number) before the
// suffix.
//
// Lines handed over are copied, with their CR LF, into one space shared by all files, where each
// file fills runs of its own, and are written out when the space is full, in one write per file:
// a small part of the cost of a write per line, and the memory stays the same however many
// computers there are. A run-ending signal (Ctrl-C, a kill, a closed terminal) writes out what was
// handed over before the run ends, and so does an error, so that every handled line is on disk either way, as if each had been
// flushed on its own.
#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "general/file_descriptor.h"
#include "general/output_file.h"
#include "general/safe_name.h"
#include "general/skeleton.h"
#include "general/string_table.h"

inline constexpr uint32_t noRun = UINT32_MAX;

// A run of the copy space: whole lines of one file, back to back.
struct CopyRun {
  int fd;
  uint32_t next;  // the file's next run, or noRun
  size_t offset;  // where it begins in the copy space
  size_t capacity;
  std::atomic<size_t> used;  // bytes of the lines in it
};

struct SplitFile {
  FileDescriptor descriptor;
  std::string path;  // the path that opened it
  uint32_t firstRun = noRun;
  uint32_t lastRun = noRun;
};

struct SplitFiles {
  OutputDirectory directory;  // the files are made through its descriptor
  std::string suffix;  // "-DornavelResults.jsonl", "-DornavelResults.csv"
  std::string header;  // written at the top of every file (with its line end), or empty
  std::pair<dev_t, ino_t> input{};
  StringTable<uint32_t> byName;                       // safe form -> index in `files`
  FileNames fileNames;                                // the file names given to safe forms
  std::map<std::pair<dev_t, ino_t>, uint32_t> byFile;  // the files open, by device and inode
  std::vector<SplitFile> files;
  std::vector<std::string> saved;  // the saved-file list: paths in order of first appearance
  std::string safeName;            // scratch

  // The copy space and its runs, in the order they were begun; only the first `runsBegun` are in
  // use. Neither moves while lines wait, so that the interrupt handler can read them.
  std::unique_ptr<char[]> copies;
  size_t copiesCapacity = 0;
  size_t copiesUsed = 0;
  std::unique_ptr<CopyRun[]> runs;
  size_t runsCapacity = 0;
  std::atomic<size_t> runsBegun{0};
  std::vector<uint32_t> filesWithRuns;
  // What a write-out uses, made with the copy space, so that writing out allocates nothing: it also
  // runs as the set is destroyed by an error. The runs being written out, each file's in a piece of
  // its own; where each file's piece starts (one more than the files); whether each file refused.
  std::unique_ptr<iovec[]> writeList;
  std::unique_ptr<size_t[]> listStart;
  std::unique_ptr<uint8_t[]> writeFailed;

  SplitFiles() = default;
  SplitFiles(const SplitFiles&) = delete;
  SplitFiles& operator=(const SplitFiles&) = delete;
  // A run that ends by an error still writes out what was handed over; the files then close.
  ~SplitFiles();
};

// Prepares the set: files go to directory + "/" + safe form + suffix (fitted to a file name's
// length), each beginning with `header`.
// Raises the soft open-file limit to the hard one; until the files are closed, a run-ending signal
// writes out what was handed over before it ends the run.
void openSplitFiles(SplitFiles& files, const std::string& directory, std::string suffix, std::string header,
                    const std::string& input);
// Hands `line` (without its line end) to the file of `computer`; with `makeMultiline`, every "¦"
// in it is written as a line feed. Opening a file that fails raises "cannot open: <path>"
// [IOError]; a symbolic link there or a path that names the input timeline is refused, and one
// that names a file already open (another spelling on a file system that ignores letter case, a
// hard link) shares that file.
void writeSplitLine(SplitFiles& files, std::string_view computer, std::string_view line, bool makeMultiline);
// Writes out every line handed over; a failed write raises "cannot write: <path>" [IOError].
void flushSplitFiles(SplitFiles& files);
// Writes out what is left, closes every file and checks each close, then prints an empty line, a
// "Saved file: " line per file in the order of first appearance (with the size of the closed
// file), an empty line and the elapsed-time footer.
void finishSplitFiles(SplitFiles& files, StartTime start);

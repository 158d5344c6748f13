#include "commands/timelines/split_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "general/console.h"
#include "general/errors.h"
#include "general/output_file.h"
#include "general/safe_name.h"
#include "general/signals.h"
#include "general/worker_pool.h"

namespace {

constexpr size_t copySpace = 16 << 20;  // enough for writes of a few hundred KiB per file
constexpr size_t smallestRun = 4 << 10;
constexpr size_t largestRun = 256 << 10;
constexpr size_t runCount = copySpace / smallestRun;
constexpr int maxVectors = 1024;  // IOV_MAX on Linux
// A flush of this much or more is written by up to flushThreads threads, one file at a time each.
constexpr size_t parallelFlushBytes = 1 << 20;
constexpr size_t flushThreads = 4;

// Writes every byte of the vectors, resuming after a partial write; false when the file refuses.
// Only async-signal-safe calls: the interrupt handler uses it too.
bool writeVectors(int fd, iovec* vectors, int count) {
  while (count > 0 && vectors->iov_len == 0) {
    ++vectors;
    --count;
  }
  while (count > 0) {
    const ssize_t written = ::writev(fd, vectors, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    auto left = static_cast<size_t>(written);
    while (count > 0 && left >= vectors->iov_len) {
      left -= vectors->iov_len;
      ++vectors;
      --count;
    }
    if (count > 0) {
      vectors->iov_base = static_cast<char*>(vectors->iov_base) + left;
      vectors->iov_len -= left;
    }
  }
  return true;
}

// The set whose lines a run-ending signal writes out.
std::atomic<SplitFiles*> interruptTarget{nullptr};

// Writes out the lines handed over so far, for the handler of a run-ending signal, which then ends
// the run. The runs are taken in the order they were begun, which is each file's order. The main
// thread counts a run or a line only once it is complete, and blocks the signals while it writes
// lines out itself, so what is read here is whole and not yet written. The lines are written
// once: the handler calls this once, and the other signals wait while it runs.
void writeOutOnInterrupt() {
  const int savedErrno = errno;
  if (SplitFiles* files = interruptTarget.exchange(nullptr, std::memory_order_acq_rel)) {
    const size_t count = files->runsBegun.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
      const CopyRun& run = files->runs[i];
      iovec vector{files->copies.get() + run.offset, run.used.load(std::memory_order_acquire)};
      writeVectors(run.fd, &vector, 1);
    }
  }
  errno = savedErrno;
}

void installInterrupt(SplitFiles& files) {
  interruptTarget.store(&files, std::memory_order_release);
  setRunEndingWriteOut(writeOutOnInterrupt);
}

void uninstallInterrupt() {
  setRunEndingWriteOut(nullptr);
  interruptTarget.store(nullptr, std::memory_order_release);
}

void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

[[noreturn]] void raiseCannotOpen(const std::string& path, int error) {
  if (error == EMFILE || error == ENFILE) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    raiseError("cannot open: " + path + ": too many open files (the timeline names more computers than the " +
                   std::to_string(limit.rlim_cur) + " files this run may keep open)",
               "IOError");
  }
  raiseCannotOpenOutput(path, error);
}

uint32_t openSplitFile(SplitFiles& files, std::string_view safeName) {
  const std::string name = uniqueFileName(files.fileNames, safeName, files.suffix);
  std::string path = files.directory.path + "/" + name;
  // Opened without truncating, so that a file that is the input, or one already open under
  // another spelling, is recognised before anything of it is lost; only at a regular file, never
  // through a symbolic link, which could lead anywhere, nor waiting at a FIFO.
  FileDescriptor descriptor = openRegularFileAt(files.directory.descriptor.fd, name, O_CREAT);
  if (!isOpen(descriptor)) raiseCannotOpen(path, errno);
  struct stat st {};
  if (::fstat(descriptor.fd, &st) != 0) raiseError("cannot open: " + path, "IOError");
  const std::pair<dev_t, ino_t> identity{st.st_dev, st.st_ino};
  if (identity == files.input) raiseError("cannot open: " + path + ": it is the input timeline", "IOError");
  if (auto open = files.byFile.find(identity); open != files.byFile.end()) {
    files.saved.push_back(std::move(path));
    return open->second;
  }
  if (::ftruncate(descriptor.fd, 0) != 0) raiseError("cannot open: " + path, "IOError");
  if (!writeAll(descriptor.fd, files.header.data(), files.header.size())) {
    raiseError("cannot write: " + path, "IOError");
  }
  const auto index = static_cast<uint32_t>(files.files.size());
  files.byFile.emplace(identity, index);
  files.saved.push_back(path);
  files.files.push_back({std::move(descriptor), std::move(path)});
  return index;
}

// Makes room for `bytes` at the end of the file's last run, beginning a run when that has too
// little; returns the run. A new run's size shares the copy space among the files open.
uint32_t roomFor(SplitFiles& files, uint32_t index, size_t bytes) {
  SplitFile& file = files.files[index];
  if (file.lastRun != noRun) {
    const CopyRun& last = files.runs[file.lastRun];
    if (last.capacity - last.used.load(std::memory_order_relaxed) >= bytes) return file.lastRun;
  }
  const size_t share = std::clamp(files.copiesCapacity / (2 * files.files.size()), smallestRun, largestRun);
  const size_t size = std::max(bytes, share);
  const bool full = size > files.copiesCapacity - files.copiesUsed ||
                    files.runsBegun.load(std::memory_order_relaxed) == files.runsCapacity;
  if (full) {
    flushSplitFiles(files);
    if (size > files.copiesCapacity) {
      // Nothing waits now, so the space may move.
      files.copiesCapacity = size;
      files.copies.reset(new char[size]);
    }
  }
  const auto at = static_cast<uint32_t>(files.runsBegun.load(std::memory_order_relaxed));
  CopyRun& run = files.runs[at];
  run.fd = file.descriptor.fd;
  run.next = noRun;
  run.offset = files.copiesUsed;
  run.capacity = size;
  run.used.store(0, std::memory_order_relaxed);
  files.copiesUsed += size;
  if (file.lastRun == noRun) {
    file.firstRun = at;
    files.filesWithRuns.push_back(index);
  } else {
    files.runs[file.lastRun].next = at;
  }
  file.lastRun = at;
  files.runsBegun.store(at + 1, std::memory_order_release);
  return at;
}

// Copies the line and CR LF to `out`, with every "¦" (C2 A6) as a line feed when
// `makeMultiline`; returns the end of the copy.
char* copyLine(char* out, std::string_view line, bool makeMultiline) {
  const char* in = line.data();
  const char* const end = in + line.size();
  while (in < end) {
    const auto* mark = makeMultiline ? static_cast<const char*>(std::memchr(in, '\xC2', static_cast<size_t>(end - in)))
                                     : nullptr;
    const char* const stop = mark != nullptr ? mark : end;
    std::memcpy(out, in, static_cast<size_t>(stop - in));
    out += stop - in;
    in = stop;
    if (mark == nullptr) break;
    if (mark + 1 < end && mark[1] == '\xA6') {
      *out++ = '\n';
      in += 2;
    } else {
      *out++ = *in++;
    }
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

void openSplitFiles(SplitFiles& files, const std::string& directory, std::string suffix, std::string header,
                    const std::string& input) {
  openOutputDirectory(files.directory, directory);
  files.suffix = std::move(suffix);
  files.header = std::move(header);
  struct stat st {};
  if (::stat(input.c_str(), &st) == 0) files.input = {st.st_dev, st.st_ino};
  files.copiesCapacity = copySpace;
  files.copies.reset(new char[copySpace]);
  files.runsCapacity = runCount;
  files.runs.reset(new CopyRun[runCount]);
  files.writeList.reset(new iovec[runCount]);
  // Every file with lines waiting has a run of its own, so there are never more than runCount.
  files.listStart.reset(new size_t[runCount + 1]);
  files.writeFailed.reset(new uint8_t[runCount]);
  raiseOpenFileLimit();
  installInterrupt(files);
}

void writeSplitLine(SplitFiles& files, std::string_view computer, std::string_view line, bool makeMultiline) {
  std::string_view key = computer;
  // A plain walk: find_first_of looks each byte up in the set with a call of its own.
  if (std::any_of(computer.begin(), computer.end(), isUnsafeNameByte)) {
    files.safeName = safePathComponent(computer);
    key = files.safeName;
  }
  uint32_t* known = findValue(files.byName, key);
  const uint32_t index = known != nullptr ? *known : (valueFor(files.byName, key) = openSplitFile(files, key));
  CopyRun& run = files.runs[roomFor(files, index, line.size() + 2)];
  const size_t used = run.used.load(std::memory_order_relaxed);
  char* const start = files.copies.get() + run.offset + used;
  const char* const end = copyLine(start, line, makeMultiline);
  // The line counts only once it is complete, so that an interrupt sees only whole lines.
  run.used.store(used + static_cast<size_t>(end - start), std::memory_order_release);
}

void flushSplitFiles(SplitFiles& files) {
  if (files.runsBegun.load(std::memory_order_relaxed) == 0) return;
  const size_t fileCount = files.filesWithRuns.size();
  size_t* const listStart = files.listStart.get();
  uint8_t* const failed = files.writeFailed.get();
  std::fill(failed, failed + fileCount, uint8_t{0});
  const SplitFile* firstFailed = nullptr;
  {
    const RunEndingSignalsBlocked blocked;
    // Each file's runs, in its order, in a piece of the write list of its own.
    size_t listed = 0;
    size_t bytes = 0;
    for (size_t k = 0; k < fileCount; ++k) {
      listStart[k] = listed;
      const SplitFile& file = files.files[files.filesWithRuns[k]];
      for (uint32_t i = file.firstRun; i != noRun; i = files.runs[i].next) {
        files.writeList[listed++] = {files.copies.get() + files.runs[i].offset, files.runs[i].used.load()};
        bytes += files.runs[i].used.load();
      }
    }
    listStart[fileCount] = listed;
    std::atomic<size_t> nextFile{0};
    auto writeFiles = [&] {
      for (size_t k; (k = nextFile.fetch_add(1)) < fileCount;) {
        iovec* vectors = files.writeList.get() + listStart[k];
        for (auto count = static_cast<int>(listStart[k + 1] - listStart[k]); count > 0;) {
          const int batch = std::min(count, maxVectors);
          if (!writeVectors(files.files[files.filesWithRuns[k]].descriptor.fd, vectors, batch)) {
            failed[k] = 1;
            break;
          }
          vectors += batch;
          count -= batch;
        }
      }
    };
    // Different files take their writes side by side, so a few threads write them out when there
    // is much to write. The threads start with the run-ending signals blocked, as they are here.
    std::thread helpers[flushThreads - 1];
    size_t started = 0;
    if (bytes >= parallelFlushBytes) {
      const size_t threads = std::min({fileCount, flushThreads, workerThreadCount()});
      try {
        for (; started + 1 < threads; ++started) helpers[started] = std::thread(writeFiles);
      } catch (...) {
        // A helper that cannot be had (no thread, or no memory for its start): the ones started
        // and this one write every file all the same.
      }
    }
    writeFiles();
    for (size_t i = 0; i < started; ++i) helpers[i].join();
    for (size_t k = 0; k < fileCount; ++k) {
      SplitFile& file = files.files[files.filesWithRuns[k]];
      // The first file that refused its lines, in the order in which they were listed.
      if (failed[k] && firstFailed == nullptr) firstFailed = &file;
      file.firstRun = file.lastRun = noRun;
    }
    files.filesWithRuns.clear();
    files.copiesUsed = 0;
    files.runsBegun.store(0, std::memory_order_release);
  }
  if (firstFailed != nullptr) raiseError("cannot write: " + firstFailed->path, "IOError");
}

void finishSplitFiles(SplitFiles& files, StartTime start) {
  flushSplitFiles(files);
  uninstallInterrupt();
  for (SplitFile& file : files.files) {
    if (!closeFile(file.descriptor)) raiseError("cannot write: " + file.path, "IOError");
  }
  echo("");
  for (const std::string& path : files.saved) {
    // The path is the directory's followed by "/" and the name the file has there.
    const std::string name = path.substr(files.directory.path.size() + 1);
    struct stat st {};
    if (::fstatat(files.directory.descriptor.fd, name.c_str(), &st, 0) != 0) {
      raiseError("cannot read the size of: " + path, "IOError");
    }
    outputSavedFile("Saved file: ", consoleText(path), st.st_size);  // named after a computer
  }
  echo("");
  outputElapsedTime(start);
}

SplitFiles::~SplitFiles() {
  try {
    flushSplitFiles(*this);
  } catch (...) {
    // The run is ending by an error already, the one reported; every line that could be written
    // out is on disk.
  }
  uninstallInterrupt();
}

#pragma once
// Ways for a test to hold a run of brenok at a chosen step, as another program would: the
// exclusive flock of a file that the run writes over in place.
#include <sys/types.h>

#include <string>

// An exclusive flock on a file, held until release() or the end of the holder.
struct FileLock {
  int fd = -1;
  explicit FileLock(const std::string& path);  // throws std::runtime_error when it cannot be taken
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  void release();
};

// The file at `path` as /proc/locks names it: "<major>:<minor>:<inode>".
std::string lockedFileName(const std::string& path);
// The file that the process waits to flock (as lockedFileName gives it), once it waits, within 30
// seconds; empty when it never does.
std::string fileAwaitedByLock(pid_t pid);

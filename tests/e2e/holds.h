#pragma once
// What another program may put in a run's way, for the tests to put there: the exclusive flock of
// a file that the run writes over in place, a lease that holds its open of a file, a FIFO that no
// one reads yet, and files that are not regular at a name where it writes.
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

// A read lease on a regular file (F_SETLEASE): another process's open of it for writing waits
// until the lease is let go (release() or the end of the holder), or until the system's lease
// break time (45 seconds by default) is over. The holder is not told of the wait.
struct FileLease {
  int fd = -1;
  std::string problem;  // why the lease could not be taken, or empty
  explicit FileLease(const std::string& path);
  ~FileLease();
  FileLease(const FileLease&) = delete;
  FileLease& operator=(const FileLease&) = delete;
  void release();
};

// Whether a thread of the process comes to wait for a lease to be let go, within 30 seconds.
bool waitsForALease(pid_t pid);
// Whether a thread of the process comes to wait for the other end of a FIFO, within 30 seconds.
bool waitsAtAFifo(pid_t pid);

// What is not a regular file, for a test to put at a name.
enum class NotRegular { SymbolicLink, Fifo, Socket, Device, Directory };
// Makes one at `path` (a link leads to "victim.txt" beside it, a device is /dev/null's); returns
// why it cannot be made here (a device without the right to make one), or empty.
std::string makeNotRegular(NotRegular kind, const std::string& path);
// "symbolic link", "FIFO", ... for a test's trace.
std::string nameOf(NotRegular kind);

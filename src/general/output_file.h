#pragma once
// A buffered output file whose every failure is reported: opening fails with
// "cannot open: <path>" [IOError], a failed write, close or replacement with
// "cannot write: <path>" [IOError]. Messages always name the final path.
//
// A file written whole never shows a half-written state: while it is written its content goes to
// a temporary file, which takes the final path only after the last write, the flush and the close
// succeeded. A run that ends any other way (an error, Ctrl-C, a kill, a fatal signal) removes the
// temporary, and an older file of that name stays as it was.
// - A plain file of ours, or none yet: the temporary is made beside it and renamed over it.
// - A symbolic link (one the user names): the same at the file the link leads to; the link stays.
// - A file with several hard links, another owner, or a group that a file of ours cannot take,
//   which a rename would part from its other names or hand to us: once the content is complete in
//   the temporary, room for all of it is reserved in the file, which is then written over in place
//   from the temporary, keeping its inode, links, owner, group and mode. A file that cannot get
//   the room keeps every byte, and the run fails with "cannot write". The copy holds an exclusive
//   flock on the file from its reservation until its last byte and its size are written, so that
//   two runs over one file leave the whole output of one of them.
// - An older file beside which no temporary can be made (no free inode, a quota, a directory the
//   user cannot write): the same, from a private temporary in the system's temporary directory
//   (TMPDIR, else /tmp). Where none can be made there either, the run fails at the open with
//   "cannot write", the file keeping every byte.
// - A device such as /dev/null, a FIFO, or a file still to be made beside which no temporary can
//   be made: written in place from the start; when the run ends early, such a file keeps what was
//   handed to it. A file that cannot be made there is refused with "cannot open".
// - A descriptor of this process, named through /proc (/dev/stdout, /dev/fd/N, /proc/self/fd/N, a
//   link leading to one): written through that descriptor, where it stands, never truncated, after
//   what the console has buffered. Only a descriptor that the run was started with is: one that
//   the run opened itself, or one of another process, is refused with "cannot open: <path>".
// The temporary is made, placed and removed through a descriptor of the file's directory, held from
// the open on, so that the file lands there whatever becomes of the directory's path meanwhile.
// A file that this user may not write is refused by the open, never replaced.
//
// Putting files in place is one step that Ctrl-C, a kill and a hang-up wait for, on whatever
// thread it runs: the handlers end the run only once the files being placed are all in place.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "general/file_descriptor.h"

// An output directory held open: the files made in it are made through its descriptor, so that
// they land in it, and leave nothing behind, whatever becomes of its path during the run (renamed,
// replaced by a link).
struct OutputDirectory {
  FileDescriptor descriptor;
  std::string path;  // as given, for messages
};

// How an output file is written, chosen once when it is opened.
enum class WriteWay {
  RenameOver,  // into a temporary beside the file (or where its link leads), renamed over it
  CopyOver,    // into a temporary (beside the file, or in the system's temporary directory), from
               // which the older file is written over in place
  Direct,      // into the file itself from the start: a device, a FIFO, or a file still to be made
               // beside which no temporary can be made
  ThroughDescriptor,  // through a duplicate of a descriptor of the process, where it stands; written
                      // on the thread that writes the console, whose buffer goes first
};

struct OutputFile {
  WriteWay way = WriteWay::Direct;
  FileDescriptor descriptor;  // where the content goes: the temporary, the file, or the duplicate
  std::string path;           // the final path, as messages name it
  // A descriptor of the directory that the file is in (an output directory, or the directory of
  // the path or of its link's target), which the two paths below are relative to; not open when
  // that directory could not be opened, the paths being then relative to the working directory.
  FileDescriptor directory;
  std::string placePath;      // where the temporary is renamed to: the file's name in `directory`
  // CopyOver from the system's temporary directory: a descriptor of it, which temporaryPath is
  // relative to instead. Not open otherwise.
  FileDescriptor temporaryDirectory;
  std::string temporaryPath;  // where the content goes until it is complete, while there is one
  FileDescriptor overwritten;  // CopyOver: the older file
  int64_t sizeBeforeRoom = -1;  // its size before room was reserved in it, while that may be undone
  int registrySlot = -1;       // the temporary's entry in the list that interrupts clean up
  bool complete = false;       // written out and closed, not yet in place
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
// Opens the output directory at `path` for the files made in it; "cannot open: <path>" [IOError]
// when it cannot be opened.
void openOutputDirectory(OutputDirectory& directory, const std::string& path);
// As openOutputFile, for a file that the program names inside an output directory, made through
// the directory's descriptor; messages name the directory's path + "/" + `name`. Only a regular
// file there is written: a symbolic link is refused with "cannot open: <path>: it is a symbolic
// link" [IOError], anything else (a FIFO, a socket, a device, a directory) with "cannot open:
// <path>: it is not a regular file" [IOError], and the open never waits for it.
void openOutputFileInDirectory(OutputFile& file, const OutputDirectory& directory, const std::string& name);
// Opens `name` in the directory open at `directory` for writing (O_WRONLY and `flags`, mode
// 0666) as a file that the program names inside an output directory: only at a regular file,
// never through a symbolic link, and never waiting at anything else. Not open when that fails,
// errno saying why: ELOOP for a symbolic link, ENXIO for anything else but a regular file (as
// open itself says of a FIFO that no one reads).
FileDescriptor openRegularFileAt(int directory, const std::string& name, int flags);
// "cannot open: <path>" [IOError], with ": it is a symbolic link" when an open that refuses links
// failed with `error` ELOOP, or ": it is not a regular file" when openRegularFileAt failed with
// ENXIO.
[[noreturn]] void raiseCannotOpenOutput(const std::string& path, int error);
void writeText(OutputFile& file, std::string_view text);
// Writes out the buffer, closes the file and puts it in place; returns the complete file's size.
int64_t closeOutputFile(OutputFile& file);
// closeOutputFile in two steps, for files that replace their older ones together: complete every
// file (written out and closed, failures raised), then put them in place in one step. That step
// reserves the room of every file to be written over before any file takes its place, so that a
// full disk leaves every older file as it was; no run-ending signal parts it. The locks of the
// files to be written over are waited for before it, while a signal still ends the run at once.
int64_t completeOutputFile(OutputFile& file);
void placeOutputFile(OutputFile& file);
void placeOutputFiles(std::span<OutputFile> files);

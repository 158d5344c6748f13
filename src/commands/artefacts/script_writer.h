#pragma once
// Writes the script files of extract-scriptblocks on a thread of its own, one after the other in
// the order they are handed over, so that creating thousands of files overlaps the reading pass.
// Its first failure stops the writing of every later file and is raised on the main thread at the
// next hand-over or when the writing is finished, so a run ends with the report, and with the
// files on disk, that writing each file at once would give.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "general/output_file.h"

struct ScriptWriter {
  std::string timeline;  // the input, which no script may overwrite
  const OutputDirectory* directory = nullptr;  // where the scripts are made; outlives the writer
  struct Pending {
    std::string path;
    std::string text;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Pending> queue;
  size_t queuedBytes = 0;  // of texts not yet written: a hand-over waits while this is large
  bool closing = false;
  std::exception_ptr failure;
  std::string refusedPath;  // a script path that names the timeline; the writing stopped before it
  std::thread thread;  // started by the first hand-over
  ScriptWriter() = default;
  ScriptWriter(const ScriptWriter&) = delete;
  ScriptWriter& operator=(const ScriptWriter&) = delete;
  ~ScriptWriter();
};

// Queues a whole file, `path` being the directory's path, "/" and the script's name in it (the
// shared output file: complete, or not there at all). Instead, raises the failure of an earlier
// file, or refuses an earlier path that names the timeline (refuseOutputOverInput), if there was
// one.
void handOverScript(ScriptWriter& writer, std::string path, std::string text);
// Writes what is queued and stops the thread; then raises a failure or refuses a path as
// handOverScript does, once. A run that ends by an error of its own calls it too, since a failure
// of an earlier file came first.
void finishScripts(ScriptWriter& writer);

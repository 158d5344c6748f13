#include "commands/artefacts/script_writer.h"

#include <utility>

#include "general/signals.h"
#include "general/output_file.h"
#include "general/skeleton.h"
#include "general/thread_start.h"
#include "general/timeline.h"

namespace {

// Enough for the pass to run well ahead of the writes, small next to the blocks themselves.
constexpr size_t maxQueuedBytes = 16 << 20;

// Call it with the mutex held, as the worker sets both members.
bool stopped(const ScriptWriter& writer) { return writer.failure || !writer.refusedPath.empty(); }

void writeScripts(ScriptWriter& writer) {
  std::unique_lock lock(writer.mutex);
  for (;;) {
    writer.changed.wait(lock, [&] { return !writer.queue.empty() || writer.closing; });
    if (writer.queue.empty()) return;
    ScriptWriter::Pending script = std::move(writer.queue.front());
    writer.queue.pop_front();
    lock.unlock();
    const bool refused = sameFile(writer.timeline, script.path);
    std::exception_ptr failure;
    if (!refused) {
      try {
        OutputFile file;
        // The path is the directory's, "/" and the script's name in it.
        openOutputFileInDirectory(file, *writer.directory, script.path.substr(writer.directory->path.size() + 1));
        writeText(file, script.text);
        closeOutputFile(file);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    lock.lock();
    writer.queuedBytes -= script.text.size();
    if (refused) writer.refusedPath = std::move(script.path);  // moved: nothing outside the try allocates
    writer.failure = failure;
    if (stopped(writer)) {
      // No later file is written.
      writer.queue.clear();
      writer.queuedBytes = 0;
    }
    writer.changed.notify_all();
    if (stopped(writer)) return;
  }
}

// Lets the thread write what is queued, then joins it.
void stopWriting(ScriptWriter& writer) {
  if (!writer.thread.joinable()) return;
  {
    std::lock_guard lock(writer.mutex);
    writer.closing = true;
  }
  writer.changed.notify_all();
  writer.thread.join();
}

}  // namespace

ScriptWriter::~ScriptWriter() { stopWriting(*this); }

void handOverScript(ScriptWriter& writer, std::string path, std::string text) {
  std::unique_lock lock(writer.mutex);
  writer.changed.wait(lock, [&] { return stopped(writer) || writer.queuedBytes < maxQueuedBytes; });
  if (stopped(writer)) {
    lock.unlock();
    finishScripts(writer);  // raises the failure or refuses the path
  }
  writer.queuedBytes += text.size();
  writer.queue.push_back({std::move(path), std::move(text)});
  if (!writer.thread.joinable()) {
    // Started with the run-ending signals blocked, so that they reach the main thread.
    const RunEndingSignalsBlocked blocked;
    writer.thread = startThread(writeScripts, std::ref(writer));
  }
  writer.changed.notify_all();
}

void finishScripts(ScriptWriter& writer) {
  stopWriting(writer);
  // Raised once: a run that this ends calls it again on its way out.
  if (std::exception_ptr failure = std::exchange(writer.failure, nullptr)) std::rethrow_exception(failure);
  const std::string refusedPath = std::exchange(writer.refusedPath, {});
  if (!refusedPath.empty()) refuseOutputOverInput(writer.timeline, refusedPath);
}

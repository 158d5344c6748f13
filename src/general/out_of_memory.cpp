#include "general/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "general/console.h"
#include "general/errors.h"
#include "general/signals.h"

namespace {

std::terminate_handler runtimeHandler = nullptr;

[[noreturn]] void onTerminate() {
  // An exception on its way is one that met a function that may not throw: a fault, which the
  // runtime's handler names. Without one, the runtime could not make the exception it was to raise
  // when no block of the size of an exception object can be had either.
  if (std::uncaught_exceptions() == 0) {
    void* probe = std::malloc(256);
    if (probe == nullptr) {
      removeUnfinishedOutputFiles();
      writeErr(outOfMemoryReport);
      _exit(1);
    }
    std::free(probe);
  }
  if (runtimeHandler != nullptr) runtimeHandler();
  std::abort();
}

}  // namespace

void installOutOfMemoryTermination() { runtimeHandler = std::set_terminate(onTerminate); }

#include "general/thread_start.h"

#include <string>

#include "general/errors.h"

void raiseThreadStartFailure(const std::system_error& error) {
  raiseError("cannot start a thread: " + error.code().message(), "OutOfMemoryError");
}

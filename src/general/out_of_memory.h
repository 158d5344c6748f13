#pragma once
// The end of a run that the C++ runtime cannot carry to main's report: when even an exception
// object cannot be allocated (under an address-space limit just above what the program needs to
// load, the runtime's emergency space for exceptions is not had either), raising std::bad_alloc
// calls std::terminate instead.

// Installs a terminate handler that, when no exception is on its way and memory cannot be had,
// writes out standard output, removes the temporaries of unfinished output files, writes the
// out-of-memory report and ends the process with exit code 1. Any other call of std::terminate
// goes to the runtime's own handler, which names the exception and aborts.
void installOutOfMemoryTermination();

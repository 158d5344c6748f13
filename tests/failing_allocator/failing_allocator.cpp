// A library preloaded (LD_PRELOAD) into the built executable that counts its allocations and makes
// a chosen one fail, so that a test can walk every allocation point of a run.
//
// Set in the environment of the run:
//   BRENOK_FAIL_ALLOCATION=N         the N-th allocation fails (counted from 1; none when unset or 0)
//   BRENOK_FAIL_ALLOCATION_MODE=M    "once": only that one; "onward": that one and every later one
//   BRENOK_ALLOCATION_COUNT_FILE=P   at a normal exit, P gets "<allocations> <before main>\n"
//
// An allocation is a call of malloc, calloc, realloc (to a non-zero size), reallocarray,
// posix_memalign, aligned_alloc, memalign, valloc, pvalloc or any form of operator new, made by
// the program or a library it uses, on any thread. Counting starts where the executable's own code
// starts (__libc_start_main, which runs its static initialisers, then main): what the loader and
// the libraries' own start-up take is not counted, so that the C++ runtime keeps the emergency
// space from which it throws std::bad_alloc. On a thread that the program starts, counting starts
// with the thread's function (pthread_create is passed through a start of ours), so that what the
// runtime allocates as it sets the thread up is left alone. A failed malloc-like call returns null
// with errno ENOMEM, a failed throwing operator new throws std::bad_alloc and a failed nothrow one
// returns null.
//
// Every call is passed to the next definition of the same symbol (the C library's, the C++
// runtime's, or AddressSanitizer's when the executable is built with it), so that each block is
// released by the allocator that made it: free only keeps the blocks of this library's own look-ups
// away from the next one, and operator delete is not defined here. A call that makes another of
// these (the C++ runtime's operator new calls malloc) is counted once.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace {

enum class Mode { Once, Onward };

struct Settings {
  uint64_t failing = 0;  // 0: none
  Mode mode = Mode::Once;
  const char* countFile = nullptr;
};

// Read from the environment as counting starts; getenv allocates nothing.
Settings readSettings() {
  Settings s;
  if (const char* n = std::getenv("BRENOK_FAIL_ALLOCATION")) s.failing = std::strtoull(n, nullptr, 10);
  if (const char* m = std::getenv("BRENOK_FAIL_ALLOCATION_MODE")) {
    s.mode = std::strcmp(m, "onward") == 0 ? Mode::Onward : Mode::Once;
  }
  s.countFile = std::getenv("BRENOK_ALLOCATION_COUNT_FILE");
  return s;
}

std::atomic<bool> counting{false};
// Whether this thread runs the program's code: the main thread from the start of the executable's
// own, another thread once its function begins. What the runtime allocates while it starts a thread
// (AddressSanitizer's set-up reads the thread's attributes, which allocates) is not the program's:
// it is neither counted nor made to fail.
__attribute__((tls_model("initial-exec"))) thread_local bool inProgram = false;
std::atomic<uint64_t> allocations{0};
uint64_t allocationsBeforeMain = 0;
Settings settings;

// Depth of the calls of this thread inside one of ours: only the outermost one counts. Initial-exec
// TLS, so that reaching it never allocates.
__attribute__((tls_model("initial-exec"))) thread_local int depth = 0;

struct Nested {
  bool outermost;
  Nested() : outermost(depth++ == 0) {}
  ~Nested() { --depth; }
};

}  // namespace

// Called for each allocation that is made to fail: a debugger's breakpoint here shows where.
extern "C" __attribute__((visibility("default"), noinline)) void brenokAllocationFailed(uint64_t number) {
  asm volatile("" : : "r"(number) : "memory");
}

namespace {

// Whether this allocation fails. Counts it when it is an outermost call made while counting.
bool fails(const Nested& call) {
  if (!call.outermost || !inProgram || !counting.load(std::memory_order_relaxed)) return false;
  const uint64_t n = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  if (settings.failing == 0) return false;
  const bool failing = settings.mode == Mode::Once ? n == settings.failing : n >= settings.failing;
  if (failing) brenokAllocationFailed(n);
  return failing;
}

// Blocks handed out while the next definitions are being looked up: dlsym may allocate. They are
// never released (free keeps them from the next free, which must not see them), so the few bytes of
// a look-up stay here.
alignas(64) char bootstrap[1 << 16];
std::atomic<size_t> bootstrapUsed{0};

void* bootstrapBlock(size_t size, size_t alignment = 16) {
  size_t at = bootstrapUsed.load();
  size_t start = 0;
  do {
    start = (at + alignment - 1) & ~(alignment - 1);
    if (start + size > sizeof bootstrap) return nullptr;
  } while (!bootstrapUsed.compare_exchange_weak(at, start + size));
  return bootstrap + start;
}

bool isBootstrapBlock(const void* block) {
  const auto* at = static_cast<const char*>(block);
  return at >= bootstrap && at < bootstrap + sizeof bootstrap;
}

__attribute__((tls_model("initial-exec"))) thread_local bool lookingUp = false;

using FreeFn = void (*)(void*);
std::atomic<FreeFn> nextFree{nullptr};

// Blocks that dlsym released while the next free was being looked up: they are passed to it once
// it is known.
void* pendingFrees[64];
std::atomic<size_t> pendingCount{0};

void* lookUp(const char* name) {
  lookingUp = true;
  void* found = dlsym(RTLD_NEXT, name);
  lookingUp = false;
  if (found == nullptr) {
    static const char message[] = "failing allocator: no next definition of an allocation function\n";
    (void)!::write(2, message, sizeof message - 1);
    ::_exit(127);
  }
  return found;
}

// The next free is looked up before any other function, since dlsym may release blocks.
FreeFn freeFunction() {
  FreeFn f = nextFree.load();
  if (f != nullptr) return f;
  f = reinterpret_cast<FreeFn>(lookUp("free"));
  nextFree.store(f);
  const size_t pending = pendingCount.exchange(0);
  for (size_t i = 0; i < pending && i < std::size(pendingFrees); ++i) f(pendingFrees[i]);
  return f;
}

template <typename F>
F next(const char* name) {
  freeFunction();
  return reinterpret_cast<F>(lookUp(name));
}

// The next definition of a symbol, looked up on its first use.
#define NEXT(type, name)              \
  static type nextFunction = nullptr; \
  if (nextFunction == nullptr) nextFunction = next<type>(name)

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using ReallocArrayFn = void* (*)(void*, size_t, size_t);
using PosixMemalignFn = int (*)(void**, size_t, size_t);
using AlignedFn = void* (*)(size_t, size_t);
using NewFn = void* (*)(size_t);
using NewNothrowFn = void* (*)(size_t, const std::nothrow_t&);
using NewAlignedFn = void* (*)(size_t, std::align_val_t);
using NewAlignedNothrowFn = void* (*)(size_t, std::align_val_t, const std::nothrow_t&);

void* refused() {
  errno = ENOMEM;
  return nullptr;
}

struct ThreadStart {
  void* (*routine)(void*);
  void* argument;
};

void* threadStart(void* record) {
  const ThreadStart start = *static_cast<ThreadStart*>(record);
  freeFunction()(record);
  inProgram = true;
  return start.routine(start.argument);
}

using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using StartFn = int (*)(int (*)(int, char**, char**), int, char**, void (*)(), void (*)(), void (*)(), void*);
int (*programMain)(int, char**, char**) = nullptr;

int countedMain(int argc, char** argv, char** env) {
  allocationsBeforeMain = allocations.load();
  return programMain(argc, argv, env);
}

void writeNumber(int fd, uint64_t value) {
  char digits[24];
  size_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  (void)!::write(fd, digits + at, sizeof digits - at);
}

__attribute__((destructor)) void reportCount() {
  if (settings.countFile == nullptr) return;
  const int fd = ::open(settings.countFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  writeNumber(fd, allocations.load());
  (void)!::write(fd, " ", 1);
  writeNumber(fd, allocationsBeforeMain);
  (void)!::write(fd, "\n", 1);
  ::close(fd);
}

}  // namespace

extern "C" {

// The C library calls the executable's static initialisers, then main, from here.
__attribute__((visibility("default"))) int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv,
                                                             void (*init)(), void (*fini)(), void (*rtldFini)(),
                                                             void* stackEnd) {
  NEXT(StartFn, "__libc_start_main");
  settings = readSettings();
  programMain = main;
  inProgram = true;
  counting.store(true);
  return nextFunction(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

__attribute__((visibility("default"))) void* malloc(size_t size) {
  if (lookingUp) return bootstrapBlock(size);
  NEXT(MallocFn, "malloc");
  const Nested call;
  if (fails(call)) return refused();
  return nextFunction(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  if (lookingUp) return bootstrapBlock(count * size);  // the bootstrap space starts zeroed
  NEXT(CallocFn, "calloc");
  const Nested call;
  if (fails(call)) return refused();
  return nextFunction(count, size);
}

__attribute__((visibility("default"))) void free(void* block) {
  if (block == nullptr || isBootstrapBlock(block)) return;
  if (lookingUp && nextFree.load() == nullptr) {
    const size_t at = pendingCount.fetch_add(1);
    if (at < std::size(pendingFrees)) pendingFrees[at] = block;
    return;
  }
  freeFunction()(block);
}

__attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
  if (isBootstrapBlock(block)) {
    // Moved out of the look-ups' space, which keeps the old copy.
    void* moved = malloc(size);
    const auto left = static_cast<size_t>(bootstrap + sizeof bootstrap - static_cast<char*>(block));
    if (moved != nullptr) std::memcpy(moved, block, std::min(size, left));
    return moved;
  }
  NEXT(ReallocFn, "realloc");
  const Nested call;
  if (size != 0 && fails(call)) return refused();
  return nextFunction(block, size);
}

__attribute__((visibility("default"))) void* reallocarray(void* block, size_t count, size_t size) {
  NEXT(ReallocArrayFn, "reallocarray");
  const Nested call;
  if (count != 0 && size != 0 && fails(call)) return refused();
  return nextFunction(block, count, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** result, size_t alignment, size_t size) {
  NEXT(PosixMemalignFn, "posix_memalign");
  const Nested call;
  if (fails(call)) return ENOMEM;
  return nextFunction(result, alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  NEXT(AlignedFn, "aligned_alloc");
  const Nested call;
  if (fails(call)) return refused();
  return nextFunction(alignment, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  NEXT(AlignedFn, "memalign");
  const Nested call;
  if (fails(call)) return refused();
  return nextFunction(alignment, size);
}

__attribute__((visibility("default"))) void* valloc(size_t size) {
  NEXT(MallocFn, "valloc");
  const Nested call;
  if (fails(call)) return refused();
  return nextFunction(size);
}

__attribute__((visibility("default"))) void* pvalloc(size_t size) {
  NEXT(MallocFn, "pvalloc");
  const Nested call;
  if (fails(call)) return refused();
  return nextFunction(size);
}

// A thread's function is called through threadStart, which marks the thread as the program's.
__attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                          void* (*routine)(void*), void* argument) {
  NEXT(PthreadCreateFn, "pthread_create");
  static MallocFn nextMalloc = next<MallocFn>("malloc");
  // Not counted: the program's own allocation for the thread is made by pthread_create's caller.
  auto* start = static_cast<ThreadStart*>(nextMalloc(sizeof(ThreadStart)));
  if (start == nullptr) return EAGAIN;
  *start = {routine, argument};
  const int result = nextFunction(thread, attributes, threadStart, start);
  if (result != 0) freeFunction()(start);
  return result;
}

}  // extern "C"

// The eight forms of operator new, each passed to the next definition of its own symbol.
#define THROWING_NEW(signature, symbol, type, ...)        \
  __attribute__((visibility("default"))) void* signature { \
    NEXT(type, symbol);                                     \
    const Nested call;                                      \
    if (fails(call)) throw std::bad_alloc();                \
    return nextFunction(__VA_ARGS__);                       \
  }
#define NOTHROW_NEW(signature, symbol, type, ...)                 \
  __attribute__((visibility("default"))) void* signature noexcept { \
    NEXT(type, symbol);                                              \
    const Nested call;                                               \
    if (fails(call)) return nullptr;                                 \
    return nextFunction(__VA_ARGS__);                                \
  }

THROWING_NEW(operator new(size_t size), "_Znwm", NewFn, size)
THROWING_NEW(operator new[](size_t size), "_Znam", NewFn, size)
THROWING_NEW(operator new(size_t size, std::align_val_t alignment), "_ZnwmSt11align_val_t", NewAlignedFn, size,
             alignment)
THROWING_NEW(operator new[](size_t size, std::align_val_t alignment), "_ZnamSt11align_val_t", NewAlignedFn, size,
             alignment)
NOTHROW_NEW(operator new(size_t size, const std::nothrow_t& tag), "_ZnwmRKSt9nothrow_t", NewNothrowFn, size, tag)
NOTHROW_NEW(operator new[](size_t size, const std::nothrow_t& tag), "_ZnamRKSt9nothrow_t", NewNothrowFn, size, tag)
NOTHROW_NEW(operator new(size_t size, std::align_val_t alignment, const std::nothrow_t& tag),
            "_ZnwmSt11align_val_tRKSt9nothrow_t", NewAlignedNothrowFn, size, alignment, tag)
NOTHROW_NEW(operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t& tag),
            "_ZnamSt11align_val_tRKSt9nothrow_t", NewAlignedNothrowFn, size, alignment, tag)

#define PCRE2_CODE_UNIT_WIDTH 8
#include "general/regex.h"

#include <pcre2.h>
#include <pthread.h>

#include <new>
#include <string>

#include "general/errors.h"

// The pattern compiled as it is and compiled anchored: JIT code cannot take the anchored option
// at match time, so an anchored match runs on its own compilation. Both are made when the
// pattern is compiled, so nothing changes afterwards.
struct Regex::Compiled {
  pcre2_code* code = nullptr;
  pcre2_code* anchoredCode = nullptr;
  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    pcre2_code_free(anchoredCode);
    pcre2_code_free(code);
  }
};

namespace {

bool jitAvailable() {
  static const bool available = [] {
    uint32_t jit = 0;
    return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit == 1;
  }();
  return available;
}

pcre2_code* compileCode(std::string_view pattern, uint32_t options) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                   &errorCode, &errorOffset, nullptr);
  if (code == nullptr) {
    // Memory that cannot be had is not a fault of the pattern.
    if (errorCode == PCRE2_ERROR_HEAP_FAILED) throw std::bad_alloc();
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    raiseError("cannot compile pattern at offset " + std::to_string(errorOffset) + ": " +
                   reinterpret_cast<const char*>(buffer),
               "RegexError");
  }
  if (jitAvailable()) {
    // A failed JIT compile leaves the interpreter in use.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  }
  return code;
}

void freeCompiled(const Regex::Compiled* compiled) { delete compiled; }

void freeMatchData(void* data) { pcre2_match_data_free(static_cast<pcre2_match_data*>(data)); }

// This thread's match data, made on its first match. Matching only asks whether there is a match,
// so one pair of offsets is enough for every pattern. A thread-specific key frees it when the
// thread ends: a thread_local object with a destructor would do the same, but the C library ends
// the process when it cannot get the few bytes that registering such a destructor takes.
thread_local pcre2_match_data* threadData = nullptr;

[[gnu::noinline]] pcre2_match_data* makeThreadMatchData() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    if (pthread_key_create(&made, freeMatchData) != 0) throw std::bad_alloc();
    return made;
  }();
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  if (data == nullptr) throw std::bad_alloc();
  if (pthread_setspecific(key, data) != 0) {
    pcre2_match_data_free(data);
    throw std::bad_alloc();
  }
  threadData = data;
  return data;
}

pcre2_match_data* threadMatchData() { return threadData != nullptr ? threadData : makeThreadMatchData(); }

bool run(const pcre2_code* code, std::string_view subject) {
  // An empty view may carry no pointer; PCRE2 wants one even for an empty subject.
  const char* data = subject.data() != nullptr ? subject.data() : "";
  const int rc =
      pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(data), subject.size(), 0, 0, threadMatchData(), nullptr);
  // A match that could not get the memory it needs is not a subject without a match.
  if (rc == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
  return rc >= 0;
}

}  // namespace

Regex compileRegex(std::string_view pattern) {
  auto* compiled = new Regex::Compiled;
  Regex re;
  re.compiled = {compiled, freeCompiled};
  compiled->code = compileCode(pattern, 0);
  compiled->anchoredCode = compileCode(pattern, PCRE2_ANCHORED);
  return re;
}

bool regexSearch(const Regex& re, std::string_view subject) {
  return re.compiled != nullptr && run(re.compiled->code, subject);
}

bool regexMatchAnchored(const Regex& re, std::string_view subject) {
  return re.compiled != nullptr && run(re.compiled->anchoredCode, subject);
}

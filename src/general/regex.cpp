#define PCRE2_CODE_UNIT_WIDTH 8
#include "general/regex.h"

#include <pcre2.h>

#include <string>

#include "general/errors.h"

// The compiled pattern with its match data. The match data is reused by every run, so one
// Regex must be used from one thread at a time.
struct Regex::Impl {
  std::string pattern;
  pcre2_code* code = nullptr;
  // The same pattern compiled anchored, made on first use: JIT code cannot take the anchored
  // option at match time, so an anchored match runs on its own anchored compilation.
  pcre2_code* anchoredCode = nullptr;
  pcre2_match_data* matchData = nullptr;
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    pcre2_match_data_free(matchData);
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

bool run(const Regex& re, pcre2_code* code, std::string_view subject) {
  // An empty view may carry no pointer; PCRE2 wants one even for an empty subject.
  const char* data = subject.data() != nullptr ? subject.data() : "";
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(data), subject.size(), 0, 0, re.impl->matchData, nullptr);
  return rc >= 0;
}

}  // namespace

Regex compileRegex(std::string_view pattern) {
  auto impl = std::make_shared<Regex::Impl>();
  impl->pattern = pattern;
  impl->code = compileCode(pattern, 0);
  impl->matchData = pcre2_match_data_create_from_pattern(impl->code, nullptr);
  if (impl->matchData == nullptr) {
    raiseError("cannot allocate match data", "RegexError");
  }
  return Regex{std::move(impl)};
}

bool regexSearch(const Regex& re, std::string_view subject) {
  if (!re.impl) return false;
  return run(re, re.impl->code, subject);
}

bool regexMatchAnchored(const Regex& re, std::string_view subject) {
  if (!re.impl) return false;
  if (re.impl->anchoredCode == nullptr) re.impl->anchoredCode = compileCode(re.impl->pattern, PCRE2_ANCHORED);
  return run(re, re.impl->anchoredCode, subject);
}

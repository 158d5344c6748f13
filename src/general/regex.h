#pragma once
// Regular expressions on PCRE2 (8-bit, no compile options, JIT when available).
// Compile a fixed pattern once and reuse it.
#include <memory>
#include <string_view>

struct Regex {
  struct Impl;
  std::shared_ptr<Impl> impl;
};

Regex compileRegex(std::string_view pattern);
// A match anywhere in the subject (NUL bytes are ordinary bytes).
bool regexSearch(const Regex& re, std::string_view subject);
// A match that starts at offset 0.
bool regexMatchAnchored(const Regex& re, std::string_view subject);

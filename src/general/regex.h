#pragma once
// Regular expressions on PCRE2 (8-bit, no compile options, JIT when available).
// Compile a fixed pattern once and reuse it. A compiled pattern keeps its match data, so it
// is used on one thread (the main thread) only.
#include <memory>
#include <string_view>

struct Regex {
  struct Impl;
  std::shared_ptr<Impl> impl;
};

// A pattern that does not compile raises UnhandledError (kind "RegexError"); the system's own
// fixed patterns all compile.
Regex compileRegex(std::string_view pattern);
// A match anywhere in the subject (NUL bytes are ordinary bytes).
bool regexSearch(const Regex& re, std::string_view subject);
// A match that starts at offset 0.
bool regexMatchAnchored(const Regex& re, std::string_view subject);

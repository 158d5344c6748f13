#pragma once
// Regular expressions on PCRE2 (8-bit, no compile options, JIT when available).
// Compile a fixed pattern once and reuse it. A compiled Regex never changes, so one Regex may be
// used by several threads at once: every thread matches with match data of its own.
#include <memory>
#include <string_view>

// Owns the compiled pattern, in the two forms that matching needs. Moved, never copied; a
// default-constructed Regex matches nothing.
struct Regex {
  struct Compiled;
  std::unique_ptr<const Compiled, void (*)(const Compiled*)> compiled{nullptr, nullptr};
};

// A pattern that does not compile raises UnhandledError (kind "RegexError"); the system's own
// fixed patterns all compile. Memory that cannot be had, to compile or to match, raises
// std::bad_alloc.
Regex compileRegex(std::string_view pattern);
// A match anywhere in the subject (NUL bytes are ordinary bytes).
bool regexSearch(const Regex& re, std::string_view subject);
// A match that starts at offset 0.
bool regexMatchAnchored(const Regex& re, std::string_view subject);

/*
 * Implements the file and text helpers of the tests. Failures to create, read or write throw, so a
 * test stops at a broken setup instead of comparing wrong content. Files are opened in binary
 * mode, which keeps line ends and zero bytes as given.
 */
#include "support/support.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brenok-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, which is why the pattern is a modifiable string
  // and afterwards holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code doesn't report failures by throwing; an exception leaving a
  // destructor would end the program.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  // For an empty file this inserts nothing and sets the fail bit of content, but str() still
  // returns the empty string.
  content << in.rdbuf();
  return content.str();
}

std::string writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

bool pathExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> directoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory iteration has no specified order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> splitLines(std::string_view text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\n\nb" gives "a", "" and "b", while "a\n" gives only "a". lineEnd must not be empty, or
  // start would never advance.
  for (size_t end; (end = text.find(lineEnd, start)) != std::string_view::npos; start = end + lineEnd.size()) {
    lines.emplace_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

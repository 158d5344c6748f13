/*
 * Replaces bytes unfit for one path component, keeping the length.
 */
#include "general/safe_name.h"

std::string safePathComponent(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return safe;
}

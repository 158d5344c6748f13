#pragma once
// File names built from record texts (a computer name, a timestamp, a script block id).
#include <string>
#include <string_view>

// The text with every "/", "\" and NUL byte replaced by "_": a name built from such components
// holds no directory separator and is not cut short by the system, so the file lies directly
// inside the directory it is meant for.
std::string safePathComponent(std::string_view text);

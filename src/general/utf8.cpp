#include "general/utf8.h"

#include <string>

// `pos` must be below text.size(); a false return may leave `cp` and `length` changed.
bool decodeUtf8(std::string_view text, size_t pos, uint32_t& cp, size_t& length) {
  unsigned char lead = static_cast<unsigned char>(text[pos]);
  uint32_t minimum = 0;
  if (lead < 0x80) {
    cp = lead;
    length = 1;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    cp = lead & 0x1F;
    length = 2;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    cp = lead & 0x0F;
    length = 3;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    cp = lead & 0x07;
    length = 4;
    minimum = 0x10000;
  } else {
    return false;
  }
  if (pos + length > text.size()) {
    return false;
  }
  for (size_t k = 1; k < length; ++k) {
    unsigned char c = static_cast<unsigned char>(text[pos + k]);
    if ((c & 0xC0) != 0x80) {
      return false;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // E0 80 AF gives 0x2F, below the three-byte minimum 0x800, so it is refused.
  return cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

std::string_view leadingCharacters(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t taken = 0; taken < count && pos < text.size(); ++taken) {
    uint32_t cp = 0;
    size_t length = 1;
    pos += decodeUtf8(text, pos, cp, length) ? length : 1;
  }
  return text.substr(0, pos);
}

void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return;
  }
  if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
  } else {
    if (codePoint < 0x10000) {
      out += static_cast<char>(0xE0 | (codePoint >> 12));
    } else {
      out += static_cast<char>(0xF0 | (codePoint >> 18));
      out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    }
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (codePoint & 0x3F));
}

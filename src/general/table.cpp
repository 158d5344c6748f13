#include "general/table.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "general/console.h"
#include "general/utf8.h"

// The position of each sign matters, since echoTableSepsWithStyled picks them by index: 0 to 2 are
// top left, top right and top junction, 3 to 5 bottom left, bottom junction and bottom right, 6 to
// 8 the left, middle and right junctions between rows, 9 the vertical and 10 the horizontal line.
const BoxSeparators boxSeparators = {"┌", "┐", "┬", "└", "┴", "┘", "├", "┼", "┤", "│", "─"};

namespace {

// wrapCell ends each line with this code, and the writing functions strip it again.
constexpr std::string_view resetCode = "\x1b[0m";

// Nonspacing and enclosing marks (Unicode 14); a character with its marks counts once.
struct CodeRange {
  // Both ends belong to the range, so a single mark has first equal to last.
  uint32_t first;
  uint32_t last;
};
// The ranges must stay in ascending order without overlap, because isCombiningMark searches them
// by halves.
constexpr CodeRange combiningMarks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711},
    {0x0730, 0x074A}, {0x07A6, 0x07B0}, {0x07EB, 0x07F3}, {0x07FD, 0x07FD}, {0x0816, 0x0819},
    {0x081B, 0x0823}, {0x0825, 0x0827}, {0x0829, 0x082D}, {0x0859, 0x085B}, {0x0898, 0x089F},
    {0x08CA, 0x08E1}, {0x08E3, 0x0902}, {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948},
    {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0981, 0x0981}, {0x09BC, 0x09BC},
    {0x09C1, 0x09C4}, {0x09CD, 0x09CD}, {0x09E2, 0x09E3}, {0x09FE, 0x09FE}, {0x0A01, 0x0A02},
    {0x0A3C, 0x0A3C}, {0x0A41, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A51, 0x0A51},
    {0x0A70, 0x0A71}, {0x0A75, 0x0A75}, {0x0A81, 0x0A82}, {0x0ABC, 0x0ABC}, {0x0AC1, 0x0AC5},
    {0x0AC7, 0x0AC8}, {0x0ACD, 0x0ACD}, {0x0AE2, 0x0AE3}, {0x0AFA, 0x0AFF}, {0x0B01, 0x0B01},
    {0x0B3C, 0x0B3C}, {0x0B3F, 0x0B3F}, {0x0B41, 0x0B44}, {0x0B4D, 0x0B4D}, {0x0B55, 0x0B56},
    {0x0B62, 0x0B63}, {0x0B82, 0x0B82}, {0x0BC0, 0x0BC0}, {0x0BCD, 0x0BCD}, {0x0C00, 0x0C00},
    {0x0C04, 0x0C04}, {0x0C3C, 0x0C3C}, {0x0C3E, 0x0C40}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D},
    {0x0C55, 0x0C56}, {0x0C62, 0x0C63}, {0x0C81, 0x0C81}, {0x0CBC, 0x0CBC}, {0x0CBF, 0x0CBF},
    {0x0CC6, 0x0CC6}, {0x0CCC, 0x0CCD}, {0x0CE2, 0x0CE3}, {0x0D00, 0x0D01}, {0x0D3B, 0x0D3C},
    {0x0D41, 0x0D44}, {0x0D4D, 0x0D4D}, {0x0D62, 0x0D63}, {0x0D81, 0x0D81}, {0x0DCA, 0x0DCA},
    {0x0DD2, 0x0DD4}, {0x0DD6, 0x0DD6}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E},
    {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EBC}, {0x0EC8, 0x0ECD}, {0x0F18, 0x0F19}, {0x0F35, 0x0F35},
    {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F71, 0x0F7E}, {0x0F80, 0x0F84}, {0x0F86, 0x0F87},
    {0x0F8D, 0x0F97}, {0x0F99, 0x0FBC}, {0x0FC6, 0x0FC6}, {0x102D, 0x1030}, {0x1032, 0x1037},
    {0x1039, 0x103A}, {0x103D, 0x103E}, {0x1058, 0x1059}, {0x105E, 0x1060}, {0x1071, 0x1074},
    {0x1082, 0x1082}, {0x1085, 0x1086}, {0x108D, 0x108D}, {0x109D, 0x109D}, {0x135D, 0x135F},
    {0x1712, 0x1714}, {0x1732, 0x1733}, {0x1752, 0x1753}, {0x1772, 0x1773}, {0x17B4, 0x17B5},
    {0x17B7, 0x17BD}, {0x17C6, 0x17C6}, {0x17C9, 0x17D3}, {0x17DD, 0x17DD}, {0x180B, 0x180D},
    {0x180F, 0x180F}, {0x1885, 0x1886}, {0x18A9, 0x18A9}, {0x1920, 0x1922}, {0x1927, 0x1928},
    {0x1932, 0x1932}, {0x1939, 0x193B}, {0x1A17, 0x1A18}, {0x1A1B, 0x1A1B}, {0x1A56, 0x1A56},
    {0x1A58, 0x1A5E}, {0x1A60, 0x1A60}, {0x1A62, 0x1A62}, {0x1A65, 0x1A6C}, {0x1A73, 0x1A7C},
    {0x1A7F, 0x1A7F}, {0x1AB0, 0x1ACE}, {0x1B00, 0x1B03}, {0x1B34, 0x1B34}, {0x1B36, 0x1B3A},
    {0x1B3C, 0x1B3C}, {0x1B42, 0x1B42}, {0x1B6B, 0x1B73}, {0x1B80, 0x1B81}, {0x1BA2, 0x1BA5},
    {0x1BA8, 0x1BA9}, {0x1BAB, 0x1BAD}, {0x1BE6, 0x1BE6}, {0x1BE8, 0x1BE9}, {0x1BED, 0x1BED},
    {0x1BEF, 0x1BF1}, {0x1C2C, 0x1C33}, {0x1C36, 0x1C37}, {0x1CD0, 0x1CD2}, {0x1CD4, 0x1CE0},
    {0x1CE2, 0x1CE8}, {0x1CED, 0x1CED}, {0x1CF4, 0x1CF4}, {0x1CF8, 0x1CF9}, {0x1DC0, 0x1DFF},
    {0x20D0, 0x20F0}, {0x2CEF, 0x2CF1}, {0x2D7F, 0x2D7F}, {0x2DE0, 0x2DFF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xA66F, 0xA672}, {0xA674, 0xA67D}, {0xA69E, 0xA69F}, {0xA6F0, 0xA6F1},
    {0xA802, 0xA802}, {0xA806, 0xA806}, {0xA80B, 0xA80B}, {0xA825, 0xA826}, {0xA82C, 0xA82C},
    {0xA8C4, 0xA8C5}, {0xA8E0, 0xA8F1}, {0xA8FF, 0xA8FF}, {0xA926, 0xA92D}, {0xA947, 0xA951},
    {0xA980, 0xA982}, {0xA9B3, 0xA9B3}, {0xA9B6, 0xA9B9}, {0xA9BC, 0xA9BD}, {0xA9E5, 0xA9E5},
    {0xAA29, 0xAA2E}, {0xAA31, 0xAA32}, {0xAA35, 0xAA36}, {0xAA43, 0xAA43}, {0xAA4C, 0xAA4C},
    {0xAA7C, 0xAA7C}, {0xAAB0, 0xAAB0}, {0xAAB2, 0xAAB4}, {0xAAB7, 0xAAB8}, {0xAABE, 0xAABF},
    {0xAAC1, 0xAAC1}, {0xAAEC, 0xAAED}, {0xAAF6, 0xAAF6}, {0xABE5, 0xABE5}, {0xABE8, 0xABE8},
    {0xABED, 0xABED}, {0xFB1E, 0xFB1E}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x101FD, 0x101FD},
    {0x102E0, 0x102E0}, {0x10376, 0x1037A}, {0x10A01, 0x10A03}, {0x10A05, 0x10A06}, {0x10A0C, 0x10A0F},
    {0x10A38, 0x10A3A}, {0x10A3F, 0x10A3F}, {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC},
    {0x10F46, 0x10F50}, {0x10F82, 0x10F85}, {0x11001, 0x11001}, {0x11038, 0x11046}, {0x11070, 0x11070},
    {0x11073, 0x11074}, {0x1107F, 0x11081}, {0x110B3, 0x110B6}, {0x110B9, 0x110BA}, {0x110C2, 0x110C2},
    {0x11100, 0x11102}, {0x11127, 0x1112B}, {0x1112D, 0x11134}, {0x11173, 0x11173}, {0x11180, 0x11181},
    {0x111B6, 0x111BE}, {0x111C9, 0x111CC}, {0x111CF, 0x111CF}, {0x1122F, 0x11231}, {0x11234, 0x11234},
    {0x11236, 0x11237}, {0x1123E, 0x1123E}, {0x112DF, 0x112DF}, {0x112E3, 0x112EA}, {0x11300, 0x11301},
    {0x1133B, 0x1133C}, {0x11340, 0x11340}, {0x11366, 0x1136C}, {0x11370, 0x11374}, {0x11438, 0x1143F},
    {0x11442, 0x11444}, {0x11446, 0x11446}, {0x1145E, 0x1145E}, {0x114B3, 0x114B8}, {0x114BA, 0x114BA},
    {0x114BF, 0x114C0}, {0x114C2, 0x114C3}, {0x115B2, 0x115B5}, {0x115BC, 0x115BD}, {0x115BF, 0x115C0},
    {0x115DC, 0x115DD}, {0x11633, 0x1163A}, {0x1163D, 0x1163D}, {0x1163F, 0x11640}, {0x116AB, 0x116AB},
    {0x116AD, 0x116AD}, {0x116B0, 0x116B5}, {0x116B7, 0x116B7}, {0x1171D, 0x1171F}, {0x11722, 0x11725},
    {0x11727, 0x1172B}, {0x1182F, 0x11837}, {0x11839, 0x1183A}, {0x1193B, 0x1193C}, {0x1193E, 0x1193E},
    {0x11943, 0x11943}, {0x119D4, 0x119D7}, {0x119DA, 0x119DB}, {0x119E0, 0x119E0}, {0x11A01, 0x11A0A},
    {0x11A33, 0x11A38}, {0x11A3B, 0x11A3E}, {0x11A47, 0x11A47}, {0x11A51, 0x11A56}, {0x11A59, 0x11A5B},
    {0x11A8A, 0x11A96}, {0x11A98, 0x11A99}, {0x11C30, 0x11C36}, {0x11C38, 0x11C3D}, {0x11C3F, 0x11C3F},
    {0x11C92, 0x11CA7}, {0x11CAA, 0x11CB0}, {0x11CB2, 0x11CB3}, {0x11CB5, 0x11CB6}, {0x11D31, 0x11D36},
    {0x11D3A, 0x11D3A}, {0x11D3C, 0x11D3D}, {0x11D3F, 0x11D45}, {0x11D47, 0x11D47}, {0x11D90, 0x11D91},
    {0x11D95, 0x11D95}, {0x11D97, 0x11D97}, {0x11EF3, 0x11EF4}, {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36},
    {0x16F4F, 0x16F4F}, {0x16F8F, 0x16F92}, {0x16FE4, 0x16FE4}, {0x1BC9D, 0x1BC9E}, {0x1CF00, 0x1CF2D},
    {0x1CF30, 0x1CF46}, {0x1D167, 0x1D169}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD},
    {0x1D242, 0x1D244}, {0x1DA00, 0x1DA36}, {0x1DA3B, 0x1DA6C}, {0x1DA75, 0x1DA75}, {0x1DA84, 0x1DA84},
    {0x1DA9B, 0x1DA9F}, {0x1DAA1, 0x1DAAF}, {0x1E000, 0x1E006}, {0x1E008, 0x1E018}, {0x1E01B, 0x1E021},
    {0x1E023, 0x1E024}, {0x1E026, 0x1E02A}, {0x1E130, 0x1E136}, {0x1E2AE, 0x1E2AE}, {0x1E2EC, 0x1E2EF},
    {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A}, {0xE0100, 0xE01EF},
};

bool isCombiningMark(uint32_t cp) {
  // Finds the first range that starts after cp, so the one before it is the only range that can
  // hold cp. For 0x0301 the search stops at 0x0483 and the step back gives 0x0300 to 0x036F, a
  // match; 0x0400 lands on the same range but lies past its end.
  auto it = std::upper_bound(std::begin(combiningMarks), std::end(combiningMarks), cp,
                             [](uint32_t value, const CodeRange& range) { return value < range.first; });
  // A code point below 0x0300, plain ASCII for example, has no range before it, and stepping back
  // would leave the array.
  if (it == std::begin(combiningMarks)) {
    return false;
  }
  --it;
  return cp <= it->last;
}

enum class UnitKind { Escape, Space, Char };

// One unit of cell text: an escape sequence, one white-space byte, or one character
// (a UTF-8 sequence, or a single byte that does not start a valid one).
struct Unit {
  UnitKind kind;
  // Counted in bytes, so that adding it to a position gives the start of the next unit.
  size_t length;
  int width;  // characters it counts for: 0 for escapes and combining marks
};

// Only ASCII white space counts; a Unicode space is treated as an ordinary character and does not
// allow a line break.
bool isSpaceByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length in bytes of the sequence whose ESC stands at pos, the ESC included. It is at least 1, so
// loops over units move on, and it does not reach past the end of the text.
size_t escapeLength(std::string_view text, size_t pos) {
  size_t i = pos + 1;
  if (i >= text.size()) {
    return 1;
  }
  unsigned char next = static_cast<unsigned char>(text[i]);
  // Control sequence: parameter bytes, then intermediate bytes, then one final byte. The red code
  // "\x1b[31m" gives 5; if the text is cut off before the "m", the 4 bytes present are the
  // sequence.
  if (next == '[') {
    ++i;
    while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
    while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
    if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) ++i;
    return i - pos;
  }
  if (next == ']') {
    // Operating-system command: up to BEL or ESC backslash.
    ++i;
    while (i < text.size()) {
      if (text[i] == '\a') return i + 1 - pos;
      if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') return i + 2 - pos;
      ++i;
    }
    // Without a terminator the rest of the text belongs to the command and counts no width.
    return i - pos;
  }
  if (next >= 0x20 && next <= 0x7E) {
    return 2;
  }
  // The byte after ESC cannot continue a sequence, so ESC stands alone and that byte is measured
  // as a unit of its own.
  return 1;
}

// A style is a select-graphic-rendition sequence (CSI ... m); a wrapped line starts with the one in
// force, and only that one, where the earlier line ended.
bool isStyle(std::string_view escape) { return escape.starts_with("\x1b[") && escape.ends_with('m'); }
bool isReset(std::string_view escape) { return escape == resetCode || escape == "\x1b[m"; }

// pos must lie inside the text, as the byte there is read without a check.
Unit unitAt(std::string_view text, size_t pos) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  if (c == 0x1b) {
    return {UnitKind::Escape, escapeLength(text, pos), 0};
  }
  if (isSpaceByte(c)) {
    return {UnitKind::Space, 1, 1};
  }
  uint32_t cp = 0;
  size_t length = 0;
  // A byte that does not decode is taken as one character, so broken UTF-8 is stepped through byte
  // by byte and still takes up width.
  if (!decodeUtf8(text, pos, cp, length)) {
    return {UnitKind::Char, 1, 1};
  }
  return {UnitKind::Char, length, isCombiningMark(cp) ? 0 : 1};
}

// Bytes of the text without its escape sequences.
int visibleBytes(std::string_view text) {
  int count = 0;
  for (size_t pos = 0; pos < text.size();) {
    Unit unit = unitAt(text, pos);
    if (unit.kind != UnitKind::Escape) {
      // Adds bytes where visibleChars adds characters: a precomposed "é" counts 2 here and 1
      // there.
      count += static_cast<int>(unit.length);
    }
    pos += unit.length;
  }
  return count;
}

// Characters of the text: escapes and combining marks count nothing.
int visibleChars(std::string_view text) {
  int count = 0;
  for (size_t pos = 0; pos < text.size();) {
    Unit unit = unitAt(text, pos);
    count += unit.width;
    pos += unit.length;
  }
  return count;
}

// Copies the stretches between matches in a single pass; a match that forms only through a removal
// stays. The needle must not be empty, because the search would then find it at pos again and
// again without advancing.
std::string removeAll(std::string_view text, std::string_view needle) {
  std::string result;
  result.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t found = text.find(needle, pos);
    if (found == std::string_view::npos) {
      result.append(text.substr(pos));
      return result;
    }
    result.append(text.substr(pos, found - pos));
    pos = found + needle.size();
  }
}

// A run of cell text for the wrap: white space, or a word with its escape sequences.
struct Run {
  bool space;
  // Points into the text given to splitRuns, which must outlive the run.
  std::string_view text;
  int width;
};

std::vector<Run> splitRuns(std::string_view text) {
  std::vector<Run> runs;
  for (size_t pos = 0; pos < text.size();) {
    Unit unit = unitAt(text, pos);
    bool space = unit.kind == UnitKind::Space;
    // An escape sequence is not white space, so it joins the word it touches: "a \x1b[31mb" splits
    // into "a", " " and "\x1b[31mb".
    if (runs.empty() || runs.back().space != space) {
      // The empty view still points at pos, which lets the line below stretch it over each
      // following unit without copying; units are adjacent, so the run stays one unbroken piece.
      runs.push_back({space, text.substr(pos, 0), 0});
    }
    Run& run = runs.back();
    run.text = std::string_view(run.text.data(), run.text.size() + unit.length);
    run.width += unit.width;
    pos += unit.length;
  }
  return runs;
}

void rule(const std::vector<int>& sizes, std::string_view left, std::string_view middle,
          std::string_view right, std::string_view horizontal) {
  std::string line(left);
  for (size_t col = 0; col < sizes.size(); ++col) {
    // The 2 covers the blank on either side of a cell. Sizes 3 and 2 give 5 and 4 horizontal signs
    // around one junction.
    for (int k = 0; k < sizes[col] + 2; ++k) {
      line.append(horizontal);
    }
    line.append(col + 1 < sizes.size() ? middle : right);
  }
  line.push_back('\n');
  writeOut(line);
}

}  // namespace

std::vector<int> computeColumnSizes(const std::vector<int>& naturalSizes, int maxWidth) {
  const int n = static_cast<int>(naturalSizes.size());
  if (n == 0) {
    return {};
  }
  // The outer frame takes 4 columns, "│ " on the left and " │" on the right, and each gap between
  // two cells takes 3 for " │ ".
  const int64_t width = static_cast<int64_t>(maxWidth) - 4;
  int64_t total = std::accumulate(naturalSizes.begin(), naturalSizes.end(), int64_t{0}) + 3 * (n - 1);
  if (total <= width) {
    return naturalSizes;
  }
  // Largest first; among equal sizes the column further right comes first.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (naturalSizes[a] != naturalSizes[b]) return naturalSizes[a] > naturalSizes[b];
    return a > b;
  });
  auto sizeAt = [&](int k) { return static_cast<int64_t>(naturalSizes[order[k]]); };
  int j = 0;
  // Lowers the j largest columns to the size of the next one until the table fits. Sizes 10, 4, 20
  // with maxWidth 29 leave width 25 against a total of 40: lowering 20 to 10 gives 30, lowering
  // both to 4 gives 18, which fits with j at 2.
  while (j < n - 1) {
    ++j;
    total -= j * (sizeAt(j - 1) - sizeAt(j));
    if (total <= width) {
      break;
    }
  }
  std::vector<int> sizes = naturalSizes;
  if (total <= width) {
    // Hands the width gained too much back to the lowered columns, the odd ones going to the first
    // in order. In the example 7 are left for two columns, so they get 8 and 7 and the result is
    // 7, 4, 8. j is at least 1 here, since the total was too large before the loop.
    int64_t share = sizeAt(j) + (width - total) / j;
    int64_t remainder = (width - total) % j;
    for (int k = 0; k < j; ++k) {
      sizes[order[k]] = static_cast<int>(share + (k < remainder ? 1 : 0));
    }
  } else {
    // Even with all columns at the smallest size the table is too wide, so the space is split
    // evenly. Three columns of 10 with maxWidth 24 share 14 and become 4, 5, 5, the extra going to
    // the right.
    int64_t space = width - 3 * (n - 1);
    int64_t share = space / n;
    int64_t remainder = space - share * n;
    for (int k = 0; k < n; ++k) {
      sizes[order[k]] = static_cast<int>(share + (k < remainder ? 1 : 0));
    }
  }
  // A console too narrow for the table leaves columns of no width; one character each
  // keeps every cell readable, at the price of a wider table.
  for (int& size : sizes) {
    size = std::max(size, 1);
  }
  return sizes;
}

std::vector<std::string> wrapCell(std::string_view text, int columnSize) {
  const int c = std::max(columnSize, 1);
  std::vector<std::string> lines;
  std::string current;         // the line's own text, escapes included
  std::string_view inForce;    // the style set so far in the cell; empty once reset
  std::string_view lineStart;  // the style in force where the current line begins
  std::string_view lastSpace;
  int spaceLeft = c;

  auto finishLine = [&] {
    std::string line(lineStart);
    line.append(current);
    line.append(resetCode);
    lines.push_back(std::move(line));
    lineStart = inForce;
    current.clear();
  };
  auto appendWord = [&](std::string_view word) {
    for (size_t pos = 0; pos < word.size();) {
      Unit unit = unitAt(word, pos);
      if (unit.kind == UnitKind::Escape) {
        const std::string_view escape = word.substr(pos, unit.length);
        if (isReset(escape)) {
          inForce = {};
        } else if (isStyle(escape)) {
          inForce = escape;
        }
      }
      pos += unit.length;
    }
    current.append(word);
  };

  for (const Run& run : splitRuns(text)) {
    if (run.space) {
      lastSpace = run.text;
      spaceLeft -= run.width;
      continue;
    }
    if (run.width <= spaceLeft) {
      current.append(lastSpace);
      appendWord(run.text);
      spaceLeft -= run.width;
    } else if (run.width > c) {
      // Cut the word: one character at a time, a new line whenever the space is used up.
      for (size_t pos = 0; pos < run.text.size();) {
        Unit unit = unitAt(run.text, pos);
        std::string_view piece = run.text.substr(pos, unit.length);
        if (unit.width > 0) {
          if (spaceLeft <= 0) {
            finishLine();
            spaceLeft = c;
          }
          spaceLeft -= unit.width;
        }
        appendWord(piece);
        pos += unit.length;
      }
    } else {
      finishLine();
      appendWord(run.text);
      spaceLeft = c - run.width;
    }
    lastSpace = {};
  }
  finishLine();
  return lines;
}

void colorWrite(ConsoleColor color, std::string_view prefix, std::string_view piece) {
  setConsoleColor(color);
  writeOut(removeAll(removeAll(piece, prefix), resetCode));
  resetConsoleColor();
}

void stdoutStyledWrite(std::string_view piece) {
  static constexpr std::pair<std::string_view, ConsoleColor> colours[] = {
      {"\x1b[31m", ConsoleColor::Red},
      {"\x1b[32m", ConsoleColor::Green},
      {"\x1b[33m", ConsoleColor::Yellow},
      {"\x1b[36m", ConsoleColor::Cyan},
  };
  for (const auto& [code, color] : colours) {
    // Only a code at the very start counts. wrapCell puts the earlier escapes at the front of each
    // line, so the later lines of a coloured cell match as well.
    if (piece.starts_with(code)) {
      colorWrite(color, code, piece);
      return;
    }
  }
  writeOut(removeAll(piece, resetCode));
}

void echoTable(const ConsoleTable& table, int maxWidth, const BoxSeparators& seps) {
  size_t columns = 0;
  for (const auto& row : table) {
    columns = std::max(columns, row.size());
  }
  if (columns == 0) {
    return;
  }
  std::vector<int> natural(columns, 0);
  for (const auto& row : table) {
    for (size_t col = 0; col < row.size(); ++col) {
      natural[col] = std::max(natural[col], visibleBytes(row[col]));
    }
  }
  const std::vector<int> sizes = computeColumnSizes(natural, maxWidth);
  const std::string_view vertical = seps[9];
  const std::string_view horizontal = seps[10];
  // Between two cells: the blank after the left one goes with its piece, in its colour; the
  // vertical and the blank after it are the frame's, written uncoloured by their place alone, so
  // that a cell's text keeps every "│ " of its own.
  std::string separator(vertical);
  separator.push_back(' ');

  rule(sizes, seps[0], seps[2], seps[1], horizontal);
  for (size_t r = 0; r < table.size(); ++r) {
    const auto& row = table[r];
    std::vector<std::vector<std::string>> wrapped(columns);
    size_t height = 1;
    for (size_t col = 0; col < row.size(); ++col) {
      wrapped[col] = wrapCell(row[col], sizes[col]);
      height = std::max(height, wrapped[col].size());
    }
    for (size_t lineNo = 0; lineNo < height; ++lineNo) {
      std::string start(vertical);
      start.push_back(' ');
      writeOut(start);
      for (size_t col = 0; col < columns; ++col) {
        std::string piece;
        if (lineNo < wrapped[col].size()) {
          piece = wrapped[col][lineNo];
        }
        int used = visibleChars(piece);
        piece.append(static_cast<size_t>(std::max(sizes[col] - used, 0)), ' ');
        const bool separated = col + 1 < columns;
        if (separated) piece.push_back(' ');
        stdoutStyledWrite(piece);
        if (separated) writeOut(separator);
      }
      std::string end(" ");
      end.append(vertical);
      end.push_back('\n');
      writeOut(end);
    }
    if (r + 1 < table.size()) {
      rule(sizes, seps[6], seps[7], seps[8], horizontal);
    }
  }
  rule(sizes, seps[3], seps[4], seps[5], horizontal);
}

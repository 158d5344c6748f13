#include "commands/artefacts/script_block_record.h"

#include <algorithm>
#include <cstdio>

#include "general/levels.h"
#include "general/safe_name.h"
#include "general/text_hash.h"

LevelSet levelBit(std::string_view shortLevel) {
  // Ranks start at 1 and 0 means unknown, hence the shift by rank - 1: "low" (2) gives bit value 2
  // and "med" (3) gives 4. A set of both is 6, for which calcMaxAlert returns "med".
  const int rank = shortLevelRank(shortLevel);
  return rank == 0 ? 0 : static_cast<LevelSet>(1u << (rank - 1));
}

std::string_view calcMaxAlert(LevelSet levels) {
  for (int rank = 5; rank >= 1; --rank) {
    if (levels & (1u << (rank - 1))) return shortLevelOfRank(rank);
  }
  return "N/A";
}

bool holdsPartNumber(const PartNumbers& numbers, int64_t number) {
  return (number >= 1 && number <= numbers.prefix) || numbers.others.contains(number);
}

size_t partCount(const PartNumbers& numbers) { return static_cast<size_t>(numbers.prefix) + numbers.others.size(); }

bool addPart(ScriptBlockRecord& record, int64_t number, std::string_view text) {
  PartNumbers& numbers = record.numbers;
  if (holdsPartNumber(numbers, number)) return false;
  if (number == numbers.prefix + 1) {
    // The numbers held above the gap that this part closes join the prefix; each moves once.
    ++numbers.prefix;
    while (!numbers.others.empty() && numbers.others.erase(numbers.prefix + 1) != 0) ++numbers.prefix;
  } else {
    numbers.others.insert(number);
  }
  if (!record.parts.empty() && number < record.parts.back().number) record.partsInNumberOrder = false;
  record.parts.push_back({number, std::string(text)});
  return true;
}

bool holdsPartsUpTo(const ScriptBlockRecord& record, int64_t total) { return total <= record.numbers.prefix; }

void addRuleTitle(ScriptBlockRecord& record, std::string_view title) {
  if (record.titleHashes.insert(textHash(title)).second) record.ruleTitles.emplace_back(title);
}

std::string takeScriptText(ScriptBlockRecord& record) {
  std::vector<ScriptPart>& parts = record.parts;
  if (!record.partsInNumberOrder) {
    std::sort(parts.begin(), parts.end(), [](const ScriptPart& a, const ScriptPart& b) { return a.number < b.number; });
  }
  size_t size = 0;
  for (const ScriptPart& part : parts) size += part.text.size();
  std::string text;
  text.reserve(size);  // un-escaping only shortens
  for (const ScriptPart& part : parts) appendScriptText(text, part.text);
  std::vector<ScriptPart>().swap(parts);
  return text;
}

void noteSummary(ScriptBlockRecord& record, std::string_view path, int64_t total) {
  BlockSummary& summary = record.summary;
  summary.path.assign(path);
  summary.total = total;
  summary.partCount = partCount(record.numbers);
  summary.levels = record.levels;
  summary.titleCount = record.ruleTitles.size();
}

namespace {

std::string scriptFileStem(std::string_view timestamp, std::string_view computerName, std::string_view scriptBlockId) {
  std::string time(timestamp);
  for (char& c : time) {
    if (c == ':' || c == ' ') c = '_';
  }
  return safePathComponent(computerName) + "-" + safePathComponent(time) + "-" + safePathComponent(scriptBlockId);
}

}  // namespace

std::string scriptFileName(std::string_view timestamp, std::string_view computerName, std::string_view scriptBlockId,
                           int64_t copy) {
  return fittedFileName(scriptFileStem(timestamp, computerName, scriptBlockId), numberedSuffix(copy, ".txt"));
}

std::string uniqueScriptFileName(FileNames& names, std::string_view timestamp, std::string_view computerName,
                                 std::string_view scriptBlockId) {
  return uniqueFileName(names, scriptFileStem(timestamp, computerName, scriptBlockId), ".txt");
}

void appendScriptText(std::string& out, std::string_view part) {
  // One pass that tries the sequences at each backslash, longest first; this gives what replacing
  // each sequence everywhere, one after the other, gives, because no replacement holds a backslash.
  size_t copied = 0;
  for (size_t i = part.find('\\'); i != std::string_view::npos; i = part.find('\\', i)) {
    std::string_view rest = part.substr(i);
    std::string_view replacement;
    size_t length = 2;
    if (rest.starts_with("\\r\\n")) {
      replacement = "\r\n";
      length = 4;
    } else if (rest.starts_with("\\n")) {
      replacement = "\r\n";
    } else if (rest.starts_with("\\t")) {
      replacement = "\t";
    } else if (rest.starts_with("\\\"")) {
      replacement = "\"";
    } else {
      // Steps over this backslash alone, since the next byte may be a backslash that starts a
      // sequence. The skipped byte is still copied later because `copied` does not move.
      ++i;
      continue;
    }
    out.append(part.substr(copied, i - copied));
    out.append(replacement);
    i += length;
    copied = i;
  }
  out.append(part.substr(copied));
}

RowTable summaryColumns() {
  return {"Creation Time", "Computer Name", "Script ID", "Script Name", "Records", "Level", "Alerts"};
}

RowTable buildSummaryRecord(const ScriptBlockRecord& record) {
  const BlockSummary& summary = record.summary;
  return {record.creationTime,
          record.computerName,
          record.scriptBlockId,
          summary.path,
          std::to_string(summary.partCount) + "/" + std::to_string(summary.total),
          std::string(calcMaxAlert(summary.levels)),
          ruleTitlesText(std::span(record.ruleTitles).first(summary.titleCount))};
}

std::string ruleTitlesText(std::span<const std::string> titles) {
  std::string text;
  for (const std::string& title : titles) {
    if (!text.empty()) text += ", ";
    text += '"';
    for (char c : title) {
      const auto byte = static_cast<unsigned char>(c);
      switch (c) {
        case '{':
        case '}':
          break;
        case '\\': text += "\\\\"; break;
        case '"': text += "\\\""; break;
        case '\'': text += "\\'"; break;
        case '\a': text += "\\a"; break;
        case '\b': text += "\\b"; break;
        case '\t': text += "\\t"; break;
        case '\n': text += "\\n"; break;
        case '\v': text += "\\v"; break;
        case '\f': text += "\\f"; break;
        case '\r': text += "\\r"; break;
        case '\x1b': text += "\\e"; break;
        default:
          if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
          } else {
            text += c;
          }
      }
    }
    text += '"';
  }
  return text;
}

std::string_view levelColourCode(std::string_view level) {
  if (level == "crit") return "\x1b[31m";
  if (level == "high") return "\x1b[33m";
  if (level == "med") return "\x1b[36m";
  if (level == "low") return "\x1b[32m";
  return "";
}

#include "commands/artefacts/script_block_record.h"

#include <cstdio>

#include "general/levels.h"
#include "general/safe_name.h"
#include "general/text_hash.h"

LevelSet levelBit(std::string_view shortLevel) {
  const int rank = shortLevelRank(shortLevel);
  return rank == 0 ? 0 : static_cast<LevelSet>(1u << (rank - 1));
}

std::string_view calcMaxAlert(LevelSet levels) {
  for (int rank = 5; rank >= 1; --rank) {
    if (levels & (1u << (rank - 1))) return shortLevelOfRank(rank);
  }
  return "N/A";
}

void addPart(ScriptBlockRecord& record, std::string_view text) {
  if (!record.partHashes.insert(textHash(text)).second) return;
  ++record.partCount;
  if (record.partsHeld) record.parts.emplace_back(text);
}

void addRuleTitle(ScriptBlockRecord& record, std::string_view title) {
  if (record.titleHashes.insert(textHash(title)).second) record.ruleTitles.emplace_back(title);
}

void dropParts(ScriptBlockRecord& record) {
  std::vector<std::string>().swap(record.parts);
  record.partsHeld = false;
}

std::string scriptFileName(std::string_view timestamp, std::string_view computerName, std::string_view scriptBlockId) {
  std::string time(timestamp);
  for (char& c : time) {
    if (c == ':' || c == ' ') c = '_';
  }
  return fittedFileName(
      safePathComponent(computerName) + "-" + safePathComponent(time) + "-" + safePathComponent(scriptBlockId), ".txt");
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

const RowTable summaryColumns{"Creation Time", "Computer Name", "Script ID", "Script Name",
                              "Records", "Level", "Alerts"};

RowTable buildSummaryRecord(std::string_view path, int64_t total, const ScriptBlockRecord& record) {
  return {record.creationTime,
          record.computerName,
          record.scriptBlockId,
          std::string(path),
          std::to_string(record.partCount) + "/" + std::to_string(total),
          std::string(calcMaxAlert(record.levels)),
          ruleTitlesText(record.ruleTitles)};
}

std::string ruleTitlesText(const std::vector<std::string>& titles) {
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

#include "cli/help_text.h"

#include <algorithm>

namespace {

constexpr std::string_view argumentSummary = "[REQUIRED,optional-params]";
constexpr int minLastColumnWidth = 16;
constexpr int columnGap = 2;

// A string default as the help table shows it: in double quotes, with C-style escapes.
std::string quotedDefault(std::string_view text) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string result = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': result += "\\\""; break;
      case '\'': result += "\\'"; break;
      case '\\': result += "\\\\"; break;
      case 7: result += "\\a"; break;
      case 8: result += "\\b"; break;
      case 9: result += "\\t"; break;
      case 10: result += "\\n"; break;
      case 11: result += "\\v"; break;
      case 12: result += "\\f"; break;
      case 13: result += "\\r"; break;
      case 27: result += "\\e"; break;
      default:
        if (c < 32 || c > 126) {
          result += "\\x";
          result.push_back(hexDigits[c >> 4]);
          result.push_back(hexDigits[c & 15]);
        } else {
          result.push_back(ch);
        }
    }
  }
  result += "\"";
  return result;
}

std::string typeWord(OptionType type) {
  switch (type) {
    case OptionType::Bool: return "bool";
    case OptionType::String: return "string";
    case OptionType::Int: return "int";
  }
  return "";
}

std::string defaultText(const OptionDefinition& option) {
  if (option.mandatory) return std::string(mandatoryWord);
  switch (option.type) {
    case OptionType::Bool: return option.defaultBool ? "true" : "false";
    case OptionType::String: return quotedDefault(option.defaultString);
    case OptionType::Int: return std::to_string(option.defaultInt);
  }
  return "";
}

std::string prefixLines(std::string_view text, std::string_view prefix) {
  std::string result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    result.append(prefix);
    result.append(text.substr(start, end - start));
    start = end;
  }
  return result;
}

}  // namespace

std::string fillTemplate(std::string_view templ, const std::vector<std::pair<std::string_view, std::string>>& fills) {
  std::string result;
  size_t pos = 0;
  while (pos < templ.size()) {
    bool replaced = false;
    if (templ[pos] == '$') {
      for (const auto& [placeholder, text] : fills) {
        if (templ.substr(pos, placeholder.size()) == placeholder) {
          result += text;
          pos += placeholder.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) result.push_back(templ[pos++]);
  }
  return result;
}

std::vector<std::string> wrapWords(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t begin = text.find_first_not_of(" \t", pos);
    if (begin == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t", begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(begin, end - begin);
    if (line.empty()) {
      line = word;
    } else if (static_cast<long>(line.size() + 1 + word.size()) <= width) {
      line += ' ';
      line += word;
    } else {
      lines.push_back(line);
      line = word;
    }
    pos = end;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string layoutHelpTable(const std::vector<std::vector<std::string>>& rows, int width, std::string_view indent) {
  size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  if (columns == 0) return "";
  std::vector<size_t> widths(columns - 1, 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c + 1 < columns && c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  long leading = 0;
  for (size_t w : widths) leading += static_cast<long>(w) + columnGap;
  const long lastWidth = std::max<long>(minLastColumnWidth, width - leading);
  const std::string continuation(static_cast<size_t>(leading), ' ');
  std::string text;
  for (const auto& row : rows) {
    text.append(indent);
    for (size_t c = 0; c + 1 < columns; ++c) {
      const std::string cell = c < row.size() ? row[c] : std::string();
      text += cell;
      text.append(widths[c] - cell.size() + columnGap, ' ');
    }
    const std::string last = row.size() == columns ? row.back() : std::string();
    const auto lines = wrapWords(last, static_cast<int>(lastWidth));
    for (size_t l = 0; l < lines.size(); ++l) {
      if (l > 0) {
        text.append(indent);
        text += continuation;
      }
      text += lines[l];
      text += '\n';
    }
    if (lines.empty()) text += '\n';
  }
  return text;
}

const std::string& helpSyntaxText() {
  static const std::string text =
      "Option syntax\n"
      "\n"
      "Values:\n"
      "  --name=VALUE  --name:VALUE  --name VALUE    long option\n"
      "  -k=VALUE  -k:VALUE  -kVALUE  -k VALUE       short option (one letter)\n"
      "  A value given as the next argument is taken whatever it begins with\n"
      "  (so -r -5 works); an option that ends the line gets the empty value.\n"
      "\n"
      "Names:\n"
      "  Long names ignore case after their first character and ignore \"-\" and\n"
      "  \"_\": --local-src_ip-addresses is --localSrcIpAddresses. Any unique\n"
      "  prefix of a long name is enough: --time is --timeline. Short keys are\n"
      "  case-sensitive: -o and -O are different options.\n"
      "\n"
      "Bool options:\n"
      "  Given alone, a bool option becomes the opposite of its default. It takes\n"
      "  a value only after \"=\" or \":\", never from the next argument:\n"
      "  true, yes, on, y, t, 1 or false, no, off, n, f, 0, in any case\n"
      "  (-q=false, --quiet:off). Bool short keys combine in one argument:\n"
      "  -lq is -l -q, and the last key may take a value: -qo out.csv, -qoout.csv.\n"
      "\n"
      "Int options:\n"
      "  A whole decimal number with an optional sign; blanks around it and \"_\"\n"
      "  after a digit are ignored (1_000 is 1000). 0 and negative numbers are\n"
      "  accepted: -r=-5, --rateLimit -5.\n"
      "\n"
      "String options:\n"
      "  \"=\" or \":\" replaces the value, \"+=\" (or \"&=\") appends to it and \"^=\"\n"
      "  puts the new text in front of it: --output=a --output+=b gives ab.\n"
      "  Repeated options apply in order; for a plain value the last one wins.\n"
      "\n"
      "Other:\n"
      "  \"--\" ends the options. -h, --help prints the help, --version the version.\n";
  return text;
}

std::string commandHelpText(const CommandDefinition& command, const HelpLayout& layout, int helpWidth) {
  const long prefixLength = static_cast<long>(layout.prefix.size());
  std::vector<std::vector<std::string>> rows;
  if (!layout.skipHelpRows) {
    rows.push_back({"-h, --help", "", "", "print this help message and exit"});
    rows.push_back({"--help-syntax", "", "", "advanced: prepend,plurals,.."});
  }
  rows.push_back({"--version", "bool", "false", "print version"});
  for (const OptionDefinition& option : command.options) {
    const std::string eq = option.type == OptionType::Bool ? "" : "=";
    rows.push_back({"-" + std::string(1, option.shortKey) + eq + ", --" + option.longName + eq,
                    typeWord(option.type), defaultText(option), option.help});
  }
  std::string doc;
  for (const auto& line : wrapWords(command.doc, static_cast<int>(helpWidth - 2 * prefixLength))) {
    doc += layout.prefix + line + "\n";
  }
  const std::string options =
      layoutHelpTable(rows, static_cast<int>(helpWidth - 2 * prefixLength - 2), layout.prefix + "  ");
  const std::string usage = layout.noHeader ? layout.usageTemplate : "Usage:\n  " + layout.usageTemplate;
  std::string text = fillTemplate(usage, {{"${doc}", doc},
                                          {"$command", command.name},
                                          {"$args", std::string(argumentSummary)},
                                          {"$options", options}});
  if (text.empty() || text.back() != '\n') text += '\n';
  if (!layout.prefix.empty()) text = prefixLines(text, layout.prefix);
  return text;
}

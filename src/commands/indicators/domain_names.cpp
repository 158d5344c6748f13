#include "commands/indicators/domain_names.h"

#include <array>

#include "general/regex.h"

bool isIpAddress(std::string_view name) {
  static const Regex ipv4 = compileRegex(R"(\b((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(\.|$)){4})");
  return regexSearch(ipv4, name);
}

namespace {

// Two-label public suffixes under which the registered domain has three labels.
constexpr std::array<std::string_view, 20> twoLabelSuffixes = {
    "co.jp",  "co.uk",  "com.au", "org.au", "net.au", "com.br", "net.br", "com.cn", "net.cn", "com.mx",
    "net.mx", "ac.nz",  "co.nz",  "net.nz", "co.za",  "net.za", "co.in",  "net.in", "ac.uk",  "gov.uk"};

bool isTwoLabelSuffix(std::string_view lastTwo) {
  for (std::string_view suffix : twoLabelSuffixes) {
    if (lastTwo == suffix) return true;
  }
  return false;
}

bool endsWith(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

}  // namespace

std::string_view extractDomain(std::string_view name) {
  // Every dot separates labels, empty ones included, so the last two labels start after the
  // second-last dot and the last three after the third-last.
  const size_t lastDot = name.rfind('.');
  if (lastDot == std::string_view::npos || lastDot == 0) return name;
  const size_t secondDot = name.rfind('.', lastDot - 1);
  if (secondDot == std::string_view::npos) return name;  // two labels
  const std::string_view lastTwo = name.substr(secondDot + 1);
  if (!isTwoLabelSuffix(lastTwo)) return lastTwo;
  if (secondDot == 0) return name;  // the third-last label is empty and starts the name
  const size_t thirdDot = name.rfind('.', secondDot - 1);
  return thirdDot == std::string_view::npos ? name : name.substr(thirdDot + 1);
}

bool isWorkstationQuery(std::string_view name) {
  if (name.find('.') == std::string_view::npos) return true;
  if (endsWith(name, ".lan") || endsWith(name, ".LAN") || endsWith(name, ".local")) return true;
  if (isIpAddress(name)) return true;
  return name.back() == '.';
}

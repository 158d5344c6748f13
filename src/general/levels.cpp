#include "general/levels.h"

#include <iterator>

#include "general/skeleton.h"

namespace {

// The levels, lowest first: the full name that options use and the short one that records carry.
struct LevelNames {
  std::string_view full;
  std::string_view brief;
};
constexpr LevelNames levels[] = {
    {"informational", "info"}, {"low", "low"}, {"medium", "med"}, {"high", "high"}, {"critical", "crit"}};

// Rank of a level name of the given form, lowest first from 1; 0 for anything else.
int levelRank(std::string_view name, std::string_view LevelNames::*form) {
  for (size_t i = 0; i < std::size(levels); ++i) {
    if (levels[i].*form == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace

int shortLevelRank(std::string_view shortLevel) { return levelRank(shortLevel, &LevelNames::brief); }

std::string_view shortLevelOfRank(int rank) { return levels[rank - 1].brief; }

bool isMinLevel(std::string_view levelInLog, std::string_view minLevel) {
  int minimum = levelRank(minLevel, &LevelNames::full);
  int level = levelRank(levelInLog, &LevelNames::brief);
  return minimum != 0 && level != 0 && level >= minimum;
}

void checkMinLevelOption(std::string_view level, std::string_view defaultLevel) {
  if (levelRank(level, &LevelNames::full) != 0) return;
  std::string message =
      "You must specify a minimum level of critical, high, medium, low or informational. (default: ";
  message.append(defaultLevel);
  message.append(")");
  refuseOptionValue(message);
}

std::string alertLevelPhrase(std::string_view beginning, std::string_view level, std::string_view ending) {
  std::string text(beginning);
  if (level == "critical") {
    text.append(" with an alert level of critical");
  } else {
    text.append(" with a minimal alert level of ");
    text.append(level);
  }
  text.append(ending);
  return text;
}

#include "general/levels.h"

#include "general/console.h"

namespace {

// Rank of a full level name, lowest first; 0 for anything else.
int fullLevelRank(std::string_view name) {
  if (name == "informational") return 1;
  if (name == "low") return 2;
  if (name == "medium") return 3;
  if (name == "high") return 4;
  if (name == "critical") return 5;
  return 0;
}

// Rank of a record's short level; 0 for anything else.
int shortLevelRank(std::string_view name) {
  if (name == "info") return 1;
  if (name == "low") return 2;
  if (name == "med") return 3;
  if (name == "high") return 4;
  if (name == "crit") return 5;
  return 0;
}

}  // namespace

bool isMinLevel(std::string_view levelInLog, std::string_view minLevel) {
  int minimum = fullLevelRank(minLevel);
  int level = shortLevelRank(levelInLog);
  return minimum != 0 && level != 0 && level >= minimum;
}

bool checkMinLevelOption(std::string_view level, std::string_view defaultLevel) {
  if (fullLevelRank(level) != 0) {
    return true;
  }
  std::string message =
      "You must specify a minimum level of critical, high, medium, low or informational. (default: ";
  message.append(defaultLevel);
  message.append(")");
  echo(message);
  echo("");
  return false;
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

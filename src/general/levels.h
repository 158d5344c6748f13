#pragma once
// Alert levels: records carry "info", "low", "med", "high", "crit"; options use the full names.
#include <string>
#include <string_view>

// Whether a record's short level is at or above the minimum given by its full name.
bool isMinLevel(std::string_view levelInLog, std::string_view minLevel);

// Rank of a record's short level, lowest first: 1 for "info" up to 5 for "crit"; 0 for any other text.
int shortLevelRank(std::string_view shortLevel);
// The short level of a rank from 1 to 5.
std::string_view shortLevelOfRank(int rank);

// Returns when the level is one of the five full names; otherwise refuses it with
// "You must specify a minimum level of critical, high, medium, low or informational. (default: <d>)"
// (refuseOptionValue: an empty line follows, exit code 1).
void checkMinLevelOption(std::string_view level, std::string_view defaultLevel);

// "<beginning> with an alert level of critical<ending>" or
// "<beginning> with a minimal alert level of <level><ending>".
std::string alertLevelPhrase(std::string_view beginning, std::string_view level, std::string_view ending);

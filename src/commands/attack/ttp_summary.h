#pragma once
// ttp-summary: counts per computer the tactics, techniques and sub-techniques that the MitreTags
// of a timeline's records stand for, through the lookup data in ./mitre-attack.json, as a console
// table or a CSV file.
#include <string>
#include <string_view>

struct CommandEntry;

struct TtpSummaryOptions {
  std::string output;
  bool quiet;
  std::string timeline;
};

void ttpSummary(const TtpSummaryOptions& options);

// The router's entry: the option table and the dispatcher (ttp_summary_command.cpp).
extern const CommandEntry dispatchTtpSummary;

// One row of the summary: computer, ordered tactic, technique, sub-technique.
struct TechniqueRow {
  std::string_view computer;
  std::string_view orderedTactic;
  std::string_view technique;
  std::string_view subTechnique;
};

// -1, 0 or 1 as a sorts before, equal to or after b: the four texts in turn, byte by byte
// (bytes unsigned, a text before every longer text it begins).
int compareArrays(const TechniqueRow& a, const TechniqueRow& b);

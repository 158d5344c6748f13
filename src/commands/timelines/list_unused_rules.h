#pragma once
// list-unused-rules: the .yml rule files under a rules directory that never appear in a CSV
// timeline's RuleFile column, that is the rules that never matched.
#include <string>

struct CommandEntry;

struct ListUnusedRulesOptions {
  std::string columnName;
  std::string output;
  bool quiet;
  std::string rulesDir;
  std::string timeline;
};

void listUnusedRules(const ListUnusedRulesOptions& options);

// The router's entry: the option table and the dispatcher (list_unused_rules_command.cpp).
extern const CommandEntry dispatchListUnusedRules;

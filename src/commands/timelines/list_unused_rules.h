#pragma once
// list-unused-rules: create a list of unused sigma rules.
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

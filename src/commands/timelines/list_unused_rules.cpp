#include "commands/timelines/list_unused_rules.h"

#include "cli/dispatch.h"

void listUnusedRules(const ListUnusedRulesOptions&) { commandNotAvailable("list-unused-rules"); }

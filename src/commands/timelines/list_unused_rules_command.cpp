#include "commands/timelines/timelines.h"

const CommandSpec listUnusedRulesCommand{
    "list-unused-rules",
    "create a list of unused sigma rules",
    {
     {"columnName", 'c', OptionType::String, false, "specify a custom column header name", false, "RuleFile", 0},
     {"output", 'o', OptionType::String, false, "save the results to a text file (default: stdout)", false, "", 0},
     {"quiet", 'q', OptionType::Bool, false, "do not display the launch banner", false, "", 0},
     {"rulesDir", 'r', OptionType::String, true, "Dornavel rules directory", false, "", 0},
     {"timeline", 't', OptionType::String, true, "Dornavel CSV timeline (profile: any verbose profile)", false, "", 0},
    }};

DispatchOutcome dispatchListUnusedRules(const DispatchArgs& args) {
  return dispatchCommand(listUnusedRulesCommand, args, [](const OptionValues&) { commandNotAvailable("list-unused-rules"); });
}

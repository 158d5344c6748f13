// The option table of list-unused-rules.
#include "cli/command.h"
#include "commands/timelines/list_unused_rules.h"

namespace {

using O = ListUnusedRulesOptions;

// The unnamed namespace lets each command file have its own optionTable and O without a clash at
// link time. Without -c, columnName becomes "RuleFile", the column whose values are compared with
// the names found under rulesDir.
Command<O> optionTable() {
  return makeCommand("list-unused-rules", "create a list of unused sigma rules", listUnusedRules,
                     {
                         text("columnName", 'c', &O::columnName, "specify a custom column header name", "RuleFile"),
                         text("output", 'o', &O::output, "save the results to a text file (default: stdout)"),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("rulesDir", 'r', &O::rulesDir, "Dornavel rules directory", required),
                         text("timeline", 't', &O::timeline, "Dornavel CSV timeline (profile: any verbose profile)", required),
                     });
}

}  // namespace

// The extern declaration in the included header gives this const external linkage; otherwise it
// would be local to this file.
const CommandEntry dispatchListUnusedRules = commandEntry<optionTable>;

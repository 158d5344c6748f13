/*
 * Finds the rule files a timeline never names by handing listUnlistedFiles the .yml extension, the
 * messages to print and the options.
 */
#include "commands/timelines/list_unused_rules.h"

#include "commands/timelines/unlisted_files.h"

void listUnusedRules(const ListUnusedRulesOptions& options) {
  static constexpr UnlistedFilesTexts texts{
      ".yml",
      "Great! No unused rule files were found.",
      "Unused rule file identified.",
      "% of the yml rules were not used.",
      "Number of unused rule files: ",
  };
  // Filled by position: most values are strings, so a swapped pair would still compile.
  listUnlistedFiles(texts, {options.columnName, options.rulesDir, options.output, options.quiet, options.timeline});
}

#include "commands/timelines/unlisted_files.h"

#include <cstdio>
#include <vector>

#include "commands/timelines/csv_column_table.h"
#include "commands/timelines/file_scan.h"
#include "general/banner.h"
#include "general/console.h"
#include "general/output_file.h"
#include "general/skeleton.h"

std::string formatPercentage(double percentage) {
  char text[64];
  // The # flag keeps trailing zeros, so four significant digits show: 12.5 gives "12.50" and 100
  // gives "100.0".
  std::snprintf(text, sizeof text, "%#.4g", percentage);
  return text;
}

void listUnlistedFiles(const UnlistedFilesTexts& texts, const UnlistedFilesRun& run) {
  outputLaunchBanner(run.quiet);
  requireFile(run.timeline);
  refuseOutputOverInput(run.timeline, run.output);
  NameSet detected;
  forEachCsvColumnCell(run.timeline, run.columnName, getFileNameWithExt,
                       [&](std::string_view name, uint64_t hash) { addName(detected, name, hash); });
  const std::vector<std::string> found = getTargetExtFileLists(run.directory, texts.extension);
  const std::vector<std::string> missing = getUnlistedSeq(found, detected);

  echo("Finished. ");
  echo("---------------");
  if (missing.empty()) {
    echo(texts.noneMissing);
    echo("");
  } else {
    echo(texts.someMissing);
    echo("");
    const double percentage = static_cast<double>(missing.size()) / static_cast<double>(found.size()) * 100;
    echo(formatPercentage(percentage) + std::string(texts.percentText));
    echo(std::string(texts.countLabel) + std::to_string(missing.size()));
    echo("");
  }
  if (run.output.empty()) {
    for (const std::string& name : missing) echo(consoleText(name));
    echo("");
    return;
  }
  // Each name and then one empty line, every line ended by LF; nothing at all when none is missing.
  OutputFile file;
  openOutputFile(file, run.output);
  for (const std::string& name : missing) {
    writeText(file, name);
    writeText(file, "\n");
  }
  if (!missing.empty()) writeText(file, "\n");
  closeOutputFile(file);
  outputSavedFilePlain(run.output);
  echo("");
}

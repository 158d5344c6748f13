#include "commands/indicators/indicator_list.h"

#include "general/console.h"
#include "general/output_file.h"
#include "general/skeleton.h"

size_t indicatorCount(const IndicatorSet& set) { return set.values.entries.size(); }

std::string_view indicatorAt(const IndicatorSet& set, size_t index) { return set.values.entries[index].key; }

bool addIndicator(IndicatorSet& set, std::string_view value) {
  // A value with a line break would read back as two entries. True means accepted, not new: a
  // repeat returns it too.
  if (value.find('\n') != std::string_view::npos || value.find('\r') != std::string_view::npos) return false;
  valueFor(set.values, value);
  return true;
}

void fillIndicatorList(OutputFile& file, const std::string& path, const IndicatorSet& set) {
  openOutputFile(file, path);
  for (size_t index = 0; index < indicatorCount(set); ++index) {
    writeText(file, indicatorAt(set, index));
    writeText(file, "\r\n");
  }
}

int64_t writeIndicatorList(const std::string& path, const IndicatorSet& set) {
  OutputFile file;
  fillIndicatorList(file, path, set);
  return closeOutputFile(file);
}

void saveIndicatorList(const std::string& path, const IndicatorSet& set, std::string_view countLabel) {
  const int64_t size = writeIndicatorList(path, set);
  echo("");
  outputCount(countLabel, static_cast<int64_t>(indicatorCount(set)));
  outputSavedFile("Saved file: ", path, size);
  echo("");
}

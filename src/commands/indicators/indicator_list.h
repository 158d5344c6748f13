#pragma once
// Indicator list files: one distinct value per line, each line ended by CR LF, no header, in no
// particular order, 0 bytes when there is no value. The VirusTotal look-ups read them line by line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "general/output_file.h"
#include "general/string_table.h"

// The distinct values of one list, compared by exact bytes (case-sensitive, no normalisation),
// in the order they were first added.
struct IndicatorSet {
  struct NoValue {};
  StringTable<NoValue> values;
};

size_t indicatorCount(const IndicatorSet& set);
std::string_view indicatorAt(const IndicatorSet& set, size_t index);

// Adds a value once. A value holding a carriage return or a line feed cannot be a domain, hash or
// address and would break the one-value-per-line format, so it is refused: the result tells
// whether the value was accepted (true also when it was already present).
bool addIndicator(IndicatorSet& set, std::string_view value);

// Starts the file and hands it every value followed by CR LF; the caller completes it.
void fillIndicatorList(OutputFile& file, const std::string& path, const IndicatorSet& set);
// Creates or replaces the file, writes every value followed by CR LF, closes it and returns the
// complete file's size. Failures raise "cannot open: " / "cannot write: " + path [IOError].
int64_t writeIndicatorList(const std::string& path, const IndicatorSet& set);

// The end of a command that makes one list: writes it (writeIndicatorList), then an empty line,
// `countLabel` with the number of values, "Saved file: " with the path and size, an empty line.
void saveIndicatorList(const std::string& path, const IndicatorSet& set, std::string_view countLabel);

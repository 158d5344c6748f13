#pragma once
// Indicator list files: one distinct value per line, each line ended by CR LF, no header, in no
// particular order, 0 bytes when there is no value. The VirusTotal look-ups read them line by line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The distinct values of one list, compared by exact bytes (case-sensitive, no normalisation).
// Values are kept back to back in one buffer and found through an open-addressing table, so a
// large timeline costs no allocation per value and few cache misses per look-up.
struct IndicatorSet {
  std::string bytes;            // every value, back to back, in the order they were added
  std::vector<uint64_t> ends;   // end offset of each value in `bytes`
  std::vector<uint64_t> hashes; // hash of each value, for growing the table
  struct Slot {
    uint32_t index = 0;  // value number + 1; 0 marks an empty slot
    uint32_t tag = 0;    // high bits of the value's hash
  };
  std::vector<Slot> slots;  // a power of two in size, at most half full
};

size_t indicatorCount(const IndicatorSet& set);
std::string_view indicatorAt(const IndicatorSet& set, size_t index);

// Adds a value once. A value holding a carriage return or a line feed cannot be a domain, hash or
// address and would break the one-value-per-line format, so it is refused: the result tells
// whether the value was accepted (true also when it was already present).
bool addIndicator(IndicatorSet& set, std::string_view value);

// Creates or truncates the file, writes every value followed by CR LF, closes it and returns the
// complete file's size. Failures raise "cannot open: " / "cannot write: " + path [IOError].
int64_t writeIndicatorList(const std::string& path, const IndicatorSet& set);

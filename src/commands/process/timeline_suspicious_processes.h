#pragma once
// timeline-suspicious-processes: Security 4688 and Sysmon 1 process creations at or above a
// minimum level, printed as labelled blocks or saved as one CSV timeline.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct CommandEntry;

struct TimelineSuspiciousProcessesOptions {
  std::string level;
  std::string output;
  bool quiet;
  std::string timeline;
};

void timelineSuspiciousProcesses(const TimelineSuspiciousProcessesOptions& options);

// The router's entry: the option table and the dispatcher (timeline_suspicious_processes_command.cpp).
extern const CommandEntry dispatchTimelineSuspiciousProcesses;

// A Security 4688 PID written as hexadecimal text: an optional "0x", "0X" or "#", then hex
// digits of either case with "_" skipped; the whole text must be used, at least one digit
// must be present and the value must fit a signed 64-bit integer.
std::optional<int64_t> parseHexPid(std::string_view text);

// The four hash cells of a Sysmon 1 record, in column order: MD5, SHA1, SHA256, IMPHASH.
using HashCells = std::array<std::string_view, 4>;
// Splits "NAME=value,NAME=value"; names are compared exactly, unknown names and pieces
// without "=" are ignored, a later piece of one name overwrites an earlier one.
HashCells splitHashes(std::string_view hashes);

#pragma once
// timeline-logon: a CSV timeline of logon, logoff, failed, explicit and admin logons, with the
// time from each successful logon to its logoff and a flag for logons that came with an
// admin logon.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct CommandEntry;

struct TimelineLogonOptions {
  bool calculateElapsedTime;
  std::string output;
  bool outputLogoffEvents;
  bool outputAdminLogonEvents;
  bool quiet;
  std::string timeline;
};

void timelineLogon(const TimelineLogonOptions& options);

// The router's entry: the option table and the dispatcher (timeline_logon_command.cpp).
extern const CommandEntry dispatchTimelineLogon;

// Local-time conversions of the hours seen so far. The zone is the C library's (TZ applies).
struct LocalTimeCache {
  // Local hour (yyyymmddhh) -> Unix seconds of its start, or `unsteadyHour` when the zone's
  // offset changes within that hour.
  std::unordered_map<int64_t, int64_t> hourStarts;
};

// A Timestamp without its 7-byte zone suffix; a shorter text gives the empty text.
std::string_view shortenTimestamp(std::string_view timestamp);

// Milliseconds since the Unix epoch of a shortened timestamp "yyyy-MM-dd HH:mm:ss.fff", read as
// a wall-clock time of the local zone. Anything else, an impossible calendar date included,
// raises TimeParseError.
int64_t parseLogonTime(std::string_view shortened, LocalTimeCache& cache);

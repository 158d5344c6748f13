#pragma once
// timeline-logon: a CSV timeline of logon, logoff, failed, explicit and admin logons, with the
// time from each successful logon to its logoff and a flag for logons that came with an
// admin logon.
#include <string>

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

#pragma once
// stack-logons: counts successful logons by target user, target computer, logon type, source
// IP address and source computer, most frequent first, as a CSV file or console lines.
#include <string>

struct CommandEntry;

struct StackLogonsOptions {
  bool localSrcIpAddresses;
  std::string output;
  bool quiet;
  std::string timeline;
};

void stackLogons(const StackLogonsOptions& options);

// The router's entry: the option table and the dispatcher (stack_logons_command.cpp).
extern const CommandEntry dispatchStackLogons;

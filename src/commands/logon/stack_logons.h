#pragma once
// stack-logons: counts successful logons by target user, target computer, logon type, source
// IP address and source computer, most frequent first, as a CSV file or console lines.
#include <string>

void stackLogons(bool localSrcIpAddresses, const std::string& output, bool quiet, const std::string& timeline);

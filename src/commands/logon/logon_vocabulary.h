#pragma once
// Windows logon vocabulary shared by the logon commands: the rule titles of each logon event
// kind, the names of coded event fields, the text form of a session duration and the test
// for a local source address.
#include <chrono>
#include <string>
#include <string_view>

// The twelve rule titles of successful logons (event 4624), compared byte for byte.
bool isEid4624(std::string_view ruleTitle);
// The three rule titles of failed logons (event 4625).
bool isEid4625(std::string_view ruleTitle);

// Names of coded fields: the table's name, the empty text for an empty code, otherwise
// "Unknown - " followed by the code as it came.
std::string impersonationLevelIdToName(std::string_view code);
std::string elevatedTokenIdToName(std::string_view code);
std::string logonFailureReason(std::string_view subStatus);

// "<d>d <h>h <m>m <s>s <ms>ms", each part truncated toward zero and carrying its own sign.
std::string formatDuration(std::chrono::milliseconds d);

// True for exactly "-", "::1" and "127.0.0.1".
bool isLocalIp(std::string_view ip);

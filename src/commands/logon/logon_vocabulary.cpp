/*
 * Classifies logon rule titles, names coded event fields and formats durations by means of
 * constant tables and plain arithmetic. The title tests share isOneOf and the code lookups share
 * nameOfCode, so a new title or code is a table entry. Nothing here keeps state between calls.
 */
#include "commands/logon/logon_vocabulary.h"

#include <array>
#include <utility>

namespace {

// Titles have to match in full, including the "*Creds in memory*" ending. The array size is
// written out, so an added title needs a larger count to compile.
constexpr std::array<std::string_view, 12> successfulLogonTitles{
    "Logon (System) - Bootup",
    "Logon (Interactive) *Creds in memory*",
    "Logon (Network)",
    "Logon (Batch)",
    "Logon (Service)",
    "Logon (Unlock)",
    "Logon (NetworkCleartext)",
    "Logon (NewCredentials) *Creds in memory*",
    "Logon (RemoteInteractive (RDP)) *Creds in memory*",
    "Logon (CachedInteractive) *Creds in memory*",
    "Logon (CachedRemoteInteractive) *Creds in memory*",
    "Logon (CachedUnlock) *Creds in memory*",
};

constexpr std::array<std::string_view, 3> failedLogonTitles{
    "Logon Failure (User Does Not Exist)",
    "Logon Failure (Unknown Reason)",
    "Logon Failure (Wrong Password)",
};

using CodeName = std::pair<std::string_view, std::string_view>;

constexpr std::array<CodeName, 12> impersonationLevels{{
    {"%%1832", "Identification"},
    {"%%1833", "Impersonation"},
    {"%%1840", "Delegation"},
    {"%%1841", "Denied by Process Trust Label ACE"},
    {"%%1842", "Yes"},
    {"%%1843", "No"},
    {"%%1844", "System"},
    {"%%1845", "Not Available"},
    {"%%1846", "Default"},
    {"%%1847", "DisallowMmConfig"},
    {"%%1848", "Off"},
    {"%%1849", "Auto"},
}};

// Kept apart from impersonationLevels although both codes occur there too: as an elevated token,
// %%1833 must give "Unknown - %%1833", not "Impersonation".
constexpr std::array<CodeName, 2> elevatedTokens{{
    {"%%1842", "Yes"},
    {"%%1843", "No"},
}};

constexpr std::array<CodeName, 2> failureReasons{{
    {"0xc0000064", "Non-existant User"},
    {"0xc000006a", "Wrong Password"},
}};

// The length test must come first, since title[0] is out of range for an empty title. "Logoff"
// passes this shortcut and is rejected by the full comparison.
template <size_t N>
bool isOneOf(const std::array<std::string_view, N>& titles, std::string_view title) {
  // Every title of a kind starts with "Logon"; most records are of no kind and stop here.
  if (title.size() < 5 || title[0] != 'L') return false;
  for (std::string_view t : titles) {
    if (t == title) return true;
  }
  return false;
}

template <size_t N>
std::string nameOfCode(const std::array<CodeName, N>& table, std::string_view code) {
  for (const auto& [key, name] : table) {
    if (key == code) return std::string(name);
  }
  // An absent field read as empty text stays empty instead of becoming "Unknown - " with nothing
  // after it.
  if (code.empty()) return {};
  std::string unknown = "Unknown - ";
  unknown += code;
  return unknown;
}

}  // namespace

bool isEid4624(std::string_view ruleTitle) { return isOneOf(successfulLogonTitles, ruleTitle); }

bool isEid4625(std::string_view ruleTitle) { return isOneOf(failedLogonTitles, ruleTitle); }

std::string impersonationLevelIdToName(std::string_view code) { return nameOfCode(impersonationLevels, code); }

std::string elevatedTokenIdToName(std::string_view code) { return nameOfCode(elevatedTokens, code); }

std::string logonFailureReason(std::string_view subStatus) { return nameOfCode(failureReasons, subStatus); }

// 93,784,005 ms gives "1d 2h 3m 4s 5ms", and -61,001 ms gives "0d 0h -1m -1s -1ms".
std::string formatDuration(std::chrono::milliseconds d) {
  // Each part counts the whole span in its own unit (truncated toward zero) and is then
  // reduced with a remainder that keeps the sign, so every non-zero part of a negative span
  // carries a minus sign. Only divisions: no count can overflow.
  const int64_t ms = d.count();
  const int64_t days = ms / 86'400'000;
  // Division and remainder run left to right: 93,784,005 ms is 26 whole hours, and 26 % 24 leaves
  // 2. Days have no remainder step, so they grow without a limit.
  const int64_t hours = ms / 3'600'000 % 24;
  const int64_t minutes = ms / 60'000 % 60;
  const int64_t seconds = ms / 1000 % 60;
  const int64_t millis = ms % 1000;
  std::string text;
  text.reserve(32);
  text += std::to_string(days);
  text += "d ";
  text += std::to_string(hours);
  text += "h ";
  text += std::to_string(minutes);
  text += "m ";
  text += std::to_string(seconds);
  text += "s ";
  text += std::to_string(millis);
  text += "ms";
  return text;
}

// "Unknown", which stack-logons puts in for a missing address, is not local, so those logons are
// still counted by default.
bool isLocalIp(std::string_view ip) { return ip == "-" || ip == "::1" || ip == "127.0.0.1"; }

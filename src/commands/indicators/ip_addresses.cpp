/*
 * Decides by regular expressions whether an address text belongs in the list. isListedIpAddress
 * combines the three predicates. Each pattern is a function-local static, so it is compiled on the
 * first call and reused afterwards.
 */
#include "commands/indicators/ip_addresses.h"

#include "general/regex.h"

bool isPrivateIp(std::string_view ip) {
  static const Regex ipv4 = compileRegex(
      R"(^(10\.\d{1,3}\.\d{1,3}\.\d{1,3})$|^(192\.168\.\d{1,3}\.\d{1,3})$|)"
      R"(^(172\.(1[6-9]|2\d|3[01])\.\d{1,3}\.\d{1,3})$|^(127\.\d{1,3}\.\d{1,3}\.\d{1,3})$)");
  static const Regex mapped = compileRegex(
      R"(^::ffff:(10\.\d{1,3}\.\d{1,3}\.\d{1,3})$|^::ffff:(192\.168\.\d{1,3}\.\d{1,3})$|)"
      R"(^::ffff:(172\.(1[6-9]|2\d|3[01])\.\d{1,3}\.\d{1,3})$|^::ffff:(127\.\d{1,3}\.\d{1,3}\.\d{1,3})$)");
  static const Regex ipv6 = compileRegex(R"(^fd[0-9a-f]{2}:|^fe80:)");
  return regexMatchAnchored(ipv4, ip) || regexMatchAnchored(mapped, ip) || regexMatchAnchored(ipv6, ip);
}

bool isMulticast(std::string_view ip) {
  static const Regex ipv4 = compileRegex(R"(^(224\.0\.0\.0|22[5-9]\.|23[0-9]\.))");
  static const Regex ipv6 = compileRegex(R"((?i)^ff[0-9a-f]{2}:)");
  return regexSearch(ipv4, ip) || regexSearch(ipv6, ip);
}

bool isLoopback(std::string_view ip) {
  static const Regex ipv4 = compileRegex(R"(^127\.0\.0\.1$)");
  // In "::1" the group takes the first colon, the optional colon the second, and 0*1 the rest.
  static const Regex ipv6 = compileRegex(R"(^(?:0*:)*?:?0*1$)");
  return regexSearch(ipv4, ip) || regexSearch(ipv6, ip);
}

bool isListedIpAddress(std::string_view ip, bool privateIp) {
  // Every test only drops, so the cheap placeholder comparisons go first: most records carry
  // no address and read as "Unknown".
  if (ip == "Unknown" || ip == "-") return false;
  if (!privateIp && isPrivateIp(ip)) return false;
  return !isMulticast(ip) && !isLoopback(ip);
}

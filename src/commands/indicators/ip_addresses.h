#pragma once
// Textual classification of IP addresses for list-ip-addresses. The predicates take any text and
// never fail; they follow fixed patterns rather than parsing addresses, so some of their answers are
// deliberately narrow (only 224.0.0.0... of the 224 range is multicast, "1" is loopback).
#include <string_view>

// The whole text is a private IPv4 address (10/8, 192.168/16, 172.16/12, 127/8), the same behind
// "::ffff:", or it begins with an IPv6 unique-local ("fdXX:") or link-local ("fe80:") prefix.
bool isPrivateIp(std::string_view ip);
// Begins with 224.0.0.0 or 225. to 239., or with "ffXX:" in any letter case.
bool isMulticast(std::string_view ip);
// Exactly 127.0.0.1, or groups of zeros and colons ending in a final "1" (::1, 0:0:0:0:0:0:0:1, 1).
bool isLoopback(std::string_view ip);

// Whether an address read from a record goes into the list: not private (unless `privateIp`),
// not multicast, not loopback, and not one of the placeholders "Unknown" and "-".
bool isListedIpAddress(std::string_view ip, bool privateIp);

#pragma once
// Classification and shortening of DNS query names for list-domains.
#include <string_view>

// True when a dotted IPv4 address (four parts of at most 255, each of the first three followed
// by ".", the last by "." or the end) occurs anywhere in the name, starting at a word boundary.
bool isIpAddress(std::string_view name);

// The registered domain of a name: the last two labels, or the last three when the last two are
// one of the fixed two-label suffixes (co.uk, com.au, ...). A name of fewer than three labels
// comes back whole. The result is always a suffix of `name` and views its bytes.
std::string_view extractDomain(std::string_view name);

// True when a query name is left out unless workstation names are asked for: no dot, a local
// ending (".lan", ".LAN", ".local"), an IPv4 address, or a final dot.
bool isWorkstationQuery(std::string_view name);

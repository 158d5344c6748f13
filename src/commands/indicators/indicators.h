/*
 * Declares, for three list commands, an option table, a dispatcher that turns DispatchArgs into a
 * DispatchOutcome, and a function taking the option values one by one.
 */
#pragma once
// Sub-commands of this group as the router sees them: option tables and dispatchers.
#include <string>

#include "cli/dispatch.h"

// list-domains
extern const CommandSpec listDomainsCommand;
DispatchOutcome dispatchListDomains(const DispatchArgs& args);
// The two leading bools can be swapped without a compile error, so callers must keep this order.
void listDomains(bool includeSubdomains, bool includeWorkstations, const std::string& output, bool quiet,
                 const std::string& timeline);

// list-hashes
extern const CommandSpec listHashesCommand;
DispatchOutcome dispatchListHashes(const DispatchArgs& args);
void listHashes(const std::string& level, const std::string& output, bool quiet, const std::string& timeline);

// list-ip-addresses
extern const CommandSpec listIpAddressesCommand;
DispatchOutcome dispatchListIpAddresses(const DispatchArgs& args);
// privateIp and quiet come after the output path, apart from the two direction flags.
void listIpAddresses(bool inbound, bool outbound, const std::string& output, bool privateIp, bool quiet,
                     const std::string& timeline);

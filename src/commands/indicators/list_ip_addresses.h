#pragma once
// list-ip-addresses: the distinct public source and target addresses of all records, as an
// indicator list.
#include <string>

struct CommandEntry;

struct ListIpAddressesOptions {
  bool inbound;
  bool outbound;
  std::string output;
  bool privateIp;
  bool quiet;
  std::string timeline;
};

void listIpAddresses(const ListIpAddressesOptions& options);

// The router's entry: the option table and the dispatcher (list_ip_addresses_command.cpp).
extern const CommandEntry dispatchListIpAddresses;

#pragma once
// list-domains: the distinct DNS query names of Sysmon event 22 records, as an indicator list.
#include <string>

struct CommandEntry;

struct ListDomainsOptions {
  bool includeSubdomains;
  bool includeWorkstations;
  std::string output;
  bool quiet;
  std::string timeline;
};

void listDomains(const ListDomainsOptions& options);

// The router's entry: the option table and the dispatcher (list_domains_command.cpp).
extern const CommandEntry dispatchListDomains;

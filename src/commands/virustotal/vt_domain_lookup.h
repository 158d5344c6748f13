#pragma once
// vt-domain-lookup: look up a list of domains on VirusTotal.
#include <cstdint>
#include <string>

struct CommandEntry;

struct VtDomainLookupOptions {
  std::string apiKey;
  std::string domainList;
  std::string jsonOutput;
  std::string output;
  int64_t rateLimit;
  bool quiet;
};

void vtDomainLookup(const VtDomainLookupOptions& options);

// The router's entry: the option table and the dispatcher (vt_domain_lookup_command.cpp).
extern const CommandEntry dispatchVtDomainLookup;

#pragma once
// vt-ip-lookup: look up a list of IP addresses on VirusTotal.
#include <cstdint>
#include <string>

struct CommandEntry;

struct VtIpLookupOptions {
  std::string apiKey;
  std::string ipList;
  std::string jsonOutput;
  std::string output;
  int64_t rateLimit;
  bool quiet;
};

void vtIpLookup(const VtIpLookupOptions& options);

// The router's entry: the option table and the dispatcher (vt_ip_lookup_command.cpp).
extern const CommandEntry dispatchVtIpLookup;

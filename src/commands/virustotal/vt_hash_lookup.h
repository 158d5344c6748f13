#pragma once
// vt-hash-lookup: look up a list of hashes on VirusTotal.
#include <cstdint>
#include <string>

struct CommandEntry;

struct VtHashLookupOptions {
  std::string apiKey;
  std::string hashList;
  std::string jsonOutput;
  std::string output;
  int64_t rateLimit;
  bool quiet;
};

void vtHashLookup(const VtHashLookupOptions& options);

// The router's entry: the option table and the dispatcher (vt_hash_lookup_command.cpp).
extern const CommandEntry dispatchVtHashLookup;

#pragma once
// list-hashes: the distinct MD5, SHA1, SHA256 and import hashes of Sysmon process creations at or
// above a minimum level, as four indicator lists.
#include <string>

struct CommandEntry;

struct ListHashesOptions {
  std::string level;
  std::string output;
  bool quiet;
  std::string timeline;
};

void listHashes(const ListHashesOptions& options);

// The router's entry: the option table and the dispatcher (list_hashes_command.cpp).
extern const CommandEntry dispatchListHashes;

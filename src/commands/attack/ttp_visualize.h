#pragma once
// ttp-visualize: writes every tag of the MitreTags of a timeline's records as a technique of an
// ATT&CK Navigator layer file.
#include <string>

struct CommandEntry;

struct TtpVisualizeOptions {
  std::string output;
  bool quiet;
  std::string timeline;
};

void ttpVisualize(const TtpVisualizeOptions& options);

// The router's entry: the option table and the dispatcher (ttp_visualize_command.cpp).
extern const CommandEntry dispatchTtpVisualize;

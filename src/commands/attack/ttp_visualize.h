#pragma once
// ttp-visualize: extract TTPs and create a JSON file to visualize in MITRE ATT&CK Navigator.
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

#include "commands/attack/ttp_visualize.h"

#include "cli/dispatch.h"

void ttpVisualize(const TtpVisualizeOptions&) { commandNotAvailable("ttp-visualize"); }

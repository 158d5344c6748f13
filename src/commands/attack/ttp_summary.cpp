#include "commands/attack/ttp_summary.h"

#include "cli/dispatch.h"

void ttpSummary(const TtpSummaryOptions&) { commandNotAvailable("ttp-summary"); }

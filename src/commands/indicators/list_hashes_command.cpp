// The option table of list-hashes.
#include "cli/command.h"
#include "commands/indicators/list_hashes.h"

namespace {

using O = ListHashesOptions;

// The level falls back to "high", which the introduction printed by listHashes also names, so the
// two have to change together. The output option is a base name from which hashListPath derives a
// path for each kind.
Command<O> optionTable() {
  return makeCommand("list-hashes", "create a list of process hashes to be used with vt-hash-lookup", listHashes,
                     {
                         text("level", 'l', &O::level, "specify the minimum alert level", "high"),
                         text("output", 'o', &O::output, "specify the base name to save results to text files (ex: -o case-1)", required),
                         flag("quiet", 'q', &O::quiet, "do not display the launch banner"),
                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline (profile: any besides all-field-info*)", required),
                     });
}

}  // namespace

// The extern declaration in list_hashes.h gives this const external linkage.
const CommandEntry dispatchListHashes = commandEntry<optionTable>;

// The option parser: the top-level parse with the sub-command words, and the parse of real
// command tables (bool, text and integer options, mandatory ones, short keys) with a routine that
// does nothing. The input's first byte picks the table; the rest, cut at NUL bytes, are the
// arguments. Help, version and error texts go to the console (run with -close_fd_mask=3).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/dispatch.h"
#include "cli/names.h"
#include "commands/indicators/list_hashes.h"
#include "commands/logon/stack_logons.h"
#include "commands/logon/timeline_logon.h"
#include "commands/process/sysmon_process_tree.h"
#include "commands/virustotal/vt_hash_lookup.h"
#include "general/console.h"
#include "general/errors.h"

#include "fuzz_input.h"

namespace {

const CommandEntry* const entries[] = {&dispatchTimelineLogon, &dispatchStackLogons, &dispatchListHashes,
                                       &dispatchSysmonProcessTree, &dispatchVtHashLookup};

const NameMap& subcommandWords() {
  static const NameMap words = [] {
    NameMap map{{"help", "help"}};
    for (const CommandEntry* entry : entries) map[normalizeName(entry->definition().name)] = entry->definition().name;
    return map;
  }();
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> arguments = splitAtNul(data + 1, size - 1);
  if (arguments.size() == 1 && arguments[0].empty()) arguments.clear();
  const size_t pick = data[0] % (std::size(entries) + 1);
  try {
    if (pick == std::size(entries)) {
      std::vector<std::string> positional;
      parseTopLevel(arguments, "usage text\n", subcommandWords(), positional);
    } else {
      const HelpLayout layout{"$command $args\n${doc}Options:\n$options", "", false, false};
      dispatchCommand(entries[pick]->definition(), {arguments, layout}, [](const OptionValues&) {});
    }
  } catch (const UnhandledError&) {
    // An integer outside the 64-bit range is reported this way.
  }
  flushOut();
  return 0;
}

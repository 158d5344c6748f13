// Program start-up, the sub-command table and the router.
#include <exception>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/dispatch.h"
#include "cli/help_text.h"
#include "cli/names.h"
#include "commands/artefacts/extract_scriptblocks.h"
#include "commands/artefacts/timeline_partition_diagnostic.h"
#include "commands/attack/ttp_summary.h"
#include "commands/attack/ttp_visualize.h"
#include "commands/indicators/list_domains.h"
#include "commands/indicators/list_hashes.h"
#include "commands/indicators/list_ip_addresses.h"
#include "commands/logon/stack_logons.h"
#include "commands/logon/timeline_logon.h"
#include "commands/process/sysmon_process_tree.h"
#include "commands/process/timeline_suspicious_processes.h"
#include "commands/timelines/list_undetected_evtx.h"
#include "commands/timelines/list_unused_rules.h"
#include "commands/timelines/split_csv_timeline.h"
#include "commands/timelines/split_json_timeline.h"
#include "commands/virustotal/vt_domain_lookup.h"
#include "commands/virustotal/vt_hash_lookup.h"
#include "commands/virustotal/vt_ip_lookup.h"
#include "general/banner.h"
#include "general/console.h"
#include "general/errors.h"
#include "general/json.h"
#include "general/links.h"
#include "general/out_of_memory.h"
#include "general/signals.h"
#include "general/version.h"

namespace {

constexpr std::string_view topLevelCommandName = "brenok";
constexpr std::string_view helpTemplate = "$command $args\n${doc}Options:\n$options";
constexpr std::string_view helpIndent = "  ";

// The top-level usage; every line, the last included, ends with CR LF.
constexpr std::string_view topLevelUsageTemplate =
    "Version: " BRENOK_VERSION " MIRVAL Christmas Release\r\n"
    "Usage: brenok <COMMAND>\r\n"
    "\r\n"
    "Commands:\r\n"
    "$subcmds\r\n"
    "Command help: $command help <COMMAND>\r\n"
    "\r\n"
    "Examples:\r\n"
    "  extract-scriptblocks -t ../dornavel/timeline.jsonl [--level low] -o scriptblock-logs\r\n"
    "  list-domains -t ../dornavel/timeline.jsonl -o domains.txt\r\n"
    "  list-hashes -t ../dornavel/case-1.jsonl -o case-1\r\n"
    "  list-ip-addresses -t ../dornavel/timeline.jsonl -o ipAddresses.txt\r\n"
    "  list-undetected-evtx -t ../dornavel/timeline.csv -e ../dornavel-sample-evtx\r\n"
    "  list-unused-rules -t ../dornavel/timeline.csv -r ../dornavel/rules\r\n"
    "  split-csv-timeline -t ../dornavel/timeline.csv [--makeMultiline] -o case-1-csv\r\n"
    "  split-json-timeline -t ../dornavel/timeline.jsonl -o case-1-json\r\n"
    "  stack-logons -t ../dornavel/timeline.jsonl -o logons.csv\r\n"
    "  sysmon-process-tree -t ../dornavel/timeline.jsonl -p <Process GUID> [-o process-tree.txt]\r\n"
    "  timeline-logon -t ../dornavel/timeline.jsonl -o logon-timeline.csv\r\n"
    "  timeline-partition-diagnostic -t ../dornavel/timeline.jsonl -o partition-diagnostic-timeline.csv\r\n"
    "  timeline-suspicious-processes -t ../dornavel/timeline.jsonl [--level medium] [-o suspicious-processes.csv]\r\n"
    "  ttp-summary -t ../dornavel/timeline.jsonl -o ttp-summary.csv\r\n"
    "  ttp-visualize -t ../dornavel/timeline.jsonl -o mitre-attack-navigator.json\r\n"
    "  vt-domain-lookup  -a <API-KEY> --domainList domains.txt -r 1000 -o results.csv --jsonOutput responses.json\r\n"
    "  vt-hash-lookup -a <API-KEY> --hashList case-1-MD5-hashes.txt -r 1000 -o results.csv --jsonOutput responses.json\r\n"
    "  vt-ip-lookup -a <API-KEY> --ipList ipAddresses.txt -r 1000 -o results.csv --jsonOutput responses.json\r\n";

constexpr std::string_view comprehensiveHelpHeader =
    "This is a multiple-dispatch command.  -h/--help/--help-syntax is available\n"
    "for top-level/all subcommands.  Usage is like:\n"
    "    $1 {SUBCMD} [subcommand-opts & args]\n"
    "where subcommand syntaxes are as follows:\n";

// The sub-commands in table order, after "help".
constexpr const CommandEntry* subcommandEntries[] = {
    &dispatchExtractScriptblocks,
    &dispatchListDomains,
    &dispatchListHashes,
    &dispatchListIpAddresses,
    &dispatchListUndetectedEvtx,
    &dispatchListUnusedRules,
    &dispatchSplitCsvTimeline,
    &dispatchSplitJsonTimeline,
    &dispatchStackLogons,
    &dispatchSysmonProcessTree,
    &dispatchTimelineLogon,
    &dispatchTimelinePartitionDiagnostic,
    &dispatchTimelineSuspiciousProcesses,
    &dispatchTtpSummary,
    &dispatchTtpVisualize,
    &dispatchVtDomainLookup,
    &dispatchVtHashLookup,
    &dispatchVtIpLookup,
};

// Made where they are used, inside main's handler: nothing is built before main.
HelpLayout routedHelp() { return {std::string(helpTemplate), "", false, false}; }
HelpLayout comprehensiveHelpBlock() { return {std::string(helpTemplate), std::string(helpIndent), true, true}; }

// The sub-command table: names and descriptions in table order, the name map, and the entry of
// every key but "help". Building it builds and checks every command's option table.
struct SubcommandTable {
  std::vector<std::string> names;
  std::vector<std::string> docs;
  NameMap matches;  // normalised name -> display name
  std::map<std::string, const CommandEntry*> entries;
};

std::string displayName(std::string name) {
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

const SubcommandTable& subcommandTable() {
  static const SubcommandTable table = [] {
    SubcommandTable t;
    t.names.push_back("help");
    t.docs.push_back("print comprehensive or per-cmd help");
    t.matches["help"] = "help";
    for (const CommandEntry* entry : subcommandEntries) {
      const CommandDefinition& command = entry->definition();
      t.docs.push_back(command.doc);
      t.names.push_back(command.name);
      t.matches[normalizeName(command.name)] = displayName(command.name);
      t.entries[normalizeName(command.name)] = entry;
    }
    return t;
  }();
  return table;
}

// The key (normalised full name) of the sub-command a word names, in full or as a unique prefix;
// an unknown or ambiguous word is reported, which ends the run.
std::string subcommandKey(const std::string& word) {
  const SubcommandTable& table = subcommandTable();
  const std::string key = expandName(table.matches, word);
  if (key.empty()) reportAmbiguousSubcommand(word, table.matches);
  if (table.matches.count(key) == 0) reportUnknownSubcommand(word, table.names);
  return key;
}

// The filled top-level usage: "$command" becomes the command name and "$subcmds" the table of
// sub-commands with their descriptions, laid out at the help width.
std::string buildTopLevelUsage(std::string_view templ, std::string_view commandName,
                               const std::vector<std::string>& names, const std::vector<std::string>& docs,
                               int helpWidth) {
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < names.size() && i < docs.size(); ++i) {
    const std::string& doc = docs[i];
    // The first paragraph of the description.
    rows.push_back({names[i], doc.substr(0, doc.find("\n\n"))});
  }
  const std::string list = layoutHelpTable(rows, helpWidth - 2, "  ");
  return fillTemplate(templ, {{"$subcmds", list}, {"$command", std::string(commandName)}});
}

std::string topLevelUsage() {
  const SubcommandTable& table = subcommandTable();
  return buildTopLevelUsage(topLevelUsageTemplate, topLevelCommandName, table.names, table.docs, terminalWidth());
}

[[noreturn]] void endWithOutcome(DispatchOutcome outcome) {
  exitProcess(outcome == DispatchOutcome::ParseError ? 1 : 0);
}

// The header, then every command's help block, the blocks separated by empty lines.
void comprehensiveHelp() {
  writeOut(fillTemplate(comprehensiveHelpHeader, {{"$1", std::string(topLevelCommandName)}}) + "\n");
  const int width = terminalWidth();
  const HelpLayout block = comprehensiveHelpBlock();
  bool first = true;
  for (const CommandEntry* entry : subcommandEntries) {
    if (!first) writeOut("\n");
    first = false;
    writeOut(commandHelpText(entry->definition(), block, width));
  }
}

// The router. A first argument that is not an option is the sub-command word: the top-level
// parse would stop at it, so it is taken as it stands. Otherwise the top-level options are parsed
// first (help, the syntax sheet and the version end there), and no word left means the usage.
// "help" followed by exactly one word, as the first two arguments, shows that command's help.
void route(const std::vector<std::string>& arguments) {
  const bool wordFirst = !arguments.empty() && !arguments[0].starts_with('-');
  std::vector<std::string> words;
  if (wordFirst) {
    words = arguments;
  } else {
    if (arguments.empty()) outputLaunchBanner(false);
    const std::string usage = topLevelUsage();
    const DispatchOutcome outcome = parseTopLevel(arguments, usage, subcommandTable().matches, words);
    if (outcome != DispatchOutcome::Ran) endWithOutcome(outcome);
    if (words.empty()) {
      writeOut(usage + "\n");
      return;
    }
  }
  std::string key = subcommandKey(words[0]);
  std::vector<std::string> rest(words.begin() + 1, words.end());
  if (key == "help" && wordFirst && words.size() == 2) {
    key = subcommandKey(words[1]);
    rest = {"--help"};
  }
  if (key == "help") {
    comprehensiveHelp();
    return;
  }
  endWithOutcome(subcommandTable().entries.at(key)->dispatch({std::move(rest), routedHelp()}));
}

// Writes the report that `make` builds; one that cannot be built for want of memory gives way to
// the out-of-memory report, which needs none.
template <typename Make>
void writeReport(Make make) {
  try {
    writeErr(make());
  } catch (const std::bad_alloc&) {
    writeErr(outOfMemoryReport);
  }
}

}  // namespace

int main(int argc, char** argv) {
  openClosedStandardDescriptors();
  installOutOfMemoryTermination();
  installSignalHandlers();
  try {
    noteGivenDescriptors();
    // What the first lines and a report need is had first, inside the handler.
    reserveConsole();
    chooseJsonImplementation();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    route(arguments);
    exitProcess(0);
  } catch (const RunEnded& ended) {
    exitProcess(ended.exitCode);
  } catch (const UnhandledError& error) {
    // The message may carry text taken from a record (a timestamp that does not parse, a path named
    // after a computer).
    writeReport([&] { return unhandledReport(UnhandledError(errorConsoleText(error.message), error.kind)); });
  } catch (const StdoutClosed&) {
    // Standard output is gone: nothing more can be shown.
  } catch (const std::bad_alloc&) {
    writeErr(outOfMemoryReport);
  } catch (const std::exception& error) {
    writeReport([&] { return "Error: unhandled exception: " + std::string(error.what()) + " [Exception]\n"; });
  } catch (...) {
    writeErr("Error: unhandled exception: unknown error [Exception]\n");
  }
  exitProcess(1);
}

// Program start-up, the sub-command table, the top-level dispatcher and the router.
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "cli/names.h"
#include "commands/artefacts/artefacts.h"
#include "commands/attack/attack.h"
#include "commands/indicators/indicators.h"
#include "commands/logon/logon.h"
#include "commands/process/process.h"
#include "commands/timelines/timelines.h"
#include "commands/virustotal/virustotal.h"
#include "general/banner.h"
#include "general/console.h"
#include "general/errors.h"

namespace {

constexpr std::string_view topLevelCommandName = "brenok";
constexpr std::string_view helpTemplate = "$command $args\n${doc}Options:\n$options";
constexpr std::string_view helpIndent = "  ";

// The top-level usage; every line, the last included, ends with CR LF.
constexpr std::string_view topLevelUsageTemplate =
    "Version: 2.3.0 MIRVAL Christmas Release\r\n"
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
const std::vector<SubcommandEntry>& subcommandEntries() {
  static const std::vector<SubcommandEntry> entries = {
      {&extractScriptblocksCommand, dispatchExtractScriptblocks},
      {&listDomainsCommand, dispatchListDomains},
      {&listHashesCommand, dispatchListHashes},
      {&listIpAddressesCommand, dispatchListIpAddresses},
      {&listUndetectedEvtxCommand, dispatchListUndetectedEvtx},
      {&listUnusedRulesCommand, dispatchListUnusedRules},
      {&splitCsvTimelineCommand, dispatchSplitCsvTimeline},
      {&splitJsonTimelineCommand, dispatchSplitJsonTimeline},
      {&stackLogonsCommand, dispatchStackLogons},
      {&sysmonProcessTreeCommand, dispatchSysmonProcessTree},
      {&timelineLogonCommand, dispatchTimelineLogon},
      {&timelinePartitionDiagnosticCommand, dispatchTimelinePartitionDiagnostic},
      {&timelineSuspiciousProcessesCommand, dispatchTimelineSuspiciousProcesses},
      {&ttpSummaryCommand, dispatchTtpSummary},
      {&ttpVisualizeCommand, dispatchTtpVisualize},
      {&vtDomainLookupCommand, dispatchVtDomainLookup},
      {&vtHashLookupCommand, dispatchVtHashLookup},
      {&vtIpLookupCommand, dispatchVtIpLookup},
  };
  return entries;
}

// The sub-command table: names and descriptions in table order, and the name map.
struct SubcommandTable {
  std::vector<std::string> names;
  std::vector<std::string> docs;
  NameMap matches;  // normalised name -> display name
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
    for (const auto& entry : subcommandEntries()) {
      t.docs.push_back(entry.command->doc);
      t.names.push_back(entry.command->name);
      t.matches[normalizeName(entry.command->name)] = displayName(entry.command->name);
    }
    return t;
  }();
  return table;
}

const SubcommandEntry* findSubcommand(const std::string& key) {
  for (const auto& entry : subcommandEntries()) {
    if (normalizeName(entry.command->name) == key) return &entry;
  }
  return nullptr;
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

void comprehensiveHelp() {
  writeOut(fillTemplate(comprehensiveHelpHeader, {{"$1", std::string(topLevelCommandName)}}) + "\n");
  const auto& entries = subcommandEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    DispatchArgs args{{"--help"}, std::string(helpTemplate), std::string(helpIndent), true, true};
    const DispatchOutcome outcome = entries[i].dispatch(args);
    // Only help is expected here; anything else ends the run as it would for the command.
    if (outcome != DispatchOutcome::HelpShown) endWithOutcome(outcome);
    if (i + 1 < entries.size()) writeOut("\n");
  }
}

// The router: the usage for no word, the comprehensive help for "help", otherwise the
// sub-command's dispatcher with the remaining arguments.
void multi(const std::vector<std::string>& positional) {
  const SubcommandTable& table = subcommandTable();
  if (positional.empty()) {
    writeOut(topLevelUsage() + "\n");
    return;
  }
  const std::string subc = expandName(table.matches, positional[0]);
  if (subc == "help") {
    comprehensiveHelp();
    return;
  }
  if (const SubcommandEntry* entry = findSubcommand(subc)) {
    DispatchArgs args{{positional.begin() + 1, positional.end()}, std::string(helpTemplate), "", false, false};
    endWithOutcome(entry->dispatch(args));
  }
  if (subc.empty()) reportAmbiguousSubcommand(positional[0], table.matches);
  reportUnknownSubcommand(positional[0], table.names);
}

// The top-level dispatcher: -h/--help, --help-syntax and --version, then the router.
DispatchOutcome multiSubs(const std::vector<std::string>& arguments) {
  std::vector<std::string> positional;
  const DispatchOutcome outcome = parseTopLevel(arguments, topLevelUsage(), subcommandTable().matches, positional);
  if (outcome != DispatchOutcome::Ran) return outcome;
  multi(positional);
  return DispatchOutcome::Ran;
}

void runMainBody(const std::vector<std::string>& arguments) {
  if (arguments.empty()) outputLaunchBanner(false);
  const SubcommandTable& table = subcommandTable();
  const std::string ps0 = arguments.empty() ? "" : expandName(table.matches, arguments[0]);
  const std::string ps1 = arguments.size() < 2 ? "" : expandName(table.matches, arguments[1]);
  if (!arguments.empty()) {
    const std::string& first = arguments[0];
    if (!ps0.empty() && (first.empty() || first[0] != '-') && table.matches.count(ps0) == 0) {
      reportUnknownSubcommand(first, table.names);
    }
    if (ps0.empty()) reportAmbiguousSubcommand(first, table.matches);
  }
  if (arguments.size() == 2 && ps0 == "help") {
    if (table.matches.count(ps1) > 0) endWithOutcome(multiSubs({ps1, "--help"}));
    if (!ps1.empty()) reportUnknownSubcommand(arguments[1], table.names);
    reportAmbiguousSubcommand(arguments[1], table.matches);
  }
  endWithOutcome(multiSubs(arguments));
}

// Fatal-signal reports: one line on standard error, then exit code 1. Only async-signal-safe
// calls are made here.
void onFatalSignal(int signalNumber) {
  const char* message = "";
  switch (signalNumber) {
    case SIGINT: message = "SIGINT: Interrupted by Ctrl-C.\n"; break;
    case SIGSEGV: message = "SIGSEGV: Illegal storage access. (Attempt to read from nil?)\n"; break;
    case SIGABRT: message = "SIGABRT: Abnormal termination.\n"; break;
    case SIGFPE: message = "SIGFPE: Arithmetic error.\n"; break;
    case SIGILL: message = "SIGILL: Illegal operation.\n"; break;
    default: break;
  }
  size_t left = strlen(message);
  while (left > 0) {
    const ssize_t written = write(2, message, left);
    if (written <= 0) break;
    message += written;
    left -= static_cast<size_t>(written);
  }
  _exit(1);
}

void installSignalHandlers() {
  // The handler runs on its own stack, so that a stack overflow is still reported.
  static char handlerStack[1 << 16];
  stack_t altStack{};
  altStack.ss_sp = handlerStack;
  altStack.ss_size = sizeof handlerStack;
  sigaltstack(&altStack, nullptr);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGSEGV, SIGABRT, SIGFPE, SIGILL}) sigaction(signalNumber, &action, nullptr);
  // A closed standard output shows up as a failed write, which ends the run with exit code 1.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  installSignalHandlers();
  try {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    runMainBody(arguments);
  } catch (const UnhandledError& error) {
    writeErr(unhandledReport(error));
  } catch (const StdoutClosed&) {
    // Standard output is gone: nothing more can be shown.
  } catch (const std::bad_alloc&) {
    writeErr("Error: unhandled exception: out of memory [OutOfMemoryError]\n");
  } catch (const std::exception& error) {
    writeErr("Error: unhandled exception: " + std::string(error.what()) + " [Exception]\n");
  } catch (...) {
    writeErr("Error: unhandled exception: unknown error [Exception]\n");
  }
  exitProcess(1);
}

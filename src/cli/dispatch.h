#pragma once
// The dispatcher mechanism shared by every sub-command: help text, option parsing,
// the missing-options report and the call of the command routine.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view versionText = "2.3.0";

enum class OptionType { Bool, String, Int };

struct OptionSpec {
  std::string longName;  // camelCase, as declared
  char shortKey;
  OptionType type;
  bool mandatory = false;
  std::string help;
  // Default of a non-mandatory option (ignored for a mandatory one).
  bool defaultBool = false;
  std::string defaultString;
  int64_t defaultInt = 0;
};

struct CommandSpec {
  std::string name;  // "stack-logons"
  std::string doc;   // the one-line description, also shown in the sub-command table
  std::vector<OptionSpec> options;  // in the command routine's parameter order
};

// Current value of one option; only the member of its type is used.
struct OptionValue {
  bool boolValue = false;
  std::string stringValue;
  int64_t intValue = 0;
};
using OptionValues = std::vector<OptionValue>;  // parallel to CommandSpec::options

struct DispatchArgs {
  std::vector<std::string> arguments;
  std::string usageTemplate;  // "$command $args\n${doc}Options:\n$options" from the router
  std::string prefix;         // indent of every help line
  bool skipHelpRows = false;  // leave out -h/--help and --help-syntax
  bool noHeader = false;      // leave out "Usage:"
};

enum class DispatchOutcome { Ran, HelpShown, VersionShown, ParseError };

// Builds the help, parses the arguments, reports missing mandatory options and otherwise calls
// `routine` once with the values in parameter order.
DispatchOutcome dispatchCommand(const CommandSpec& spec, const DispatchArgs& args,
                                const std::function<void(const OptionValues&)>& routine);

// The help text of one command for a given help width (exposed for tests).
std::string commandHelpText(const CommandSpec& spec, const DispatchArgs& args, int helpWidth);

// For a command whose routine this build lacks: "<name>: not available in this build" on
// standard error, exit code 1.
[[noreturn]] void commandNotAvailable(const std::string& name);

// A command's entry as the router sees it.
struct SubcommandEntry {
  const CommandSpec* spec;
  DispatchOutcome (*dispatch)(const DispatchArgs&);
};

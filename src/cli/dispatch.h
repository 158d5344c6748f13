#pragma once
// The dispatcher mechanism shared by every sub-command: the option tables, option parsing, the
// missing-options report and the call of the command routine (the help text: cli/help_text.h).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/names.h"
#include "general/version.h"

// The word that stands for a mandatory option in the help table and in the missing-options
// report.
inline constexpr std::string_view mandatoryWord = "REQUIRED";

// What --version prints, before its line feed.
inline constexpr std::string_view versionText = BRENOK_VERSION;

enum class OptionType { Bool, String, Int };

struct OptionDefinition {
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

struct CommandDefinition {
  std::string name;  // "stack-logons"
  std::string doc;   // the one-line description, also shown in the sub-command table
  std::vector<OptionDefinition> options;  // in help order
};

// Throws std::logic_error for a table the parser could not tell apart: a long name that
// normalises like another (or like help, help-syntax or version), a repeated short key, or the
// short key h, which is -h/--help.
void checkOptionTable(const CommandDefinition& command);

// Current value of one option; only the member of its type is used.
struct OptionValue {
  bool boolValue = false;
  std::string stringValue;
  int64_t intValue = 0;
};
using OptionValues = std::vector<OptionValue>;  // parallel to CommandDefinition::options

// How a command's help is laid out.
struct HelpLayout {
  std::string usageTemplate;  // "$command $args\n${doc}Options:\n$options" from the router
  std::string prefix;         // indent of every help line
  bool skipHelpRows = false;  // leave out -h/--help and --help-syntax
  bool noHeader = false;      // leave out "Usage:"
};

struct DispatchArgs {
  std::vector<std::string> arguments;
  HelpLayout help;
};

enum class DispatchOutcome { Ran, HelpShown, VersionShown, ParseError };

// Builds the help, parses the arguments, reports missing mandatory options and otherwise calls
// `routine` once with the values in table order.
DispatchOutcome dispatchCommand(const CommandDefinition& command, const DispatchArgs& args,
                                const std::function<void(const OptionValues&)>& routine);

// The top-level dispatcher's parse: its only options are -h/--help, --help-syntax and --version.
// Non-option arguments are collected in `positional`; the first one that names a stop word (in full
// or as a unique prefix) ends option parsing, and it and every later argument are collected as
// they stand; "--" ends option parsing and is dropped. Returns Ran when the arguments are to be
// routed, otherwise the outcome after the help, syntax sheet, version or error has been written.
DispatchOutcome parseTopLevel(const std::vector<std::string>& arguments, const std::string& helpText,
                              const NameMap& stopWords, std::vector<std::string>& positional);

#include "cli/dispatch.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>

#include "cli/help_text.h"
#include "general/console.h"
#include "general/errors.h"

namespace {

constexpr std::string_view separatorChars = ":=";
constexpr std::string_view operatorChars = "#$%&*+,-./<>?@^|~";

bool isOperatorChar(char c) { return operatorChars.find(c) != std::string_view::npos; }
bool isSeparatorChar(char c) { return separatorChars.find(c) != std::string_view::npos; }

// What a resolved key stands for.
constexpr int helpAction = -1;
// The built-in actions are negative because they share one int with option indexes, which start at
// 0. A new built-in action must be negative too, since takesValue() tells the two apart by sign.
constexpr int helpSyntaxAction = -2;
constexpr int versionAction = -3;

// Everything the parser reads for one run, built from a command's option table.
struct ParseTables {
  // expandName() and namesWithPrefix() search this map to resolve abbreviated long names.
  NameMap longNames;  // normalised long name -> long name as declared
  // Must stay parallel to candidateKeys: suggestNames() is given both lists together.
  // addLongName() keeps them in step by pushing to both.
  std::vector<std::string> candidates;      // suggestion candidates, as declared
  std::vector<std::string> candidateKeys;   // the same, normalised
  // One character per key that never takes the rest of its argument or the next argument: h and
  // the short keys of bool options.
  std::string noValueShortKeys;
  // Long and short names share this map, so act() needs a single lookup for either form.
  std::map<std::string, int> actions;       // normalised long name or short key -> action or option index
};

// Map entries are overwritten when a normalised name repeats, while the candidate lists simply
// grow. checkOptionTable() is what refuses such tables; nothing is checked here.
void addLongName(ParseTables& tables, const std::string& name, int action) {
  std::string key = normalizeName(name);
  tables.longNames[key] = name;
  tables.candidates.push_back(name);
  tables.candidateKeys.push_back(key);
  tables.actions[key] = action;
}

// The long names every command has, in the order of the suggestion candidates; none takes a value.
struct BuiltInName {
  std::string_view name;
  int action;
};
constexpr BuiltInName builtInNames[] = {{"help", helpAction}, {"help-syntax", helpSyntaxAction}, {"version", versionAction}};
constexpr char helpShortKey = 'h';

ParseTables buildTables(const std::vector<OptionDefinition>& options) {
  ParseTables tables;
  for (const BuiltInName& builtIn : builtInNames) addLongName(tables, std::string(builtIn.name), builtIn.action);
  tables.noValueShortKeys.push_back(helpShortKey);
  tables.actions[std::string(1, helpShortKey)] = helpAction;
  for (size_t i = 0; i < options.size(); ++i) {
    const OptionDefinition& option = options[i];
    addLongName(tables, option.longName, static_cast<int>(i));
    tables.actions[std::string(1, option.shortKey)] = static_cast<int>(i);
    if (option.type == OptionType::Bool) tables.noValueShortKeys.push_back(option.shortKey);
  }
  return tables;
}

// One run of the parser.
struct ParseRun {
  const ParseTables& tables;
  const std::vector<OptionDefinition>& options;
  OptionValues& values;
  std::vector<std::string>& mandatory;  // mandatory options not given yet
  const std::string& helpText;
  std::string commandName;
  // Top level only: non-option arguments are collected here instead of being refused.
  const NameMap* stopWords = nullptr;
  // Null means non-option arguments are an error, which is how sub-commands run.
  std::vector<std::string>* positional = nullptr;
};

// Writes the message and yields the outcome in one step, so callers can report and stop with a
// single return statement.
DispatchOutcome fail(const std::string& message) {
  writeErr(message);
  return DispatchOutcome::ParseError;
}

// Changes only A to Z and leaves other bytes alone, so the result does not depend on the locale.
std::string lowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

// Leaves result untouched when the word is not recognised. applyValue() relies on this when it
// passes the option's current value directly.
bool parseBool(std::string_view text, bool& result) {
  const std::string word = lowerAscii(text);
  for (const char* yes : {"true", "yes", "on", "y", "t", "1"}) {
    if (word == yes) {
      result = true;
      return true;
    }
  }
  for (const char* no : {"false", "no", "off", "n", "f", "0"}) {
    if (word == no) {
      result = false;
      return true;
    }
  }
  return false;
}

// Whole decimal number with optional sign, "_" allowed after each digit, blanks around it.
// Returns false for any other text; raises the out-of-range error for a number beyond int64.
bool parseInt(std::string_view text, int64_t& result) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const size_t begin = text.find_first_not_of(blanks);
  // Empty or all-blank text is not a number. An int option that ends the line without a value
  // arrives here as empty text and is reported as a bad value.
  if (begin == std::string_view::npos) return false;
  const size_t end = text.find_last_not_of(blanks);
  // For " 1_000 " the body is "1_000"; the magnitude then runs 1, 10, 100, 1000, with the
  // underscore skipped.
  std::string_view body = text.substr(begin, end - begin + 1);
  bool negative = false;
  size_t pos = 0;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    pos = 1;
  }
  // Rejects a lone sign and a leading underscore, and guarantees that the loop below sees at least
  // one digit.
  if (pos >= body.size() || body[pos] < '0' || body[pos] > '9') return false;
  // Accumulate the magnitude; 2^63 is the largest magnitude a negative number may have.
  constexpr uint64_t limit = uint64_t{1} << 63;
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; pos < body.size(); ++pos) {
    const char c = body[pos];
    if (c == '_') continue;  // only ever after a digit: the first character was checked above
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the unsigned arithmetic cannot pass 2^63. With magnitude
    // 922337203685477580, digit 8 still fits and gives exactly 2^63, while digit 9 lowers the
    // bound to 922337203685477579 and overflows.
    if (magnitude > (limit - digit) / 10) {
      // Keeps scanning instead of raising at once: a later invalid character must still make the
      // text "not a number" rather than a number out of range.
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  // A magnitude of exactly 2^63 passes the loop but is valid only with a minus sign, so the
  // positive case is refused here.
  if (overflow || (!negative && magnitude == limit)) raiseError("Parsed integer outside of valid range", "ValueError");
  if (negative) {
    // 2^63 does not fit in int64_t, so the minimum cannot be made by converting and then negating;
    // it is set directly.
    result = magnitude == limit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  } else {
    result = static_cast<int64_t>(magnitude);
  }
  return true;
}

// Converts a value into the option's current value. `op` is the operator as typed (empty when
// the value came without one), `key` the key as typed.
DispatchOutcome applyValue(ParseRun& run, size_t index, const std::string& key, const std::string& op,
                           const std::string& value) {
  const OptionDefinition& option = run.options[index];
  OptionValue& current = run.values[index];
  switch (option.type) {
    case OptionType::Bool: {
      if (value.empty()) {
        // The bare flag flips the default, not the current value.
        current.boolValue = !option.defaultBool;
      } else if (!parseBool(value, current.boolValue)) {
        return fail("Bool option \"" + key + "\" non-boolean argument (\"" + value + "\")\n" + run.helpText);
      }
      break;
    }
    case OptionType::String: {
      if (op.size() <= 1) {
        current.stringValue = value;
      } else if (op[0] == '+' || op[0] == '&') {
        current.stringValue += value;
      } else if (op[0] == '^') {
        current.stringValue = value + current.stringValue;
      } else {
        return fail("Bad operator (\"" + op + "\") for strings, param " + key + "\n");
      }
      break;
    }
    case OptionType::Int: {
      if (!parseInt(value, current.intValue)) {
        return fail("Bad value: \"" + value + "\" for option \"" + key + "\"; expecting int\n" + run.helpText);
      }
      break;
    }
  }
  std::erase(run.mandatory, option.longName);
  return DispatchOutcome::Ran;
}

// Acts on one resolved key; Ran means "go on parsing".
DispatchOutcome act(ParseRun& run, const std::string& resolved, const std::string& key, const std::string& op,
                    const std::string& value, bool isLong) {
  auto found = run.tables.actions.find(resolved);
  if (found == run.tables.actions.end()) {
    // Short keys get no suggestions; similarity is only looked up among long names.
    if (!isLong) return fail("Unknown short option: \"" + key + "\"\n\nRun with --help for full usage.\n");
    std::string message = "Unknown long option: \"" + key + "\"\n\n";
    // The comparison runs on normalised names, but the message shows the names as declared.
    auto suggestions = suggestNames(normalizeName(key), run.tables.candidateKeys, run.tables.candidates);
    if (!suggestions.empty()) message += "Maybe you meant one of:\n\t" + joined(suggestions, " ") + "\n\n";
    message += "Run with --help for full usage.\n";
    return fail(message);
  }
  // Help and version end the run as soon as they are met. Options before them have already been
  // applied, and an error further along the line is not reached.
  switch (found->second) {
    case helpAction:
      writeOut(run.helpText);
      return DispatchOutcome::HelpShown;
    case helpSyntaxAction:
      writeOut(helpSyntaxText());
      return DispatchOutcome::HelpShown;
    case versionAction:
      writeOut(std::string(versionText) + "\n");
      return DispatchOutcome::VersionShown;
    default:
      return applyValue(run, static_cast<size_t>(found->second), key, op, value);
  }
}

// The argument is expanded first, then looked up, so a unique prefix counts like the full name.
// Without a stop-word map the answer is false.
bool isStopWord(const ParseRun& run, const std::string& argument) {
  return run.stopWords != nullptr && run.stopWords->count(expandName(*run.stopWords, argument)) > 0;
}

// Whether a resolved key names an option that takes a value: a string or int option. Help,
// help-syntax, version, bool options and unknown keys take none.
bool takesValue(const ParseRun& run, const std::string& resolved) {
  // Must be asked before the next argument is consumed. Testing for an index of 0 or more also
  // keeps negative actions from being used as a position in the option table.
  const auto found = run.tables.actions.find(resolved);
  return found != run.tables.actions.end() && found->second >= 0 &&
         run.options[static_cast<size_t>(found->second)].type != OptionType::Bool;
}

// A long option, "--" followed by text, at arguments[index]; may consume the next argument. The
// key is resolved once, among all long names, and that one result decides both whether the next
// argument is its value and what the key means.
DispatchOutcome parseLongOption(ParseRun& run, const std::vector<std::string>& arguments, size_t& index) {
  const std::string& argument = arguments[index];
  std::string key;
  std::string op;
  std::string value;
  // The search starts after the two dashes. A separator directly at position 2 would leave no key,
  // so such an argument is handled as a whole key without an inline value.
  const size_t separator = argument.find_first_of(separatorChars, 2);
  const bool inlineValue = separator != std::string::npos && separator != 2;
  if (inlineValue) {
    // Walks back from the separator over operator characters. In "--output+=ab" the separator is
    // at 9 and opStart ends at 8, giving key "output", op "+=" and value "ab".
    size_t opStart = separator;
    while (opStart > 2 && isOperatorChar(argument[opStart - 1])) --opStart;
    key = argument.substr(2, opStart - 2);
    op = argument.substr(opStart, separator - opStart + 1);
    value = argument.substr(separator + 1);
  } else {
    key = argument.substr(2);
  }
  const std::string resolved = expandName(run.tables.longNames, key);
  // Advancing index here makes the loop in parseArguments() skip the consumed value, so it is not
  // read as an option even if it begins with a dash.
  if (!inlineValue && takesValue(run, resolved) && index + 1 < arguments.size()) value = arguments[++index];
  // An empty result marks an ambiguous prefix. It has to be caught before act(), which would
  // report it as an unknown option.
  if (resolved.empty()) {
    return fail("Ambiguous long option prefix \"" + key + "\" matches:\n  " +
                joined(namesWithPrefix(run.tables.longNames, key), "\n  ") +
                " \nRun with --help for more details.\n");
  }
  return act(run, resolved, key, op, value, true);
}

// One argument of short keys, "-" followed by characters; may consume the next argument.
DispatchOutcome parseShortKeys(ParseRun& run, const std::vector<std::string>& arguments, size_t& index) {
  // This reference keeps naming the current argument even after index moves on to a consumed
  // value.
  const std::string& argument = arguments[index];
  size_t pos = 1;
  while (pos < argument.size()) {
    const char shortKey = argument[pos++];
    const std::string key(1, shortKey);
    std::string op;
    std::string value;
    bool hasValue = false;
    // Operator characters count only if a separator follows them. "-o+=ab" gives op "+=" and value
    // "ab", while in "-r-5" the scan stops at 5, nothing is split off, and "-5" is later taken as
    // the attached value.
    if (pos < argument.size() && isOperatorChar(argument[pos])) {
      size_t scan = pos;
      while (scan < argument.size() && isOperatorChar(argument[scan])) ++scan;
      if (scan < argument.size() && isSeparatorChar(argument[scan])) {
        op = argument.substr(pos, scan - pos + 1);
        value = argument.substr(scan + 1);
        hasValue = true;
      }
    }
    // The plain form without an operator prefix, such as -o=ab or -q:off.
    if (!hasValue && pos < argument.size() && isSeparatorChar(argument[pos])) {
      op = argument.substr(pos, 1);
      value = argument.substr(pos + 1);
      hasValue = true;
    }
    if (hasValue) {
      // An inline value uses up the rest of the argument, so this key is the last one in it.
      pos = argument.size();
    } else if (run.tables.noValueShortKeys.find(shortKey) == std::string::npos) {
      // A key that takes a value: the rest of the argument, else the next argument.
      if (pos < argument.size()) {
        value = argument.substr(pos);
        pos = argument.size();
      } else if (index + 1 < arguments.size()) {
        // At the end of the line the value stays empty: a string option becomes empty, and an int
        // option is refused.
        value = arguments[++index];
      }
    }
    // A short key is its own resolved name: it is neither normalised nor expanded, which keeps -o
    // and -O apart.
    const DispatchOutcome outcome = act(run, key, key, op, value, false);
    if (outcome != DispatchOutcome::Ran) return outcome;
  }
  return DispatchOutcome::Ran;
}

// Runs the parser over the whole argument list; Ran when it completed.
DispatchOutcome parseArguments(ParseRun& run, const std::vector<std::string>& arguments) {
  bool optionsEnded = false;
  for (size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // A lone "-" is too short to be an option and counts as a non-option argument.
    const bool isOption = !optionsEnded && argument.size() >= 2 && argument[0] == '-';
    if (!isOption) {
      if (run.positional == nullptr) {
        return fail(run.commandName + " does not expect non-option arguments at \"" + argument +
                    "\".\nRun with --help for full usage.\n");
      }
      // After "--" stop words are no longer looked for; the remaining arguments are collected one
      // by one.
      if (!optionsEnded && isStopWord(run, argument)) {
        // Copies the stop word itself and everything after it, unparsed, so that options meant for
        // the sub-command are not interpreted here.
        run.positional->insert(run.positional->end(), arguments.begin() + static_cast<long>(index), arguments.end());
        return DispatchOutcome::Ran;
      }
      run.positional->push_back(argument);
      continue;
    }
    // Only the first "--" is dropped. Later ones come after optionsEnded is set and are treated as
    // ordinary arguments.
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const DispatchOutcome outcome =
        argument[1] == '-' ? parseLongOption(run, arguments, index) : parseShortKeys(run, arguments, index);
    if (outcome != DispatchOutcome::Ran) return outcome;
  }
  return DispatchOutcome::Ran;
}

}  // namespace

void checkOptionTable(const CommandDefinition& command) {
  auto refuse = [&](const std::string& what) {
    throw std::logic_error("option table of " + command.name + ": " + what);
  };
  std::set<std::string> longKeys;
  for (const BuiltInName& builtIn : builtInNames) longKeys.insert(normalizeName(builtIn.name));
  std::string shortKeys(1, helpShortKey);
  for (const OptionDefinition& option : command.options) {
    if (!longKeys.insert(normalizeName(option.longName)).second) refuse("the long name " + option.longName + " is taken");
    if (shortKeys.find(option.shortKey) != std::string::npos) {
      refuse("the short key -" + std::string(1, option.shortKey) + " of " + option.longName + " is taken");
    }
    shortKeys.push_back(option.shortKey);
  }
}

DispatchOutcome dispatchCommand(const CommandDefinition& command, const DispatchArgs& args,
                                const std::function<void(const OptionValues&)>& routine) {
  const ParseTables tables = buildTables(command.options);
  OptionValues values(command.options.size());
  std::vector<std::string> mandatory;
  for (size_t i = 0; i < command.options.size(); ++i) {
    const OptionDefinition& option = command.options[i];
    if (option.mandatory) {
      mandatory.push_back(option.longName);
    } else {
      values[i].boolValue = option.defaultBool;
      values[i].stringValue = option.defaultString;
      values[i].intValue = option.defaultInt;
    }
  }
  const std::string helpText = commandHelpText(command, args.help, terminalWidth());
  ParseRun run{tables, command.options, values, mandatory, helpText, command.name};
  const DispatchOutcome outcome = parseArguments(run, args.arguments);
  if (outcome != DispatchOutcome::Ran) return outcome;
  if (!mandatory.empty()) {
    std::string message = "Missing these " + std::string(mandatoryWord) + " parameters:\n";
    for (const auto& name : mandatory) message += "  " + name + "\n";
    message += "Run command with --help for more details.\n";
    return fail(message);
  }
  routine(values);
  return DispatchOutcome::Ran;
}

DispatchOutcome parseTopLevel(const std::vector<std::string>& arguments, const std::string& helpText,
                              const NameMap& stopWords, std::vector<std::string>& positional) {
  static const std::vector<OptionDefinition> noOptions;
  const ParseTables tables = buildTables(noOptions);
  OptionValues values;
  std::vector<std::string> mandatory;
  ParseRun run{tables, noOptions, values, mandatory, helpText, "", &stopWords, &positional};
  return parseArguments(run, arguments);
}

#pragma once
// The one shape of a command: an options struct with one member per option, named as its long
// option; an option table whose rows bind each option to its member; the routine that takes the
// filled struct; and the entry through which the router reaches the table and the dispatcher.
//
// A command's entry file (`<command>_command.cpp`) holds only its table:
//
//   namespace {
//   using O = StackLogonsOptions;
//   Command<O> optionTable() {
//     return makeCommand("stack-logons", "stack logons by ...", stackLogons,
//                        {flag("localSrcIpAddresses", 'l', &O::localSrcIpAddresses, "include ..."),
//                         text("output", 'o', &O::output, "save results to a CSV file"),
//                         text("timeline", 't', &O::timeline, "Dornavel JSONL timeline ...", required)});
//   }
//   }  // namespace
//   const CommandEntry dispatchStackLogons = commandEntry<optionTable>;
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/dispatch.h"

// The member of the options struct that receives an option's value.
template <typename Options>
using OptionMember = std::variant<bool Options::*, std::string Options::*, int64_t Options::*>;

template <typename Options>
struct OptionRow {
  OptionDefinition definition;
  OptionMember<Options> member;
};

// Given in place of a default: the option must be given.
struct Required {};
inline constexpr Required required{};

template <typename Options>
OptionRow<Options> optionRow(std::string longName, char shortKey, OptionType type, std::string help,
                             OptionMember<Options> member) {
  OptionRow<Options> row{OptionDefinition{}, member};
  row.definition.longName = std::move(longName);
  row.definition.shortKey = shortKey;
  row.definition.type = type;
  row.definition.help = std::move(help);
  return row;
}

template <typename Options>
OptionRow<Options> requiredRow(OptionRow<Options> row) {
  row.definition.mandatory = true;
  return row;
}

// Row builders: a flag has a default (false unless given); a text or an integer has a default
// (empty, 0) or is `required`. The help table lists the rows in table order; the binding goes by
// member, so the order of the rows does not matter to it.
template <typename Options>
OptionRow<Options> flag(std::string longName, char shortKey, bool Options::*member, std::string help,
                        bool byDefault = false) {
  OptionRow<Options> row = optionRow<Options>(std::move(longName), shortKey, OptionType::Bool, std::move(help), member);
  row.definition.defaultBool = byDefault;
  return row;
}

template <typename Options>
OptionRow<Options> text(std::string longName, char shortKey, std::string Options::*member, std::string help,
                        std::string byDefault = {}) {
  OptionRow<Options> row =
      optionRow<Options>(std::move(longName), shortKey, OptionType::String, std::move(help), member);
  row.definition.defaultString = std::move(byDefault);
  return row;
}

template <typename Options>
OptionRow<Options> text(std::string longName, char shortKey, std::string Options::*member, std::string help,
                        Required) {
  return requiredRow(optionRow<Options>(std::move(longName), shortKey, OptionType::String, std::move(help), member));
}

template <typename Options>
OptionRow<Options> integer(std::string longName, char shortKey, int64_t Options::*member, std::string help,
                           int64_t byDefault = 0) {
  OptionRow<Options> row = optionRow<Options>(std::move(longName), shortKey, OptionType::Int, std::move(help), member);
  row.definition.defaultInt = byDefault;
  return row;
}

template <typename Options>
OptionRow<Options> integer(std::string longName, char shortKey, int64_t Options::*member, std::string help,
                           Required) {
  return requiredRow(optionRow<Options>(std::move(longName), shortKey, OptionType::Int, std::move(help), member));
}

template <typename Options>
struct Command {
  CommandDefinition definition;                // what the parser and the help read
  std::vector<OptionMember<Options>> members;  // parallel to definition.options
  void (*routine)(const Options&);
};

// Builds a command's table. A table that the parser could not tell apart (a long name that
// normalises like another or like help, help-syntax or version, a repeated short key, the short
// key h of -h/--help) or that binds one member twice is a programming error: std::logic_error.
template <typename Options>
Command<Options> makeCommand(std::string name, std::string doc, void (*routine)(const Options&),
                             std::vector<OptionRow<Options>> rows) {
  Command<Options> command{{std::move(name), std::move(doc), {}}, {}, routine};
  for (OptionRow<Options>& row : rows) {
    for (const OptionMember<Options>& bound : command.members) {
      if (bound == row.member) {
        throw std::logic_error("option table of " + command.definition.name + ": a second row for the member of " +
                               row.definition.longName);
      }
    }
    command.definition.options.push_back(std::move(row.definition));
    command.members.push_back(row.member);
  }
  checkOptionTable(command.definition);
  return command;
}

inline void takeValue(bool& member, const OptionValue& value) { member = value.boolValue; }
inline void takeValue(std::string& member, const OptionValue& value) { member = value.stringValue; }
inline void takeValue(int64_t& member, const OptionValue& value) { member = value.intValue; }

// The options struct filled from the parsed values, each into the member its row names.
template <typename Options>
Options optionsFrom(const Command<Options>& command, const OptionValues& values) {
  Options options{};
  for (size_t i = 0; i < command.members.size(); ++i) {
    std::visit([&](auto member) { takeValue(options.*member, values[i]); }, command.members[i]);
  }
  return options;
}

// A command as the router sees it.
struct CommandEntry {
  const CommandDefinition& (*definition)();  // the option table, built and checked once
  DispatchOutcome (*dispatch)(const DispatchArgs&);  // parses, then calls the routine
};

// The table that `build` returns, built on first use and kept.
template <auto build>
const auto& builtCommand() {
  static const auto command = build();
  return command;
}

template <auto build>
const CommandDefinition& commandDefinition() {
  return builtCommand<build>().definition;
}

// The one dispatcher, instantiated for each command: help, parse and the missing-options report
// (dispatchCommand), then the routine with the options struct.
template <auto build>
DispatchOutcome dispatchEntry(const DispatchArgs& args) {
  const auto& command = builtCommand<build>();
  return dispatchCommand(command.definition, args,
                         [&](const OptionValues& values) { command.routine(optionsFrom(command, values)); });
}

// The entry of the command whose table `build` returns.
template <auto build>
inline constexpr CommandEntry commandEntry{&commandDefinition<build>, &dispatchEntry<build>};

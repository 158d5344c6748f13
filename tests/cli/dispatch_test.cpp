#include "cli/dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "cli/command.h"
#include "commands/logon/stack_logons.h"
#include "general/console.h"
#include "general/errors.h"

namespace {

// One option of every kind, with non-trivial defaults. The members are declared in another order
// than the rows, so a binding by position would swap values.
struct MixedOptions {
  std::string hashList;
  int64_t number;
  std::string text;
  bool onByDefault;
  bool flag;
};

std::optional<MixedOptions> lastRun;  // what the routine was last called with

void runMixed(const MixedOptions& options) { lastRun = options; }

using M = MixedOptions;

// Only hashList is required, so every case that should succeed has to give it in some form. The
// others fall back to false, true, "d" and 4, values chosen so that a swapped or forgotten binding
// shows up.
Command<M> mixedTable() {
  return makeCommand("mixed", "a command for tests", runMixed,
                     {
                         flag("flag", 'f', &M::flag, "a flag"),
                         flag("onByDefault", 'n', &M::onByDefault, "a flag that is on", true),
                         text("text", 's', &M::text, "a text", "d"),
                         integer("number", 'r', &M::number, "a number", 4),
                         text("hashList", 'H', &M::hashList, "a list", required),
                     });
}

const CommandEntry& mixed = commandEntry<mixedTable>;
const CommandEntry& stackLogonsCommand = dispatchStackLogons;

// Keeps the messages and help texts that the parser writes out of the test log.
struct QuietConsole {
  // GoogleTest allows one capture per stream at a time, so two of these objects must not be alive
  // together.
  QuietConsole() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  // The flush comes first because text still buffered when the capture ends would reach the real
  // console later. Fetching the captured text is what ends the capture; the returned strings are
  // dropped on purpose.
  ~QuietConsole() {
    flushOut();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
};

// The braces in ${doc} end the placeholder's name; without them it would run on into "Options".
const std::string helpTemplate = "$command $args\n${doc}Options:\n$options";
// With an empty prefix and both switches off, the text starts with "Usage:" and lists the help
// rows. The comprehensive layout further down sets both and gets neither.
const HelpLayout routedHelp{helpTemplate, "", false, false};

struct Parsed {
  DispatchOutcome outcome;
  std::optional<MixedOptions> options;  // set when the routine ran
};

// Runs one command and pairs its outcome with the options the routine received. An exception from
// dispatch is not caught here, which the test for out-of-range integers relies on.
Parsed parse(const CommandEntry& command, std::vector<std::string> arguments) {
  // Without this reset a failing parse would hand back the options of an earlier successful run.
  lastRun.reset();
  const DispatchOutcome outcome = command.dispatch({std::move(arguments), routedHelp});
  return {outcome, lastRun};
}

TEST(DispatchCommand, ValueFormsAndConversions) {
  struct Case {
    std::vector<std::string> args;
    // A bare bool key gives the opposite of the option's default, so -f yields true and -n yields
    // false. Words such as YES, off, 1, f and t set the value directly, and an empty value as in
    // --flag= still parses.
    bool flag, on;
    // The operators start from the current value, which is the default if the option was not given
    // before: with the default "d", -s+=b appends to "db" and -s^:b prepends to "bd". &= appends
    // as += does, so a, then +=b, then &=c ends as "abc".
    std::string text;
    // Whitespace around a number, a leading sign and underscores after the first digit are
    // accepted: "+1_000_" reads as 1000. Both ends of the 64-bit range must parse; one step beyond
    // them is covered by a separate test.
    int64_t number;
    std::string list;
  };
  const std::vector<Case> cases = {
      {{"-H", "x"}, false, true, "d", 4, "x"},  // defaults
      {{"--hashList=x"}, false, true, "d", 4, "x"},
      {{"--hashList:x"}, false, true, "d", 4, "x"},
      {{"-Hx"}, false, true, "d", 4, "x"},
      {{"-H:x"}, false, true, "d", 4, "x"},
      {{"-H", "-f"}, false, true, "d", 4, "-f"},  // the next argument whatever it begins with
      {{"--hash", "v"}, false, true, "d", 4, "v"},  // unique prefix
      {{"--hash-LIST", "v"}, false, true, "d", 4, "v"},
      {{"--H", "v"}, false, true, "d", 4, "v"},     // a one-letter long key acts as the short key
      {{"-H", "x", "-H", "y"}, false, true, "d", 4, "y"},
      {{"-H"}, false, true, "d", 4, ""},  // at the end: the empty value, which counts as given
      {{"-H", "x", "-f", "-n"}, true, false, "d", 4, "x"},
      {{"-H", "x", "-fn"}, true, false, "d", 4, "x"},
      {{"-H", "x", "-f", "-f"}, true, true, "d", 4, "x"},  // flips the default, not the current value
      {{"-H", "x", "--flag=YES", "--onByDefault=off"}, true, false, "d", 4, "x"},
      {{"-H", "x", "-f=1", "-n:f"}, true, false, "d", 4, "x"},
      {{"-H", "x", "-f=t", "--flag="}, true, true, "d", 4, "x"},
      {{"-H", "x", "-fsabc"}, true, true, "abc", 4, "x"},  // bool keys combine; the last one takes the rest
      {{"-H", "x", "-fs", "abc"}, true, true, "abc", 4, "x"},
      {{"-H", "x", "--text=a", "--text+=b", "--text&=c"}, false, true, "abc", 4, "x"},
      {{"-H", "x", "--text=a", "--text^=b"}, false, true, "ba", 4, "x"},
      {{"-H", "x", "-s+=b"}, false, true, "db", 4, "x"},
      {{"-H", "x", "-s^:b"}, false, true, "bd", 4, "x"},
      {{"-H", "x", "-s-b"}, false, true, "-b", 4, "x"},  // operators without a separator are the value
      {{"-H", "x", "--text="}, false, true, "", 4, "x"},
      {{"-H", "x", "-r", " 7 "}, false, true, "d", 7, "x"},
      {{"-H", "x", "-r", "-7"}, false, true, "d", -7, "x"},
      {{"-H", "x", "-r=+1_000_"}, false, true, "d", 1000, "x"},
      {{"-H", "x", "-r0"}, false, true, "d", 0, "x"},
      {{"-H", "x", "--number", "\t-9223372036854775808\n"}, false, true, "d", INT64_MIN, "x"},
      {{"-H", "x", "-r", "9223372036854775807"}, false, true, "d", INT64_MAX, "x"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Parsed p = parse(mixed, c.args);
    ASSERT_EQ(p.outcome, DispatchOutcome::Ran) << i;
    // Asserted, not just expected, because the checks below dereference the optional. A failure
    // here leaves the whole test, so the remaining cases are not tried; the printed index tells
    // which one stopped it.
    ASSERT_TRUE(p.options.has_value()) << i;
    EXPECT_EQ(p.options->flag, c.flag) << i;
    EXPECT_EQ(p.options->onByDefault, c.on) << i;
    EXPECT_EQ(p.options->text, c.text) << i;
    EXPECT_EQ(p.options->number, c.number) << i;
    EXPECT_EQ(p.options->hashList, c.list) << i;
  }
}

TEST(DispatchCommand, ErrorsStopBeforeTheRoutine) {
  // Apart from the first two lists, each one gives -H x, so the missing mandatory option cannot be
  // what makes it fail.
  const std::vector<std::vector<std::string>> failing = {
      {},                                  // mandatory option missing
      {"-f"},                              // still missing
      {"-H", "x", "--zz"},                 // unknown long option
      {"-H", "x", "-Z"},                   // unknown short option
      {"-H", "x", "extra"},                // non-option argument
      {"-H", "x", "-f", "false"},          // a bool never takes the next argument
      {"-H", "x", "--", "-f"},             // after "--" everything is a non-option argument
      {"-H", "x", "-"},                    // a lone hyphen
      {"-H", "x", "--flag=maybe"},         // not a boolean word
      {"-H", "x", "--text-=a"},            // bad operator for strings
      {"-H", "x", "-r", "4x"},             // int forms
      {"-H", "x", "-r", "0x10"},
      {"-H", "x", "-r", "+"},
      {"-H", "x", "-r", ""},
      {"-H", "x", "-r", "_1"},
      {"-H", "x", "-r", "1 2"},
      {"-H", "x", "--Flag"},               // the first letter counts
  };
  QuietConsole quiet;
  for (const auto& args : failing) {
    const Parsed p = parse(mixed, args);
    EXPECT_EQ(p.outcome, DispatchOutcome::ParseError) << ::testing::PrintToString(args);
    // Empty options prove that the routine was not called, which the outcome alone would not show.
    EXPECT_FALSE(p.options.has_value());
  }
  // The prefix h fits both help and help-syntax, so this is ambiguous and does not fall back to
  // the short key -h. The --H of the mixed command could act as a short key because no long name
  // there begins with a capital H.
  const Parsed ambiguous = parse(stackLogonsCommand, {"-t", "x", "--h"});
  EXPECT_EQ(ambiguous.outcome, DispatchOutcome::ParseError);
}

// A string option whose name begins exactly one bool option's name: the key is resolved once,
// among all long names, and only a non-bool option takes the next argument.
struct ProbeOptions {
  std::string output;
  bool outputSomething;
};
std::optional<ProbeOptions> lastProbe;
void runProbe(const ProbeOptions& options) { lastProbe = options; }

// Neither row is required, so a failing case can only fail through its key or a stray argument,
// not through a missing option.
Command<ProbeOptions> probeTable() {
  using P = ProbeOptions;
  return makeCommand("probe", "a command for tests", runProbe,
                     {
                         text("output", 'o', &P::output, "a file", "d"),
                         flag("outputSomething", 'O', &P::outputSomething, "a flag"),
                     });
}

TEST(DispatchCommand, LongKeyIsResolvedOnceAmongAllNames) {
  const CommandEntry& probe = commandEntry<probeTable>;
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> output;  // nullopt: the parse fails
    // Not looked at when output is nullopt, since the loop moves on after checking the outcome.
    bool something;
  };
  // An exact name wins over a longer one that it begins, so --output is the string option although
  // outputSomething starts the same way. --outputS fits only the bool, whereas --out fits both
  // names and fails.
  const std::vector<Case> cases = {
      {{"--output", "file.csv"}, "file.csv", false},
      {{"--output", "--outputSomething"}, "--outputSomething", false},  // a value whatever it begins with
      {{"--output"}, "", false},
      {{"--outputS", "-o", "x"}, "x", true},  // the bool stands alone
      {{"--output-something", "--output", "y"}, "y", true},
      {{"--O", "-o", "x"}, "x", true},  // a one-letter long key acting as a bool short key
      {{"--outputSomething", "false"}, std::nullopt, false},  // a bool never takes the next argument
      {{"--out", "x"}, std::nullopt, false},  // ambiguous
  };
  QuietConsole quiet;
  for (const Case& c : cases) {
    // The parse helper returns the other options type, so the reset and the dispatch are done by
    // hand here. The reset makes has_value below speak for this case alone.
    lastProbe.reset();
    const DispatchOutcome outcome = probe.dispatch({c.args, routedHelp});
    const auto trace = ::testing::PrintToString(c.args);
    if (!c.output) {
      EXPECT_EQ(outcome, DispatchOutcome::ParseError) << trace;
      continue;
    }
    ASSERT_EQ(outcome, DispatchOutcome::Ran) << trace;
    ASSERT_TRUE(lastProbe.has_value()) << trace;
    EXPECT_EQ(lastProbe->output, *c.output) << trace;
    EXPECT_EQ(lastProbe->outputSomething, c.something) << trace;
  }
}

// Arguments take effect from left to right, and the first one that ends the run decides: -h before
// --zz shows help, the other order is an error. The mandatory timeline is missing in all these
// calls, so help and version must end the run before missing options are reported. In -lqh the two
// bool keys are taken first and h still shows help.
TEST(DispatchCommand, HelpAndVersionWinUntilAnErrorComesFirst) {
  QuietConsole quiet;
  EXPECT_EQ(parse(stackLogonsCommand, {"-h", "--zz"}).outcome, DispatchOutcome::HelpShown);
  EXPECT_EQ(parse(stackLogonsCommand, {"--zz", "-h"}).outcome, DispatchOutcome::ParseError);
  EXPECT_EQ(parse(stackLogonsCommand, {"--help=x"}).outcome, DispatchOutcome::HelpShown);
  EXPECT_EQ(parse(stackLogonsCommand, {"--help-s"}).outcome, DispatchOutcome::HelpShown);
  EXPECT_EQ(parse(stackLogonsCommand, {"--vers"}).outcome, DispatchOutcome::VersionShown);
  EXPECT_EQ(parse(stackLogonsCommand, {"-lqh"}).outcome, DispatchOutcome::HelpShown);
}

// A well-formed number that does not fit leaves dispatch as an exception, unlike a malformed one
// such as "4x", which gives ParseError. The first two values lie exactly one beyond each end of
// the 64-bit range.
TEST(DispatchCommand, IntOutsideTheRangeIsAnUnhandledValueError) {
  for (const char* value : {"9223372036854775808", "-9223372036854775809", "99999999999999999999999"}) {
    try {
      parse(mixed, {"-H", "x", "-r", value});
      // Reached only if parse returned normally, which would mean that the value had been
      // accepted.
      ADD_FAILURE() << value;
    } catch (const UnhandledError& error) {
      EXPECT_STREQ(error.what(), "Parsed integer outside of valid range");
      EXPECT_EQ(error.kind, "ValueError");
    }
  }
}

// The checks run while the table is built, so a clash throws before any argument is parsed. Names
// are compared in normalised form: te-XT becomes "text" and so clashes with the text row. help,
// help-syntax, version and the short key -h are reserved even though no row declares them, which
// is why a single row is enough to fail in those cases.
TEST(MakeCommand, RefusesTablesTheParserCannotTellApart) {
  using Rows = std::vector<OptionRow<M>>;
  // Each pair holds the end of the expected message and the rows that cause it. The message quotes
  // the name as the refused row spells it, not in its normalised form.
  const std::vector<std::pair<std::string, Rows>> cases = {
      // Long names are compared as the parser matches them.
      {"the long name te-XT is taken",
       {text("text", 's', &M::text, "a"), text("hashList", 'H', &M::hashList, "b"), flag("te-XT", 'f', &M::flag, "c")}},
      {"the long name on-By_default is taken",
       {flag("onByDefault", 'n', &M::onByDefault, "a"), flag("on-By_default", 'f', &M::flag, "b")}},
      {"the long name version is taken", {flag("version", 'f', &M::flag, "a")}},
      {"the long name help_syntax is taken", {flag("help_syntax", 'f', &M::flag, "a")}},
      {"the short key -f of onByDefault is taken",
       {flag("flag", 'f', &M::flag, "a"), flag("onByDefault", 'f', &M::onByDefault, "b")}},
      {"the short key -h of hashList is taken", {text("hashList", 'h', &M::hashList, "a")}},
      {"a second row for the member of other", {text("text", 's', &M::text, "a"), text("other", 'o', &M::text, "b")}},
  };
  for (const auto& [message, rows] : cases) {
    try {
      makeCommand("broken", "doc", runMixed, rows);
      ADD_FAILURE() << message;
    } catch (const std::logic_error& error) {
      // The right side is a std::string, so the texts are compared and not the pointers.
      EXPECT_EQ(error.what(), "option table of broken: " + message);
    }
  }
  // The first letter of a long name and short keys are case-sensitive.
  EXPECT_NO_THROW(makeCommand("fine", "doc", runMixed,
                              {flag("flag", 'f', &M::flag, "a"), flag("Flag", 'F', &M::onByDefault, "b")}));
}

}  // namespace

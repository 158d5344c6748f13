#pragma once
// The help texts: a command's help table, laid out and word-wrapped at the help width, the
// templates they are filled into, and the option syntax sheet.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/dispatch.h"

// Replaces the placeholders of a template in one pass, so that substituted text is never
// searched again for placeholders.
std::string fillTemplate(std::string_view templ, const std::vector<std::pair<std::string_view, std::string>>& fills);

// The help text of one command for a given help width (exposed for tests).
std::string commandHelpText(const CommandDefinition& command, const HelpLayout& layout, int helpWidth);

// The fixed description of the option syntax that --help-syntax prints.
const std::string& helpSyntaxText();

// Greedy word wrap: words are kept whole and a line breaks before the first word that does not
// fit in `width` (a word longer than the width gets a line of its own).
std::vector<std::string> wrapWords(std::string_view text, int width);

// Lays out a help table: every column but the last is padded to its widest cell and followed by
// a gap of two blanks; the last column is word-wrapped to what is left of `width` (at least 16),
// its further lines indented to it. Every line starts with `indent` and ends with a line feed.
std::string layoutHelpTable(const std::vector<std::vector<std::string>>& rows, int width, std::string_view indent);

#pragma once
// Names of files: the last component of a path, the names under a directory tree that carry one
// extension, and the names of one list that a set lacks.
#include <string>
#include <string_view>
#include <vector>

#include "general/string_table.h"

// A set of names, compared exactly.
using NameSet = StringTable<bool>;
inline void addName(NameSet& set, std::string_view name) { valueFor(set, name) = true; }
// addName with the name's textHash, computed beforehand.
inline void addName(NameSet& set, std::string_view name, uint64_t hash) { valueFor(set, name, hash) = true; }
inline bool hasName(NameSet& set, std::string_view name) { return findValue(set, name) != nullptr; }

// The text after the last "\" or "/" of the path, or the whole path when it holds neither.
std::string_view getFileNameWithExt(std::string_view path);

// The distinct names of the regular files under `directory` and its subdirectories whose names end
// with `extension` (case-sensitive), however deep the tree. Symbolic links are neither listed nor
// followed. The tree is walked depth first, the subdirectory met last in a listing first, and the
// names come in the reverse of the order they were met, each where it was met last. A directory
// given that cannot be opened adds nothing; a subdirectory that cannot be opened raises
// "cannot list: <dir>" [IOError] (one gone since its parent was listed is passed over), and a
// listing that fails once started "cannot list: <dir>: <reason>" [IOError]. When no name is found,
// "Target file does not exist in specified directory. Please check your option parameters." goes
// to standard error and the run ends with exit code 1.
std::vector<std::string> getTargetExtFileLists(const std::string& directory, std::string_view extension);

// The items of `target` that `listed` lacks, in target's order.
std::vector<std::string> getUnlistedSeq(const std::vector<std::string>& target, NameSet& listed);

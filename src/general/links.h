#pragma once
// Where a path that the user names leads: through its symbolic links, as the kernel would follow
// them, up to a link that stands for a descriptor of this process.
#include <string>

// Where the links at a path lead.
struct LinkEnd {
  std::string path;     // the last path; empty when the links do not end
  int descriptor = -1;  // a descriptor of this process that a link on the way stands for, or -1
};

// The path that a symbolic link at `path` leads to, through every link in turn, as the kernel would
// follow them: the path itself when it names no link. The last path may not exist yet (a link to a
// file still to be made). A link that stands for a descriptor of this process ends the walk there.
LinkEnd followLinks(const std::string& path);

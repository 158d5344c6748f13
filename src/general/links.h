#pragma once
// Where a path that the user names leads: through its symbolic links, as the kernel would follow
// them, up to a link that stands for a descriptor.
#include <string>

// Notes the descriptors that the run was started with: the only ones that a path may name to be
// written through. Called at start, before the run opens any file of its own; until then no
// descriptor counts as given.
void noteGivenDescriptors();

// Where the links at a path lead.
struct LinkEnd {
  std::string path;     // the last path; empty when the links do not end
  int descriptor = -1;  // a descriptor that the run was given, which a link on the way stands for, or -1
  // A link on the way stands for a descriptor that may not be written through: one of another
  // process, or one that the run opened itself.
  bool refused = false;
};

// The path that a symbolic link at `path` leads to, through every link in turn, as the kernel would
// follow them: the path itself when it names no link. The last path may not exist yet (a link to a
// file still to be made). A link that stands for a descriptor ends the walk there.
LinkEnd followLinks(const std::string& path);

#pragma once
// The ATT&CK Navigator layer file (layer format 4.5) that ttp-visualize writes: one technique entry
// per tag, all in one colour. The entries are written as they come, so memory does not grow with
// the timeline; the file is created only when the first entry arrives.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "general/output_file.h"

struct NavigatorLayer {
  std::string path;
  OutputFile file;
  int64_t techniques = 0;
  // A failure to create or write the file, raised by finishLayer once the timeline has been read.
  std::exception_ptr failure;
};

// Appends the entry {"color": "#fd8d3c", "techniqueID": tag}, creating the file at the first one.
void addTechnique(NavigatorLayer& layer, std::string_view tag);
// Closes the layer's technique list and the file and returns the file's size; raises the failure
// that creating or writing met. Nothing is done (and the size is 0) when no entry was added.
int64_t finishLayer(NavigatorLayer& layer);

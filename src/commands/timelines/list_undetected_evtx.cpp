/*
 * Supplies the evtx extension and messages to listUnlistedFiles, which does the listing.
 */
#include "commands/timelines/list_undetected_evtx.h"

#include "commands/timelines/unlisted_files.h"

void listUndetectedEvtxFiles(const ListUndetectedEvtxFilesOptions& options) {
  static constexpr UnlistedFilesTexts texts{
      ".evtx",
      "Great! No undetected evtx files were found.",
      "Undetected evtx file identified.",
      "% of the evtx files did not have any detections.",
      "Number of evtx files not detected: ",
  };
  // The options are matched by position, so their order here must follow the parameter's members.
  listUnlistedFiles(texts, {options.columnName, options.evtxDir, options.output, options.quiet, options.timeline});
}

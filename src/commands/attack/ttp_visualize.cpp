/*
 * Turns a timeline's tags into a layer file during a single scan: the first callback emits the
 * texts of a record's MitreTags, and the second passes each to addTechnique. The layer file
 * appears during that scan, so the checks of both paths have to come before it.
 */
#include "commands/attack/ttp_visualize.h"

#include <cstdint>

#include "commands/attack/mitre_tags.h"
#include "commands/attack/navigator_layer.h"
#include "general/banner.h"
#include "general/console.h"
#include "general/json.h"
#include "general/scan.h"
#include "general/skeleton.h"

void ttpVisualize(const TtpVisualizeOptions& options) {
  const StartTime start = startTimer();
  outputLaunchBanner(options.quiet);
  requireJsonTimeline(options.timeline);
  refuseOutputOverInput(options.timeline, options.output);
  outputCommandIntro("Started the TTP Visualize command.",
                     {"This command extracts TTPs and creates a JSON file to visualize in MITRE ATT&CK Navigator."},
                     StepForm::Compact);
  const int64_t lineCount = outputLineCount(options.timeline, StepForm::Compact);

  NavigatorLayer layer;
  layer.path = options.output;
  scanTimeline<std::string_view>(
      options.timeline, lineCount,
      [](const JsonNode record, LineOutput<std::string_view>& out) {
        simdjson::dom::array elements;
        if (!findMitreTags(record, elements)) return;
        // Tags are not merged: one that occurs in three records gives three entries in the layer.
        for (const JsonNode element : elements) emitResult(out, keepText(out, textOr(element)));
      },
      [&](std::string_view tag) { addTechnique(layer, tag); }, BadLine::Skipped);
  echo("");

  // Zero means that no file was created. A failed write still counts its tag, so it takes the
  // other branch, where finishLayer raises the error.
  if (layer.techniques == 0) {
    echo("No MITRE ATT&CK tags were found in the Dornavel results.");
    echo("Please run your Dornavel scan with a profile that includes the %MitreTags% field. (ex: -p verbose)");
  } else {
    const int64_t size = finishLayer(layer);
    outputSavedFile("Saved file: ", options.output, size);
  }
  echo("");
  outputElapsedTime(start);
}

/*
 * Scans a JSONL timeline for Sysmon event 22 records and saves their distinct query names. The
 * first scan callback filters a record and shortens its name, the second adds the emitted name to
 * one set, and the set is written only after the scan has ended.
 */
#include "commands/indicators/list_domains.h"

#include <string>
#include <string_view>

#include "commands/indicators/domain_names.h"
#include "commands/indicators/indicator_list.h"
#include "general/console.h"
#include "general/json.h"
#include "general/scan.h"
#include "general/skeleton.h"

void listDomains(const ListDomainsOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  // Has to precede saveIndicatorList, which truncates its path: an output equal to the timeline
  // would destroy the input.
  refuseOutputOverInput(options.timeline, options.output);
  outputCommandIntro("Started the List Domains command",
                     {"Local queries to workstations are filtered out by default, but can be included with -w, "
                      "--includeWorkstations.",
                      "Sub-domains are also filtered out by default, but can be included with -s, --includeSubdomains.",
                      "Domains ending with .lan, .LAN or .local are filtered out."},
                     StepForm::Spaced);
  const int64_t totalLines = outputLineCount(options.timeline, StepForm::Spaced);
  echo("Extracting domain queries from Sysmon 22 events. Please wait.");
  echo("");

  IndicatorSet names;
  scanTimeline<std::string_view>(
      options.timeline, totalLines,
      [&](const JsonNode record, LineOutput<std::string_view>& out) {
        // All three members must exist on every record, whatever its channel.
        const std::string_view channel = requireText(record, "Channel");
        const int64_t eventId = requireInt(record, "EventID");
        const JsonNode details = requireMember(record, "Details");
        if (channel != "Sysmon" || eventId != 22) return;
        std::string_view name = extractStr(details, "Query");
        // The workstation test comes before extractDomain because it has to see the name as it was
        // queried.
        if (!options.includeWorkstations && isWorkstationQuery(name)) return;
        // Names that shorten to the same domain become one entry, since addIndicator stores a
        // value once.
        if (!options.includeSubdomains) name = extractDomain(name);
        // Results are passed on as views, so the bytes are first kept in `out`.
        emitResult(out, keepText(out, name));
      },
      [&](std::string_view name) { addIndicator(names, name); });

  saveIndicatorList(options.output, names, "Domains: ");
  outputElapsedTime(start);
}

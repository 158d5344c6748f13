// list-domains: the distinct DNS query names of Sysmon event 22 records, as an indicator list.
#include <string>
#include <string_view>

#include "commands/indicators/domain_names.h"
#include "commands/indicators/indicator_list.h"
#include "commands/indicators/indicators.h"
#include "general/banner.h"
#include "general/console.h"
#include "general/json.h"
#include "general/progress.h"
#include "general/scan.h"
#include "general/skeleton.h"
#include "general/timeline.h"

void listDomains(bool includeSubdomains, bool includeWorkstations, const std::string& output, bool quiet,
                 const std::string& timeline) {
  const StartTime start = startTimer();
  outputLaunchBanner(quiet);
  requireJsonTimeline(timeline);
  outputCommandIntro("Started the List Domains command",
                     {"Local queries to workstations are filtered out by default, but can be included with -w, "
                      "--includeWorkstations.",
                      "Sub-domains are also filtered out by default, but can be included with -s, --includeSubdomains.",
                      "Domains ending with .lan, .LAN or .local are filtered out."},
                     StepForm::Spaced);
  const int64_t totalLines = outputLineCount(timeline, StepForm::Spaced);
  echo("Extracting domain queries from Sysmon 22 events. Please wait.");
  echo("");

  IndicatorSet names;
  scanTimeline(timeline, totalLines, [&](const JsonNode record) {
    // All three members must exist on every record, whatever its channel.
    const std::string_view channel = requireText(record, "Channel");
    const int64_t eventId = requireInt(record, "EventID");
    const JsonNode details = requireMember(record, "Details");
    if (channel != "Sysmon" || eventId != 22) return;
    std::string_view name = extractStr(details, "Query");
    if (!includeWorkstations && isWorkstationQuery(name)) return;
    if (!includeSubdomains) name = extractDomain(name);
    addIndicator(names, name);
  });

  const int64_t size = writeIndicatorList(output, names);
  echo("");
  echo("Domains: " + std::to_string(indicatorCount(names)));
  outputSavedFile("Saved file: ", output, size);
  echo("");
  outputElapsedTime(start);
}

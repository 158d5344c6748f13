// list-ip-addresses: the distinct public source and target addresses of all records.
#include <string>
#include <string_view>

#include "commands/indicators/indicator_list.h"
#include "commands/indicators/indicators.h"
#include "commands/indicators/ip_tests.h"
#include "general/banner.h"
#include "general/console.h"
#include "general/json.h"
#include "general/progress.h"
#include "general/skeleton.h"
#include "general/timeline.h"

void listIpAddresses(bool inbound, bool outbound, const std::string& output, bool privateIp, bool quiet,
                     const std::string& timeline) {
  const StartTime start = startTimer();
  outputLaunchBanner(quiet);
  requireJsonTimeline(timeline);
  if (!inbound && !outbound) {
    echo("You must enable inbound and/or outbound searching.");
    echo("");
    return;
  }
  outputCommandIntro("Started the List IP Addresses command",
                     {"Inbound traffic is included by default but can be disabled with -i=false.",
                      "Outbound traffic is included by default but can be disabled with -O=false.",
                      "Private IP addresses are not included by default but can be enabled with -p."},
                     StepForm::Spaced);
  const int64_t totalLines = outputLineCount(timeline, StepForm::Spaced);
  echo("Extracting IP addresses from various logs. Please wait.");
  echo("");

  IndicatorSet addresses;
  ProgressBar bar = lineProgressBar(totalLines);
  {
    LineReader reader;
    openLineReader(reader, timeline);
    JsonLineParser parser;
    std::string_view line;
    while (nextLine(reader, line)) {
      advanceProgress(bar);
      const JsonNode record = parseJsonLine(parser, line);
      // Every record must carry both members, of any kind; neither selects records.
      member(record, "Channel");
      member(record, "EventID");
      if (inbound) {
        const std::string source = getJsonValue(record, {"Details", "SrcIP"}, "Unknown");
        if (isListedIpAddress(source, privateIp)) addIndicator(addresses, source);
      }
      if (outbound) {
        const std::string target = getJsonValue(record, {"Details", "TgtIP"}, "Unknown");
        if (isListedIpAddress(target, privateIp)) addIndicator(addresses, target);
      }
    }
    closeLineReader(reader);
  }
  finishProgress(bar);

  const int64_t size = writeIndicatorList(output, addresses);
  echo("");
  echo("IP Addresss: " + std::to_string(indicatorCount(addresses)));
  outputSavedFile("Saved file: ", output, size);
  echo("");
  outputElapsedTime(start);
}

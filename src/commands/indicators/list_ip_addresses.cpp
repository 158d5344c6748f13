/*
 * Gathers source and target addresses from the Details of timeline records, whatever their channel
 * or event, and saves the distinct ones that isListedIpAddress accepts. The scan callback emits up
 * to two addresses for a record, and the second callback merges them into one set that is written
 * at the end.
 */
#include "commands/indicators/list_ip_addresses.h"

#include <string>
#include <string_view>

#include "commands/indicators/indicator_list.h"
#include "commands/indicators/ip_addresses.h"
#include "general/console.h"
#include "general/json.h"
#include "general/scan.h"
#include "general/skeleton.h"

void listIpAddresses(const ListIpAddressesOptions& options) {
  const StartTime start = startJsonTimelineCommand(options.quiet, options.timeline);
  refuseOutputOverInput(options.timeline, options.output);
  // With both directions off no address could ever be emitted, so the combination is refused
  // before the timeline is read.
  if (!options.inbound && !options.outbound) refuseOptionValue("You must enable inbound and/or outbound searching.");
  outputCommandIntro("Started the List IP Addresses command",
                     {"Inbound traffic is included by default but can be disabled with -i=false.",
                      "Outbound traffic is included by default but can be disabled with -O=false.",
                      "Private IP addresses are not included by default but can be enabled with -p."},
                     StepForm::Spaced);
  const int64_t totalLines = outputLineCount(options.timeline, StepForm::Spaced);
  echo("Extracting IP addresses from various logs. Please wait.");
  echo("");

  // The addresses to list, source before target, in file order.
  IndicatorSet addresses;
  scanTimeline<std::string_view>(
      options.timeline, totalLines,
      [&](const JsonNode record, LineOutput<std::string_view>& out) {
        // Every record must carry both members, of any kind; neither selects records.
        requireMember(record, "Channel");
        requireMember(record, "EventID");
        // Details.SrcIP and Details.TgtIP as getJsonValue reads them (text, integer as decimal text,
        // "Unknown" otherwise), both picked up in one walk over the members of Details.
        std::string source = "Unknown";
        // "Unknown" stays in place when Details is absent, is not an object or lacks the member,
        // and isListedIpAddress then drops it. Such records therefore need no separate handling.
        std::string target = "Unknown";
        simdjson::dom::object details;
        if (record.at_key("Details").get(details) == simdjson::SUCCESS) {
          // A direction that is switched off counts as already found. With -i=false the walk never
          // reads SrcIP and stops once TgtIP has been seen.
          bool haveSource = !options.inbound;
          bool haveTarget = !options.outbound;
          for (const simdjson::dom::key_value_pair field : details) {
            if (haveSource && haveTarget) break;
            // The flag also makes the first of two members with the same name win.
            if (!haveSource && field.key == "SrcIP") {
              // The empty path makes getJsonValue read the field's own value instead of looking up
              // a member inside it.
              source = getJsonValue(field.value, {}, "Unknown");
              haveSource = true;
            } else if (!haveTarget && field.key == "TgtIP") {
              target = getJsonValue(field.value, {}, "Unknown");
              haveTarget = true;
            }
          }
        }
        // The two directions are judged separately: a private source is dropped while a public
        // target of the same record is still listed. An address found on both sides is stored
        // once.
        if (options.inbound && isListedIpAddress(source, options.privateIp)) emitResult(out, keepText(out, source));
        if (options.outbound && isListedIpAddress(target, options.privateIp)) emitResult(out, keepText(out, target));
      },
      [&](std::string_view address) { addIndicator(addresses, address); });

  saveIndicatorList(options.output, addresses, "IP Addresss: ");
  outputElapsedTime(start);
}

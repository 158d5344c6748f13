/*
 * Defines, as plain data, what the shared look-up run needs to query domains, file hashes and IP
 * addresses. Small helpers build the result columns, each pairing a CSV heading with the source of
 * its cell and, for response data, a path of JSON keys. A request task walks a kind's columns to
 * fill one row, and the same list later gives the CSV header, so headings and cells stay aligned.
 * Code that needs a particular column finds it by name through columnIndex, except for the first
 * two, whose positions are fixed.
 */
#include "commands/virustotal/vt_kind.h"

#include <stdexcept>
#include <string>

namespace {

// Has no path because the cell comes from the HTTP answer itself, so it is filled for every
// status.
ResultColumn status() { return {"Response", CellSource::Status, {}}; }
ResultColumn entry(std::string_view name) { return {name, CellSource::Entry, {}}; }
ResultColumn link() { return {"Link", CellSource::Link, {}}; }

// Every path inside a response starts at data.attributes.
std::vector<std::string_view> attribute(std::initializer_list<std::string_view> keys) {
  // The keys are copied into a vector because the array behind an initializer_list lasts only for
  // the calling expression. The views themselves point at string literals, which live as long as
  // the program. For example, {"total_votes", "harmless"} becomes data, attributes, total_votes,
  // harmless.
  std::vector<std::string_view> path{"data", "attributes"};
  path.insert(path.end(), keys);
  return path;
}

// For fields that getJsonDate should turn into a date; the cell stays empty unless the status is
// 200.
ResultColumn date(std::string_view name, std::initializer_list<std::string_view> keys) {
  return {name, CellSource::Date, attribute(keys)};
}

// For fields taken as they are; a status-200 answer lacking the path gives "Unknown", while any
// other status leaves the cell empty.
ResultColumn value(std::string_view name, std::initializer_list<std::string_view> keys) {
  return {name, CellSource::Value, attribute(keys)};
}

}  // namespace

// The fields are set by position and the first ten are all string views, so two swapped texts
// would still compile. The column list must begin with status() and entry(), which are read by
// fixed index, and must contain "MaliciousCount", which the run looks up by name.
const LookupKind domainLookup{
    "Started the VirusTotal Domain Lookup command",
    "This command will lookup a list of domains on VirusTotal.",
    "Loading domains. Please wait.",
    "Loaded domains: ",
    "Finished querying domains. ",
    " Malicious domains found.",
    "Found malicious domains: ",
    "Domain not found: ",
    "/api/v3/domains/",
    "/gui/domain/",
    EntryEncoding::Form,
    {
        status(),
        entry("Domain"),
        date("CreationDate", {"creation_date"}),
        date("LastAnalysisDate", {"last_analysis_date"}),
        date("LastModifiedDate", {"last_modification_date"}),
        date("LastWhoisDate", {"whois_date"}),
        value("MaliciousCount", {"last_analysis_stats", "malicious"}),
        value("HarmlessCount", {"last_analysis_stats", "harmless"}),
        value("SuspiciousCount", {"last_analysis_stats", "suspicious"}),
        value("UndetectedCount", {"last_analysis_stats", "undetected"}),
        value("CommunityVotesHarmless", {"total_votes", "harmless"}),
        value("CommunityVotesMalicious", {"total_votes", "malicious"}),
        value("Reputation", {"reputation"}),
        value("Registrar", {"registrar"}),
        value("WhoisInfo", {"whois"}),
        value("SSL-ValidAfter", {"last_https_certificate", "validity", "not_before"}),
        value("SSL-ValidUntil", {"last_https_certificate", "validity", "not_after"}),
        value("SSL-Issuer", {"last_https_certificate", "issuer", "O"}),
        value("SSL-IssuerCountry", {"last_https_certificate", "issuer", "C"}),
        link(),
    }};

// With PathSegment a space in an entry is sent as "%20", where the domain kind sends "+".
const LookupKind hashLookup{
    "Started the VirusTotal Hash Lookup command",
    "This command will lookup a list of file hashes on VirusTotal.",
    "Loading hashes. Please wait.",
    "Loaded hashes: ",
    "Finished querying hashes. ",
    " Malicious hashes found.",
    "Found malicious hashes: ",
    "Hash not found: ",
    "/api/v3/files/",
    "/gui/file/",
    EntryEncoding::PathSegment,
    {
        status(),
        entry("Hash"),
        date("FirstInTheWildDate", {"first_seen_itw_date"}),
        date("FirstSubmissionDate", {"first_submission_date"}),
        date("LastSubmissionDate", {"last_submission_date"}),
        value("MaliciousCount", {"last_analysis_stats", "malicious"}),
        value("HarmlessCount", {"last_analysis_stats", "harmless"}),
        value("SuspiciousCount", {"last_analysis_stats", "suspicious"}),
        link(),
    }};

// PathSegment keeps ":" unescaped, so an IPv6 entry such as 2001:db8::1 enters the request path
// unchanged.
const LookupKind ipLookup{
    "Started the VirusTotal IP Lookup command",
    "This command will lookup a list of IP addresses on VirusTotal.",
    "Loading IP addresses. Please wait.",
    "Loaded IP addresses: ",
    "Finished querying IP addresses. ",
    " Malicious IP addresses found.",
    "Found malicious IP address: ",
    "IP address not found: ",
    "/api/v3/ip_addresses/",
    "/gui/ip_addresses/",
    EntryEncoding::PathSegment,
    {
        status(),
        entry("IP-Address"),
        value("SSL-CommonName", {"last_https_certificate", "subject", "CN"}),
        value("SSL-IssuerCountry", {"last_https_certificate", "issuer", "C"}),
        date("LastAnalysisDate", {"last_analysis_date"}),
        date("LastModifiedDate", {"last_modification_date"}),
        date("LastHTTPSCertDate", {"last_https_certificate_date"}),
        date("LastWhoisDate", {"whois_date"}),
        value("MaliciousCount", {"last_analysis_stats", "malicious"}),
        value("HarmlessCount", {"last_analysis_stats", "harmless"}),
        value("SuspiciousCount", {"last_analysis_stats", "suspicious"}),
        value("UndetectedCount", {"last_analysis_stats", "undetected"}),
        value("CommunityVotesHarmless", {"total_votes", "harmless"}),
        value("CommunityVotesMalicious", {"total_votes", "malicious"}),
        value("Reputation", {"reputation"}),
        value("RegionalInternetRegistry", {"regional_internet_registry"}),
        value("Network", {"network"}),
        value("Country", {"country"}),
        value("AS-Owner", {"as_owner"}),
        value("SSL-ValidAfter", {"last_https_certificate", "validity", "not_before"}),
        value("SSL-ValidUntil", {"last_https_certificate", "validity", "not_after"}),
        value("SSL-Issuer", {"last_https_certificate", "issuer", "O"}),
        value("WhoisInfo", {"whois"}),
        link(),
    }};

// The match is exact and case-sensitive, and the position depends on the kind: "MaliciousCount" is
// at 6 for domains, 5 for hashes and 8 for IP addresses.
size_t columnIndex(const LookupKind& kind, std::string_view name) {
  for (size_t i = 0; i < kind.columns.size(); ++i) {
    if (kind.columns[i].name == name) return i;
  }
  // A missing name is a mistake in the column tables rather than in user input, hence a
  // logic_error.
  throw std::logic_error("no column " + std::string(name));
}

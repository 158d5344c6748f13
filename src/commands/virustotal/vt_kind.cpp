#include "commands/virustotal/vt_kind.h"

#include <stdexcept>
#include <string>

namespace {

// The tables are constant data: nothing is built before main, where a failed allocation could not
// be reported.
constexpr ResultColumn status() { return {"Response", CellSource::Status, {}}; }
constexpr ResultColumn entry(std::string_view name) { return {name, CellSource::Entry, {}}; }
constexpr ResultColumn link() { return {"Link", CellSource::Link, {}}; }
constexpr ResultColumn date(std::string_view name, std::span<const std::string_view> path) {
  return {name, CellSource::Date, path};
}
constexpr ResultColumn value(std::string_view name, std::span<const std::string_view> path) {
  return {name, CellSource::Value, path};
}

// Every path inside a response starts at data.attributes.
constexpr std::string_view creationDate[] = {"data", "attributes", "creation_date"};
constexpr std::string_view lastAnalysisDate[] = {"data", "attributes", "last_analysis_date"};
constexpr std::string_view lastModificationDate[] = {"data", "attributes", "last_modification_date"};
constexpr std::string_view whoisDate[] = {"data", "attributes", "whois_date"};
constexpr std::string_view maliciousCount[] = {"data", "attributes", "last_analysis_stats", "malicious"};
constexpr std::string_view harmlessCount[] = {"data", "attributes", "last_analysis_stats", "harmless"};
constexpr std::string_view suspiciousCount[] = {"data", "attributes", "last_analysis_stats", "suspicious"};
constexpr std::string_view undetectedCount[] = {"data", "attributes", "last_analysis_stats", "undetected"};
constexpr std::string_view votesHarmless[] = {"data", "attributes", "total_votes", "harmless"};
constexpr std::string_view votesMalicious[] = {"data", "attributes", "total_votes", "malicious"};
constexpr std::string_view reputation[] = {"data", "attributes", "reputation"};
constexpr std::string_view registrar[] = {"data", "attributes", "registrar"};
constexpr std::string_view whois[] = {"data", "attributes", "whois"};
constexpr std::string_view certificateNotBefore[] = {"data", "attributes", "last_https_certificate", "validity",
                                                     "not_before"};
constexpr std::string_view certificateNotAfter[] = {"data", "attributes", "last_https_certificate", "validity",
                                                    "not_after"};
constexpr std::string_view certificateIssuer[] = {"data", "attributes", "last_https_certificate", "issuer", "O"};
constexpr std::string_view certificateIssuerCountry[] = {"data", "attributes", "last_https_certificate", "issuer", "C"};
constexpr std::string_view firstSeenItwDate[] = {"data", "attributes", "first_seen_itw_date"};
constexpr std::string_view firstSubmissionDate[] = {"data", "attributes", "first_submission_date"};
constexpr std::string_view lastSubmissionDate[] = {"data", "attributes", "last_submission_date"};
constexpr std::string_view certificateCommonName[] = {"data", "attributes", "last_https_certificate", "subject", "CN"};
constexpr std::string_view certificateDate[] = {"data", "attributes", "last_https_certificate_date"};
constexpr std::string_view regionalInternetRegistry[] = {"data", "attributes", "regional_internet_registry"};
constexpr std::string_view network[] = {"data", "attributes", "network"};
constexpr std::string_view country[] = {"data", "attributes", "country"};
constexpr std::string_view asOwner[] = {"data", "attributes", "as_owner"};

constexpr ResultColumn domainColumns[] = {
    status(),
    entry("Domain"),
    date("CreationDate", creationDate),
    date("LastAnalysisDate", lastAnalysisDate),
    date("LastModifiedDate", lastModificationDate),
    date("LastWhoisDate", whoisDate),
    value("MaliciousCount", maliciousCount),
    value("HarmlessCount", harmlessCount),
    value("SuspiciousCount", suspiciousCount),
    value("UndetectedCount", undetectedCount),
    value("CommunityVotesHarmless", votesHarmless),
    value("CommunityVotesMalicious", votesMalicious),
    value("Reputation", reputation),
    value("Registrar", registrar),
    value("WhoisInfo", whois),
    value("SSL-ValidAfter", certificateNotBefore),
    value("SSL-ValidUntil", certificateNotAfter),
    value("SSL-Issuer", certificateIssuer),
    value("SSL-IssuerCountry", certificateIssuerCountry),
    link(),
};

constexpr ResultColumn hashColumns[] = {
    status(),
    entry("Hash"),
    date("FirstInTheWildDate", firstSeenItwDate),
    date("FirstSubmissionDate", firstSubmissionDate),
    date("LastSubmissionDate", lastSubmissionDate),
    value("MaliciousCount", maliciousCount),
    value("HarmlessCount", harmlessCount),
    value("SuspiciousCount", suspiciousCount),
    link(),
};

constexpr ResultColumn ipColumns[] = {
    status(),
    entry("IP-Address"),
    value("SSL-CommonName", certificateCommonName),
    value("SSL-IssuerCountry", certificateIssuerCountry),
    date("LastAnalysisDate", lastAnalysisDate),
    date("LastModifiedDate", lastModificationDate),
    date("LastHTTPSCertDate", certificateDate),
    date("LastWhoisDate", whoisDate),
    value("MaliciousCount", maliciousCount),
    value("HarmlessCount", harmlessCount),
    value("SuspiciousCount", suspiciousCount),
    value("UndetectedCount", undetectedCount),
    value("CommunityVotesHarmless", votesHarmless),
    value("CommunityVotesMalicious", votesMalicious),
    value("Reputation", reputation),
    value("RegionalInternetRegistry", regionalInternetRegistry),
    value("Network", network),
    value("Country", country),
    value("AS-Owner", asOwner),
    value("SSL-ValidAfter", certificateNotBefore),
    value("SSL-ValidUntil", certificateNotAfter),
    value("SSL-Issuer", certificateIssuer),
    value("WhoisInfo", whois),
    link(),
};

}  // namespace

constexpr LookupKind domainLookup{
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
    domainColumns};

constexpr LookupKind hashLookup{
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
    hashColumns};

constexpr LookupKind ipLookup{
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
    ipColumns};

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

#include "commands/virustotal/vt_lookup.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/virustotal/vt_request.h"
#include "general/banner.h"
#include "general/channel.h"
#include "general/console.h"
#include "general/errors.h"
#include "general/output_file.h"
#include "general/progress.h"
#include "general/skeleton.h"
#include "general/timeline.h"
#include "general/utf8.h"
#include "general/worker_pool.h"

namespace {

// The JSON file would replace the CSV file written just before it: the two are refused when they
// name one file, through any path or link, whether it exists yet or not.
void refuseOneFileForBothOutputs(const std::string& csvOutput, const std::string& jsonOutput) {
  if (csvOutput.empty() || jsonOutput.empty()) return;
  // The absolute path with links and dot components resolved as far as it exists; empty on error.
  auto resolved = [](const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) absolute = std::filesystem::weakly_canonical(absolute, error);
    return error ? std::filesystem::path() : absolute;
  };
  const std::filesystem::path csvPath = resolved(csvOutput);
  const bool samePath = !csvPath.empty() && csvPath == resolved(jsonOutput);
  if (!samePath && !sameFile(csvOutput, jsonOutput)) return;
  echo("The JSON output file '" + jsonOutput + "' is the CSV output file '" + csvOutput +
       "'. Please specify a different output file path.");
  endRun(1);
}

// Whether the key can go into a request header as it is: printable ASCII without blanks. Anything
// else (a line break above all, which would add headers of its own) is refused before any request.
bool isUsableApiKey(std::string_view key) {
  if (key.empty()) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte <= '~';
  });
}

// Ends the run before any request, naming the line, when an entry is too long for its request URL.
void refuseEntryTooLong(const std::string& path, int64_t lineNumber, std::string_view entry) {
  refuseOptionValue("The entry on line " + std::to_string(lineNumber) + " of " + path +
                    " is too long for a request; it begins '" + consoleText(leadingCharacters(entry, 100)) +
                    "'. Please specify entries that fit in a URL of " + std::to_string(maxRequestUrlBytes) + " bytes.");
}

// The lines of the list file as read, repeats included; a line that is empty or holds only blanks
// names nothing and is left out. An entry that no request could carry ends the run here.
std::vector<std::string> readEntries(const LookupKind& kind, const std::string& path) {
  LineReader reader;
  openLineReader(reader, path);
  std::vector<std::string> entries;
  std::string_view line;
  while (nextLine(reader, line)) {
    if (line.find_first_not_of(" \t\r\v\f") == std::string_view::npos) continue;
    if (!fitsInRequest(kind, line)) refuseEntryTooLong(path, reader.lineNumber, line);
    entries.emplace_back(line);
  }
  closeLineReader(reader);
  return entries;
}

// Ends the run's tasks when the routine is left early (an error, a closed standard output), so that
// none outlives the channel it sends on.
struct TaskGuard {
  WorkerPool& pool;
  ~TaskGuard() { cancelAllTasks(pool); }
};

// The JSON file while the results arrive: "[", then each response as its element, so that no
// response waits in memory for the others.
void writeJsonElement(OutputFile& file, size_t index, const std::string& element) {
  writeText(file, index == 0 ? "[\n  " : ",\n  ");
  writeText(file, element);
}
int64_t closeJson(OutputFile& file, size_t elementCount) {
  writeText(file, elementCount == 0 ? "[]" : "\n]");
  return closeOutputFile(file);
}

// The CSV file likewise: its header before the first request, each row as its result arrives.
void writeCsvHeader(const LookupKind& kind, OutputFile& file) {
  std::vector<std::string> header;
  for (const ResultColumn& column : kind.columns) header.emplace_back(column.name);
  commaTerminatedRow(file, header, false);
}

// What the console's report keeps of a result until every result is in.
struct ReportedResult {
  std::string status;
  std::string item;
  std::string maliciousCount;  // for a malicious one only
};

// Starts one task per entry, pausing after each (the last included), and takes the results in the
// order they arrive, during the pauses and after the last start: each one's row goes to the CSV
// file and its response to the JSON file (each when set) at once, what the report needs of it is
// kept and the malicious ones are counted. A failing task's error is rethrown here, as soon as it
// is sent; so is a "MaliciousCount" that is no whole number, as soon as its result arrives. An
// answer of 401 ends the run there and then: the tasks not started yet are dropped and the
// running ones given up.
std::vector<ReportedResult> lookUpAll(const LookupKind& kind, std::vector<std::string> entries,
                                      const std::string& apiKey, int64_t rateLimit, OutputFile* csvFile,
                                      OutputFile* jsonFile, int64_t& maliciousCount) {
  ProgressBar bar = lineProgressBar(static_cast<int64_t>(entries.size()));
  const HttpHeaders headers{{"x-apikey", apiKey}};
  initHttps();
  returnLargeBlocksAtOnce();
  WorkerPool& pool = workerPool();
  // The budget outlives the results that hold shares of it, in the channel or in a running task.
  AnswerBudget budget;
  Channel<VirusTotalResult> channel;
  const TaskGuard guard{pool};
  const std::chrono::milliseconds pause(pauseMilliseconds(rateLimit));
  const size_t maliciousColumn = columnIndex(kind, "MaliciousCount");
  const bool keepResponses = jsonFile != nullptr;
  std::vector<ReportedResult> results;
  results.reserve(entries.size());
  auto take = [&](VirusTotalResult result) {
    const RowTable& row = result.row;
    const bool malicious = row[statusColumn] == "200" && isMaliciousCount(row[maliciousColumn], row[itemColumn]);
    if (malicious) ++maliciousCount;
    if (csvFile != nullptr) commaTerminatedRow(*csvFile, row, true);
    if (jsonFile != nullptr) writeJsonElement(*jsonFile, results.size(), result.response);
    results.push_back({row[statusColumn], row[itemColumn], malicious ? row[maliciousColumn] : std::string()});
  };
  try {
    for (std::string& entry : entries) {
      advanceProgress(bar);
      spawn(
          pool,
          [&kind, &channel, &pool, &budget, keepResponses](const std::string& ownEntry, const HttpHeaders& ownHeaders) {
            try {
              send(channel, lookUpEntry(kind, ownEntry, ownHeaders, keepResponses, budget, &pool.cancelled));
            } catch (...) {
              sendFailure(channel, std::current_exception());
            }
          },
          std::move(entry), headers);
      const auto pauseEnd = std::chrono::steady_clock::now() + pause;
      VirusTotalResult result;
      while (receiveBefore(channel, pauseEnd, result)) take(std::move(result));
    }
    while (results.size() < entries.size()) take(receive(channel));
  } catch (const ApiKeyRefused&) {
    // No look-up can succeed with a refused key: the others are called off before the refusal.
    cancelAllTasks(pool);
    finishProgress(bar);
    refuseOptionValue("VirusTotal refused the API key (HTTP status 401). Please specify a valid API key.");
  }
  waitForAllTasks(pool);
  finishProgress(bar);
  return results;
}

void reportResults(const LookupKind& kind, const std::vector<ReportedResult>& results) {
  for (const ReportedResult& result : results) {
    if (result.status == "200") {
      if (!result.maliciousCount.empty()) {
        echo(std::string(kind.maliciousPrefix) + consoleText(result.item) + " (Malicious count: " +
             result.maliciousCount + ")");
      }
    } else if (result.status == "404") {
      echo(std::string(kind.notFoundPrefix) + consoleText(result.item));
    } else {
      echo("Unknown error: " + result.status + " - " + consoleText(result.item));
    }
  }
}

}  // namespace

int64_t pauseMilliseconds(int64_t rateLimit) {
  // A rate of 7 gives 8571 ms, and a rate above 60000 gives 0, which means no pause. A rate of 0
  // would make the quotient infinite, and casting that to an integer is undefined.
  return static_cast<int64_t>(60.0 / static_cast<double>(rateLimit) * 1000.0);
}

int64_t estimatedSeconds(int64_t entryCount, int64_t rateLimit) {
  // Counts only the pauses and truncates once at the end: 10 entries at 7 per minute give 85
  // seconds.
  return static_cast<int64_t>(static_cast<double>(entryCount) * (60.0 / static_cast<double>(rateLimit)));
}

// Scans characters instead of converting, so a count of any length cannot overflow. "+5" is true,
// "-3" and "000" are false, and "Unknown" raises the error.
bool isMaliciousCount(std::string_view cell, std::string_view entry) {
  std::string_view digits = cell;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  bool nonZero = false;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      // Emptying the view sends a bad character down the same error path as an empty cell or a
      // lone sign.
      digits = {};
      break;
    }
    if (c != '0') nonZero = true;
  }
  if (digits.empty()) {
    raiseError("the MaliciousCount of " + std::string(entry) + " is not a whole number: " + std::string(cell),
               "ValueError");
  }
  return nonZero && !negative;
}

void virusTotalLookup(const LookupKind& kind, const LookupOptions& options) {
  const StartTime start = startTimer();
  outputLaunchBanner(options.quiet);
  requireListFile(options.list);
  if (options.rateLimit < 1) refuseOptionValue("The rate limit must be at least 1 request per minute.");
  if (!isUsableApiKey(options.apiKey)) {
    refuseOptionValue("The API key must be printable ASCII characters without blanks. Please specify a valid API key.");
  }
  refuseOutputOverInput(options.list, options.output);
  refuseOutputOverInput(options.list, options.jsonOutput);
  refuseOneFileForBothOutputs(options.output, options.jsonOutput);
  outputCommandIntro(kind.title,
                     {kind.description, "Specify -j results.json to save the original JSON responses.",
                      "The default rate is 4 requests per minute so increase this if you have a premium membership.",
                      "", kind.loadingLine},
                     StepForm::Spaced);
  std::vector<std::string> entries = readEntries(kind, options.list);
  const auto entryCount = static_cast<int64_t>(entries.size());
  echo(std::string(kind.loadedPrefix) + std::to_string(entryCount));
  echo("Rate limit per minute: " + std::to_string(options.rateLimit));
  echo("");
  echo("Estimated time: " + hoursMinutesSeconds(estimatedSeconds(entryCount, options.rateLimit)));
  echo("");

  // Both files are made before the first request, so that a path that cannot be written is found
  // before any quota is spent; a run that ends early removes them.
  OutputFile csvFile;
  OutputFile jsonFile;
  if (!options.output.empty()) {
    openOutputFile(csvFile, options.output);
    writeCsvHeader(kind, csvFile);
  }
  if (!options.jsonOutput.empty()) openOutputFile(jsonFile, options.jsonOutput);
  int64_t maliciousCount = 0;
  const std::vector<ReportedResult> results =
      lookUpAll(kind, std::move(entries), options.apiKey, options.rateLimit,
                options.output.empty() ? nullptr : &csvFile, options.jsonOutput.empty() ? nullptr : &jsonFile,
                maliciousCount);
  echo("");
  echo(std::string(kind.summaryPrefix) + std::to_string(maliciousCount) + std::string(kind.summarySuffix));
  echo("");
  reportResults(kind, results);

  if (!options.output.empty()) {
    const int64_t size = closeOutputFile(csvFile);
    echo("");
    outputSavedFile("Saved CSV results to ", options.output, size);
  }
  if (!options.jsonOutput.empty()) {
    const int64_t size = closeJson(jsonFile, results.size());
    outputSavedFile("Saved JSON responses to ", options.jsonOutput, size);
  }
  echo("");
  outputElapsedTime(start);
}

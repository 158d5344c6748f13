// Throughput of the two passes every timeline command makes: the line count and the
// read-and-parse pass (three member reads per record, as in a typical command), each with the
// number of workers given as the argument (1: the calling thread alone).
// The timeline is named by the environment variable BRENOK_BENCH_TIMELINE.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "general/json.h"
#include "general/parallel_scan.h"
#include "general/scan.h"
#include "general/timeline.h"

namespace {

std::string timelinePath() {
  const char* path = std::getenv("BRENOK_BENCH_TIMELINE");
  return path ? path : "";
}

int64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

void countLines(benchmark::State& state) {
  std::string path = timelinePath();
  if (path.empty()) {
    state.SkipWithError("set BRENOK_BENCH_TIMELINE");
    return;
  }
  int64_t lines = 0;
  ScanSettings settings = defaultScanSettings();
  settings.threadCount = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    lines = countLinesInFile(openScanFile(path), settings);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * fileSize(path));
  state.counters["lines"] = static_cast<double>(lines);
}

void readAndParse(benchmark::State& state) {
  std::string path = timelinePath();
  if (path.empty()) {
    state.SkipWithError("set BRENOK_BENCH_TIMELINE");
    return;
  }
  int64_t hits = 0;
  ScanSettings settings = defaultScanSettings();
  settings.threadCount = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    hits = 0;
    scanJsonLines<int>(
        path, nullptr,
        [](JsonNode record, LineOutput<int>& out) {
          std::string_view channel = requireText(record, "Channel");
          int64_t eventId = requireInt(record, "EventID");
          if (channel == "Sysmon" && eventId == 22 && !requireText(requireMember(record, "Details"), "Query").empty()) {
            emitResult(out, 1);
          }
        },
        [&](int) { ++hits; }, BadLine::EndsRun, settings);
  }
  state.SetBytesProcessed(state.iterations() * fileSize(path));
  state.counters["hits"] = static_cast<double>(hits);
}

}  // namespace

BENCHMARK(countLines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime()->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(readAndParse)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime()->Arg(1)->Arg(2)->Arg(4)->Arg(8);
BENCHMARK_MAIN();

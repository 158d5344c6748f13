// Process-tree assembly and printing on a synthetic family of 100,000 processes: every process
// after the first has a random earlier parent, so the tree is bushy and about log(n) deep on
// average, with a few long branches.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "commands/process/process_tree.h"
#include "general/json.h"

namespace {

constexpr int processCount = 100000;
const std::string targetGuid = "00000000-0000-0000-0000-000000000001";

std::string guidOf(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", i);
  return text;
}

// The lines of a timeline whose first record is the target and whose others descend from it.
const std::vector<std::string>& familyLines() {
  static const std::vector<std::string> lines = [] {
    std::mt19937 random(7);
    std::vector<std::string> out;
    out.reserve(processCount);
    for (int i = 1; i <= processCount; ++i) {
      int parent = i == 1 ? 0 : 1 + static_cast<int>(random() % static_cast<unsigned>(i - 1));
      int minute = static_cast<int>(random() % 60);
      char ts[64];
      std::snprintf(ts, sizeof ts, "2025-03-14 09:%02d:%02d.%03d +01:00", minute, i % 60, i % 1000);
      out.push_back(std::string(R"({"Timestamp":")") + ts +
                    R"(","RuleTitle":"Proc Exec","Channel":"Sysmon","EventID":1,"Details":{"Proc":"C:\\Windows\\System32\\cmd.exe","PID":)" +
                    std::to_string(i) + R"(,"PGUID":")" + guidOf(i) + R"(","ParentPID":)" + std::to_string(parent) +
                    R"(,"ParentPGUID":")" + guidOf(parent) + R"("},"ExtraFieldInfo":{"ParentImage":"x.exe"}})");
    }
    return out;
  }();
  return lines;
}

ProcessCollection collected() {
  ProcessCollection state = startCollection(targetGuid);
  JsonLineParser parser;
  for (const auto& line : familyLines()) forwardPassLine(state, parseJsonText(parser, line));
  backwardCollect(state);
  return state;
}

void assembleTree(benchmark::State& state) {
  const ProcessCollection source = collected();
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<ProcessCollection>(source);
    state.ResumeTiming();
    auto tree = std::make_unique<ProcessTree>(assembleProcessTree(*copy));
    benchmark::DoNotOptimize(tree->nodes.data());
    state.PauseTiming();  // releasing the copies is not part of the assembly
    if (tree->nodes.size() != static_cast<size_t>(processCount) + 1) state.SkipWithError("incomplete tree");
    tree.reset();
    copy.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * processCount);
}
BENCHMARK(assembleTree)->Unit(benchmark::kMillisecond);

// Collection from parsed lines, assembly and rendering of every line.
void collectAssemblePrint(benchmark::State& state) {
  familyLines();
  for (auto _ : state) {
    ProcessCollection collection = collected();
    ProcessTree tree = assembleProcessTree(collection);
    size_t bytes = 0;
    printIndentedProcessTree(tree, [&](std::string_view line) { bytes += line.size() + 1; });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * processCount);
}
BENCHMARK(collectAssemblePrint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

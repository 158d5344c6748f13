// Hash flooding: 131,072 addresses crafted to collide under the standard library's unseeded
// string hash, next to as many ordinary ones, inserted into the string table with the run's keyed
// hash and, for comparison, with the unseeded hash; and the cost of hashing one text.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "colliding_values.h"
#include "general/string_table.h"
#include "general/text_hash.h"

namespace {

// This is 2^17, so an open-addressing table holding every value has at least 2^17 slots, the
// smallest size at which the crafted addresses are sure to pile up.
constexpr size_t valueCount = 131072;

struct UnseededHash {
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The first call builds both lists, whichever one is asked for, and crafting tries about 256 *
// 131,072, or 33.5 million, addresses. Callers must therefore fetch their list outside the timed
// loop.
const std::vector<std::string>& values(bool crafted) {
  static const std::vector<std::string> craftedValues = addressValues(valueCount, true);
  static const std::vector<std::string> ordinaryValues = addressValues(valueCount, false);
  return crafted ? craftedValues : ordinaryValues;
}

template <typename Hash>
void insertValues(benchmark::State& state, bool crafted) {
  struct NoValue {};
  const std::vector<std::string>& texts = values(crafted);
  for (auto _ : state) {
    // A new table for each pass makes every insertion meet a key not yet present; its growth and
    // destruction are timed too.
    StringTable<NoValue, Hash> table;
    for (const std::string& text : texts) valueFor(table, text);
    benchmark::DoNotOptimize(table.entries.size());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

template <typename Hash>
void hashText(benchmark::State& state, std::string_view text) {
  for (auto _ : state) {
    // Passing the text through here keeps the compiler from computing the hash of a constant once
    // and reusing it.
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(Hash{}(text));
  }
}

// BENCHMARK_CAPTURE builds the reported name from the function's name and the label, as in
// keyedInsert/crafted, so each template instance gets a plain wrapper.
void keyedInsert(benchmark::State& state, bool crafted) { insertValues<TextHash>(state, crafted); }
void unseededInsert(benchmark::State& state, bool crafted) { insertValues<UnseededHash>(state, crafted); }
void keyedHash(benchmark::State& state, std::string_view text) { hashText<TextHash>(state, text); }
void unseededHash(benchmark::State& state, std::string_view text) { hashText<UnseededHash>(state, text); }

// The three samples are 12, 38 and 67 bytes long, to show how the cost of a hash grows with
// length.
constexpr std::string_view address = "203.0.113.45";
constexpr std::string_view guid = "{7f3c1a2b-9d4e-4f60-8a1b-2c3d4e5f6a7b}";
constexpr std::string_view stackKey = "Administrator,DC01.corp.example.com,3 - NETWORK,203.0.113.45,WS0042";

}  // namespace

BENCHMARK_CAPTURE(keyedInsert, ordinary, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keyedInsert, crafted, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(unseededInsert, ordinary, false)->Unit(benchmark::kMillisecond);
// Quadratic: one pass takes seconds.
BENCHMARK_CAPTURE(unseededInsert, crafted, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(keyedHash, address, address);
BENCHMARK_CAPTURE(unseededHash, address, address);
BENCHMARK_CAPTURE(keyedHash, guid, guid);
BENCHMARK_CAPTURE(unseededHash, guid, guid);
BENCHMARK_CAPTURE(keyedHash, stack_key, stackKey);
BENCHMARK_CAPTURE(unseededHash, stack_key, stackKey);

BENCHMARK_MAIN();

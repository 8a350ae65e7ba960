// The cost of writing a history answer as JSON text.
#include <benchmark/benchmark.h>

#include "commands/records.h"

namespace tavimor {
namespace {

// All rows are equal and carry a link but no value in the optional field after it, so the 3-row
// and 500-row cases differ only in row count.
std::vector<Snap> history(size_t n) {
  std::vector<Snap> out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back({"/home/user/Pictures/Tavimor/2025-03/snap_2025-03-14_09-26-53-123.png",
                   "2025-03-14T09:26:53.123+01:00", 1920, 1080, "https://example.invalid/i/abc", std::nullopt, true});
  }
  return out;
}

void BM_SerializeHistory(benchmark::State& state) {
  const auto snaps = history(static_cast<size_t>(state.range(0)));
  // The list is built before the loop, so only the conversion to text is timed.
  for (auto _ : state) benchmark::DoNotOptimize(serialize_snap_list(snaps));
}
BENCHMARK(BM_SerializeHistory)->Arg(3)->Arg(500);

}  // namespace
}  // namespace tavimor

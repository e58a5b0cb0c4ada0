// Reading and writing a few years of the program's session records, against nlohmann's own parse and
// dump of the same text.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/stats/session_records.hpp"
#include "platform/json/json.hpp"

namespace {

namespace json = tolvi::json;
using namespace tolvi::data::stats;
using Session = BreathSessionStats;

// Eight sessions a day for three years, eight rounds of four phases each.
std::vector<Session> sessions() {
  using namespace std::chrono;
  // The start has a fraction of a second (08:30:00.250) and the end is whole (08:32:00). Every
  // record shares the two instants.
  const auto started = UtcInstant::from_sys(sys_days(2024y / March / 15) + 8h + 30min + 250ms);
  const auto completed = UtcInstant::from_sys(sys_days(2024y / March / 15) + 8h + 32min);
  std::vector<Session> out;
  // This makes 8 * 365 * 3 = 8760 records, with i as the first member of each. At 32 phases a
  // record that is 280,320 phases in the text.
  for (std::int32_t i = 0; i < 8 * 365 * 3; ++i) {
    Session s{i, started, completed, BreathSessionCompletionType::finished, {}};
    BreathSessionSequenceStats sequence;
    for (int round = 0; round < 8; ++round) {
      for (const auto t :
           {BreathPhaseType::inhale, BreathPhaseType::hold_in, BreathPhaseType::exhale, BreathPhaseType::hold_out}) {
        // The last round of each session uses 0.37 and the seven before it 1.0, so 4 phases in 32
        // carry a number with more digits to read and write.
        sequence.phases.push_back({t, 4000, round == 7 ? 0.37 : 1.0});
      }
    }
    s.sequences.push_back(std::move(sequence));
    out.push_back(std::move(s));
  }
  return out;
}

// Built on the first call and kept for the whole run, so the benchmarks share one set of records
// by reference.
const std::vector<Session>& data() {
  static const std::vector<Session> all = sessions();
  return all;
}
// Made from data() by the program's own writer, so calling this first builds the records too.
const std::string& text() {
  static const std::string all = json::to_string(data());
  return all;
}

void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text()));
  // Iterations times the length of the text gives the rate in bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

// Reads the same text as BM_NlohmannParse, but the result is typed records rather than a generic
// JSON tree.
void BM_FromStr(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json::from_str<std::vector<Session>>(text()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_FromStr)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
  // Parsed before the loop, so only the dump is timed. The ordered type keeps object members in
  // the order of the text.
  const auto value = nlohmann::ordered_json::parse(text());
  for (auto _ : state) benchmark::DoNotOptimize(value.dump());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

void BM_Dump(benchmark::State& state) {
  const auto value = nlohmann::ordered_json::parse(text());
  for (auto _ : state) benchmark::DoNotOptimize(json::dump(value));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_Dump)->Unit(benchmark::kMillisecond);

// Starts from the records, not from a parsed tree as the two dumps do. Its output is the same as
// text(), so the byte count below fits.
void BM_ToString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json::to_string(data()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_ToString)->Unit(benchmark::kMillisecond);

void BM_ToValue(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json::to_value(data()));
}
BENCHMARK(BM_ToValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

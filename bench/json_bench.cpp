// Reading and writing a few years of session records, against nlohmann's own parse and dump of the
// same text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.hpp"

namespace {

namespace json = tolvi::json;

enum class PhaseType { Countdown, Inhale, HoldIn, Exhale, HoldOut };
constexpr auto json_form(json::For<PhaseType>) {
  return json::unit_enum<PhaseType>({{PhaseType::Countdown, "countdown"},
                                     {PhaseType::Inhale, "inhale"},
                                     {PhaseType::HoldIn, "hold-in"},
                                     {PhaseType::Exhale, "exhale"},
                                     {PhaseType::HoldOut, "hold-out"}});
}

struct Phase {
  PhaseType phase_type = PhaseType::Inhale;
  std::uint64_t duration_ms = 0;
  double completion_rate = 0.0;
};
constexpr auto json_form(json::For<Phase>) {
  return json::record<Phase>("Phase", json::field("phase_type", &Phase::phase_type),
                             json::field("duration_ms", &Phase::duration_ms),
                             json::field("completion_rate", &Phase::completion_rate));
}

struct Sequence {
  std::vector<Phase> phases;
};
constexpr auto json_form(json::For<Sequence>) {
  return json::record<Sequence>("Sequence", json::field("phases", &Sequence::phases));
}

enum class CompletionType { Finished, Skipped, Snoozed };
constexpr auto json_form(json::For<CompletionType>) {
  return json::unit_enum<CompletionType>(
      {{CompletionType::Finished, "finished"}, {CompletionType::Skipped, "skipped"}, {CompletionType::Snoozed, "snoozed"}});
}

struct Session {
  std::int32_t id = 0;
  std::string started_date;
  std::optional<std::string> completed_date;
  CompletionType completion_type = CompletionType::Finished;
  std::vector<Sequence> sequences;
};
constexpr auto json_form(json::For<Session>) {
  return json::record<Session>("Session", json::field("id", &Session::id),
                               json::field("started_date", &Session::started_date),
                               json::field("completed_date", &Session::completed_date),
                               json::field("completion_type", &Session::completion_type),
                               json::field("sequences", &Session::sequences));
}

// Eight sessions a day for three years, eight rounds of four phases each.
std::vector<Session> sessions() {
  std::vector<Session> out;
  for (std::int32_t i = 0; i < 8 * 365 * 3; ++i) {
    Session s{i, "2024-03-15T08:30:00.250Z", "2024-03-15T08:32:00Z", CompletionType::Finished, {}};
    Sequence sequence;
    for (int round = 0; round < 8; ++round) {
      for (const PhaseType t : {PhaseType::Inhale, PhaseType::HoldIn, PhaseType::Exhale, PhaseType::HoldOut}) {
        sequence.phases.push_back({t, 4000, round == 7 ? 0.37 : 1.0});
      }
    }
    s.sequences.push_back(std::move(sequence));
    out.push_back(std::move(s));
  }
  return out;
}

const std::vector<Session>& data() {
  static const std::vector<Session> all = sessions();
  return all;
}
const std::string& text() {
  static const std::string all = json::to_string(data());
  return all;
}

void BM_NlohmannParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_FromStr(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(json::from_str<std::vector<Session>>(text()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(BM_FromStr)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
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

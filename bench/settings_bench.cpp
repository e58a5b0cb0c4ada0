// Loading a settings file of 5 to 50 MB (valid, made large by what a hand-edited or
// generated file can hold), through the program's own loader: the time for ten times the bytes
// should be about ten times as long.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "platform/shell/headless/headless.hpp"
#include "settings/settings_file.hpp"

namespace {

namespace fs = std::filesystem;

// The object is left open after a comma, so each shape in filled_to must add at least one more
// member and the closing brace.
constexpr std::string_view head = R"({
  "pattern": {"Static": {"preset_id": 1, "countdown_seconds": 10.0, "rounds": 8}},
  "scheduler": {"interval": {"mode": "fixed", "minutes": 45}, "active_hours": null, "notification": null},
)";

std::string filled_to(std::size_t bytes, std::string_view shape) {
  std::string text(head);
  // The spare 256 bytes leave room for the last entry and the closing text, which run past the
  // target.
  text.reserve(bytes + 256);
  if (shape == "shortcuts") {
    text += R"(  "shortcuts": {"BreathingStarted": [)";
    // The comma goes before each entry but the first, so the array does not end in one.
    for (std::size_t i = 0; text.size() < bytes; ++i)
      text += fmt::format(R"({}{{"name": "shortcut {}"}})", i ? ", " : "", i);
    text += "]}\n}";
  } else if (shape == "unknown keys") {
    // Each of these lines ends in a comma, so one more member has to follow before the brace.
    for (std::size_t i = 0; text.size() < bytes; ++i) text += fmt::format("  \"note {}\": [1, 2.5, \"three\"],\n", i);
    text += "  \"completed_onboarding\": true\n}";
  } else {  // one long string
    text += "  \"note\": \"";
    // Pads to exactly the target, then three closing characters follow. The target must be longer
    // than the text so far, or the unsigned subtraction wraps.
    text.append(bytes - text.size(), 'x');
    text += "\"\n}";
  }
  return text;
}

void load(benchmark::State& state, std::string_view shape) {
  // The argument counts millions of bytes: 5 gives 5,000,000.
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1'000'000;
  std::string root = (fs::temp_directory_path() / "tolvi-settings-bench-XXXXXX").string();
  // mkdtemp replaces the X's in place, so root holds the real folder name from here on.
  if (!::mkdtemp(root.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  ::setenv("XDG_DATA_HOME", root.c_str(), 1);
  // The loader is given this harness's data_dir(), while the file is written by hand under root.
  // The identifier must therefore be the same here and in the paths below.
  tolvi::shell::headless::Harness harness(tolvi::shell::Context{.identifier = "io.tolviapp.breathe.app"});
  fs::create_directories(fs::path(root) / "io.tolviapp.breathe.app");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the loop reads it.
  std::ofstream(fs::path(root) / "io.tolviapp.breathe.app" / "settings.json", std::ios::binary)
      << filled_to(bytes, shape);
  for (auto _ : state) {
    auto settings = tolvi::settings::load_settings_file(harness.app().data_dir());
    benchmark::DoNotOptimize(settings);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  fs::remove_all(root);
}

void BM_LoadShortcuts(benchmark::State& state) { load(state, "shortcuts"); }
void BM_LoadUnknownKeys(benchmark::State& state) { load(state, "unknown keys"); }
// This shape matches neither name tested in filled_to and takes its final branch, as an unknown
// name would.
void BM_LoadLongString(benchmark::State& state) { load(state, "long string"); }

BENCHMARK(BM_LoadShortcuts)->Arg(5)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadUnknownKeys)->Arg(5)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadLongString)->Arg(5)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

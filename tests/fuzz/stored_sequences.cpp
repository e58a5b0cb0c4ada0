// The quick reader of stored sequences against the strict one: whatever text it accepts, it gives
// what the strict reader gives, on its first reading and from its cache; and what the writer
// writes, it accepts. The first byte picks the mode: odd, the rest is a stored text; even, the rest
// describes sequences that are written and read back.
#include <cmath>
#include <cstring>
#include <vector>

#include "data/stats/stored_sequences.hpp"
#include "platform/json/json.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace tolvi;
using data::stats::BreathPhaseType;
using data::stats::BreathSessionSequencePhaseStats;
using data::stats::BreathSessionSequenceStats;
using Sequences = std::vector<BreathSessionSequenceStats>;

namespace {

// Kept across inputs, as a scan keeps it across rows, so its cache meets texts again.
data::stats::WrittenSequencesReader reader;

std::optional<Sequences> quick(std::string_view text) {
  auto read = reader.read(text);
  if (!read) return std::nullopt;
  return Sequences(read->begin(), read->end());
}

// Sequences from bytes: a phase is 1 byte of type and sequence break, 8 of duration, 8 of rate.
Sequences sequences_from(const std::uint8_t* data, std::size_t size) {
  Sequences out(1);
  constexpr std::size_t phase_bytes = 17;
  for (; size >= phase_bytes; data += phase_bytes, size -= phase_bytes) {
    if (data[0] & 0x80) out.emplace_back();
    BreathSessionSequencePhaseStats phase;
    phase.phase_type = static_cast<BreathPhaseType>((data[0] & 0x7f) % 5);
    std::memcpy(&phase.duration_ms, data + 1, 8);
    std::memcpy(&phase.completion_rate, data + 9, 8);
    if (!std::isfinite(phase.completion_rate)) phase.completion_rate = 0.5;  // no JSON number is one
    out.back().phases.push_back(phase);
  }
  return out;
}

void same_as_strict(std::string_view text) {
  const auto first = quick(text);
  if (!first) return;
  const auto strict = json::from_str<Sequences>(text);
  fuzz::check(strict.has_value(), "what the quick reader accepts, the strict one accepts");
  fuzz::check(*first == *strict, "the quick reader gives what the strict one gives");
  // Bit for bit: -0.0 and 0.0 compare equal but are different rates.
  fuzz::check(json::to_string(*first) == json::to_string(*strict), "the same numbers to the last bit");
  const auto again = quick(text);
  fuzz::check(again.has_value() && *again == *first, "a text met again gives the same sequences");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    same_as_strict(fuzz::text(data + 1, size - 1));
    return 0;
  }
  const Sequences value = sequences_from(data + 1, size - 1);
  const std::string text = json::to_string(value);
  const auto read = quick(text);
  fuzz::check(read.has_value(), "the quick reader accepts what the writer writes");
  fuzz::check(json::to_string(*read) == text, "and reads it back bit for bit");
  same_as_strict(text);
  return 0;
}

/*
 * Holds the quick reader of stored sequences against the strict JSON reader.
 * WrittenSequencesReader takes text in the form json::to_string gives and returns nothing for
 * other layouts, which are then the strict reader's business. What it does accept must read the
 * same both ways. The last test keeps one reader through many texts, because state left from one
 * text could show in the next.
 */
#include "data/stats/stored_sequences.hpp"

#include <gtest/gtest.h>

#include "platform/json/json.hpp"

namespace tolvi::data::stats {
namespace {

using Sequences = std::vector<BreathSessionSequenceStats>;
using Type = BreathPhaseType;

std::optional<Sequences> strict(std::string_view text) {
  auto read = json::from_str<Sequences>(text);
  if (!read) return std::nullopt;
  return *read;
}

// Copies the sequences out at once, so a later read with the same reader cannot change a result
// already returned.
std::optional<Sequences> quick(WrittenSequencesReader& reader, std::string_view text) {
  auto read = reader.read(text);
  if (!read) return std::nullopt;
  return Sequences(read->begin(), read->end());
}

// The reader ends with this call; the copy made above is what allows the result to outlive it.
std::optional<Sequences> quick(std::string_view text) {
  WrittenSequencesReader reader;
  return quick(reader, text);
}

TEST(WrittenSequences, WhatTheWriterWritesReadsAsTheStrictReaderReadsIt) {
  // Covers no sequences, a sequence without phases, each phase type, the largest 64-bit duration,
  // and rates written with an exponent, a sign or seventeen digits.
  const std::vector<Sequences> values{
      {},
      {{}},
      {{{{Type::countdown, 10000, 1.0}, {Type::inhale, 4000, 0.0}, {Type::hold_in, 0, 0.25}}},
       {{{Type::exhale, 18446744073709551615u, 0.1}, {Type::hold_out, 1, 1.5e-7}}}},
      {{{{Type::inhale, 4000, 1e16}, {Type::exhale, 4000, 123.456}, {Type::hold_out, 4000, -0.5}}}},
      {{{{Type::inhale, 4000, -0.0}, {Type::exhale, 4000, 0.30000000000000004}}}}};
  for (const Sequences& value : values) {
    const std::string text = json::to_string(value);
    const auto read = quick(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, value) << text;
    ASSERT_EQ(strict(text), read) << text;
  }
}

TEST(WrittenSequences, AnyOtherTextIsLeftToTheStrictReader) {
  const std::string phase = R"("phase_type":"inhale","duration_ms":4000,"completion_rate":1.0)";
  // No result means "not in the written form", not "invalid". Spaces, reordered keys and the
  // escaped letter are still valid JSON, while a missing bracket or trailing text is broken. The
  // duration 18446744073709551616 is one more than 64 bits hold, and 1e999 is beyond a double.
  for (const std::string& text : std::vector<std::string>{
           " []",
           "[] ",
           R"([{"phases":[{)" + phase + R"(}]}, {"phases":[]}])",
           R"([{"phases":[{"duration_ms":4000,"phase_type":"inhale","completion_rate":1.0}]}])",
           R"([{"phases":[{)" + phase + R"(,"phase_type":"exhale"}]}])",
           R"([{"phases":[{)" + phase + R"(,"extra":[[[]]]}]}])",
           R"([{"phases":[{"phase_type":"inh\u0061le","duration_ms":4000,"completion_rate":1.0}]}])",
           R"([{"phases":[{"phase_type":"inhale","duration_ms":04000,"completion_rate":1.0}]}])",
           R"([{"phases":[{"phase_type":"inhale","duration_ms":4000.0,"completion_rate":1.0}]}])",
           R"([{"phases":[{"phase_type":"inhale","duration_ms":18446744073709551616,"completion_rate":1.0}]}])",
           R"([{"phases":[{"phase_type":"inhale","duration_ms":4000,"completion_rate":-0}]}])",
           R"([{"phases":[{"phase_type":"inhale","duration_ms":4000,"completion_rate":1.}]}])",
           R"([{"phases":[{"phase_type":"inhale","duration_ms":4000,"completion_rate":1e999}]}])",
           R"([{"phases":[{"phase_type":"inhale","duration_ms":4000,"completion_rate":"1"}]}])",
           R"([{"phases":[{"phase_type":"hold","duration_ms":4000,"completion_rate":1.0}]}])",
           R"([{"phases":[{)" + phase + R"(}],}])",
           R"([{"phases":[{)" + phase + "}]}",
           R"([{"phases":[{)" + phase + R"(}]}]x)",
       }) {
    EXPECT_EQ(quick(text), std::nullopt) << text;
  }
  // Integers are rates too, for both readers.
  const std::string whole = R"([{"phases":[{"phase_type":"inhale","duration_ms":4000,"completion_rate":1}]}])";
  EXPECT_EQ(quick(whole), strict(whole));
}

TEST(WrittenSequences, OneReaderGivesEachTextOnlyItsOwnSequences) {
  // Longer and shorter texts in turn, more of them than the reader keeps, each met again later and
  // refused ones between them: nothing of another text shows.
  std::vector<Sequences> values{
      {{{{Type::inhale, 4000, 1.0}, {Type::exhale, 4000, 0.5}, {Type::hold_out, 2000, 0.0}}}, {{}}},
      {{{{Type::hold_in, 1000, 0.25}}}},
      {},
      {{}, {{{Type::countdown, 3000, 1.0}}}, {{{Type::inhale, 1, 1.0}, {Type::exhale, 2, 1.0}}}}};
  // With the four above this makes fourteen values. These ten differ only in the duration, so
  // their texts are nearly identical and easy to mistake for each other.
  for (std::uint64_t ms = 1; ms <= 10; ++ms) values.push_back({{{{Type::exhale, ms, 0.75}}}});
  WrittenSequencesReader reader;
  for (int round = 0; round < 3; ++round) {
    // The step grows from 1 to 3, so a text comes back after a different number of others in each
    // round.
    for (std::size_t i = 0; i < values.size(); i += round + 1) {
      const std::string text = json::to_string(values[i]);
      EXPECT_EQ(quick(reader, text), values[i]) << text;
      // Without its last bracket the text fails at the very end, when the rest has already been
      // read. The refusal must not spoil the next read of the whole text.
      EXPECT_EQ(quick(reader, text.substr(0, text.size() - 1)), std::nullopt) << text;
      EXPECT_EQ(quick(reader, text), values[i]) << text << ", again";
    }
  }
}

}  // namespace
}  // namespace tolvi::data::stats

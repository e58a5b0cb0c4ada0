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

TEST(WrittenSequences, WhatTheWriterWritesReadsAsTheStrictReaderReadsIt) {
  const std::vector<Sequences> values{
      {},
      {{}},
      {{{{Type::countdown, 10000, 1.0}, {Type::inhale, 4000, 0.0}, {Type::hold_in, 0, 0.25}}},
       {{{Type::exhale, 18446744073709551615u, 0.1}, {Type::hold_out, 1, 1.5e-7}}}},
      {{{{Type::inhale, 4000, 1e16}, {Type::exhale, 4000, 123.456}, {Type::hold_out, 4000, -0.5}}}},
      {{{{Type::inhale, 4000, -0.0}, {Type::exhale, 4000, 0.30000000000000004}}}}};
  for (const Sequences& value : values) {
    const std::string text = json::to_string(value);
    const auto quick = read_written_sequences(text);
    ASSERT_TRUE(quick.has_value()) << text;
    EXPECT_EQ(*quick, value) << text;
    ASSERT_EQ(strict(text), quick) << text;
  }
}

TEST(WrittenSequences, AnyOtherTextIsLeftToTheStrictReader) {
  const std::string phase = R"("phase_type":"inhale","duration_ms":4000,"completion_rate":1.0)";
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
    EXPECT_EQ(read_written_sequences(text), std::nullopt) << text;
  }
  // Integers are rates too, for both readers.
  const std::string whole = R"([{"phases":[{"phase_type":"inhale","duration_ms":4000,"completion_rate":1}]}])";
  EXPECT_EQ(read_written_sequences(whole), strict(whole));
}

}  // namespace
}  // namespace tolvi::data::stats

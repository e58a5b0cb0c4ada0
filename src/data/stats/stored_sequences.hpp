#pragma once
// A quick way through the sequences column for the texts the program writes itself.
//
// The statistics read every stored session, and parsing each one's sequences as general JSON costs
// far more than reading the rows. Every row the program writes holds json::to_string of its
// sequences: no white space, the keys in declared order, integers as plain digits, rates in the
// writer's shortest form. This reader accepts exactly that form and nothing else, giving the value
// the strict reader would give for the same text; for any other text (white space, another key
// order, a repeated or unknown key, an escape, anything the strict reader might refuse) it answers
// none, and the caller reads the text with the strict reader, whose rules and error texts then
// apply unchanged.
#include <optional>
#include <string_view>
#include <vector>

#include "data/stats/session_records.hpp"

namespace tolvi::data::stats {

std::optional<std::vector<BreathSessionSequenceStats>> read_written_sequences(std::string_view text);

}  // namespace tolvi::data::stats

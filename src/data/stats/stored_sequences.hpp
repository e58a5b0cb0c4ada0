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
//
// A scan reads thousands of rows one after the other. Their texts repeat (every finished session of
// a pattern holds the same one), so the reader keeps the last few texts it read with their
// sequences and gives a text met again without reading it again. A new text is read into the
// buffers of the oldest one kept, so once they have grown a scan hardly allocates.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/stats/session_records.hpp"

namespace tolvi::data::stats {

class WrittenSequencesReader {
 public:
  // The sequences of `text`, valid until the next read; none when `text` is not in the written form.
  std::optional<std::span<const BreathSessionSequenceStats>> read(std::string_view text);

 private:
  // A text read, and its sequences: the first `used` of `sequences`.
  struct Read {
    std::string text;  // empty: the entry holds no text (no stored text is empty)
    std::vector<BreathSessionSequenceStats> sequences;
    std::size_t used = 0;
  };
  // A session's text is a few kilobytes; much longer ones are read but not kept.
  static constexpr std::size_t kept_text_size = 64 * 1024;

  static bool parse(std::string_view text, Read& into);

  std::array<Read, 8> recent_;
  std::size_t next_ = 0;  // the entry the next text read goes into
};

}  // namespace tolvi::data::stats

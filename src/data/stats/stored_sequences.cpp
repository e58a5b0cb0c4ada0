/*
 * Matches a stored text against the one spelling it accepts, byte by byte, and keeps the last few
 * results. `read` first looks for the same text among the kept entries, and on a miss has `parse`
 * fill the entry at `next_`. `parse` handles the outer array and `read_phases` each inner one,
 * both moving one Cursor forward through the text. The first mismatch returns false up the chain
 * and becomes `nullopt`, so a half-filled entry is never handed out.
 */
#include "data/stats/stored_sequences.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace tolvi::data::stats {
namespace {

// A position in the text that only moves forward. A `literal` that does not match leaves it where
// it was, so callers can try one text and then another. The number readers may stop partway, so
// after a false from them the parse has to be given up.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const { return at_ == end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

  template <std::size_t N>
  bool starts_with(const char (&text)[N]) const {
    // N counts the literal's closing zero byte, which the text does not hold.
    constexpr std::size_t size = N - 1;
    return left() >= size && std::memcmp(at_, text, size) == 0;
  }

  template <std::size_t N>
  bool literal(const char (&text)[N]) {
    if (!starts_with(text)) return false;
    at_ += N - 1;
    return true;
  }

  // A phase's text up to its duration: one of five fixed texts, told apart by its type's name.
  bool phase_start(BreathPhaseType& out) {
    constexpr std::size_t name_at = sizeof(R"({"phase_type":")") - 1;
    // Makes both letters looked at below readable: the first of the name and the one five further
    // on, which tells "hold-in" (i) from "hold-out" (o). They only choose a candidate; `literal`
    // then compares the whole text.
    if (left() <= name_at + 5) return false;
    switch (at_[name_at]) {
      case 'c': out = BreathPhaseType::countdown; return literal(R"({"phase_type":"countdown","duration_ms":)");
      case 'i': out = BreathPhaseType::inhale; return literal(R"({"phase_type":"inhale","duration_ms":)");
      case 'e': out = BreathPhaseType::exhale; return literal(R"({"phase_type":"exhale","duration_ms":)");
      case 'h':
        if (at_[name_at + 5] == 'i') {
          out = BreathPhaseType::hold_in;
          return literal(R"({"phase_type":"hold-in","duration_ms":)");
        }
        out = BreathPhaseType::hold_out;
        return literal(R"({"phase_type":"hold-out","duration_ms":)");
      default: return false;
    }
  }

  // Plain digits without a leading zero, within 64 bits.
  bool unsigned_integer(std::uint64_t& out) {
    const char* start = at_;
    std::uint64_t value = 0;
    // Nineteen digits always fit; only a twentieth can overflow.
    const char* fits = left() < 19 ? end_ : at_ + 19;
    for (; at_ != fits && *at_ >= '0' && *at_ <= '9'; ++at_) value = value * 10 + static_cast<unsigned>(*at_ - '0');
    // For 18446744073709551615 the last step is 18446744073709551610 + 5, which fits; a final 6
    // overflows in the addition and is refused.
    for (; at_ != end_ && *at_ >= '0' && *at_ <= '9'; ++at_) {
      if (__builtin_mul_overflow(value, 10u, &value) ||
          __builtin_add_overflow(value, static_cast<unsigned>(*at_ - '0'), &value))
        return false;
    }
    // Refuses an empty run of digits and "07", but takes a lone "0".
    if (at_ == start || (*start == '0' && at_ - start > 1)) return false;
    out = value;
    return true;
  }

  // A JSON number. An integer with a minus sign is left to the strict reader, which reads -0 as 0
  // where from_chars gives -0.0.
  bool number(double& out) {
    // Nearly every stored rate is one of these two, and the rate ends its phase.
    if (starts_with("1.0}")) {
      out = 1.0;
      // Steps over the rate only; the brace is left for `read_phases` to match.
      at_ += 3;
      return true;
    }
    if (starts_with("0.0}")) {
      out = 0.0;
      at_ += 3;
      return true;
    }
    const char* start = at_;
    const bool negative = at_ != end_ && *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_) return false;
    // A leading zero stands alone: in "01" the scan stops before the 1, and the caller then misses
    // its closing brace.
    if (*at_ == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    bool integer = true;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (!digits()) return false;
      integer = false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!digits()) return false;
      integer = false;
    }
    if (negative && integer) return false;
    // The scan above has settled the grammar, as from_chars alone would also take ".5" or "inf". A
    // value out of range, such as 1e999, comes back as an error and is refused.
    const auto [ptr, error] = std::from_chars(start, at_, out);
    return error == std::errc() && ptr == at_;
  }

 private:
  bool digits() {
    const char* start = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != start;
  }

  const char* at_;
  const char* end_;
};

// Starts just after the opening bracket and returns true once the closing one is consumed. It
// appends, so the caller must pass an empty vector.
bool read_phases(Cursor& in, std::vector<BreathSessionSequencePhaseStats>& phases) {
  if (in.literal("]")) return true;
  for (;;) {
    // Read straight into its place in the buffer.
    auto& phase = phases.emplace_back();
    if (!in.phase_start(phase.phase_type) || !in.unsigned_integer(phase.duration_ms) ||
        !in.literal(R"(,"completion_rate":)") || !in.number(phase.completion_rate) || !in.literal("}"))
      return false;
    // A comma demands another phase, so a trailing comma fails on the next round.
    if (in.literal(",")) continue;
    return in.literal("]");
  }
}

}  // namespace

bool WrittenSequencesReader::parse(std::string_view text, Read& into) {
  Cursor in(text);
  into.used = 0;
  if (!in.literal("[")) return false;
  if (!in.literal("]")) {
    for (;;) {
      if (!in.literal(R"({"phases":[)")) return false;
      if (into.used == into.sequences.size()) into.sequences.emplace_back();
      // Taken after any growth of `sequences`, which would move the elements. Those past `used`
      // may still hold phases of an earlier text.
      auto& phases = into.sequences[into.used++].phases;
      phases.clear();
      if (!read_phases(in, phases) || !in.literal("}")) return false;
      if (in.literal(",")) continue;
      if (!in.literal("]")) return false;
      break;
    }
  }
  return in.at_end();
}

std::optional<std::span<const BreathSessionSequenceStats>> WrittenSequencesReader::read(std::string_view text) {
  for (const Read& seen : recent_) {
    // An entry without a text is passed over, or an empty input would match it.
    if (!seen.text.empty() && seen.text == text)
      return std::span<const BreathSessionSequenceStats>(seen.sequences.data(), seen.used);
  }
  Read& entry = recent_[next_];
  entry.text.clear();  // until the text has been read into it
  if (!parse(text, entry)) return std::nullopt;
  // A longer text leaves `next_` alone, so the next new text overwrites this same entry.
  if (text.size() <= kept_text_size) {
    entry.text.assign(text);
    next_ = (next_ + 1) % recent_.size();
  }
  return std::span<const BreathSessionSequenceStats>(entry.sequences.data(), entry.used);
}

}  // namespace tolvi::data::stats

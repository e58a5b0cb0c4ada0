#include "data/stats/stored_sequences.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace tolvi::data::stats {
namespace {

// The shortest phase the writer can produce, for reserving room.
constexpr std::size_t shortest_phase = sizeof(R"({"phase_type":"inhale","duration_ms":0,"completion_rate":0})") - 1;

class Cursor {
 public:
  explicit Cursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const { return at_ == end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

  template <std::size_t N>
  bool literal(const char (&text)[N]) {
    constexpr std::size_t size = N - 1;
    if (left() < size || std::memcmp(at_, text, size) != 0) return false;
    at_ += size;
    return true;
  }

  // The phase type's name and its closing quote.
  bool phase_type(BreathPhaseType& out) {
    if (at_ == end_) return false;
    switch (*at_) {
      case 'c': out = BreathPhaseType::countdown; return literal("countdown\"");
      case 'i': out = BreathPhaseType::inhale; return literal("inhale\"");
      case 'e': out = BreathPhaseType::exhale; return literal("exhale\"");
      case 'h':
        if (literal("hold-in\"")) {
          out = BreathPhaseType::hold_in;
          return true;
        }
        out = BreathPhaseType::hold_out;
        return literal("hold-out\"");
      default: return false;
    }
  }

  // Plain digits without a leading zero, within 64 bits.
  bool unsigned_integer(std::uint64_t& out) {
    const char* start = at_;
    std::uint64_t value = 0;
    for (; at_ != end_ && *at_ >= '0' && *at_ <= '9'; ++at_) {
      if (__builtin_mul_overflow(value, 10u, &value) ||
          __builtin_add_overflow(value, static_cast<unsigned>(*at_ - '0'), &value))
        return false;
    }
    if (at_ == start || (*start == '0' && at_ - start > 1)) return false;
    out = value;
    return true;
  }

  // A JSON number. An integer with a minus sign is left to the strict reader, which reads -0 as 0
  // where from_chars gives -0.0.
  bool number(double& out) {
    // Nearly every stored rate is one of these two.
    if (left() >= 4 && at_[1] == '.' && at_[2] == '0' && (at_[0] == '1' || at_[0] == '0') &&
        (at_[3] == '}' || at_[3] == ',')) {
      out = at_[0] == '1' ? 1.0 : 0.0;
      at_ += 3;
      return true;
    }
    const char* start = at_;
    const bool negative = at_ != end_ && *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_) return false;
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

bool read_phases(Cursor& in, std::vector<BreathSessionSequencePhaseStats>& phases) {
  if (in.literal("]")) return true;
  phases.reserve(in.left() / shortest_phase + 1);
  for (;;) {
    BreathSessionSequencePhaseStats phase;
    if (!in.literal(R"({"phase_type":")") || !in.phase_type(phase.phase_type) ||
        !in.literal(R"(,"duration_ms":)") || !in.unsigned_integer(phase.duration_ms) ||
        !in.literal(R"(,"completion_rate":)") || !in.number(phase.completion_rate) || !in.literal("}"))
      return false;
    phases.push_back(phase);
    if (in.literal(",")) continue;
    return in.literal("]");
  }
}

}  // namespace

std::optional<std::vector<BreathSessionSequenceStats>> read_written_sequences(std::string_view text) {
  Cursor in(text);
  std::vector<BreathSessionSequenceStats> sequences;
  if (!in.literal("[")) return std::nullopt;
  if (!in.literal("]")) {
    for (;;) {
      if (!in.literal(R"({"phases":[)") || !read_phases(in, sequences.emplace_back().phases) || !in.literal("}"))
        return std::nullopt;
      if (in.literal(",")) continue;
      if (!in.literal("]")) return std::nullopt;
      break;
    }
  }
  if (!in.at_end()) return std::nullopt;
  return sequences;
}

}  // namespace tolvi::data::stats

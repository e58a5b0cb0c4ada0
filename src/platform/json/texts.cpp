#include "platform/json/detail/texts.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <system_error>

#include "platform/utf8/utf8.hpp"

namespace tolvi::json::detail {
namespace {

// Lays out the shortest round-trip digits of a finite, non-zero `v`. With digits d1..dn and
// v = 0.d1..dn x 10^kk, decimals are written for lowest_decimal <= kk <= 16 and exponents otherwise.
void append_shortest(std::string& out, double v, int lowest_decimal) {
  if (v == 0.0) {
    out += std::signbit(v) ? std::string_view("-0.0") : std::string_view("0.0");
    return;
  }
  // A whole number below 1e16 has its own digits as its shortest form (every even number up to
  // there is a double, so none can be told by fewer digits): written as an integer, much quicker.
  if (std::fabs(v) < 1e16) {
    const auto whole = static_cast<std::int64_t>(v);
    if (static_cast<double>(whole) == v) {
      std::array<char, 24> digits{};
      const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), whole);
      out.append(digits.data(), written.ptr);
      out += std::string_view(".0");
      return;
    }
  }
  std::array<char, 32> buffer{};
  // The scientific form of the shortest round-trip digits: "-d.ddde+XX".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, std::chars_format::scientific);
  const char* p = buffer.data();
  if (*p == '-') {
    out += '-';
    ++p;
  }
  std::array<char, 24> digits{};
  int n = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[static_cast<std::size_t>(n++)] = *p;
  }
  int exponent = 0;
  ++p;
  if (*p == '+') ++p;
  std::from_chars(p, result.ptr, exponent);
  const int kk = exponent + 1;
  const char* d = digits.data();

  if (kk - n >= 0 && kk <= 16) {  // 1234e7 -> 12340000000.0
    out.append(d, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(kk - n), '0');
    out += std::string_view(".0");
  } else if (kk > 0 && kk <= 16) {  // 1234e-2 -> 12.34
    out.append(d, static_cast<std::size_t>(kk));
    out += '.';
    out.append(d + kk, static_cast<std::size_t>(n - kk));
  } else if (kk <= 0 && kk >= lowest_decimal) {  // 1234e-6 -> 0.001234
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(d, static_cast<std::size_t>(n));
  } else {  // 1234e30 -> 1.234e33
    out += d[0];
    if (n > 1) {
      out += '.';
      out.append(d + 1, static_cast<std::size_t>(n - 1));
    }
    out += 'e';
    std::array<char, 8> e{};
    const auto written = std::to_chars(e.data(), e.data() + e.size(), kk - 1);
    out.append(e.data(), written.ptr);
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes are not UTF-8.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  const std::size_t length = utf8::sequence_length(s, i);
  if (length != 0) cp = utf8::code_point(s.substr(i, length));
  return length;
}

// Characters a Rust debug text escapes: controls, separators other than the space, formatting
// characters and private-use characters (the unassigned and combining ones are not told apart here).
bool is_invisible(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr std::array<Range, 32> ranges{{
      {0x0000, 0x001F},   {0x007F, 0x009F},     {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
      {0x061C, 0x061C},   {0x06DD, 0x06DD},     {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},     {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x2064},
      {0x2066, 0x206F},   {0x3000, 0x3000},     {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
      {0xFFFE, 0xFFFF},   {0x110BD, 0x110BD},   {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},   {0xE0020, 0xE007F}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
      {0xFFFFE, 0xFFFFF}, {0x10FFFE, 0x10FFFF},
  }};
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

constexpr std::string_view hex_digits = "0123456789abcdef";

// is_plain_byte as a table: strings are looked at byte by byte.
constexpr std::array<bool, 256> plain_bytes = [] {
  std::array<bool, 256> plain{};
  for (std::size_t b = 0; b < plain.size(); ++b) plain[b] = is_plain_byte(static_cast<unsigned char>(b));
  return plain;
}();
constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

void append_number(std::string& out, double v) { append_shortest(out, v, -4); }

void append_debug_number(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
  } else {
    append_shortest(out, v, -3);
  }
}

void append_plain_string(std::string& out, std::string_view s, std::string_view tail) {
  out += '"';
  out += s;
  out += '"';
  out += tail;
}

void append_string(std::string& out, std::string_view s, std::string_view tail) {
  std::size_t i = 0;
  while (i < s.size() && plain_bytes[static_cast<unsigned char>(s[i])]) ++i;
  if (i == s.size()) return append_plain_string(out, s, tail);
  out += '"';
  out.append(s.data(), i);
  std::size_t clean = i;  // start of the bytes not yet copied
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (plain_bytes[b]) {
      ++i;
      continue;
    }
    if (b >= 0x80) {
      char32_t cp = 0;
      const std::size_t length = decode_utf8(s, i, cp);
      if (length != 0) {
        i += length;
        continue;
      }
    }
    out.append(s.data() + clean, i - clean);
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += hex_digits[b >> 4];
          out += hex_digits[b & 0xF];
        } else {
          out += replacement;
        }
    }
    clean = ++i;
  }
  out.append(s.data() + clean, s.size() - clean);
  out += '"';
  out += tail;
}

void append_debug_string(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t length = decode_utf8(s, i, cp);
    if (length == 0) {
      out += replacement;
      ++i;
      continue;
    }
    switch (cp) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      default:
        if (is_invisible(cp)) {
          std::array<char, 8> hex{};
          const auto written = std::to_chars(hex.data(), hex.data() + hex.size(), static_cast<std::uint32_t>(cp), 16);
          out += "\\u{";
          out.append(hex.data(), written.ptr);
          out += '}';
        } else {
          out.append(s.data() + i, length);
        }
    }
    i += length;
  }
  out += '"';
}

}  // namespace tolvi::json::detail

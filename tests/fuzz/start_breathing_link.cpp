// Start-breathing links as the link handler reads them: the URL, its query as form data, and the
// pattern and notification it carries, held to the bounds a link may ask for.
#include <cmath>
#include <variant>

#include "deep_linking/deep_linking.hpp"
#include "platform/url/url.hpp"
#include "settings/json.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace tolvi;

namespace {

const std::string* first(const url::FormPairs& pairs, std::string_view key) {
  for (const auto& [name, value] : pairs)
    if (name == key) return &value;
  return nullptr;
}

void read_link_values(const url::FormPairs& pairs) {
  if (const auto* text = first(pairs, "pattern")) {
    if (auto pattern = json::from_str<settings::BreathingPatternConfig>(*text)) {
      const auto clamped = deep_linking::clamp_link_pattern(*pattern);
      if (const auto* fixed = std::get_if<settings::BreathingPatternConfigStatic>(&clamped)) {
        fuzz::check(fixed->rounds <= 1'000, "a link's rounds are held to 1,000");
        fuzz::check(fixed->countdown_seconds >= 0.0 && fixed->countdown_seconds <= 3'600.0 &&
                        !std::signbit(fixed->countdown_seconds),
                    "a link's countdown is held to 0..3,600 s");
      }
    }
  }
  if (const auto* text = first(pairs, "notification")) {
    if (auto notification = json::from_str<settings::Notification>(*text))
      fuzz::check(deep_linking::clamp_link_notification(*notification).duration <= 3'600,
                  "a link's preamble is held to 3,600 s");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text(data, size);

  // The form reader on its own, on any text.
  const auto pairs = url::decode_form(input);
  std::size_t separators = 0;
  for (char c : input) separators += c == '&';
  fuzz::check(pairs.size() <= separators + 1, "no more pairs than the form has parts");
  read_link_values(pairs);

  auto link = url::Url::parse(input);
  if (!link) return 0;
  fuzz::check(!link->description().empty(), "a URL describes itself");
  fuzz::check(link->query().has_value() || link->query_pairs().empty(), "no pairs without a query");
  read_link_values(link->query_pairs());
  return 0;
}

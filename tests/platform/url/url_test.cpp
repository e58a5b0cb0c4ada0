/*
 * Checks how URLs, deep links above all, are split into parts and how their queries are decoded
 * into name and value pairs. `Url::parse` yields either a URL or an error text, and the tables
 * give the expected parts or the exact error for each input. `decode_form` is tested alone first
 * and then through `query_pairs` on a whole link.
 */
#include "platform/url/url.hpp"

#include <gtest/gtest.h>

namespace tolvi::url {
namespace {

// What a parsed URL should consist of, compared as a whole. Port and query are optional because
// absent and empty differ: a link ending in "?" has an empty query, one without it has none.
struct Parts {
  std::string scheme, host;
  std::optional<std::uint16_t> port;
  std::string path;
  std::optional<std::string> query;
  bool operator==(const Parts&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `Parts`. An absent query prints as "(none)" to keep it apart from an empty one.
void PrintTo(const Parts& p, std::ostream* os) {
  *os << p.scheme << " | " << p.host << " | " << (p.port ? std::to_string(*p.port) : "-") << " | " << p.path << " | "
      << p.query.value_or("(none)");
}

struct ParseCase {
  const char* name;
  std::string text;
  Parts parts;
};

// The scheme is lowered while the host keeps its case, a missing path after a host reads as "/",
// and the fragment shows up in none of the parts.
TEST(Url, ReadsTheParts) {
  const ParseCase cases[] = {
      {"a start-breathing link with encoded JSON",
       "tolviapp-io://start-breathing?pattern=%7B%22Static%22%3A%7B%22rounds%22%3A6%7D%7D",
       {"tolviapp-io", "start-breathing", {}, "/", "pattern=%7B%22Static%22%3A%7B%22rounds%22%3A6%7D%7D"}},
      {"raw JSON in the query",
       R"(tolviapp-io://start-breathing?pattern={"Static":{"rounds":6}})",
       {"tolviapp-io", "start-breathing", {}, "/", R"(pattern={"Static":{"rounds":6}})"}},
      {"host case kept, scheme lowered",
       "TOLVIAPP-IO://Start-Breathing",
       {"tolviapp-io", "Start-Breathing", {}, "/", {}}},
      {"a question mark and nothing after it",
       "tolviapp-io://start-breathing?",
       {"tolviapp-io", "start-breathing", {}, "/", ""}},
      {"path, port and fragment",
       "https://Example.org:8443/a/b?c=d#part",
       {"https", "Example.org", 8443, "/a/b", "c=d"}},
      {"a file URL has no host", "file:///etc/hosts", {"file", "", {}, "/etc/hosts", {}}},
      // Without two slashes other schemes have no host, whatever curl makes of them.
      {"no slash after the colon",
       "tolviapp-io:start-breathing?pattern=%7B%7D#x",
       {"tolviapp-io", "", {}, "start-breathing", "pattern=%7B%7D"}},
      {"one slash", "tolviapp-io:/start-breathing", {"tolviapp-io", "", {}, "/start-breathing", {}}},
      {"three slashes", "tolviapp-io:///start-breathing?", {"tolviapp-io", "", {}, "/start-breathing", ""}},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.text);
    ASSERT_TRUE(url.has_value()) << c.name << ": " << url.error();
    EXPECT_EQ((Parts{url->scheme(), url->host(), url->port(), url->path(), url->query()}), c.parts) << c.name;
    // The text comes back exactly as given, with the scheme's capitals and the fragment that the
    // parts leave out.
    EXPECT_EQ(url->text(), c.text) << c.name;
  }
}

struct RefusalCase {
  const char* name;
  std::string text;
  const char* error;
};

// The nul case passes its length: 29 characters of link, the nul and the x make 31. Built from the
// bare literal, the string would end at the nul and read as a good link.
TEST(Url, RefusesWhatIsNotAUrl) {
  const RefusalCase cases[] = {
      {"words", "not a url", "invalid URL: Bad scheme"},
      {"empty", "", "invalid URL: Bad scheme"},
      {"no host", "tolviapp-io://", "invalid URL: No host part in the URL"},
      {"a space in the query", "tolviapp-io://start-breathing?a b", "invalid URL: Bad query"},
      {"port out of range", "tolviapp-io://start-breathing:99999",
       "invalid URL: Port number was not a decimal number between 0 and 65535"},
      {"a space without a host", "tolviapp-io:start breathing", "invalid URL: Malformed input to a URL function"},
      {"a nul byte", std::string("tolviapp-io://start-breathing\0x", 31),
       "invalid URL: Malformed input to a URL function"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.text);
    // The message is only evaluated when the assertion fails, and then there is a URL to print.
    ASSERT_FALSE(url.has_value()) << c.name << " read as " << url->text();
    EXPECT_EQ(url.error(), c.error) << c.name;
  }
}

struct FormCase {
  const char* name;
  std::string form;
  FormPairs pairs;
};

// The text is split at & and at the first = before escapes are decoded, which is why x%26y stays
// one value. A piece with no characters is skipped, but "=b" is a pair with an empty name. Bytes
// that are not UTF-8, such as %FF, come through unchanged.
TEST(DecodeForm, ReadsPairsInOrder) {
  const FormCase cases[] = {
      {"two pairs", "a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"plus and percent escapes", "name=Focus+mode%21&k%20ey=v", {{"name", "Focus mode!"}, {"k ey", "v"}}},
      {"an escaped plus stays a plus", "sum=1%2B1", {{"sum", "1+1"}}},
      {"a pair without =", "flag&x=1", {{"flag", ""}, {"x", "1"}}},
      {"repeated names are kept", "a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      {"empty pieces are skipped", "&&a=&=b&", {{"a", ""}, {"", "b"}}},
      {"split at the first =", "eq=a=b", {{"eq", "a=b"}}},
      {"an escaped & does not split", "q=x%26y", {{"q", "x&y"}}},
      {"broken escapes stay as written", "x=%ZZ%4", {{"x", "%ZZ%4"}}},
      {"escaped JSON",
       "pattern=%7B%22Static%22%3A%7B%22preset_id%22%3A2%2C%22countdown_seconds%22%3A5.0%7D%7D",
       {{"pattern", R"({"Static":{"preset_id":2,"countdown_seconds":5.0}})"}}},
      {"bytes kept as decoded", "s=%C3%A9&bad=%FF", {{"s", "\xC3\xA9"}, {"bad", "\xFF"}}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_form(c.form), c.pairs) << c.name;
}

// The raw & between the two parameters splits them, while the JSON inside each is escaped and
// comes out whole.
TEST(Url, QueryPairsOfADeepLink) {
  auto url = Url::parse(
      "tolviapp-io://start-breathing?pattern=%7B%22Static%22%3A%7B%22rounds%22%3A6%7D%7D"
      "&notification=%7B%22notification_type%22%3A%22BreathingPrompt%22%2C%22duration%22%3A15%7D");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->query_pairs(),
            (FormPairs{{"pattern", R"({"Static":{"rounds":6}})"},
                       {"notification", R"({"notification_type":"BreathingPrompt","duration":15})"}}));
  // No query gives an empty list and no error.
  EXPECT_EQ(Url::parse("tolviapp-io://start-breathing")->query_pairs(), FormPairs{});
}

TEST(Url, DescriptionIsTheTextQuoted) {
  EXPECT_EQ(Url::parse("tolviapp-io://start-breathing")->description(), R"("tolviapp-io://start-breathing")");
  // Quotes inside the text are escaped with a backslash, so the description stays one quoted
  // string.
  EXPECT_EQ(Url::parse(R"(tolviapp-io://start-breathing?pattern={"Static":{}})")->description(),
            R"("tolviapp-io://start-breathing?pattern={\"Static\":{}}")");
}

}  // namespace
}  // namespace tolvi::url

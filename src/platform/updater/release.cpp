/*
 * Turns the endpoint's JSON text into an Update, and an Update into the JSON the pages get.
 * read_release decodes the text into the private structs through their json_form descriptions,
 * compares versions, and then picks the package of the target. An empty optional means there is
 * nothing newer, which is kept apart from a failure.
 */
#include "platform/updater/release.hpp"

#include <fmt/format.h>

#include "platform/json/json.hpp"

namespace tolvi::updater {
namespace {

struct PlatformPackage {
  std::string url;
  std::string signature;
};

struct ReleaseDescription {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformPackage> platforms;
};

constexpr auto json_form(json::For<PlatformPackage>) {
  return json::record<PlatformPackage>("PlatformPackage", json::field("url", &PlatformPackage::url),
                                       json::field("signature", &PlatformPackage::signature));
}

constexpr auto json_form(json::For<ReleaseDescription>) {
  return json::record<ReleaseDescription>("ReleaseDescription", json::field("version", &ReleaseDescription::version),
                                          json::field("notes", &ReleaseDescription::notes),
                                          json::field("pub_date", &ReleaseDescription::pub_date),
                                          json::field("platforms", &ReleaseDescription::platforms));
}

}  // namespace

// The version is compared before the platforms are searched, so an old release without a package
// for the target is not an error. With 1.4.0 running, a description of 1.4.0 gives none whatever
// its platforms hold, while 1.5.0 without the target fails.
std::expected<std::optional<Update>, std::string> read_release(std::string_view text, const SemVer& current,
                                                               std::string_view target) {
  auto invalid = [](std::string_view why) {
    return std::unexpected(fmt::format("invalid release description: {}", why));
  };
  auto description = json::from_str<ReleaseDescription>(text);
  if (!description) return invalid(description.error().message);
  auto version = parse_semver(description->version);
  if (!version) return invalid(version.error());
  // Build metadata takes no part in the comparison, so 1.4.0+build.5 is no update for 1.4.0.
  if (*version <= current) return std::optional<Update>{};

  auto package = description->platforms.find(std::string(target));
  if (package == description->platforms.end()) return invalid(fmt::format("no package for {}", target));
  // Offered, such a release could never be downloaded: the check says so instead.
  if (package->second.url.empty()) return invalid(fmt::format("the package for {} has no URL", target));
  // The second parse keeps the keys ReleaseDescription does not name. With `false` as its last
  // argument, bad text gives a discarded value instead of an exception.
  auto raw = shell::Json::parse(text, nullptr, false);
  if (raw.is_discarded()) return invalid("not JSON");
  return Update{.version = *version,
                .current_version = current.text(),
                .date = description->pub_date,
                .body = description->notes,
                .raw = std::move(raw),
                .url = package->second.url,
                .signature = package->second.signature};
}

// An absent date or body is sent as null, so the pages find the same six keys in every handle.
shell::Json update_handle(std::uint32_t rid, const Update& update) {
  return shell::Json{{"rid", rid},
                     {"currentVersion", update.current_version},
                     {"version", update.version.text()},
                     {"date", update.date ? shell::Json(*update.date) : shell::Json()},
                     {"body", update.body ? shell::Json(*update.body) : shell::Json()},
                     {"rawJson", update.raw}};
}

}  // namespace tolvi::updater

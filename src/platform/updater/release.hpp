#pragma once
// The release description the update endpoint serves, and what a check makes of it:
//
//   {"version": "1.4.0", "notes": "…", "pub_date": "2025-05-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/tolvi-1.4.0.tar.gz", "signature": "<base64 minisign file>"}}}
//
// `notes` and `pub_date` may be absent; other keys are left alone.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/types.hpp"
#include "platform/updater/version.hpp"

namespace tolvi::updater {

struct Update {
  SemVer version;
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;  // the release notes
  shell::Json raw;                  // the whole description
  std::string url;                  // of the package for this platform
  std::string signature;            // of that package
};

// The release `text` describes, when it is newer than `current`; none when it is not. Fails with
// "invalid release description: …" when the text does not read as one, or when a newer release
// has no package for `target` ("linux-x86_64").
std::expected<std::optional<Update>, std::string> read_release(std::string_view text, const SemVer& current,
                                                               std::string_view target);

// What the pages get: {rid, currentVersion, version, date, body, rawJson}.
shell::Json update_handle(std::uint32_t rid, const Update& update);

}  // namespace tolvi::updater

#pragma once
// Installing an update on Linux: the package is a .tar.gz of the program's install tree (bin/,
// share/, … at its root). It is unpacked into a new folder beside the running installation, which
// is then swapped with it in one step (renameat2 with RENAME_EXCHANGE), so the installation is
// always either the old tree or the new one. Only a self-contained installation, one that holds
// the marker file at its root, is replaced: a prefix the program shares with others (/usr) never is.
//
// The marker names the version the tree holds; since the archive is what the signature covers,
// that is the version the package was signed as. Before the swap the new tree is read back against
// the archive and its program is run once with `--version`; call this only once the package's
// signature has verified.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/updater/version.hpp"

namespace tolvi::updater {

inline constexpr std::string_view installation_marker = ".tolvi-install";

// The folder that holds the bin/ folder of the running executable.
std::expected<std::filesystem::path, std::string> running_installation();

// Unpacks `archive` into the existing folder `into`. Regular files, folders and symbolic links
// only; fails on an entry whose path, or whose link target, leaves `into`, on hard links and
// special files, and on any write the disk did not take whole (what was unpacked so far stays, for
// the caller to remove).
std::expected<void, std::string> unpack_tarball(std::string_view archive, const std::filesystem::path& into);

// Fails unless every entry of `archive` is in `folder` as the archive has it: each file with its
// size and bytes, each link with its target, each folder.
std::expected<void, std::string> verify_unpacked(std::string_view archive, const std::filesystem::path& folder);

struct InstallRequest {
  std::string program;  // the executable the package must hold in bin/
  SemVer version;       // the announced version, which the package's marker must name
  SemVer running;       // the package must be newer than this
  // How long the new program may take to print its version.
  std::chrono::milliseconds start_timeout{30'000};
};

// Replaces `installation` with the tree in `archive`, once there is room for it beside the
// installation, the tree unpacked whole, its marker names `request.version` and its program
// prints that version. On any failure `installation` is left as it was and the new folder is
// removed.
std::expected<void, std::string> install_tree(std::string_view archive, const std::filesystem::path& installation,
                                              const InstallRequest& request);

// Removes the scratch folders that installs into `installation` left behind when they were
// interrupted; the folder of an install still running is locked and kept.
void remove_stale_scratch_folders(const std::filesystem::path& installation);

}  // namespace tolvi::updater

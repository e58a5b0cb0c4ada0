#pragma once
// Installing an update on Linux: the package is a .tar.gz of the program's install tree (bin/,
// share/, … at its root). It is unpacked into a new folder beside the running installation, which
// is then swapped with it in one step (renameat2 with RENAME_EXCHANGE), so the installation is
// always either the old tree or the new one. Only a self-contained installation, one that holds
// the marker file at its root, is replaced: a prefix the program shares with others (/usr) never is.
//
// Nothing of the package is run here; call this only once its signature has verified.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvi::updater {

inline constexpr std::string_view installation_marker = ".tolvi-install";

// The folder that holds the bin/ folder of the running executable.
std::expected<std::filesystem::path, std::string> running_installation();

// Unpacks `archive` into the existing folder `into`. Regular files, folders and symbolic links
// only; fails on an entry whose path, or whose link target, leaves `into`, and on hard links and
// special files (what was unpacked so far stays, for the caller to remove).
std::expected<void, std::string> unpack_tarball(std::string_view archive, const std::filesystem::path& into);

// Replaces `installation` with the tree in `archive`, which must hold the marker and
// bin/`program`. On any failure `installation` is left as it was and the new folder is removed.
std::expected<void, std::string> install_tree(std::string_view archive, const std::filesystem::path& installation,
                                              std::string_view program);

}  // namespace tolvi::updater

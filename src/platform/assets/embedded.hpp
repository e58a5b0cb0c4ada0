#pragma once
// What the build compiles into the program: the front end's files (frontend/dist, or the small
// fixture front end while there is none) and the page bridge script injected into every page.
// Link `tolvi_frontend_files` and `tolvi_bridge_script` for them.
#include <string_view>

#include "platform/assets/assets.hpp"

namespace tolvi::embedded {

assets::AssetTable frontend_files();
std::string_view bridge_script();

// The small fixture front end (tests/fixtures/dist) that the shell's own system test serves, so
// that test does not depend on the real pages. Link `tolvi_fixture_files`.
assets::AssetTable fixture_files();

}  // namespace tolvi::embedded

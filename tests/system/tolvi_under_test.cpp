// The program as shipped plus what the system tests need of it: the control channel
// (control_plugin.hpp) and, when the test's environment names one, its own update server:
//
//   TOLVI_TEST_UPDATE_ENDPOINT  the release description's URL, in place of the maker's server
//   TOLVI_TEST_UPDATE_PUBKEY    the base64 minisign key file packages must verify against
//   TOLVI_TEST_UPDATE_CA        the certificate authority the server's certificate chains to
//
// Built once with the project's version and once with a later one (TOLVI_UNDER_TEST_VERSION), the
// two releases the update test moves between. The shipped `tolvi` reads none of this.
#include <cstdlib>

#include "lib/run.hpp"
#include "tests/system/control_plugin.hpp"

namespace {

void use_test_update_server(tolvi::context::AppContext& context, tolvi::updater::UpdaterOptions& options) {
#ifdef TOLVI_UNDER_TEST_VERSION
  context.identity.version = tolvi::context::parse_version(TOLVI_UNDER_TEST_VERSION);
#endif
  const char* endpoint = std::getenv("TOLVI_TEST_UPDATE_ENDPOINT");
  const char* pubkey = std::getenv("TOLVI_TEST_UPDATE_PUBKEY");
  const char* authority = std::getenv("TOLVI_TEST_UPDATE_CA");
  if (!endpoint || !pubkey) return;
  for (auto& [name, settings] : context.plugin_settings)
    if (name == "updater") settings = tolvi::shell::Json{{"endpoints", {endpoint}}, {"pubkey", pubkey}};
  if (authority) options.ca_file = authority;
}

}  // namespace

int main() {
  tolvi::lib::RunOptions options;
  options.added.push_back(std::make_unique<tolvi::system_test::ControlPlugin>());
  options.adjust = use_test_update_server;
  return tolvi::lib::run(std::move(options));
}

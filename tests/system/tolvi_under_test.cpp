// The program as shipped plus the system test's control channel (control_plugin.hpp).
#include "lib/run.hpp"
#include "tests/system/control_plugin.hpp"

int main() {
  std::vector<std::unique_ptr<tolvi::shell::Plugin>> added;
  added.push_back(std::make_unique<tolvi::system_test::ControlPlugin>());
  return tolvi::lib::run(std::move(added));
}

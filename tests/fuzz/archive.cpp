// Unpacking an update archive: whatever the archive holds, nothing lands outside the folder it is
// unpacked into, and no link left inside leads out of it.
#include <filesystem>
#include <system_error>

#include "platform/updater/install.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/support/temp_dir.hpp"

using namespace tolvi;
namespace fs = std::filesystem;

namespace {

bool inside(const fs::path& path, const fs::path& folder) {
  const auto relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::TempDir root{"tolvi-fuzz-archive"};
  const fs::path into = root.path() / "into";
  std::error_code ec;
  fs::remove_all(into, ec);
  fs::create_directory(into);

  (void)updater::unpack_tarball(fuzz::text(data, size), into);

  // The only thing in the root is the folder itself.
  for (const auto& entry : fs::directory_iterator(root.path()))
    fuzz::check(entry.path() == into, "nothing is written beside the folder");
  const auto real_into = fs::canonical(into);
  for (auto it = fs::recursive_directory_iterator(into); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_symlink()) continue;
    // Where the link leads, as far as the links inside lead: a link to a missing file still names
    // a place, and that place must be inside.
    const auto target = fs::weakly_canonical(it->path(), ec);
    fuzz::check(ec || inside(target, real_into), "no link leads out of the folder");
  }
  return 0;
}

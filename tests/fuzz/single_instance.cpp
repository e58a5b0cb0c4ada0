// The message a later launch hands the running one: read strictly, and what reads is what the
// sending side would write for the same launch.
#include "platform/os/single_instance.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace tolvi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto launch = os::decode_launch(fuzz::text(data, size));
  if (!launch) return 0;
  const auto again = os::decode_launch(os::encode_launch(*launch));
  fuzz::check(again.has_value(), "an encoded launch decodes");
  fuzz::check(*again == *launch, "a launch survives encoding unchanged");
  return 0;
}

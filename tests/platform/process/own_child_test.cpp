// Children of this process found by name, on real child processes: each a `sleep` started through a
// link of the test's own name, which is the name the kernel gives it.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process/detail/child.hpp"
#include "platform/process/own_child.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_until.hpp"

namespace tolvi::process {
namespace {

namespace fs = std::filesystem;
using testing::wait_until;

class OwnChildren : public ::testing::Test {
 protected:
  detail::Child start(const std::string& name) {
    const fs::path link = temp_.path() / name;
    fs::create_symlink("/bin/sleep", link);
    auto child = detail::spawn_child(link, {name, "60"});
    EXPECT_TRUE(child.has_value());
    return std::move(*child);
  }
  static std::vector<pid_t> pids(std::string_view name) {
    std::vector<pid_t> out;
    for (const auto& child : own_children(name)) out.push_back(child.pid());
    return out;
  }

  testing::TempDir temp_{"tolvi-own-child"};
};

// Three children run at once, so each lookup must also leave the other two out.
TEST_F(OwnChildren, AreFoundByTheNameTheKernelKeepsAndToldStoppedOrRunning) {
  auto napper = start("tolvi-napper");
  auto other = start("tolvi-other");
  // The kernel keeps 15 bytes of a name: a longer one is found by them.
  auto long_named = start("tolvi-a-long-process-name");
  // The name appears only once the child has executed the link, so the list is polled.
  ASSERT_TRUE(wait_until([&] { return pids("tolvi-napper").size() == 1; }));
  EXPECT_EQ(pids("tolvi-napper"), std::vector<pid_t>{napper.pid()});
  // Both this name and the 16-byte tolvi-a-long-pro are cut to the same 15 bytes, tolvi-a-long-pr,
  // so either finds the child.
  EXPECT_EQ(pids("tolvi-a-long-process-name"), std::vector<pid_t>{long_named.pid()});
  EXPECT_EQ(pids("tolvi-a-long-pro"), std::vector<pid_t>{long_named.pid()});
  EXPECT_TRUE(pids("tolvi-nobody").empty());

  auto found = own_children("tolvi-napper");
  ASSERT_EQ(found.size(), 1u);
  // Refers into found, which must outlive it.
  const auto& child = found.front();
  EXPECT_FALSE(child.stopped());
  ::kill(napper.pid(), SIGSTOP);
  // Signals act asynchronously, so the state is polled rather than read once after the call.
  EXPECT_TRUE(wait_until([&] { return child.stopped(); }));
  EXPECT_TRUE(child.resume());
  EXPECT_TRUE(wait_until([&] { return !child.stopped(); }));
  EXPECT_FALSE(child.ended());
}

// Goes through the two stages of an exit: killed but not reaped, when the process still has an
// entry and an id, and reaped, when both are gone. The same child object, taken while the process
// ran, must answer ended in both.
TEST_F(OwnChildren, OneThatExitedStaysEndedAndIsNeverSignalledAgain) {
  auto napper = start("tolvi-napper");
  ASSERT_TRUE(wait_until([&] { return pids("tolvi-napper").size() == 1; }));
  auto found = own_children("tolvi-napper");
  ASSERT_EQ(found.size(), 1u);
  const auto& child = found.front();

  napper.kill_group();
  EXPECT_TRUE(wait_until([&] { return child.ended(); })) << "a zombie not yet reaped has ended";
  EXPECT_TRUE(pids("tolvi-napper").empty()) << "nor is it listed";
  // Until this call the zombie keeps its id reserved; afterwards the kernel may hand it out again,
  // so resume has to refuse rather than signal by number.
  napper.reap();
  EXPECT_TRUE(child.ended());
  EXPECT_FALSE(child.stopped());
  EXPECT_FALSE(child.resume()) << "its id may name another process by now";
}

}  // namespace
}  // namespace tolvi::process

// Sessions recorded from every page at once while the statistics are read, on the program's real
// thread pool: every create is answered with an id of its own, every read succeeds, and the table
// ends with every row.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>

#include "context/app_context.hpp"
#include "data/stats/instant.hpp"
#include "lib/setup.hpp"
#include "platform/log/log.hpp"
#include "platform/shell/headless/headless.hpp"
#include "system_monitor/system_monitor.hpp"
#include "tests/support/scoped_env.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::lib {
namespace {

using shell::Json;
using namespace std::chrono;

// In memory where the machine has it: ten thousand commits, each waiting for the disk, would
// measure the disk.
std::filesystem::path private_folder() {
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
  // mkdtemp writes the folder's real name over the six X's in this very string, so it must be a
  // writable copy, and the same string is returned as the path.
  std::string pattern = (base / "tolvi-race-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  return pattern;
}

// `value` holds the command's result when `ok` is true and its error otherwise, so check `ok`
// before reading fields from it.
struct Reply {
  bool ok = false;
  Json value;
};

// Commands go in through send(), which does not wait, and their replies are gathered while
// answered() pumps the backend. `replies_` and `next_call_` have no lock, so one thread must do
// the sending, pumping and reading.
class ThreadedProgram {
 public:
  ThreadedProgram() {
    auto context = context::build_app_context().shell_context();
    context.resource_dir = TOLVI_RESOURCE_DIR;
    auto backend = std::make_unique<shell::headless::HeadlessBackend>();
    // Taken before the backend is moved into the app, which owns it from then on: this pointer is
    // good only while `app_` lives.
    backend_ = backend.get();
    app_ = std::make_unique<shell::App>(std::move(context), std::move(backend), rt::Runtime::threaded(4));
    // Replies are filed under the id that send() gave out, so they may arrive in any order.
    // Messages of another kind are dropped.
    backend_->on_deliver = [this](const std::string&, const std::string& text) {
      auto message = Json::parse(text);
      if (message["kind"] != "reply") return;
      const bool ok = message["ok"].get<bool>();
      replies_[message["id"].get<std::uint64_t>()] = Reply{ok, ok ? message["value"] : message["error"]};
    };
    lib::install_hooks(*app_, tracker_);
    app_->state().manage(std::make_shared<system_monitor::Conditions>());
  }
  ~ThreadedProgram() {
    // The app goes first, while its folder is still there; left to the members' own destruction it
    // would outlive the folder. The error code keeps remove_all from throwing out of a destructor.
    app_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  bool start() {
    if (!app_->initialize_plugins() || !app_->start()) return false;
    backend_->pump();
    return true;
  }
  std::uint64_t send(const std::string& label, const std::string& command, const Json& args) {
    const auto id = next_call_++;
    app_->bridge().on_message(label, Json{{"kind", "invoke"}, {"id", id}, {"cmd", command}, {"args", args}}.dump());
    return id;
  }
  // Runs the main thread's work until `count` replies are in, for at most `limit`.
  bool answered(std::size_t count, milliseconds limit) {
    // Each wait is capped at 100 ms, so the deadline is looked at again even when no work comes
    // in.
    const auto deadline = steady_clock::now() + limit;
    while (replies_.size() < count && steady_clock::now() < deadline) {
      backend_->wait_for_work(milliseconds(100));
      backend_->pump();
    }
    // `count` is the total since the program was made, not the number still to come, and one pump
    // may bring in more than was asked for.
    return replies_.size() >= count;
  }
  const std::map<std::uint64_t, Reply>& replies() const { return replies_; }

 private:
  // Must stay ahead of the two environment guards, which read it as they are built. Both are set
  // before the constructor's body makes the app.
  std::filesystem::path home_ = private_folder();
  testing::ScopedEnv data_home_{"XDG_DATA_HOME", home_.c_str()}, state_home_{"XDG_STATE_HOME", home_.c_str()};
  window_position::PositionTracker tracker_;
  shell::headless::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<shell::App> app_;
  std::map<std::uint64_t, Reply> replies_;
  std::uint64_t next_call_ = 1;
};

// Row 0 starts at midnight on 1 January, row 1439 at 23:59 and row 9999 on 7 January at 22:39. The
// nested braces make arrays: one sequence holding one phase.
Json session(int n) {
  // One a minute from the start of 2024, so every row has a start of its own.
  const sys_seconds started = sys_days(2024y / January / 1) + minutes(n);
  const Json phase = {{"phase_type", "inhale"}, {"duration_ms", 4000}, {"completion_rate", 1.0}};
  return {{"entity",
           {{"started_date", data::stats::date_time_json_text(started, 0)},
            {"completed_date", nullptr},
            {"completion_type", "finished"},
            {"sequences", {{{"phases", {phase}}}}}}}};
}

TEST(ConcurrentSessions, TenThousandCreatesFromEveryPageWhileTheStatisticsAreReadLoseNothing) {
  constexpr int creates = 10'000;
  constexpr int creates_per_read = 250;
  const std::array<std::string, 4> pages = {"settings", "breathing_prompt", "micro_breath_reminders", "notification"};
  const auto level = log::level();
  log::set_level(log::Level::error);  // each create logs a line, ten thousand of them

  ThreadedProgram program;
  ASSERT_TRUE(program.start());
  const auto began = steady_clock::now();
  std::set<std::uint64_t> create_calls, read_calls;
  for (int n = 0; n < creates; ++n) {
    create_calls.insert(program.send(pages[n % pages.size()], "breath_session_stats_create", session(n)));
    // Reads go out at n = 0, 250, up to 9750: forty of them. The page comes from n / 250, as n % 4
    // would give just 0 and 2 at these steps and leave two pages without reads.
    if (n % creates_per_read == 0)
      read_calls.insert(program.send(pages[(n / creates_per_read) % pages.size()], "get_stats_aggregation",
                                     {{"query", {{"period", "Day"}}}}));
  }
  // Waits for 10,040 replies. It has to be fatal, because at() below throws for an id that has no
  // reply.
  ASSERT_TRUE(program.answered(create_calls.size() + read_calls.size(), minutes(5)));
  const auto took = duration_cast<milliseconds>(steady_clock::now() - began);

  // A set keeps one copy of each id, so a repeated one would leave fewer than 10,000.
  std::set<std::int64_t> ids;
  for (auto call : create_calls) {
    const auto& reply = program.replies().at(call);
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    ids.insert(reply.value["id"].get<std::int64_t>());
  }
  EXPECT_EQ(ids.size(), std::size_t{creates}) << "every create got an id of its own";
  for (auto call : read_calls) EXPECT_TRUE(program.replies().at(call).ok) << program.replies().at(call).value.dump();

  // Sent once every create is answered, so both must account for all the rows: one lists them, the
  // other takes the total from the statistics.
  const auto all = program.send("settings", "breath_session_stats_find_all", Json::object());
  const auto total = program.send("settings", "get_stats_aggregation", {{"query", {{"period", "Day"}}}});
  ASSERT_TRUE(program.answered(program.replies().size() + 2, minutes(1)));
  EXPECT_EQ(program.replies().at(all).value.size(), std::size_t{creates});
  EXPECT_EQ(program.replies().at(total).value["total"]["stats"]["finished_session_count_total"], creates);
  log::set_level(level);
  // The time is printed and not checked, so a slow machine fails only by running out of the limits
  // above.
  std::cout << creates << " creates and " << read_calls.size() << " statistics reads from " << pages.size()
            << " pages on 4 workers: " << took.count() << " ms\n";
}

}  // namespace
}  // namespace tolvi::lib

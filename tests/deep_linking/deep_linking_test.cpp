/*
 * Drives the deep-link handler inside a test engine, from the arrival of a list of URLs to the
 * prompt it fires. `linked` sets up the queue, the scheduler and the handler, and `deliver` emits
 * the URLs on the main thread; the tests then compare log lines, the queued pattern and the
 * emitted events. Each of those lines starts with the engine's time in seconds, so "0 ..." means
 * at once. The FromTheSystem tests put the URL-scheme and single-instance plug-ins in front of the
 * handler instead of calling `deliver`.
 */
#include "deep_linking/deep_linking.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/os/deep_links.hpp"
#include "platform/os/plugins.hpp"
#include "platform/os/single_instance.hpp"
#include "platform/sync/mutex.hpp"
#include "settings/json.hpp"
#include "tests/support/engine.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/wait_until.hpp"

namespace tolvi::deep_linking {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::Engine;
using testing::EngineOptions;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;

// The breathing-prompt page's listener, as the page registers it once it has loaded.
void prompt_page_listens(shell::App& app) { app.events().listen_page("breathing_prompt", "scheduler_triggered", 1); }

// As start-up leaves it: the empty queue, the scheduler and the handler; no reminder loops. The
// prompt page is loaded unless `page_loaded` is false.
EngineOptions linked(settings::Settings s = testing::onboarded(), bool page_loaded = true) {
  EngineOptions o;
  o.start_loops = false;
  o.settings = std::move(s);
  // The hook runs after this function has returned, so `page_loaded` is captured by value.
  o.before_loops = [page_loaded](shell::App& app) {
    // The app's state and the handler share this one queue; that is how `queued` and
    // take_queued_deep_link see what the handler stored.
    auto queue = std::make_shared<Mutex<QueuedPattern>>();
    app.state().manage(queue);
    if (page_loaded) prompt_page_listens(app);
    // The handler gets a function for waiting on a page instead of the app itself: `ready` is
    // called once the page listens, `gave_up` when it does not do so in time.
    register_deep_link_handler(
        app.events(), queue, scheduler::scheduler_of(app),
        [&app](std::string label, std::string event, std::function<void()> ready, std::function<void()> gave_up) {
          app.when_page_listens(std::move(label), std::move(event), shell::PageWait::always, std::move(ready),
                                std::move(gave_up));
        });
  };
  return o;
}

// Looks at the pattern without taking it out of the queue. The guard lives until the end of the
// statement, so the copy is made under the lock.
std::optional<settings::BreathingPatternConfig> queued(Engine& e) {
  return e.h.app().state().get<Mutex<QueuedPattern>>().lock()->pattern;
}

// Posting puts the event on the main thread, and settling lets the handler finish before the
// caller compares anything.
void deliver(Engine& e, shell::Json links) {
  e.h.app().post_to_main(
      [&e, links = std::move(links)] { e.h.app().events().emit(std::string(new_url_event), links); });
  e.settle();
}

// Only the start of the line; the list of URLs follows it.
const std::string received = R"(0 deep link received urls=)";
const std::string firing = "0 deep link: firing breathing prompt";
// The event of a prompt that opens without a preamble, at second 0.
const std::string triggered = R"(0 scheduler_triggered {"Triggered":"BreathingPrompt"})";
const std::string link = "tolviapp-io://start-breathing";
// A Static pattern with preset 2, a countdown of 5 seconds and 6 rounds, percent-encoded as a
// query value has to be.
const std::string pattern_6_rounds =
    "%7B%22Static%22%3A%7B%22preset_id%22%3A2%2C%22countdown_seconds%22%3A5.0%2C%22rounds%22%3A6%7D%7D";

settings::BreathingPatternConfig static_pattern(std::int32_t preset, double countdown, std::uint32_t rounds) {
  return settings::BreathingPatternConfigStatic{preset, countdown, rounds};
}

// An empty `queued` means the settings' pattern stays in use. With `fires` false the link must
// cause no event whatsoever, and `preamble` is not looked at.
struct LinkCase {
  const char* name;
  shell::Json links;
  Lines lines;  // after the received line
  std::optional<settings::BreathingPatternConfig> queued;
  std::optional<std::uint64_t> preamble;  // the announced duration; none: the window at once
  bool fires = true;
};

TEST(DeepLinks, ReadTheFirstStartBreathingLink) {
  const std::string warn_no_host = "0 deep link: no recognised host in urls, ignoring";
  // Bounds are checked on both sides: a countdown of 99999.5 becomes 3600 and one of -2 becomes 0,
  // 5000 rounds become 1000, and a preamble of 86400 seconds becomes 3600. An argument that can't
  // be read costs only itself, and the prompt fires all the same. The notification is read before
  // the pattern, whatever their order in the query. The host must match exactly, including letter
  // case, while scheme and path play no part.
  const LinkCase cases[] = {
      {"no query: fires at once with the settings' pattern", {link}, {firing}, {}, {}},
      {"a percent-encoded pattern is queued",
       {link + "?pattern=" + pattern_6_rounds},
       {"0 deep link: queued breathing pattern Static(BreathingPatternConfigStatic { preset_id: 2, "
        "countdown_seconds: 5.0, rounds: 6 })",
        firing},
       static_pattern(2, 5.0, 6),
       {}},
      {"\"+\" reads as a space",
       {link + R"(?pattern={"Playlist":+{"playlist_id":+7}})"},
       {"0 deep link: queued breathing pattern Playlist(BreathingPatternConfigPlaylist { playlist_id: 7 })", firing},
       settings::BreathingPatternConfigPlaylist{7},
       {}},
      {"the first pattern counts",
       {link + R"(?pattern={"Playlist":{"playlist_id":1}}&pattern={"Playlist":{"playlist_id":2}})"},
       {"0 deep link: queued breathing pattern Playlist(BreathingPatternConfigPlaylist { playlist_id: 1 })", firing},
       settings::BreathingPatternConfigPlaylist{1},
       {}},
      {"a notification gives the prompt its preamble",
       {link + R"(?notification={"notification_type":"BreathingPrompt","duration":15})"},
       {firing},
       {},
       15},
      {"a notification without its type: warned, no preamble",
       {link + R"(?notification={"duration":15})"},
       {"0 deep link: failed to parse notification arg, ignoring: missing field `notification_type` at line 1 "
        "column 15",
        firing},
       {},
       {}},
      {"a pattern that is not JSON: the error line, nothing queued, still fires",
       {link + "?pattern=%7Bnot"},
       {"0 deep link: failed to parse pattern arg, using current settings pattern: expected value at line 1 column 3",
        firing},
       {},
       {}},
      {"both readers fail: the notification's line comes first",
       {link + R"(?pattern=[]&notification=5)"},
       {"0 deep link: failed to parse notification arg, ignoring: invalid type: integer `5`, expected struct "
        "Notification at line 1 column 1",
        "0 deep link: failed to parse pattern arg, using current settings pattern: invalid type: sequence, expected "
        "string or map at line 1 column 0",
        firing},
       {},
       {}},
      {"numbers past their bounds are clamped",
       {link + R"(?pattern={"Static":{"preset_id":3,"countdown_seconds":99999.5,"rounds":5000}})" +
        R"(&notification={"notification_type":"BreathingPrompt","duration":86400})"},
       {"0 deep link: queued breathing pattern Static(BreathingPatternConfigStatic { preset_id: 3, "
        "countdown_seconds: 3600.0, rounds: 1000 })",
        firing},
       static_pattern(3, 3600.0, 1000),
       3600},
      {"a negative countdown becomes 0",
       {link + R"(?pattern={"Static":{"preset_id":3,"countdown_seconds":-2.0,"rounds":0}})"},
       {"0 deep link: queued breathing pattern Static(BreathingPatternConfigStatic { preset_id: 3, "
        "countdown_seconds: 0.0, rounds: 0 })",
        firing},
       static_pattern(3, 0.0, 0),
       {}},
      {"another host first: the second link is acted on",
       {"tolviapp-io://settings?pattern=%7B%7D", link + R"(?pattern={"Playlist":{"playlist_id":4}})",
        link + R"(?pattern={"Playlist":{"playlist_id":5}})"},
       {"0 deep link: queued breathing pattern Playlist(BreathingPatternConfigPlaylist { playlist_id: 4 })", firing},
       settings::BreathingPatternConfigPlaylist{4},
       {}},
      {"the host differs in letter case", {"tolviapp-io://Start-Breathing"}, {warn_no_host}, {}, {}, false},
      {"the host has a further character", {"tolviapp-io://start-breathingx"}, {warn_no_host}, {}, {}, false},
      {"the scheme and the path are not looked at", {"https://start-breathing/any/path"}, {firing}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so that no queued pattern, open prompt or log line reaches the
    // next one.
    Engine e(linked());
    ASSERT_TRUE(e.start().has_value());
    deliver(e, c.links);

    const Lines logged = e.lines("tolvi_lib::deep_linking");
    // front() and begin() + 1 below need at least one line.
    ASSERT_FALSE(logged.empty());
    EXPECT_THAT(logged.front(), ::testing::StartsWith(received));
    EXPECT_THAT(Lines(logged.begin() + 1, logged.end()), ElementsAreArray(c.lines));
    EXPECT_EQ(queued(e), c.queued);

    // Running on to 20 seconds shows that a link without a preamble fires once and nothing
    // follows. A preamble of 15 seconds is over by then and one of 3600 is not, so those cases
    // compare only the announcement.
    e.run_until(20s);
    const Lines announced = e.events(scheduler::notification_event);
    if (!c.fires) {
      EXPECT_THAT(e.events(), IsEmpty());
    } else if (c.preamble) {
      ASSERT_EQ(announced.size(), 1u);
      EXPECT_THAT(announced[0], ::testing::HasSubstr(fmt::format(R"("duration":{})", *c.preamble)));
    } else {
      EXPECT_THAT(e.events(), ElementsAre(triggered));
    }
  }
}

// The line shows the URLs as they came, with quotes escaped, and includes the one whose host is
// not recognised. Only the first line is compared, because acting on the second link logs more.
TEST(DeepLinks, TheReceivedLineListsEveryUrl) {
  Engine e(linked());
  ASSERT_TRUE(e.start().has_value());
  deliver(e, {"tolviapp-io://other", link + R"(?pattern="x")"});
  EXPECT_EQ(e.lines("tolvi_lib::deep_linking").front(),
            R"(0 deep link received urls=["tolviapp-io://other", "tolviapp-io://start-breathing?pattern=\"x\""])");
}

// Without "//" a URL has no authority, so "start-breathing" is part of the path here and not a
// host.
TEST(DeepLinks, ALinkWithoutAuthorityHasNoRecognisedHost) {
  Engine e(linked());
  ASSERT_TRUE(e.start().has_value());
  deliver(e, {"tolviapp-io:start-breathing?pattern=%7B%7D"});
  EXPECT_THAT(e.lines("tolvi_lib::deep_linking"),
              ElementsAre(R"(0 deep link received urls=["tolviapp-io:start-breathing?pattern=%7B%7D"])",
                          "0 deep link: no recognised host in urls, ignoring"));
  EXPECT_THAT(e.events(), IsEmpty());
}

// The list is taken whole or not at all: a number or a text that is no URL beside a good link
// discards that link too. Not even the received line is logged, which sets this apart from a list
// without a recognised host. A bare string or an object in place of the list is dropped the same
// way.
TEST(DeepLinks, UnreadablePayloadsAreDroppedSilently) {
  for (const auto& payload : {shell::Json(link), shell::Json::array({link, 7}), shell::Json::array({link, "not a url"}),
                              shell::Json::object()}) {
    SCOPED_TRACE(payload.dump());
    Engine e(linked());
    ASSERT_TRUE(e.start().has_value());
    deliver(e, payload);
    EXPECT_THAT(e.lines("tolvi_lib::deep_linking"), IsEmpty());
    EXPECT_THAT(e.events(), IsEmpty());
  }
}

TEST(DeepLinks, AQueuedPatternIsTakenOnceAndReplacedOnlyByAReadableOne) {
  Engine e(linked());
  ASSERT_TRUE(e.start().has_value());
  auto& queue = e.h.app().state().get<Mutex<QueuedPattern>>();
  deliver(e, {link + R"(?pattern={"Playlist":{"playlist_id":1}})"});
  deliver(e, {link + R"(?pattern={"Playlist":{"playlist_id":2}})"});
  // This link still fires, but its pattern can't be read, so playlist 2 stays in the queue.
  // Clearing the queue on a failed read would break the next check.
  deliver(e, {link + "?pattern=broken"});
  EXPECT_EQ(take_queued_deep_link(queue),
            settings::BreathingPatternConfig(settings::BreathingPatternConfigPlaylist{2}));
  EXPECT_EQ(take_queued_deep_link(queue), std::nullopt);
}

TEST(DeepLinks, ALinkFiresPastPausesActiveHoursOnboardingAndAnOpenPrompt) {
  auto s = testing::onboarded();
  s.completed_onboarding = false;
  s.scheduler.active_hours = settings::ActiveHours{22, 6};  // never
  Engine e(linked(s));
  ASSERT_TRUE(e.start().has_value());
  (void)e.scheduler().try_claim_prompt(scheduler::Asker::manual, AppWindow::BreathingPrompt);
  // The prompt is already claimed at this point; with both kinds of pause added, everything that
  // holds back a scheduled prompt is in force when the links arrive.
  e.scheduler().toggle_pause();
  e.scheduler().set_auto_paused(true, "camera");
  deliver(e, {link});
  deliver(e, {link});
  // The second link fires although the prompt of the first is still marked open.
  EXPECT_THAT(e.events(), ElementsAre(triggered, triggered));
  EXPECT_EQ(e.open_prompt(), std::optional<std::string>("breathing_prompt"));
}

// A link's prompt is marked open like any other: no scheduled prompt or micro breath opens over it
// until its page closes it, and it takes the mark from a micro breath it opens over.
TEST(DeepLinks, ALinksPromptHoldsTheScheduledPromptsBackUntilItIsClosed) {
  // The loops run here, so links and scheduled prompts meet. The link at 100 s holds back the
  // micro breath due at 900 s. After the close at 1000 s, the one due at 1800 s fires. The link at
  // 1900 s opens over it, and at 2700 s both scheduled prompts find the mark taken.
  auto options = linked();
  options.start_loops = true;
  Engine e(options);
  ASSERT_TRUE(e.start().has_value());
  e.run_until(100s);
  deliver(e, {link});
  e.run_until(1000s);
  e.close_prompt(AppWindow::BreathingPrompt);
  e.run_until(1900s);
  deliver(e, {link});
  // The mark has passed from the micro breath of 1800 s, which nobody closed, to the link's
  // prompt.
  EXPECT_EQ(e.open_prompt(), std::optional<std::string>("breathing_prompt"));
  e.run_until(2700s);

  // Every other condition in this line would let the prompt fire; only `active` explains the skip.
  const std::string held =
      " skipping fire enabled=true paused=false auto_paused=false within_active_hours=true "
      "local_hour=8 active_hours=None active=Some(\"breathing_prompt\")";
  EXPECT_THAT(e.lines("tolvi_lib::scheduler", "firing|skipping"),
              ElementsAre("100 firing scheduler breathing_prompt notification=None",
                          "900 scheduler micro_breath_reminders:" + held,
                          "1800 firing scheduler micro_breath_reminders notification=None",
                          "1900 firing scheduler breathing_prompt notification=None",
                          "2700 scheduler breathing_prompt:" + held, "2700 scheduler micro_breath_reminders:" + held));
  EXPECT_THAT(e.events(), ElementsAre(R"(100 scheduler_triggered {"Triggered":"BreathingPrompt"})",
                                      R"(1800 scheduler_triggered {"Triggered":"MicroBreath"})",
                                      R"(1900 scheduler_triggered {"Triggered":"BreathingPrompt"})"));
}

// The URL-scheme service feeds the handler: links of the start-up arguments once the handler
// listens, and links a second launch hands over.
struct FromTheSystem : ::testing::Test {
  const shell::Json settings = shell::Json::parse(R"({"desktop":{"schemes":["tolviapp-io"]}})");
};

// The link is with the plug-in before the handler exists. A single received line shows that it is
// neither lost nor delivered twice.
TEST_F(FromTheSystem, AStartUpLinkIsActedOnOnceTheHandlerListens) {
  Engine e(linked());
  e.h.app().add_plugin(std::make_unique<os::DeepLinkPlugin>(settings, std::vector<std::string>{link}));
  ASSERT_TRUE(e.start().has_value());
  e.settle();
  EXPECT_THAT(e.lines("tolvi_lib::deep_linking"),
              ElementsAre(R"(0 deep link received urls=["tolviapp-io://start-breathing"])", firing));
  EXPECT_THAT(e.events(), ElementsAre(triggered));
}

TEST_F(FromTheSystem, AStartUpLinkWaitsForThePromptPageToListen) {
  Engine e(linked(testing::onboarded(), /*page_loaded=*/false));
  e.h.app().add_plugin(std::make_unique<os::DeepLinkPlugin>(settings, std::vector<std::string>{link}));
  ASSERT_TRUE(e.start().has_value());
  e.settle();
  // The firing line is logged when the handler acts on the link, not when the prompt shows, so it
  // appears at 0 even while the page is not listening.
  EXPECT_THAT(e.lines("tolvi_lib::deep_linking"),
              ElementsAre(R"(0 deep link received urls=["tolviapp-io://start-breathing"])", firing));
  EXPECT_TRUE(e.events().empty()) << "nothing is shown before the page can play it";
  // Registering the listener is what releases the waiting prompt; no second link is needed.
  e.h.app().post_to_main([&e] { prompt_page_listens(e.h.app()); });
  e.settle();
  EXPECT_THAT(e.events(), ElementsAre(triggered));
}

TEST_F(FromTheSystem, ALinksPromptIsGivenUpWhenThePromptPageDoesNotListenInTime) {
  Engine e(linked(testing::onboarded(), /*page_loaded=*/false));
  e.h.app().add_plugin(std::make_unique<os::DeepLinkPlugin>(settings, std::vector<std::string>{link}));
  ASSERT_TRUE(e.start().has_value());
  // One millisecond before the limit nothing has happened yet, which together with the next step
  // places the end of the wait at exactly 20 seconds.
  e.run_until(19999ms);
  EXPECT_THAT(e.ops(), IsEmpty());
  e.run_until(20s);
  EXPECT_THAT(
      e.lines("tolvi_lib::deep_linking", "given up"),
      ElementsAre("20 deep link: the page of window breathing_prompt did not listen within 20s, prompt given up"));
  EXPECT_THAT(e.ops(), ElementsAre("20 renew_pages")) << "a page that does not listen is taken for lost";
  // Giving up must also clear the open mark, or scheduled prompts would be held back by a prompt
  // that was never shown.
  EXPECT_EQ(e.open_prompt(), std::nullopt);

  e.h.app().post_to_main([&e] { prompt_page_listens(e.h.app()); });
  // Runs for another 20 seconds after the page listens, so a late event would have time to appear.
  e.run_until(40s);
  EXPECT_TRUE(e.events().empty()) << "the link given up does not fire when a page listens later";
}

TEST_F(FromTheSystem, ALinkHandedOverByASecondLaunchFiresThePrompt) {
  // The instance socket is looked up under XDG_RUNTIME_DIR. A directory of its own keeps the test
  // away from an app running on the same machine, so it has to be set before the engine starts.
  testing::TempDir runtime_dir("tolvi-runtime");
  testing::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime_dir.path().c_str());
  Engine e(linked());
  e.h.app().add_plugin(std::make_unique<os::SingleInstancePlugin>(
      std::vector<std::string>{},
      [](shell::App& app, const os::Launch& launch) { os::receive_deep_links(app, launch.args); },
      [] { ADD_FAILURE() << "the first launch keeps running"; }));
  // No start-up links, so the link can only come from the second launch.
  e.h.app().add_plugin(std::make_unique<os::DeepLinkPlugin>(settings, std::vector<std::string>{}));
  ASSERT_TRUE(e.start().has_value());

  // The path has to be the one the engine's own guard listens on; otherwise the acquire below
  // would find no running instance.
  auto socket = os::instance_socket_path("io.tolviapp.breathe.app");
  ASSERT_TRUE(socket.has_value());
  // "--flag" is no link and must not spoil the one beside it. Only the URL may reach the handler.
  const os::Launch second{
      {"--flag", link + "?notification=%7B%22notification_type%22%3A%22BreathingPrompt%22%2C%22duration%22%3A15%7D"},
      "/"};
  // A null result without an error means that the launch was handed over; a guard object would
  // mean this call had become the first instance.
  auto handed = os::SingleInstance::acquire(*socket, second, {});
  ASSERT_TRUE(handed.has_value() && *handed == nullptr) << "a running instance takes the launch";

  // The guard's thread hands the launch to the main thread.
  ASSERT_TRUE(testing::wait_until([&] {
    e.settle();
    return !e.lines("tolvi_lib::deep_linking").empty();
  }));
  e.run_until(1s);
  EXPECT_THAT(e.lines("tolvi_lib::deep_linking"),
              ElementsAre(::testing::StartsWith(received), ::testing::EndsWith("deep link: firing breathing prompt")));
  // At 1 second the preamble of 15 is still running, so the announcement is what can be seen of
  // the prompt.
  EXPECT_THAT(e.events(scheduler::notification_event), ElementsAre(::testing::HasSubstr(R"("duration":15)")));
}

}  // namespace
}  // namespace tolvi::deep_linking

/*
 * Sends the data commands as a page would: a JSON invocation enters through the settings page of a
 * headless shell, the dispatcher passes it to a repository on a SQLite fixture, and a JSON value
 * or an error text comes back. The tests check the reply, the log lines under the data targets and
 * what later commands read from the same database. The harness moves time forward by hand, so
 * retries lasting hours can be tested. Repositories and dispatcher are registered before the first
 * command. The last two tests build their own app, one without repositories and one on worker
 * threads.
 */
#include "data/commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "data/startup.hpp"
#include "data/support/data_fixture.hpp"
#include "platform/log/capture.hpp"
#include "platform/shell/headless/headless.hpp"

namespace tolvi::data {
namespace {

using shell::Json;
using shell::headless::FakePage;
using shell::headless::Harness;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Log records are compared whole, target included, so these must match the emitted targets
// exactly. All three share the prefix that data_lines filters on.
constexpr std::string_view presets_target = "tolvi_lib::data::breathing_patterns";
constexpr std::string_view playlists_target = "tolvi_lib::data::playlist";
constexpr std::string_view sessions_target = "tolvi_lib::data::stats::stats_repository";

shell::Context test_context() {
  shell::Context c{.product_name = "Tolvi", .version = "1.3.2", .identifier = "io.tolviapp.breathe.app"};
  // The tests reach their page by this label, so it has to match the name passed to h.page.
  c.windows.push_back({.label = "settings", .title = "Settings", .visible = false});
  return c;
}

// All three repositories share one connection, so a failure injected there can reach any of them,
// and so can a statement that is slow to finish.
void register_repositories(shell::App& app, const SharedConnection& connection) {
  app.state().emplace<PresetRepositoryState>(connection);
  app.state().emplace<PlaylistRepositoryState>(connection);
  app.state().emplace<SessionRepositoryState>(connection);
  app.commands().set_dispatcher(dispatch_data_command);
}

// Debug lines are admitted for the life of the guard.
struct DebugLevel {
  DebugLevel() { log::set_level(log::Level::debug); }
  // The level goes to info whatever it was before, so an inner guard would also end the debug
  // lines of an outer one.
  ~DebugLevel() { log::set_level(log::Level::info); }
};

// Members are destroyed in reverse order: the harness, whose app holds the repositories, goes
// before the fixture that owns the database. The log capture exists before the constructor body
// runs, so it is in place when the app starts.
struct Commands : ::testing::Test {
  testing::DataFixture f;
  Harness h{test_context()};
  log::Capture logs;

  Commands() {
    register_repositories(h.app(), f.db.connection);
    EXPECT_TRUE(h.start().has_value());
  }
  // Hands back the reply whether it succeeded or not, for tests that expect a refusal.
  FakePage::Reply call(const std::string& command, Json args = Json::object()) {
    return h.page("settings").invoke(command, std::move(args));
  }
  // For commands that should succeed. The expectation does not end the test: after a failure the
  // returned value is the error text, already printed with the command's name.
  Json answer(const std::string& command, Json args = Json::object()) {
    auto reply = call(command, std::move(args));
    EXPECT_TRUE(reply.ok) << command << ": " << reply.value.dump();
    return reply.value;
  }
  // The injected failures end; the session the settings page sent as `sent` lands within a minute.
  void expect_kept_session_stored_once_free(std::uint64_t sent) {
    auto& page = h.page("settings");
    // The failures must end before time moves on, or the tries within this minute would fail too.
    // Waits between tries grow to 60 seconds at most, so one minute is enough to reach the next
    // one.
    f.db.connection->lock()->clear_failures();
    h.advance(std::chrono::minutes(1));
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(page.reply(sent));
    EXPECT_TRUE(page.reply(sent)->ok) << page.reply(sent)->value;
    // Id 1 and a single stored row show that the earlier tries left nothing behind.
    EXPECT_EQ(page.reply(sent)->value["id"], 1);
    EXPECT_EQ(answer("breath_session_stats_find_all").size(), 1u);
  }
  // Leaves out what the shell itself logs, so a test can demand an exact list of lines or none at
  // all.
  std::vector<log::Record> data_lines() const {
    std::vector<log::Record> out;
    for (auto& r : logs.records())
      if (r.target.starts_with("tolvi_lib::data")) out.push_back(r);
    return out;
  }
};

const Json pattern = {{"inhale", 4}, {"hold_in", 7}, {"exhale", 8}, {"hold_out", 0}};

TEST_F(Commands, PresetCommands) {
  auto all = answer("breath_cycle_preset_find_all");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["label"], "Just Breathe");
  EXPECT_EQ(answer("breath_cycle_preset_find_by_id", {{"id", 2}})["label"], "Box Breath");

  // The three built-ins hold ids 1 to 3, so the first created preset gets 4. The answer is the
  // full record, with the id and is_builtin added to what was sent.
  Json created = answer("breath_cycle_preset_create",
                        {{"entity", {{"label", "Mine"}, {"description", ""}, {"pattern", pattern}}}});
  EXPECT_EQ(created,
            (Json{{"id", 4}, {"label", "Mine"}, {"description", ""}, {"pattern", pattern}, {"is_builtin", false}}));

  Json edited = created;
  edited["label"] = "Edited";
  // Updates and deletes have nothing to return and answer null, so the change is checked by
  // reading the record again.
  EXPECT_EQ(answer("breath_cycle_preset_update", {{"entity", edited}}), Json(nullptr));
  EXPECT_EQ(answer("breath_cycle_preset_find_by_id", {{"id", 4}}), edited);
  EXPECT_EQ(answer("breath_cycle_preset_delete", {{"id", 4}}), Json(nullptr));
  EXPECT_EQ(answer("breath_cycle_preset_find_all").size(), 3u);
  EXPECT_THAT(data_lines(), IsEmpty()) << "success logs nothing";
}

TEST_F(Commands, PlaylistCommands) {
  EXPECT_EQ(answer("playlist_find_all"), Json::array());
  // The sections are deliberately sent against their seq order, 1 before 0, so that the two
  // readings below can differ.
  const Json sections = Json::array({{{"breath_cycle_preset_id", 2}, {"rounds", 3}, {"seq", 1}},
                                     {{"breath_cycle_preset_id", 1}, {"rounds", 4}, {"seq", 0}}});
  Json created = answer(
      "playlist_create",
      {{"entity",
        {{"name", "Untitled playlist"}, {"description", ""}, {"countdown_seconds", 0}, {"sections", sections}}}});
  // create answers with the sections in the order they were sent.
  EXPECT_EQ(created, (Json{{"id", 1},
                           {"name", "Untitled playlist"},
                           {"description", ""},
                           {"countdown_seconds", 0},
                           {"sections", sections}}));
  Json by_id = answer("playlist_find_by_id", {{"id", 1}});
  // Reading from the database sorts them by seq, so the section sent second comes first.
  EXPECT_EQ(by_id["sections"], Json::array({sections[1], sections[0]}));

  by_id["name"] = "Evening";
  // An update replaces the whole list of sections: after an empty one none of the old sections
  // remain.
  by_id["sections"] = Json::array();
  EXPECT_EQ(answer("playlist_update", {{"entity", by_id}}), Json(nullptr));
  EXPECT_EQ(answer("playlist_find_all"), Json::array({by_id}));
  EXPECT_EQ(answer("playlist_delete", {{"id", 1}}), Json(nullptr));
  // Deleting a playlist that is already gone succeeds as well, unlike a preset, where a missing id
  // is an error.
  EXPECT_EQ(answer("playlist_delete", {{"id", 1}}), Json(nullptr));
  EXPECT_EQ(answer("playlist_find_all"), Json::array());
}

// What the breathing prompt sends at the natural end of a 5-5 pattern with 8 rounds.
Json finished_session_from_the_page() {
  // A countdown of 10 seconds and 8 rounds of 5 + 5 seconds make 17 phases and 90 seconds, which
  // fits the 90.333 seconds between the two dates below. The zero-length holds of the pattern do
  // not appear as phases.
  Json phases = Json::array({{{"phase_type", "countdown"}, {"duration_ms", 10000}, {"completion_rate", 1}}});
  for (int round = 0; round < 8; ++round) {
    phases.push_back({{"phase_type", "inhale"}, {"duration_ms", 5000}, {"completion_rate", 1}});
    phases.push_back({{"phase_type", "exhale"}, {"duration_ms", 5000}, {"completion_rate", 1}});
  }
  return {{"started_date", "2024-03-15T08:30:00.123Z"},
          {"completed_date", "2024-03-15T08:31:30.456Z"},
          {"completion_type", "finished"},
          {"sequences", Json::array({{{"phases", phases}}})}};
}

TEST_F(Commands, SessionCommandsReadBackWhatThePageSent) {
  const Json sent = finished_session_from_the_page();
  Json created = answer("breath_session_stats_create", {{"entity", sent}});
  EXPECT_EQ(created["id"], 1);
  EXPECT_EQ(created["started_date"], "2024-03-15T08:30:00.123Z");
  Json stored = answer("breath_session_stats_find_by_id", {{"id", 1}});
  EXPECT_EQ(stored, created);
  // The stored session carries an id that the sent one lacks. Reading both as the create payload
  // leaves it out and compares values instead of JSON text.
  EXPECT_EQ(json::from_value<stats::BreathSessionStatsCreatePayload>(stored),
            json::from_value<stats::BreathSessionStatsCreatePayload>(sent));

  Json skipped = sent;
  skipped["started_date"] = "2024-03-15T10:00:00+02:00";  // an offset is stored as the same instant in UTC
  skipped["completed_date"] = nullptr;
  skipped["completion_type"] = "skipped";
  Json second = answer("breath_session_stats_create", {{"entity", skipped}});
  EXPECT_EQ(second["id"], 2);
  // 10:00 at two hours ahead of UTC is 08:00 UTC. The fraction is left out when there is none,
  // while the first session kept its .123.
  EXPECT_EQ(second["started_date"], "2024-03-15T08:00:00Z");
  EXPECT_EQ(second["completed_date"], nullptr);

  Json all = answer("breath_session_stats_find_all");
  ASSERT_EQ(all.size(), 2u);
  // The second session was stored later but started half an hour earlier, 08:00 against 08:30 UTC,
  // so the order follows the date and not the id.
  EXPECT_EQ(all[0]["id"], 1) << "newest first";

  // The update is accepted with this completion type, yet the session reads back as skipped. The
  // empty sequences, in contrast, do replace the old ones.
  second["completion_type"] = "snoozed";
  second["sequences"] = Json::array();
  EXPECT_EQ(answer("breath_session_stats_update", {{"entity", second}}), Json(nullptr));
  Json updated = answer("breath_session_stats_find_by_id", {{"id", 2}});
  EXPECT_EQ(updated["sequences"], Json::array());
  EXPECT_EQ(updated["completion_type"], "skipped");
  EXPECT_EQ(answer("breath_session_stats_delete", {{"id", 2}}), Json(nullptr));
  EXPECT_EQ(answer("breath_session_stats_find_all").size(), 1u);
}

TEST_F(Commands, RepositoryErrorsReachThePageAndTheLogAtTheirLevels) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
    std::optional<log::Record> line;  // at level Info
  };
  const Json missing_preset = {
      {"id", 42}, {"label", "x"}, {"description", ""}, {"pattern", pattern}, {"is_builtin", false}};
  // Still says is_builtin false, but id 1 is a built-in row, so the update is refused by what is
  // stored and not by what was sent.
  Json builtin = missing_preset;
  builtin["id"] = 1;
  const Json missing_playlist = {
      {"id", 5}, {"name", ""}, {"description", ""}, {"countdown_seconds", 0}, {"sections", Json::array()}};
  Json missing_session = finished_session_from_the_page();
  missing_session["id"] = 8;
  // At level info a find_by_id that misses leaves no line, while a failed delete or update leaves
  // one error line. Delete lines name the id in front of the message, update lines do not. A
  // negative id is a valid i32, so it reaches the repository and is simply not found.
  for (const auto& c : std::vector<Case>{
           {"breath_cycle_preset_find_by_id", {{"id", 999}}, "Entity with id 999 not found", std::nullopt},
           {"breath_cycle_preset_find_by_id", {{"id", -1}}, "Entity with id -1 not found", std::nullopt},
           {"breath_cycle_preset_delete",
            {{"id", 1}},
            "Entity with id 1 is readonly",
            log::Record{log::Level::error, std::string(presets_target),
                        "breath_cycle_preset_delete failed id=1: Entity with id 1 is readonly"}},
           {"breath_cycle_preset_delete",
            {{"id", 42}},
            "Entity with id 42 not found",
            log::Record{log::Level::error, std::string(presets_target),
                        "breath_cycle_preset_delete failed id=42: Entity with id 42 not found"}},
           {"breath_cycle_preset_update",
            {{"entity", builtin}},
            "Entity with id 1 is readonly",
            log::Record{log::Level::error, std::string(presets_target),
                        "breath_cycle_preset_update failed: Entity with id 1 is readonly"}},
           {"breath_cycle_preset_update",
            {{"entity", missing_preset}},
            "Entity with id 42 not found",
            log::Record{log::Level::error, std::string(presets_target),
                        "breath_cycle_preset_update failed: Entity with id 42 not found"}},
           {"playlist_find_by_id", {{"id", 7}}, "Entity with id 7 not found", std::nullopt},
           {"playlist_update",
            {{"entity", missing_playlist}},
            "Entity with id 5 not found",
            log::Record{log::Level::error, std::string(playlists_target),
                        "playlist_update failed: Entity with id 5 not found"}},
           {"breath_session_stats_find_by_id", {{"id", 3}}, "Entity with id 3 not found", std::nullopt},
           {"breath_session_stats_update",
            {{"entity", missing_session}},
            "Entity with id 8 not found",
            log::Record{log::Level::error, std::string(sessions_target),
                        "breath_session_stats_update failed: Entity with id 8 not found"}},
       }) {
    // Each case must see its own lines only, or the exact comparison below would also count those
    // of the case before.
    logs.clear();
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.value, Json(c.error)) << c.command;
    if (c.line) {
      EXPECT_THAT(data_lines(), ElementsAre(*c.line)) << c.command;
    } else {
      EXPECT_THAT(data_lines(), IsEmpty()) << c.command;
    }
  }
}

TEST_F(Commands, FindByIdFailuresAreDebugLines) {
  // Has to live through the whole loop: at level info these same failures leave no line, as the
  // table in the previous test shows.
  DebugLevel debug;
  struct Case {
    std::string command;
    std::string_view target;
  };
  for (const auto& c : std::vector<Case>{{"breath_cycle_preset_find_by_id", presets_target},
                                         {"playlist_find_by_id", playlists_target},
                                         {"breath_session_stats_find_by_id", sessions_target}}) {
    logs.clear();
    EXPECT_FALSE(call(c.command, {{"id", 999}}).ok);
    // Exactly one line per failure, so the debug record is not accompanied by an error record.
    EXPECT_THAT(data_lines(), ElementsAre(log::Record{log::Level::debug, std::string(c.target),
                                                      c.command + " failed id=999: Entity with id 999 not found"}));
  }
}

TEST_F(Commands, StorageErrorsAreAnsweredAndLogged) {
  // Matches on a part of the statement, here the SELECT behind find_all. Statements on other
  // tables still run.
  f.db.connection->lock()->fail_statements_containing("FROM breath_session_stats");
  auto reply = call("breath_session_stats_find_all");
  EXPECT_EQ(reply.value, Json("Storage error: injected failure"));
  // A storage error in a find is logged at level error, unlike an id that is not there.
  EXPECT_THAT(data_lines(),
              ElementsAre(log::Record{log::Level::error, std::string(sessions_target),
                                      "breath_session_stats_find_all failed: Storage error: injected failure"}));
  f.db.connection->lock()->clear_failures();
  EXPECT_TRUE(call("breath_session_stats_find_all").ok) << "the repository stays usable";
}

TEST_F(Commands, UnreadableArgumentsAreRefusedBeforeTheRepository) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // A complete playlist except for its sections: the field is required, and leaving it out is not
  // the same as sending an empty list.
  Json no_sections = {{"name", ""}, {"description", ""}, {"countdown_seconds", 0}};
  // The argument is checked in steps, each with its own text: the key must be present, the value
  // must have the right type, and a number must fit. 2147483648 is one above the i32 maximum, and
  // 128 one above that of i8. Errors inside an entity are reported under the key entity.
  for (const auto& c : std::vector<Case>{
           {"breath_cycle_preset_find_by_id", Json::object(),
            "invalid args `id` for command `breath_cycle_preset_find_by_id`: command breath_cycle_preset_find_by_id "
            "missing required key id"},
           {"breath_cycle_preset_delete",
            {{"id", 2147483648LL}},
            "invalid args `id` for command `breath_cycle_preset_delete`: invalid value: integer `2147483648`, expected "
            "i32"},
           {"playlist_delete",
            {{"id", 1.5}},
            "invalid args `id` for command `playlist_delete`: invalid type: floating point `1.5`, expected i32"},
           {"breath_session_stats_delete",
            {{"id", "1"}},
            "invalid args `id` for command `breath_session_stats_delete`: invalid type: string \"1\", expected i32"},
           {"breath_cycle_preset_create",
            {{"entity",
              {{"label", ""},
               {"description", ""},
               {"pattern", {{"inhale", 128}, {"hold_in", 0}, {"exhale", 0}, {"hold_out", 0}}}}}},
            "invalid args `entity` for command `breath_cycle_preset_create`: invalid value: integer `128`, expected "
            "i8"},
           {"playlist_create",
            {{"entity", no_sections}},
            "invalid args `entity` for command `playlist_create`: missing field `sections`"},
           {"breath_session_stats_create", Json::object(),
            "invalid args `entity` for command `breath_session_stats_create`: command breath_session_stats_create "
            "missing required key entity"},
       }) {
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.value, Json(c.error)) << c.command;
  }
  // The refusal happens before any repository code, so nothing appears under the data targets.
  EXPECT_THAT(data_lines(), IsEmpty());
  EXPECT_EQ(answer("breath_cycle_preset_find_all").size(), 3u) << "nothing was created";
  EXPECT_EQ(answer("playlist_find_all").size(), 0u);
}

TEST_F(Commands, NamesMatchByteForByte) {
  // Near misses of real names: another case, a trailing space, a shortened name, an extra
  // underscore, a plural. Each must be refused instead of reaching the command it resembles, and
  // the error repeats the name unchanged, trailing space included.
  for (std::string name : {"Playlist_find_all", "playlist_find_all ", "playlist", "playlist_", "playlist_find",
                           "breath_session_stats_find_all_", "breath_cycle_presets_find_all"}) {
    auto reply = call(name);
    EXPECT_EQ(reply.value, Json("command " + name + " not found")) << name;
  }
}

// Another program holding the database makes every attempt of our connection fail as SQLite does.
const sqlite::Error database_is_locked{SQLITE_BUSY, "database is locked"};

TEST_F(Commands, ASessionFinishedWhileTheDatabaseIsBusyIsStoredOnceItIsFree) {
  auto& page = h.page("settings");
  f.db.connection->lock()->fail_statements_containing("INSERT INTO breath_session_stats", database_is_locked);
  // send_invoke returns at once with a ticket. page.reply(ticket) stays empty until the command
  // answers, so a command that is still retrying can be told from one that failed.
  auto sent = page.send_invoke("breath_session_stats_create", {{"entity", finished_session_from_the_page()}});
  h.advance(std::chrono::minutes(5));
  EXPECT_FALSE(page.reply(sent)) << "kept, not refused";
  // The presets use the same connection, so this also shows that the waiting command does not hold
  // it between tries.
  EXPECT_EQ(answer("breath_cycle_preset_find_all").size(), 3u) << "other commands go on meanwhile";
  h.advance(std::chrono::minutes(10));
  EXPECT_FALSE(page.reply(sent));

  expect_kept_session_stored_once_free(sent);

  // Every failed try logs the wait that follows it. The wait doubles from 1s to 32s, and the next
  // doubling, 64s, is cut to 60s. The eighth line is due after 1+2+4+8+16+32+60 = 123 seconds,
  // well within the 15 minutes that have passed.
  std::vector<std::string> waits;
  for (const auto& line : logs.texts(sessions_target)) {
    const std::string prefix =
        "breath_session_stats_create failed: Storage error: database is locked; trying again in ";
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    waits.push_back(line.substr(prefix.size()));
  }
  // Must stop the test when there are fewer lines, because begin() + 8 would then point past the
  // end of the vector.
  ASSERT_GE(waits.size(), 8u);
  EXPECT_THAT(std::vector(waits.begin(), waits.begin() + 8),
              ElementsAre("1s", "2s", "4s", "8s", "16s", "32s", "60s", "60s"));
}

TEST_F(Commands, ARetriedSessionThatLandedAfterAllIsNotStoredTwice) {
  auto& page = h.page("settings");
  const Json session = finished_session_from_the_page();
  f.db.connection->lock()->fail_statements_containing("INSERT INTO breath_session_stats", database_is_locked);
  auto sent = page.send_invoke("breath_session_stats_create", {{"entity", session}});
  // Runs the first try to its failure without moving time, so the retry is still waiting when the
  // row is planted below.
  h.settle();
  ASSERT_FALSE(page.reply(sent));
  // As if the failed attempt had been written after all.
  testing::sqlite3_cli(
      f.file(),
      "INSERT INTO breath_session_stats (started_date, completed_date, completion_type, sequences) "
      "VALUES ('2024-03-15 08:30:00.123+00:00', '2024-03-15 08:31:30.456+00:00', 'finished', '[]');\n");
  f.db.connection->lock()->clear_failures();
  // The first wait is one second, so this is just enough for the second try. It finds the planted
  // row and answers with its id instead of inserting another. That row has empty sequences while
  // the page sent 17 phases, so sequences play no part in recognising the session.
  h.advance(std::chrono::seconds(1));
  ASSERT_TRUE(page.reply(sent));
  EXPECT_EQ(page.reply(sent)->value["id"], 1);
  EXPECT_EQ(answer("breath_session_stats_find_all").size(), 1u);

  Json skipped = session;
  // Both dates stay the same as in the stored session, so the completion type alone makes this a
  // new one.
  skipped["completion_type"] = "skipped";
  EXPECT_EQ(answer("breath_session_stats_create", {{"entity", skipped}})["id"], 2) << "another ending, another session";
}

TEST_F(Commands, ASessionFinishedOnAFullDiskIsKeptAndStoredOnceThereIsRoom) {
  auto& page = h.page("settings");
  f.db.connection->lock()->fail_statements_containing("INSERT INTO breath_session_stats",
                                                      {SQLITE_FULL, "database or disk is full"});
  // A full disk is treated like a busy database in that the reply is held back, but it is logged
  // differently: one warning for the whole time instead of a line per try.
  auto sent = page.send_invoke("breath_session_stats_create", {{"entity", finished_session_from_the_page()}});
  h.advance(std::chrono::hours(2));
  EXPECT_FALSE(page.reply(sent)) << "kept, not refused";
  EXPECT_EQ(answer("breath_cycle_preset_find_all").size(), 3u) << "other commands go on meanwhile";

  // The helper moves time by one minute only, so even after two hours of failures the next try may
  // not be further away than that.
  expect_kept_session_stored_once_free(sent);
  EXPECT_THAT(data_lines(), ElementsAre(log::Record{log::Level::warn, std::string(sessions_target),
                                                    "breath_session_stats_create failed: Storage error: database or "
                                                    "disk is full; kept, trying again until it is stored"}))
      << "told once over two hours of tries";
}

TEST_F(Commands, AFailureThatNoWaitMendsIsAnsweredAtOnce) {
  f.db.connection->lock()->fail_statements_containing("INSERT INTO breath_session_stats",
                                                      {SQLITE_CORRUPT, "database disk image is malformed"});
  // A plain call is enough here because no retry is expected: the reply is there without moving
  // time. The line is logged at level error and does not speak of another try.
  auto reply = call("breath_session_stats_create", {{"entity", finished_session_from_the_page()}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json("Storage error: database disk image is malformed"));
  EXPECT_THAT(data_lines(), ElementsAre(log::Record{log::Level::error, std::string(sessions_target),
                                                    "breath_session_stats_create failed: Storage error: database "
                                                    "disk image is malformed"}));
}

TEST_F(Commands, TwoCreatesSentAtOnceBothSucceedWithDistinctIds) {
  auto& page = h.page("settings");
  const Json entity = {{"entity", {{"label", "a"}, {"description", ""}, {"pattern", pattern}}}};
  // Both are sent before anything settles, so the second is already waiting while the first is
  // handled. The two records are identical, which shows that labels need not be unique.
  auto first = page.send_invoke("breath_cycle_preset_create", entity);
  auto second = page.send_invoke("breath_cycle_preset_create", entity);
  h.settle();
  ASSERT_TRUE(page.reply(first) && page.reply(second));
  EXPECT_EQ(page.reply(first)->value["id"], 4);
  EXPECT_EQ(page.reply(second)->value["id"], 5);
}

// The answer is written only once the repository's async mutex is free again.
TEST_F(Commands, TheAnswerComesAfterTheRepositoryIsReleased) {
  // No playlist exists, so one command covers the successful path, with an empty list, and the
  // other the failing one, with id 3 not found. The mutex must be free before either answer.
  for (const std::string command : {"playlist_find_all", "playlist_find_by_id"}) {
    bool was_free = false;
    // Kept apart from was_free so that an answer that never came is not mistaken for a mutex still
    // held.
    bool answered = false;
    auto responder = std::make_shared<shell::Responder>([&](bool, const std::string&) {
      answered = true;
      // The try is made inside the responder, at the very moment of the answer. The lock it may
      // get is a temporary and is given up again at the end of the statement.
      was_free = h.app().state().get<PlaylistRepositoryState>().try_lock().has_value();
    });
    h.app().commands().invoke(h.app(), shell::Invocation{command, {{"id", 3}}, "settings"}, std::move(responder));
    // The responder refers to locals of this loop pass, so it has to run before the pass ends.
    h.settle();
    EXPECT_TRUE(answered) << command;
    EXPECT_TRUE(was_free) << command;
  }
}

TEST(CommandsWithoutState, AnswerWithTheCommandLayersError) {
  Harness h{test_context()};
  // The dispatcher knows the command, but no repository was registered. The lookup fails with an
  // error that names the state and the command, and the page still gets its reply.
  h.app().commands().set_dispatcher(dispatch_data_command);
  ASSERT_TRUE(h.start().has_value());
  auto reply = h.page("settings").invoke("playlist_find_all");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, Json("state `repo` of command `playlist_find_all` is not registered"));
}

// Many commands of all three repositories at once on real worker threads.
TEST(CommandsOnThreads, ConcurrentCreatesGetDistinctIds) {
  // Declared before the app, so the database outlives everything that uses it.
  testing::DataFixture f;
  shell::App app(test_context(), std::make_unique<shell::headless::HeadlessBackend>(), rt::Runtime::threaded(4));
  register_repositories(app, f.db.connection);

  // Responders run on worker threads, so this mutex guards ids, answers and failures together, and
  // done is signalled under it.
  std::mutex mutex;
  std::condition_variable done;
  std::map<std::string, std::set<std::int64_t>> ids;
  int answers = 0;
  int failures = 0;
  constexpr int per_command = 20;
  const std::vector<std::pair<std::string, Json>> creates{
      {"breath_cycle_preset_create", {{"label", "a"}, {"description", ""}, {"pattern", pattern}}},
      {"playlist_create",
       {{"name", "p"},
        {"description", ""},
        {"countdown_seconds", 0},
        {"sections", Json::array({{{"breath_cycle_preset_id", 1}, {"rounds", 1}, {"seq", 0}}})}}},
      {"breath_session_stats_create", finished_session_from_the_page()},
  };
  for (int i = 0; i < per_command; ++i) {
    for (const auto& [command, entity] : creates) {
      // The name is copied into the responder, which runs long after the loop has moved on. The
      // other captures are references to locals that the wait below keeps alive.
      auto responder = std::make_shared<shell::Responder>([&, name = command](bool ok, const std::string& text) {
        std::lock_guard lock(mutex);
        if (ok) {
          ids[name].insert(Json::parse(text)["id"].get<std::int64_t>());
        } else {
          ++failures;
        }
        // Failures count as answers too, so the wait ends even when commands fail, and the failure
        // count then tells what happened.
        ++answers;
        done.notify_all();
      });
      app.commands().invoke(app, shell::Invocation{command, {{"entity", entity}}, "settings"}, std::move(responder));
    }
  }
  std::unique_lock lock(mutex);
  // Waiting releases the mutex, so the responders can get in. Three commands sent 20 times each
  // make 60 answers. The time limit turns a lost answer into a failed test instead of one that
  // hangs.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return answers == 3 * per_command; }));
  EXPECT_EQ(failures, 0);
  // A set drops repeated ids, so 20 entries mean that no two creates of the same kind got the same
  // one. Ids are collected per command because presets, playlists and sessions each count on their
  // own.
  for (const auto& [command, entity] : creates) EXPECT_EQ(ids[command].size(), std::size_t{per_command}) << command;
  lock.unlock();
  // The locals the responders refer to were declared after the app and are destroyed before it, so
  // the workers are stopped while those still exist.
  app.runtime().stop();
}

}  // namespace
}  // namespace tolvi::data

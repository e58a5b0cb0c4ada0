/*
 * Drives the updater plugin from end to end: a fake settings page sends it check, download and
 * install commands, a local HTTP server answers its fetches, and the tests read the replies and
 * the files of a temporary installation. The fixture starts the plugin once per test, publishes
 * releases on the server and hands the rid of each reply to the next command. Published answers
 * may change while the plugin runs, but the plugin has to be added before the harness starts. Two
 * tests stand outside the fixture, one for a single fetch's socket and one for the settings the
 * plugin refuses at start.
 */
#include "platform/updater/updater.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>

#include "context/app_context.hpp"
#include "platform/shell/headless/headless.hpp"
#include "platform/updater/http.hpp"
#include "platform/updater/minisign.hpp"
#include "tests/platform/updater/support/fixtures.hpp"
#include "tests/platform/updater/support/http_server.hpp"
#include "tests/support/read_file.hpp"

namespace tolvi::updater {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::HttpServer;
using testing::make_tarball;
using testing::read_file;
using testing::SigningKey;
using testing::TarEntry;
using testing::TempDir;

// Builds a context anew for each harness, so two harnesses in one test do not start from the same
// call's result.
shell::Context context() { return context::build_app_context().shell_context(); }

// The program's updater on the headless shell, fed by a local server, installing into a
// temporary installation of version 1.3.2.
struct Updates : ::testing::Test {
  // The order of these members matters. They are built top down and destroyed bottom up, so the
  // harness with the updater in it goes before the folder and the server it uses.
  HttpServer server;
  SigningKey signer;
  TempDir place;
  // Initialised from `place`, so it has to stay below it. The subfolder leaves room beside the
  // installation, where scratch folders and escaping archive entries would show up.
  fs::path installation = place.path() / "tolvi";
  shell::headless::Harness h{context()};
  // A reference to a page the harness owns, so it must be declared after `h`.
  shell::headless::FakePage& page = h.page("settings");
  // A well-formed 1.4.0 tree, const so that a test wanting damaged bytes has to take a copy.
  const std::string package = make_tarball(testing::install_tree_entries("1.4.0"));

  // Lays out the least that counts as an installation here: the marker file with the version and a
  // program with known contents. Tests compare both afterwards to tell an untouched installation
  // from a replaced one.
  void SetUp() override {
    fs::create_directories(installation / "bin");
    std::ofstream(installation / ".tolvi-install") << "1.3.2\n";
    std::ofstream(installation / "bin/tolvi") << "old program";
  }

  // Runs the program until the call sent as `call` is answered; a bound, never a figure tested.
  shell::headless::FakePage::Reply wait_reply(std::uint64_t call) {
    // The reply is looked for before the clock, so a reply already in hand returns without
    // pumping.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !page.reply(call) && std::chrono::steady_clock::now() < until;) {
      // Waits in slices of 100 ms, so the deadline is looked at again even when no work ever
      // arrives.
      h.backend().wait_for_work(std::chrono::milliseconds(100));
      h.backend().pump();
    }
    // On a timeout the caller gets a failed reply with a text of its own, which then shows up in
    // the failing expectation instead of an empty optional being read.
    return page.reply(call).value_or(shell::headless::FakePage::Reply{false, "no reply"});
  }

  // Adds the plugin and starts the harness. Whatever options the caller passes, the loopback
  // permission and the installation folder are overwritten here; limits are what a test can
  // usefully set. It returns void because ASSERT_TRUE can only be used in such a function.
  void start(UpdaterOptions options = {}) {
    options.allow_loopback_http = true;
    options.installation = installation;
    // The endpoint is asked of the running server, since its port is not a constant, and the key
    // is the public half of `signer`, so packages signed with any other key must be refused.
    Json settings{{"endpoints", {server.url("/app/updates/latest.json")}}, {"pubkey", signer.public_key()}};
    h.app().add_plugin(std::make_unique<UpdaterPlugin>(settings, options));
    auto started = h.start();
    ASSERT_TRUE(started.has_value()) << started.error().message;
  }

  // A release of `version` whose linux-x86_64 package is `bytes`, served with `signature`.
  void publish(std::string version, const std::string& bytes, const std::string& signature,
               std::chrono::milliseconds trickle = {}) {
    // The version stands only in the description. The package path is the same for every version,
    // so a test can announce one version and serve the bytes of another. The entry for the other
    // platform has an unusable URL and signature, which must not disturb a check on this one.
    Json description{{"version", version},
                     {"notes", "Calmer orb."},
                     {"pub_date", "2025-05-01T12:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64", {{"url", server.url("/tolvi-1.4.0.tar.gz")}, {"signature", signature}}},
                       {"windows-x86_64", {{"url", "https://example.invalid/x.msi"}, {"signature", "x"}}}}}};
    server.serve("/app/updates/latest.json", {200, description.dump()});
    // Only the package trickles. The description is sent at full speed, so a slow download does
    // not also slow the check before it.
    server.serve("/tolvi-1.4.0.tar.gz", {.status = 200, .body = bytes, .trickle = trickle});
  }

  // Sends a command from the page and returns once it is answered. Use `send_invoke` with
  // `wait_reply` instead when something has to happen while the command is still running.
  shell::headless::FakePage::Reply call(const std::string& command, Json args = Json::object()) {
    return page.invoke_waiting(command, std::move(args));
  }

  // Check, download and install; the answer of the install.
  shell::headless::FakePage::Reply check_download_install() {
    // Stops at the first step that fails and returns that step's reply, so a test sees its error
    // text. A check that finds nothing newer also ends here, as ok with null, which looks just
    // like a successful install; tests therefore look at the installed files as well.
    auto found = call("plugin:updater|check");
    if (!found.ok || found.value.is_null()) return found;
    // The rid of the check names the update, and the value of the download's reply is a second rid
    // that names the fetched bytes. The install needs both.
    auto downloaded = call("plugin:updater|download", {{"rid", found.value["rid"]}, {"onEvent", page.open_channel()}});
    if (!downloaded.ok) return downloaded;
    return call("plugin:updater|install", {{"updateRid", found.value["rid"]}, {"bytesRid", downloaded.value}});
  }
};

TEST_F(Updates, ACheckAnswersNullUntilANewerVersionIsPublished) {
  start();
  for (auto version : {"1.3.2", "1.3.1", "1.3.2-rc.1", "v1.3.2+rebuild"}) {
    publish(version, package, signer.sign(package));
    auto reply = call("plugin:updater|check");
    ASSERT_TRUE(reply.ok) << version << ": " << reply.value;
    // A default-built Json is null: the check succeeded and found nothing, which differs from a
    // failed reply.
    EXPECT_EQ(reply.value, Json()) << version;
  }

  publish("1.4.0", package, signer.sign(package));
  auto reply = call("plugin:updater|check");
  ASSERT_TRUE(reply.ok) << reply.value;
  const auto& handle = reply.value;
  EXPECT_TRUE(handle["rid"].is_number_unsigned());
  EXPECT_EQ(handle["currentVersion"], "1.3.2");
  EXPECT_EQ(handle["version"], "1.4.0");
  EXPECT_EQ(handle["date"], "2025-05-01T12:00:00Z");
  EXPECT_EQ(handle["body"], "Calmer orb.");
  // `rawJson` holds the description as served, with the platforms the updater does not use for
  // itself.
  EXPECT_EQ(handle["rawJson"]["platforms"]["windows-x86_64"]["url"], "https://example.invalid/x.msi");
  EXPECT_EQ(server.requests().back(), "/app/updates/latest.json");
  EXPECT_NE(call("plugin:updater|check").value["rid"], handle["rid"]) << "every check names its update anew";
}

// The errors come in two families: "failed to fetch" with the URL when the transfer fails, and
// "invalid release description" when the bytes arrived but do not read. The limit is lowered to
// 4096 bytes so that a body of 5000 is enough to pass it.
TEST_F(Updates, ADescriptionThatDoesNotReadFailsTheCheck) {
  UpdaterOptions options;
  options.max_description_bytes = 4096;
  start(options);
  const auto endpoint = server.url("/app/updates/latest.json");
  struct Case {
    std::string name;
    HttpServer::Answer answer;
    std::string error;
  };
  // Columns count from 1 and point at the character where the fault becomes certain. In
  // `{"platforms": {}}` the missing version is known at the closing brace, column 17; the missing
  // signature at the brace that ends the package object, column 71; the wrong notes at the 3
  // itself, column 31. The last two cases differ in whether the length is announced, so the size
  // limit has to hold both for a declared size and for bytes counted as they arrive.
  for (const auto& c : std::vector<Case>{
           {"not JSON", {200, "<html>"}, "invalid release description: expected value at line 1 column 1"},
           {"no version",
            {200, R"({"platforms": {}})"},
            "invalid release description: missing field `version` at line 1 column 17"},
           {"a version that does not read",
            {200, R"({"version": "next", "platforms": {}})"},
            "invalid release description: invalid version `next`"},
           {"no package for this platform",
            {200, R"({"version": "2.0.0", "platforms": {"darwin-aarch64": {"url": "https://x", "signature": "y"}}})"},
            "invalid release description: no package for linux-x86_64"},
           {"a package with an empty URL",
            {200, R"({"version": "2.0.0", "platforms": {"linux-x86_64": {"url": "", "signature": "y"}}})"},
            "invalid release description: the package for linux-x86_64 has no URL"},
           {"a package without its signature",
            {200, R"({"version": "2.0.0", "platforms": {"linux-x86_64": {"url": "https://x"}}})"},
            "invalid release description: missing field `signature` at line 1 column 71"},
           {"notes that are not text",
            {200, R"({"version": "2.0.0", "notes": 3, "platforms": {}})"},
            "invalid release description: invalid type: integer `3`, expected a string at line 1 column 31"},
           {"a server error", {500, "down"}, "failed to fetch " + endpoint + ": The requested URL returned error: 500"},
           {"too large",
            {200, std::string(5000, ' ')},
            "failed to fetch " + endpoint + ": the answer is larger than 4096 bytes"},
           {"too large, unannounced",
            {200, std::string(5000, ' '), false},
            "failed to fetch " + endpoint + ": the answer is larger than 4096 bytes"},
       }) {
    // One updater takes all the cases in turn, so a failed check must also leave it able to answer
    // the next one.
    server.serve("/app/updates/latest.json", c.answer);
    auto reply = call("plugin:updater|check");
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.value, Json(c.error)) << c.name;
  }
}

TEST_F(Updates, DownloadReportsStartedProgressAndFinishedBeforeItsAnswer) {
  start();
  publish("1.4.0", package, signer.sign(package));
  auto handle = call("plugin:updater|check").value;
  auto channel = page.open_channel();
  // Empties the page's event list, so that what is found there at the end can only come from the
  // download.
  page.clear_events();
  auto downloaded = call("plugin:updater|download", {{"rid", handle["rid"]}, {"onEvent", channel}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  EXPECT_TRUE(downloaded.value.is_number_unsigned());

  auto messages = page.channel_messages(channel);
  // Four is the start, the finish and at least two progress messages; with fewer, the sum below
  // would not show that chunks are reported one by one.
  ASSERT_GE(messages.size(), 4u) << "a package this size comes in several chunks";
  EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
  std::size_t received = 0;
  // Skips the first and last message, checked above. Each chunkLength is the size of that chunk
  // and not a running total, so they must add up to the package exactly.
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["event"], "Progress");
    received += messages[i]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, package.size());
  EXPECT_TRUE(page.events().empty()) << "progress reaches the channel, no listener";

  // Without an announced size the start says so.
  server.serve("/tolvi-1.4.0.tar.gz", {200, package, false});
  // The same update is downloaded a second time on a channel of its own; a rid is not used up by a
  // download.
  auto unannounced = page.open_channel();
  ASSERT_TRUE(call("plugin:updater|download", {{"rid", handle["rid"]}, {"onEvent", unannounced}}).ok);
  EXPECT_EQ(page.channel_messages(unannounced).front(),
            (Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
}

// Covers the three ways to fail: an update nobody was given, a missing argument, and a package the
// server no longer has.
TEST_F(Updates, DownloadFailsForAnUnknownUpdateOrAMissingPackage) {
  start();
  auto channel = page.open_channel();
  EXPECT_EQ(call("plugin:updater|download", {{"rid", 99}, {"onEvent", channel}}).value, Json("unknown update 99"));
  // No check has run yet, so update 1 is unknown too, but the missing argument is what gets
  // reported: arguments are read before the update is looked up.
  EXPECT_EQ(call("plugin:updater|download", {{"rid", 1}}).value,
            Json("invalid args `onEvent` for command `plugin:updater|download`: command plugin:updater|download "
                 "missing required key onEvent"));

  publish("1.4.0", package, signer.sign(package));
  auto handle = call("plugin:updater|check").value;
  // The package disappears between check and download, so the rid is good and only the fetch
  // fails.
  server.serve("/tolvi-1.4.0.tar.gz", {404, "gone"});
  auto failed = call("plugin:updater|download", {{"rid", handle["rid"]}, {"onEvent", channel}});
  EXPECT_EQ(failed.value,
            Json("failed to fetch " + server.url("/tolvi-1.4.0.tar.gz") + ": The requested URL returned error: 404"));
  // This channel was also passed with the unknown update, so neither failure may have sent a
  // Started message.
  EXPECT_TRUE(page.channel_messages(channel).empty()) << "no progress for a failed download";
}

TEST_F(Updates, AGoodlySignedPackageIsInstalled) {
  start();
  publish("1.4.0", package, signer.sign(package));
  auto installed = check_download_install();
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(installed.value, Json());
  // Program and marker must both have changed: the marker is where the installed version is
  // recorded.
  EXPECT_EQ(read_file(installation / "bin/tolvi"), "#!/bin/sh\necho tolvi 1.4.0\n");
  EXPECT_EQ(read_file(installation / ".tolvi-install"), "1.4.0\n");
}

TEST_F(Updates, NothingIsInstalledUnlessTheSignatureVerifiesAndTheArchiveStaysInside) {
  start();
  SigningKey stranger;
  auto tampered = package;
  // Flips one bit in the middle of the copy. The length stays the same, so only a check of the
  // contents can notice.
  tampered[tampered.size() / 2] ^= 0x20;
  auto escaping_entries = testing::install_tree_entries("1.4.0");
  // Appended after a complete, valid tree and signed with the right key below, so the signature
  // passes and the path alone is the reason to refuse.
  escaping_entries.push_back({"../tolvi-evil", TarEntry::Kind::file, "x"});
  auto escaping = make_tarball(escaping_entries);

  struct Case {
    std::string name, bytes, signature, error;
  };
  // The first error names both key ids, which a signature carries, so a wrong key is told apart
  // from changed contents. The tampered package comes with the signature of the untouched one:
  // right key, wrong bytes.
  for (const auto& c : std::vector<Case>{
           {"signed by another key", package, stranger.sign(package),
            "the package was signed with key " + read_public_key(stranger.public_key())->id_text() +
                ", not with the trusted key " + read_public_key(signer.public_key())->id_text()},
           {"no signature at all", package, "", "invalid signature: not a minisign signature file"},
           {"tampered after signing", tampered, signer.sign(package),
            "the package signature does not match its contents"},
           {"a signed archive that escapes", escaping, signer.sign(escaping),
            "cannot unpack the package: the path \"../tolvi-evil\" leaves the installation folder"},
       }) {
    publish("1.4.0", c.bytes, c.signature);
    auto installed = check_download_install();
    EXPECT_FALSE(installed.ok) << c.name;
    EXPECT_EQ(installed.value, Json(c.error)) << c.name;
    // Checked after each case, as all of them share one installation and a later case means little
    // once an earlier one has changed it.
    EXPECT_EQ(read_file(installation / "bin/tolvi"), "old program") << c.name;
    // The folder above the installation, which is where "../tolvi-evil" leads from inside it.
    EXPECT_FALSE(fs::exists(place.path() / "tolvi-evil")) << c.name;
  }
}

// The signature covers the package, while the announced version comes from the description. An old
// but rightly signed package could otherwise be passed off as new, so the version inside the
// package has to equal the announced one.
TEST_F(Updates, APackageOfAnotherVersionThanTheAnnouncedOneIsNotInstalled) {
  start();
  struct Case {
    std::string name, announced, packaged, error;
  };
  // Both announced versions are above 1.3.2, or the check would answer null and the install would
  // never be reached.
  for (const auto& c : std::vector<Case>{
           {"a downgrade announced as new", "9.9.9", "1.0.0",
            "the package holds version 1.0.0, not the announced 9.9.9"},
           {"the running version again", "1.4.0", "1.3.2", "the package holds version 1.3.2, not the announced 1.4.0"},
       }) {
    // Signed with the trusted key, so that the signature cannot be what stops it.
    auto older = make_tarball(testing::install_tree_entries(c.packaged));
    publish(c.announced, older, signer.sign(older));
    auto installed = check_download_install();
    EXPECT_FALSE(installed.ok) << c.name;
    EXPECT_EQ(installed.value, Json(c.error)) << c.name;
    EXPECT_EQ(read_file(installation / "bin/tolvi"), "old program") << c.name;
    EXPECT_EQ(read_file(installation / ".tolvi-install"), "1.3.2\n") << c.name;
  }
}

TEST_F(Updates, ADownloadThatCrawlsOrRunsTooLongEnds) {
  // A server that sends a byte every 50 ms can never reach 1 KiB/s, nor finish 300 KB in a second.
  // Each case leaves the other limit far out of reach.
  struct Case {
    std::string name;
    std::size_t low_speed_limit;
    std::chrono::seconds stall_timeout, download_timeout;
    // Just the start of the message, because curl's timeout text goes on with measured times and
    // byte counts that differ from run to run.
    std::string error_start;
  };
  // At 50 ms a byte the server sends about 20 bytes a second. That is under 1024, so the first
  // case ends by the low-speed limit, with a total limit of zero standing for none. It is over 1,
  // so the second case can end only by the total limit of one second.
  for (const auto& c : std::vector<Case>{
           {"below the low-speed limit", 1024, std::chrono::seconds(1), std::chrono::seconds(0),
            "Operation too slow. Less than 1024 bytes/sec transferred the last 1 seconds"},
           {"past the total limit", 1, std::chrono::seconds(600), std::chrono::seconds(1),
            "Operation timed out after "},
       }) {
    UpdaterOptions options;
    options.stall_timeout = c.stall_timeout;
    options.low_speed_limit = c.low_speed_limit;
    options.download_timeout = c.download_timeout;
    // The options are handed to the plugin when it is built, so each case needs a harness and a
    // plugin of its own. The fixture's `h` is never started here; server, key and installation are
    // shared.
    shell::headless::Harness harness{context()};
    auto& settings_page = harness.page("settings");
    options.allow_loopback_http = true;
    options.installation = installation;
    Json settings{{"endpoints", {server.url("/app/updates/latest.json")}}, {"pubkey", signer.public_key()}};
    harness.app().add_plugin(std::make_unique<UpdaterPlugin>(settings, options));
    ASSERT_TRUE(harness.start().has_value());
    publish("1.4.0", package, signer.sign(package), std::chrono::milliseconds(50));
    // The check shares the 1 s window; on a loaded machine it may be given up on, so it is asked again.
    auto found = settings_page.invoke_waiting("plugin:updater|check", Json::object());
    for (int attempt = 1; !found.ok && attempt < 10; ++attempt)
      found = settings_page.invoke_waiting("plugin:updater|check", Json::object());
    ASSERT_TRUE(found.ok) << found.value;
    auto downloaded = settings_page.invoke_waiting(
        "plugin:updater|download", {{"rid", found.value["rid"]}, {"onEvent", settings_page.open_channel()}},
        std::chrono::seconds(30));
    EXPECT_FALSE(downloaded.ok) << c.name;
    auto prefix = "failed to fetch " + server.url("/tolvi-1.4.0.tar.gz") + ": " + c.error_start;
    // Compares the prefix only, with the whole reply printed when it does not match.
    EXPECT_TRUE(downloaded.value.get<std::string>().starts_with(prefix)) << c.name << ": " << downloaded.value;
  }
}

TEST_F(Updates, ADownloadCanBeCancelledAndTheUpdaterAnswersAgain) {
  start();
  publish("1.4.0", package, signer.sign(package), std::chrono::milliseconds(20));
  auto found = call("plugin:updater|check").value;
  auto channel = page.open_channel();
  // Sent without waiting for the answer, because the cancel has to reach the updater while this
  // call is still open. The returned number is what `wait_reply` looks for.
  auto download = page.send_invoke("plugin:updater|download", {{"rid", found["rid"]}, {"onEvent", channel}});
  // Pumps until the first channel message. A cancel sent before the transfer had begun would test
  // something else.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       page.channel_messages(channel).empty() && std::chrono::steady_clock::now() < until;) {
    h.backend().wait_for_work(std::chrono::milliseconds(100));
    h.backend().pump();
  }
  ASSERT_FALSE(page.channel_messages(channel).empty()) << "the download has begun";

  auto cancelled = call("plugin:updater|cancel");
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.value, Json());
  // The cancel and the download are answered separately: the cancel succeeds with null, and the
  // download it ended fails with a fetch error.
  auto answered = wait_reply(download);
  EXPECT_FALSE(answered.ok);
  EXPECT_EQ(answered.value, Json("failed to fetch " + server.url("/tolvi-1.4.0.tar.gz") + ": cancelled"));

  // A cancel ends only what was asked for before it: the next check and download go through.
  server.serve("/tolvi-1.4.0.tar.gz", {200, package});
  // Served again without the trickle, so this download can finish quickly.
  auto again = call("plugin:updater|check");
  ASSERT_TRUE(again.ok) << again.value;
  EXPECT_TRUE(call("plugin:updater|download", {{"rid", again.value["rid"]}, {"onEvent", page.open_channel()}}).ok);
}

TEST_F(Updates, ScratchFoldersAnInterruptedInstallLeftAreRemovedAtStart) {
  // Stands beside the installation, under the name pattern of the updater's scratch folders, with
  // a file in a subfolder so that the removal has to be recursive.
  fs::create_directories(place.path() / ".tolvi.update-x1Y2z3/bin");
  std::ofstream(place.path() / ".tolvi.update-x1Y2z3/bin/tolvi") << "half written";
  start();
  // The clean-up runs on the updater's thread before any request.
  publish("1.3.2", package, signer.sign(package));
  // The published version is the installed one, so the check has nothing to offer. Its answer
  // serves as the signal that the clean-up, which runs earlier on the same thread, is over.
  ASSERT_TRUE(call("plugin:updater|check").ok);
  EXPECT_FALSE(fs::exists(place.path() / ".tolvi.update-x1Y2z3"));
  EXPECT_EQ(read_file(installation / "bin/tolvi"), "old program");
}

TEST_F(Updates, APackageInstallsOnceAndOnlyForItsOwnUpdate) {
  start();
  publish("1.4.0", package, signer.sign(package));
  // Two checks of the same release give two updates, so bytes fetched for one do not belong to the
  // other although they would be identical.
  auto first = call("plugin:updater|check").value["rid"];
  auto second = call("plugin:updater|check").value["rid"];
  auto bytes = call("plugin:updater|download", {{"rid", first}, {"onEvent", page.open_channel()}}).value;
  // The refusal must not use up the bytes: the next install, with the matching update, still finds
  // them.
  EXPECT_EQ(call("plugin:updater|install", {{"updateRid", second}, {"bytesRid", bytes}}).value,
            Json(fmt::format("no downloaded package {} of update {}", bytes.dump(), second.dump())));
  EXPECT_TRUE(call("plugin:updater|install", {{"updateRid", first}, {"bytesRid", bytes}}).ok);
  // A successful install drops the package, so the same pair of rids gets the same answer as a
  // wrong pair.
  EXPECT_EQ(call("plugin:updater|install", {{"updateRid", first}, {"bytesRid", bytes}}).value,
            Json(fmt::format("no downloaded package {} of update {}", bytes.dump(), first.dump())));
}

// A child the program starts during a transfer (a shortcut's program, a web process) must not
// keep the updater's connection.
TEST(Fetch, ItsConnectionIsCloseOnExec) {
  HttpServer server;
  server.serve("/latest.json", {200, std::string(64 * 1024, 'x')});
  const std::string url = server.url("/latest.json");
  // The last colon of the URL stands before the port, and stoi stops at the slash:
  // "41234/latest.json" gives 41234.
  const int port = std::stoi(url.substr(url.rfind(':') + 1));
  std::vector<bool> close_on_exec;  // of each client socket to the server, seen during the transfer
  FetchProgress progress;
  // Runs inside `fetch`, while the connection is still open; after the return there might be no
  // socket left to look at.
  progress.chunk = [&](std::size_t) {
    // One look is enough. Later chunks would add the same socket again and spoil the count below.
    if (!close_on_exec.empty()) return;
    // Linux lists the process's open descriptors here, one entry named by number for each.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      const int fd = std::stoi(entry.path().filename().string());
      sockaddr_in peer{};
      socklen_t size = sizeof peer;
      // Files, listening sockets and the like have no peer and are skipped. The server runs in
      // this same process, but the peer of its accepted socket is the client's port, so only the
      // client's end matches the server's port.
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET ||
          ntohs(peer.sin_port) != port)
        continue;
      close_on_exec.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
    }
  };
  auto fetched = fetch(url, {.max_bytes = 1 << 20, .allow_loopback_http = true}, progress);
  ASSERT_TRUE(fetched.has_value()) << fetched.error();
  // Zero would mean that the socket was never seen, which must not pass as a success; it also
  // guards the index below.
  ASSERT_EQ(close_on_exec.size(), 1u);
  EXPECT_TRUE(close_on_exec[0]);
}

TEST(UpdaterPlugin, TakesTheContextsSettingsAndRefusesPlainHttpElsewhere) {
  auto app_context = context::build_app_context();
  {
    // Given no options, so the settings built into the context have to pass the same rules as in
    // the program.
    shell::headless::Harness h(app_context.shell_context());
    h.app().add_plugin(std::make_unique<UpdaterPlugin>(*app_context.plugin("updater")));
    EXPECT_TRUE(h.start().has_value()) << "the context's https endpoint and its key";
  }
  struct Case {
    std::string name;
    Json settings;
    std::string error;
  };
  const auto key = (*app_context.plugin("updater"))["pubkey"];
  // Each case breaks one thing and keeps the rest good, so the error can only come from that. The
  // loopback address is refused here because the option that allows it is left at its default.
  for (const auto& c : std::vector<Case>{
           {"plain http",
            {{"endpoints", {"http://updates.tolviapp.io/latest.json"}}, {"pubkey", key}},
            "updater: cannot fetch http://updates.tolviapp.io/latest.json: the updater fetches over HTTPS only"},
           {"loopback http without the test option",
            {{"endpoints", {"http://127.0.0.1:9/latest.json"}}, {"pubkey", key}},
            "updater: cannot fetch http://127.0.0.1:9/latest.json: the updater fetches over HTTPS only"},
           {"no endpoint",
            {{"endpoints", Json::array()}, {"pubkey", key}},
            "updater: no update endpoint in the settings"},
           {"no key", {{"endpoints", {"https://x/latest.json"}}}, "updater: no public key in the settings"},
           {"a broken key",
            {{"endpoints", {"https://x/latest.json"}}, {"pubkey", "AAAA"}},
            "updater: invalid public key: not a minisign key file"},
       }) {
    // A plugin with bad settings makes the start itself fail, so each case gets a harness of its
    // own.
    shell::headless::Harness h(app_context.shell_context());
    h.app().add_plugin(std::make_unique<UpdaterPlugin>(c.settings));
    auto started = h.start();
    ASSERT_FALSE(started.has_value()) << c.name;
    EXPECT_EQ(started.error().message, c.error) << c.name;
  }
}

}  // namespace
}  // namespace tolvi::updater

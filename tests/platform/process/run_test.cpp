/*
 * Runs small shell scripts as real child processes and checks the status, outputs and time-out
 * flag that run gives back, or the error text when a program can't be started. The fixture writes
 * the scripts to a temporary folder, and run_ok unwraps the result where a start is expected. The
 * search for a program is checked directly through resolve_program and once through run itself.
 * Those tests change the working directory or PATH, which belong to the whole process, and put
 * them back before they end.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A private folder of small scripts, removed afterwards.
class Scripts : public ::testing::Test {
 protected:
  // Makes missing parent folders, so a name such as bin/tolvi-probe also creates the folder to be
  // searched. The default permissions let the owner execute the file; tests of refused programs
  // pass narrower ones.
  std::string write(const std::string& name, const std::string& body, fs::perms perms = fs::perms::owner_all) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    // The unnamed stream is closed at the end of this statement. Linux refuses to execute a file
    // that is still open for writing, so it must not stay open until the script is run.
    std::ofstream(path) << body;
    fs::permissions(path, perms);
    return path.string();
  }
  std::string script(const std::string& name, const std::string& body) { return write(name, "#!/bin/sh\n" + body); }

  testing::TempDir temp_{"tolvi-process"};
  // Must stay below temp_, since members are built in the order they are declared.
  const fs::path& dir_ = temp_.path();
};

// Turns a failed start into a test failure and carries on with an empty Output, so the caller's
// checks can still run.
Output run_ok(const Command& command) {
  auto output = run(command);
  // The streamed message is evaluated only when the check fails, so error() isn't asked of a
  // result that holds a value.
  EXPECT_TRUE(output.has_value()) << output.error();
  return output.value_or(Output{});
}

TEST_F(Scripts, KeepsBothOutputsAndTheStatus) {
  auto prints = run_ok({script("prints", "printf 'out\\n'; printf 'err\\n' >&2\n"), {}, 5s});
  EXPECT_TRUE(prints.status.success());
  EXPECT_EQ(prints.status.description(), "exit status: 0");
  EXPECT_EQ(prints.standard_output, "out\n");
  EXPECT_EQ(prints.standard_error, "err\n");
  EXPECT_FALSE(prints.timed_out);

  // An exit code other than 0 is not an error of run: it comes back in the status, with the
  // outputs.
  auto fails = run_ok({script("fails", "echo 'no such shortcut' >&2; exit 3\n"), {}, 5s});
  EXPECT_EQ(fails.status.code(), 3);
  EXPECT_EQ(fails.status.description(), "exit status: 3");
  EXPECT_EQ(fails.standard_output, "");
  EXPECT_EQ(fails.standard_error, "no such shortcut\n");

  // $$ is the shell's own id, so the script ends itself by signal and has no exit code to report.
  auto killed = run_ok({script("killed", "kill -TERM $$\n"), {}, 5s});
  EXPECT_EQ(killed.status.description(), "signal: 15 (SIGTERM)");
}

TEST_F(Scripts, ArgumentsReachTheProgramVerbatimWithoutAShell) {
  // A shell would expand $HOME and *, split at the space and act on the quote and semicolon. The
  // script prints each argument in brackets, so the empty last one still shows, as [].
  const std::vector<std::string> arguments{"run", "Focus mode", "$HOME", "*", "'; echo injected", ""};
  auto output = run_ok({script("args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"), arguments, 5s});
  EXPECT_EQ(output.standard_output, "[run]\n[Focus mode]\n[$HOME]\n[*]\n['; echo injected]\n[]\n");
}

TEST_F(Scripts, OutputBytesAreKeptAsWritten) {
  // Octal 377 is the byte FF, which can't occur in UTF-8. The raw output keeps it, while
  // decode_lossy puts the three bytes of U+FFFD in its place; both leave the carriage returns
  // alone.
  auto output = run_ok({script("crlf", "printf 'first\\r\\nsecond\\r\\n\\377'\n"), {}, 5s});
  EXPECT_EQ(output.standard_output, "first\r\nsecond\r\n\xFF");
  EXPECT_EQ(decode_lossy(output.standard_output), "first\r\nsecond\r\n\xEF\xBF\xBD");
}

TEST_F(Scripts, AMebibyteOnBothOutputsDoesNotBlock) {
  // Standard error first: a reader that waited on standard output alone would never see its end.
  auto output = run_ok({script("big",
                               "head -c 1048576 /dev/zero | tr '\\0' e >&2\n"
                               "head -c 1048576 /dev/zero | tr '\\0' o\n"),
                        {},
                        20s});
  // 1048576 bytes is 1 << 20, far more than a pipe holds by default, so the script reaches its
  // second line only if standard error is drained meanwhile.
  EXPECT_FALSE(output.timed_out);
  EXPECT_TRUE(output.status.success());
  EXPECT_EQ(output.standard_output, std::string(1 << 20, 'o'));
  EXPECT_EQ(output.standard_error, std::string(1 << 20, 'e'));
}

TEST_F(Scripts, StandardInputIsEmpty) {
  // cat returns only at the end of its input, so an input left open would hold the script until
  // the time-out.
  auto output = run_ok({script("reads", "cat; echo done\n"), {}, 5s});
  EXPECT_FALSE(output.timed_out);
  EXPECT_EQ(output.standard_output, "done\n");
}

TEST_F(Scripts, AHangingChildIsKilledAtTheTimeOut) {
  // exec puts sleep in the shell's place, so the child that is killed is the sleeper itself. What
  // was written before the kill is still returned.
  auto output = run_ok({script("hangs", "echo started; exec sleep 30\n"), {}, 300ms});
  EXPECT_TRUE(output.timed_out);
  EXPECT_EQ(output.status.description(), "signal: 9 (SIGKILL)");
  EXPECT_EQ(output.standard_output, "started\n");
}

// Reads the state letter from the process's stat line. The name in brackets may itself contain a
// closing bracket, so the last one is looked for; in "42 (sleep) S 1" the letter S stands two
// places after it. A zombie counts as finished because reaping it is up to its parent.
bool gone_or_zombie(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const auto close = text.rfind(')');
  return close != std::string::npos && text.substr(close + 2, 1) == "Z";
}

TEST_F(Scripts, TheTimeOutEndsWhatTheChildLeftHoldingItsOutput) {
  // The child ends at once; the process it left behind keeps the output pipe open.
  auto output = run_ok({script("leaves", "sleep 30 &\necho $!\n"), {}, 300ms});
  // The two flags are independent: the shell exited with 0, yet the wait for the end of its output
  // ran into the limit.
  EXPECT_TRUE(output.timed_out);
  EXPECT_TRUE(output.status.success());
  // The script prints $!, the id of its background sleep, followed by a newline that is cut off
  // here.
  std::string grandchild = output.standard_output.substr(0, output.standard_output.find('\n'));
  ASSERT_FALSE(grandchild.empty());
  // SIGKILL has been sent; give the kernel a moment to finish the process off.
  for (int i = 0; i < 400 && !gone_or_zombie(grandchild); ++i) std::this_thread::sleep_for(5ms);
  // The loop gives up after 400 waits of 5 ms, about two seconds.
  EXPECT_TRUE(gone_or_zombie(grandchild));
}

TEST_F(Scripts, StartFailuresCarryTheSystemErrorText) {
  auto missing = run({(dir_ / "absent").string(), {}, 5s});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  auto not_executable = run({write("plain", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write), {}, 5s});
  ASSERT_FALSE(not_executable.has_value());
  EXPECT_EQ(not_executable.error(), "Permission denied (os error 13)");

  // Without a #! line exec refuses the file; no shell is tried in its place.
  auto no_interpreter = run({write("bare", "echo hi\n"), {}, 5s});
  ASSERT_FALSE(no_interpreter.has_value());
  EXPECT_EQ(no_interpreter.error(), "Exec format error (os error 8)");
}

TEST_F(Scripts, OnlyAbsolutePathEntriesAreSearched) {
  script("bin/tolvi-probe", "echo found\n");
  script("other/tolvi-probe", "echo other\n");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);  // so the relative entries would find the scripts if they were used

  // The empty entry between the colons traditionally means the current folder; it is skipped like
  // bin, other and the dot.
  EXPECT_FALSE(resolve_program("tolvi-probe", "bin:other::.").has_value());
  // The relative bin comes first and holds a match, but only the absolute entry counts.
  EXPECT_EQ(resolve_program("tolvi-probe", "bin:" + (dir_ / "other").string()).value_or(""),
            dir_ / "other/tolvi-probe");
  EXPECT_EQ(resolve_program("tolvi-probe", ":" + (dir_ / "bin").string() + ":/nowhere").value_or(""),
            dir_ / "bin/tolvi-probe");
  EXPECT_EQ(resolve_program("bin/tolvi-probe", "/nowhere").value_or(""), "bin/tolvi-probe");  // used as given
  EXPECT_EQ(resolve_program("tolvi-probe", "bin").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(resolve_program("", "/bin").error(), "No such file or directory (os error 2)");
  // nullopt stands for a PATH that isn't set, in which case sh is still found in /bin.
  EXPECT_EQ(resolve_program("sh", std::nullopt).value_or(""), "/bin/sh");
  // The checks above are EXPECT, which doesn't leave the test, so a failed one still gets here.
  fs::current_path(cwd);
}

TEST_F(Scripts, ACandidateThatCannotRunIsPassedOver) {
  write("a/tool", "#!/bin/sh\n", fs::perms::owner_read);
  script("b/tool", "echo b\n");
  const std::string a = (dir_ / "a").string(), b = (dir_ / "b").string();
  EXPECT_EQ(resolve_program("tool", a + ":" + b).value_or(""), dir_ / "b/tool");
  // When nothing runnable turns up, the refusal met on the way is reported instead of "No such
  // file".
  EXPECT_EQ(resolve_program("tool", a).error(), "Permission denied (os error 13)");
}

TEST_F(Scripts, ABareNameIsFoundThroughPath) {
  script("bin/tolvi-probe", "echo found\n");
  // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("relative:" + (dir_ / "bin").string()).c_str(), 1);
  // Both commands run before the first ASSERT, which would leave the test with PATH still changed.
  auto found = run({"tolvi-probe", {}, 5s});
  auto absent = run({"tolvi-no-such-program", {}, 5s});
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->standard_output, "found\n");
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error(), "No such file or directory (os error 2)");
}

TEST_F(Scripts, TheChildSeesNoOtherDescriptorOfThisProcess) {
  const int inherited = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(inherited, 0);
  auto output =
      run_ok({script("fds", "[ -e /proc/$$/fd/$1 ] && echo open || echo closed\n"), {std::to_string(inherited)}, 5s});
  ::close(inherited);
  EXPECT_EQ(output.standard_output, "closed\n");
}

TEST_F(Scripts, ConcurrentCallsKeepTheirOwnOutputs) {
  const std::string echo = script("echo", "printf '%s' \"$1\"; printf '%s' \"$1\" >&2\n");
  constexpr int threads = 8, runs = 5;
  // Sized before the threads start; each thread appends only to its own element, so no lock is
  // needed.
  std::vector<std::vector<std::string>> seen(threads);
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int r = 0; r < runs; ++r) {
        auto output = run({echo, {"thread-" + std::to_string(t)}, 10s});
        // A failed start is recorded as its error text, so it shows up in the comparison below.
        seen[t].push_back(output ? output->standard_output + "|" + output->standard_error : output.error());
      }
    });
  }
  for (auto& thread : pool) thread.join();
  for (int t = 0; t < threads; ++t) {
    const std::string expected = "thread-" + std::to_string(t) + "|thread-" + std::to_string(t);
    EXPECT_EQ(seen[t], std::vector<std::string>(runs, expected));
  }
}

TEST(Run, RefusesNulBytesInTheCommand) {
  // The length is given because the literal would otherwise end at its nul. Arguments reach a
  // program as nul-terminated strings, so this one would arrive as just "a".
  auto output = run({"/bin/echo", {std::string("a\0b", 3)}, std::chrono::seconds(5)});
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error(), "nul byte found in provided data");
}

}  // namespace
}  // namespace tolvi::process

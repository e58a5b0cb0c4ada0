/*
 * Checks the conversion of raw values into text without starting a process: wait statuses, system
 * error numbers, and bytes that may not be valid UTF-8. Statuses and bytes are tables of cases
 * whose names are printed on failure.
 */
#include <gtest/gtest.h>

#include "platform/process/process.hpp"

namespace tolvi::process {
namespace {

// wait_status is laid out as Linux reports it: the exit code in the second byte, or the signal in
// the low seven bits with 0x80 added for a core dump. So 1 << 8 is exit code 1, and 11 | 0x80 is
// signal 11 with a core.
struct StatusCase {
  const char* name;
  int wait_status;
  const char* description;
};

TEST(ExitStatus, DescribesExitsAndSignals) {
  const StatusCase cases[] = {
      {"success", 0 << 8, "exit status: 0"},
      {"failure", 1 << 8, "exit status: 1"},
      {"high code", 255 << 8, "exit status: 255"},
      {"killed", 9, "signal: 9 (SIGKILL)"},
      {"terminated", 15, "signal: 15 (SIGTERM)"},
      {"core dumped", 11 | 0x80, "signal: 11 (SIGSEGV) (core dumped)"},
      {"io signal has its own name", 29, "signal: 29 (SIGIO)"},
      {"real-time signal has no name", 40, "signal: 40"},
  };
  for (const auto& c : cases) {
    ExitStatus status(c.wait_status);
    EXPECT_EQ(status.description(), c.description) << c.name;
    EXPECT_EQ(status.success(), c.wait_status == 0) << c.name;
  }
}

TEST(ExitStatus, TellsCodeFromSignal) {
  EXPECT_EQ(ExitStatus(3 << 8).code(), 3);
  EXPECT_EQ(ExitStatus(3 << 8).signal(), std::nullopt);
  EXPECT_EQ(ExitStatus(9).code(), std::nullopt);
  EXPECT_EQ(ExitStatus(9).signal(), 9);
  EXPECT_FALSE(ExitStatus(9).success());
}

TEST(OsErrorText, NamesTheErrorAndItsNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

// Uses std::string so that the case with an embedded nul keeps its full length.
struct LossyCase {
  const char* name;
  std::string bytes;
  std::string text;
};

// A sequence that starts well but is cut short gives one replacement: E2 82 before x. Bytes that
// can't start or continue a character give one each: A0 may not follow ED, so ED A0 80 gives
// three.
TEST(DecodeLossy, ReplacesEachBrokenSequenceOnce) {
  const std::string r = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"ascii", "plain text\r\n", "plain text\r\n"},
      {"valid multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"stray byte",
       "a\xFF"
       "b",
       "a" + r + "b"},
      {"cut three-byte sequence",
       "\xE2\x82"
       "x",
       r + "x"},
      {"cut at the end", "ok\xF0\x9F\x98", "ok" + r},
      {"lone continuation bytes", "\x80\x80", r + r},
      {"overlong form", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"embedded nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_lossy(c.bytes), c.text) << c.name;
}

}  // namespace
}  // namespace tolvi::process

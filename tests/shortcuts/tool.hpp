#pragma once
// A real `shortcuts` program for the tests: a shell script in a temporary folder put first on PATH.
// It appends each command line it gets to a calls file, so a test reads which runs happened and
// in which order, then does what the test's script body says.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::testing {

class FakeTool {
 public:
  // `body` runs after the call is recorded, with the arguments in $1, $2; $DIR is the folder.
  explicit FakeTool(const std::string& body) : path_("PATH", (dir_.path().string() + ":/usr/bin:/bin").c_str()) {
    const auto script = dir_.path() / "shortcuts";
    std::ofstream(script) << "#!/bin/sh\nDIR='" << dir_.path().string()
                          << "'\nprintf '%s\\n' \"$*\" >> \"$DIR/calls\"\n"
                          << body << "\n";
    ::chmod(script.c_str(), 0755);
  }

  const std::filesystem::path& dir() const { return dir_.path(); }

  // The command lines the tool got, in order ("run A").
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_.path() / "calls");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  TempDir dir_{"tolvi-shortcuts"};
  ScopedEnv path_;
};

}  // namespace tolvi::testing

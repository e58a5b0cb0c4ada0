#pragma once
// The process-wide logger. Every module logs under a target of its own ("tolvi_lib::settings", …);
// all targets share one set of outputs (standard output and the rotating log file once
// `configure` has run, plus any capture a test attaches) and one level (Info unless set).
//
// Targets are cheap and thread-safe; a module keeps one as a constant:
//   const log::Target log{"tolvi_lib::settings"};
//   log.info("settings saved to {}", path);
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace spdlog {
class logger;
}

namespace tolvi::log {

enum class Level { trace, debug, info, warn, error };

std::string_view level_name(Level level);

class Target {
 public:
  explicit Target(std::string name);

  const std::string& name() const { return name_; }
  bool enabled(Level level) const;
  void write(Level level, std::string_view text) const;

  template <class... Args>
  void trace(fmt::format_string<Args...> f, Args&&... args) const {
    emit(Level::trace, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void debug(fmt::format_string<Args...> f, Args&&... args) const {
    emit(Level::debug, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void info(fmt::format_string<Args...> f, Args&&... args) const {
    emit(Level::info, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void warn(fmt::format_string<Args...> f, Args&&... args) const {
    emit(Level::warn, f, std::forward<Args>(args)...);
  }
  template <class... Args>
  void error(fmt::format_string<Args...> f, Args&&... args) const {
    emit(Level::error, f, std::forward<Args>(args)...);
  }

 private:
  template <class... Args>
  void emit(Level level, fmt::format_string<Args...> f, Args&&... args) const {
    // Arguments are formatted only when the line is admitted.
    if (enabled(level)) write(level, fmt::format(f, std::forward<Args>(args)...));
  }

  std::string name_;
  std::shared_ptr<spdlog::logger> logger_;
};

struct Outputs {
  bool standard_output = true;
  std::filesystem::path directory;  // empty: no log file
  std::string file_name = "tolvi.log";
  std::size_t max_file_size = 5 * 1024 * 1024;
  std::size_t max_rotated_files = 3;
};

// Replaces the shared outputs: the logger's earlier outputs are cleared first. Creates the
// directory when missing. Fails (with the outputs left cleared but for standard output) when the
// log file cannot be opened, or is there but no regular file ("the log file {} is not a regular
// file": a FIFO or a device is never opened).
std::expected<void, std::string> configure(const Outputs& outputs);

// Lines below this level are dropped. Info by default.
void set_level(Level level);
Level level();

// The log file of the outputs in force; none without one.
std::optional<std::filesystem::path> file_path();

// Makes every output write what it has buffered.
void flush();

}  // namespace tolvi::log

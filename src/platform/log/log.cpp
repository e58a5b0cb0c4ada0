/*
 * Routes lines from named targets into one shared set of sinks behind a single level. Each
 * target's spdlog logger holds the same distributing sink, so an output added or removed there
 * reaches targets that already exist. A line passes the level check in Target::write, then fans
 * out to standard output, the rotating file and attached captures. configure swaps only the sinks
 * it added itself, so captures stay attached across calls.
 */
#include "platform/log/log.hpp"

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "platform/log/capture.hpp"

namespace tolvi::log {
namespace {

// configure_mutex guards configured and file. level is atomic so that the check made for each line
// takes no lock, and the _mt sink does its own locking.
struct Shared {
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::atomic<Level> level{Level::info};
  std::mutex configure_mutex;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> configured;
  std::filesystem::path file;
};

// The one process-wide logger the program has; reached through this function so that targets
// declared as constants in any file see it, whatever the order of static initialisation.
Shared& shared() {
  // Built on the first call; the language runs this once even when several threads arrive
  // together.
  static Shared s;
  return s;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return Level::trace;
    case spdlog::level::debug: return Level::debug;
    case spdlog::level::info: return Level::info;
    case spdlog::level::warn: return Level::warn;
    // spdlog's critical has no counterpart in Level and comes back as error.
    default: return Level::error;
  }
}

// %n is the target's name, and %^ to %$ marks the part a colour sink would tint. %l prints
// spdlog's own level names, so a warn line reads "warning" here, not level_name's "WARN".
constexpr const char* line_pattern = "[%Y-%m-%d][%H:%M:%S.%e][%n][%^%l%$] %v";

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
  }
  return "INFO";
}

Target::Target(std::string name) : name_(std::move(name)) {
  // Uses name_ because the parameter has already been moved from.
  logger_ = std::make_shared<spdlog::logger>(name_, shared().sinks);
  // The logger itself admits everything, as write has filtered by then. At spdlog's default of
  // info it would drop debug lines even after set_level(Level::debug).
  logger_->set_level(spdlog::level::trace);
  logger_->flush_on(spdlog::level::trace);
}

// Relies on Level being declared from least to most severe: with warn (3) set, info (2) compares
// lower and is dropped.
bool Target::enabled(Level level) const { return level >= shared().level.load(std::memory_order_relaxed); }

void Target::write(Level level, std::string_view text) const {
  // emit has asked already, but write is public and can be called directly.
  if (!enabled(level)) return;
  logger_->log(to_spdlog(level), text);
}

std::expected<void, std::string> configure(const Outputs& outputs) {
  auto& s = shared();
  std::lock_guard lock(s.configure_mutex);
  for (auto& sink : s.configured) s.sinks->remove_sink(sink);
  s.configured.clear();
  // Cleared before anything can fail, so file_path reports no file after an unsuccessful call.
  s.file.clear();

  auto add = [&](std::shared_ptr<spdlog::sinks::sink> sink) {
    // The formatter is set before the sink joins the shared ones, so no line goes out in spdlog's
    // default layout.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(line_pattern, spdlog::pattern_time_type::local));
    s.sinks->add_sink(sink);
    s.configured.push_back(std::move(sink));
  };
  if (outputs.standard_output) add(std::make_shared<spdlog::sinks::stdout_sink_mt>());
  if (outputs.directory.empty()) return {};
  try {
    // This throws on failure, as do before_open and the sink's constructor; the catch below turns
    // each into the returned error.
    std::filesystem::create_directories(outputs.directory);
    // Each log file, the first and every one opened after a rotation, is kept from the processes the
    // program starts (the web engine's): a child that outlives the program must not hold it.
    spdlog::file_event_handlers handlers;
    // Opening a FIFO to append waits for a reader that may never come, and a device is no log:
    // only a regular file (or none yet) is opened.
    handlers.before_open = [](const spdlog::filename_t& name) {
      struct stat info {};
      // A failed stat, as for a file that does not exist yet, passes here and leaves the outcome
      // to the open itself.
      if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw std::runtime_error(fmt::format("the log file {} is not a regular file", name));
    };
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
      if (file) ::fcntl(::fileno(file), F_SETFD, FD_CLOEXEC);
    };
    // The false is rotate_on_open, so an existing log is appended to at start-up. With the default
    // limits the log takes at most four files of about 5 MiB each: the current one and three
    // rotated ones.
    add(std::make_shared<spdlog::sinks::rotating_file_sink_mt>((outputs.directory / outputs.file_name).string(),
                                                               outputs.max_file_size, outputs.max_rotated_files, false,
                                                               handlers));
    s.file = outputs.directory / outputs.file_name;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

void set_level(Level level) { shared().level.store(level); }
Level level() { return shared().level.load(); }
std::optional<std::filesystem::path> file_path() {
  auto& s = shared();
  std::lock_guard lock(s.configure_mutex);
  if (s.file.empty()) return std::nullopt;
  return s.file;
}

void flush() { shared().sinks->flush(); }

// base_sink holds mutex_ while it calls sink_it_, so Capture takes the same mutex through lock()
// before touching records.
class Capture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<Record> records;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The message only views its name and payload, so both are copied to outlive the call.
    records.push_back(Record{from_spdlog(msg.level), std::string(msg.logger_name.begin(), msg.logger_name.end()),
                             std::string(msg.payload.begin(), msg.payload.end())});
  }
  void flush_() override {}

  friend class Capture;
  std::mutex& lock() { return mutex_; }
};

Capture::Capture() : sink_(std::make_shared<Sink>()) { shared().sinks->add_sink(sink_); }
Capture::~Capture() { shared().sinks->remove_sink(sink_); }

std::vector<Record> Capture::records() const {
  std::lock_guard lock(sink_->lock());
  return sink_->records;
}

std::vector<std::string> Capture::texts(std::string_view target) const {
  std::vector<std::string> out;
  // records() returns a copy taken under the lock, so the loop runs without holding up logging.
  for (auto& r : records())
    if (target.empty() || r.target == target) out.push_back(r.text);
  return out;
}

bool Capture::contains(std::string_view text) const { return count(text) > 0; }

std::size_t Capture::count(std::string_view text) const {
  std::size_t n = 0;
  // Compares whole texts: a search for "saved" does not count the line "settings saved".
  for (auto& r : records()) n += r.text == text;
  return n;
}

void Capture::clear() {
  std::lock_guard lock(sink_->lock());
  sink_->records.clear();
}

}  // namespace tolvi::log

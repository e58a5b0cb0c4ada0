#pragma once
// The logging plug-in: sets up the process-wide outputs (standard output and the rotating log
// file in the per-user log directory) and takes the pages' log records ("plugin:log|log").
#include "platform/log/log.hpp"
#include "platform/shell/app.hpp"

namespace tolvi::shell {

class LogPlugin final : public Plugin {
 public:
  explicit LogPlugin(log::Outputs outputs) : outputs_(std::move(outputs)) {}
  std::string_view name() const override { return "log"; }
  // The log file goes to the application's log directory unless `outputs` names one.
  Result<> initialize(App& app) override;

 private:
  log::Outputs outputs_;
};

// A page's record: level 1 (trace) to 5 (error), the message with its line breaks escaped so one
// record stays one line, under the target of its location (or "webview").
void log_page_record(int level, std::string_view message, std::string_view location);

}  // namespace tolvi::shell

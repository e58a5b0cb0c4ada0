#pragma once
// The system test's way into the running program, built only into `tolvi_under_test`: a Unix
// socket at $XDG_RUNTIME_DIR/tolvi-control.sock that takes one JSON request a line and answers
// each with one JSON line, as each finishes:
//
//   {"id": 1, "op": "eval", "window": "settings", "script": "document.title"}
//     -> {"id": 1, "ok": true, "value": "…"}        the script's value, evaluated in that page
//   {"id": 2, "op": "show", "window": "settings"}
//     -> {"id": 2, "ok": true, "value": null}
//   {"id": 3, "op": "window", "window": "settings"}
//     -> {"id": 3, "ok": true, "value": {"visible": true, "x": 28, "y": 72, "width": 1224, "height": 880}}
//   {"id": 4, "op": "move", "window": "micro_breath_reminders", "x": 300, "y": 200}
//     -> {"id": 4, "ok": true, "value": null}          as a drag by the user would move it
//   {"id": 5, "op": "trigger", "window": "micro_breath_reminders"}
//     -> {"id": 5, "ok": true, "value": null}          opens that reminder now, as the tray would
//
//   {"id": 6, "op": "tray", "item": "settings"}
//     -> {"id": 6, "ok": true, "value": null}          as a click on that tray menu item
//
//   {"id": 4, "op": "dialogs"}
//     -> {"id": 4, "ok": true, "value": ["<primary text>\n<secondary text>"]}   message dialogs on screen
//   {"id": 5, "op": "close_dialogs"}  closes them
//
// A request that fails gets {"id": …, "ok": false, "error": "<why>"}. Only processes of this
// user are served.
#include <memory>
#include <string_view>

#include "platform/shell/app.hpp"

namespace tolvi::system_test {

class ControlPlugin final : public shell::Plugin {
 public:
  ControlPlugin();
  ~ControlPlugin() override;

  std::string_view name() const override { return "system-test-control"; }
  shell::Result<> initialize(shell::App& app) override;

  struct Server;

 private:
  std::unique_ptr<Server> server_;
};

}  // namespace tolvi::system_test

// Scripts evaluated in a page on request, with their result. A file of its own: the linker takes
// it only into a program that asks, which the shipped one never does.
#include <memory>

#include "platform/panic/panic.hpp"
#include "platform/shell/gtk/gtk_backend.hpp"
#include "platform/shell/gtk/main_loop.hpp"

namespace tolvi::shell::gtk {
namespace {

Result<std::string> value_as_json(JSCValue* value) {
  if (jsc_value_is_undefined(value)) return std::string("null");
  char* json = jsc_value_to_json(value, 0);
  if (!json) return fail("the script's value cannot be written as JSON");
  std::string text = json;
  g_free(json);
  return text;
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  Result<std::string> answer = fail(error ? error->message : "the script came to nothing");
  if (error) g_error_free(error);
  if (value) {
    answer = value_as_json(value);
    g_object_unref(value);
  }
  run_guarded([&] { (*done)(std::move(answer)); });
}

}  // namespace

void evaluate_script(App& app, std::string_view label, const std::string& script, ScriptDone done) {
  auto* backend = dynamic_cast<GtkBackend*>(&app.backend());
  if (!backend) panic("gtk::evaluate_script needs an App built on the GTK backend");
  backend->evaluate(label, script, std::move(done));
}

void GtkBackend::evaluate(std::string_view label, const std::string& script, ScriptDone done) {
  auto found = living(label);
  if (!found) return done(std::unexpected(found.error()));
  // The view holds itself while the script runs; the closure is freed by the callback, which
  // WebKit calls exactly once (with an error when the view goes first).
  auto owned = std::make_unique<ScriptDone>(std::move(done));
  webkit_web_view_evaluate_javascript((*found)->web_view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, on_evaluated, owned.release());
}

}  // namespace tolvi::shell::gtk

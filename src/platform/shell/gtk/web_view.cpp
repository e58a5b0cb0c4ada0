// Web views: the shared web context, our pages' scheme, the scripts every page starts with, the
// messages pages send, and which navigations they may make.
#include <glib-unix.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>

#include "platform/assets/embedded.hpp"
#include "platform/log/log.hpp"
#include "platform/os/os_facts.hpp"
#include "platform/shell/bridge.hpp"
#include "platform/shell/gtk/gtk_backend.hpp"
#include "platform/shell/gtk/log_target.hpp"
#include "platform/shell/gtk/main_loop.hpp"
#include "platform/shell/services.hpp"

namespace tolvi::shell::gtk {
namespace {

constexpr const char* page_scheme = "tolvi";
constexpr std::string_view page_origin = "tolvi://localhost";
constexpr const char* message_handler = "tolvi";
// Long enough for the new pages to have loaded, whose messages come in bursts until then.
constexpr std::chrono::seconds trim_after_renewal{5};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  run_guarded([&] { static_cast<GtkBackend*>(data)->serve(request); });
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  run_guarded([&] { w.backend->receive(w, message); });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  bool handled = false;
  run_guarded([&] { handled = w.backend->decide(w, decision, type); });
  return handled ? TRUE : FALSE;
}

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  // The program's own renewal ends the process through the API; only another end loses the pages.
  if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    run_guarded(
        [&] { w.backend->web_process_ended(w, reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory"); });
  return FALSE;
}

// Any answer, an error included, comes from a web process that still works (a view whose process
// has ended errs at once, and is found by `pages_have_process`); only a cancelled ping says nothing.
void on_pinged(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void()>> answered(static_cast<std::function<void()>*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
    g_object_unref(value);
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  if (!cancelled) run_guarded(*answered);
}

gboolean on_network_process_ended(gint, GIOCondition, gpointer data) {
  run_guarded([&] { static_cast<GtkBackend*>(data)->network_process_ended(); });
  return G_SOURCE_REMOVE;
}

void on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  log_shell.error("window {} failed to load {}: {}", w.label(), uri ? uri : "", error ? error->message : "");
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

Pages build_pages() {
  Pages pages{embedded::frontend_files(), std::string(embedded::bridge_script()), std::nullopt};
#ifdef TOLVI_DEV_SERVER_URL
  pages.dev_server = TOLVI_DEV_SERVER_URL;
#endif
  return pages;
}

Result<WebKitWebContext*> GtkBackend::web_context() {
  if (context_) return context_.get();
  auto data = app_->app_data_dir();
  if (!data) return fail("no place for the pages' storage: " + data.error().message);
  auto manager = Ref<WebKitWebsiteDataManager>::adopt(
      compat::new_data_manager((*data / "webview").string(), (*data / "webview-cache").string()));
  context_ = Ref<WebKitWebContext>::adopt(compat::new_web_context(manager.get()));
  settings_ = Ref<WebKitSettings>::adopt(compat::new_settings());
  webkit_web_context_register_uri_scheme(context_.get(), page_scheme, on_scheme_request, this, nullptr);
  // Secure and CORS-enabled, so the pages' module scripts (loaded with `crossorigin`) run.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
  return context_.get();
}

Result<> GtkBackend::add_web_view(NativeWindow& w) {
  auto context = web_context();
  if (!context) return std::unexpected(context.error());

  w.process = process_;
  w.content = Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  add_script(w.content.get(), page_prelude(w.label(), os::current_os().platform));
  add_script(w.content.get(), pages_.bridge_script);
  compat::register_message_handler(w.content.get(), message_handler);
  g_signal_connect(w.content.get(), "script-message-received::tolvi", G_CALLBACK(on_message), &w);

  WebKitWebView* related = nullptr;
  for (const auto& [label, other] : windows_)
    if (!other->destroyed && other->view) related = other->web_view();
  w.view = Ref<GtkWidget>::retain(compat::new_web_view(*context, w.content.get(), settings_.get(), related));
  gtk_container_add(GTK_CONTAINER(w.window.get()), w.view.get());

  g_signal_connect(w.view.get(), "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(w.view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), &w);
  g_signal_connect(w.view.get(), "load-failed", G_CALLBACK(on_load_failed), &w);
  connect_view_signals(w);
  if (w.definition.transparent) compat::make_transparent(w.window.get(), w.web_view());
  gtk_widget_show(w.view.get());
  webkit_web_view_load_uri(w.web_view(), page_url(w.definition).c_str());
  watch_network_process();
  return {};
}

void GtkBackend::watch_network_process() {
  if (network_watch_ != 0) return;
  auto found = process::own_children(compat::network_process_name);
  if (found.empty() || found.front().end_notice() < 0) return;
  network_process_ = std::move(found.front());
  network_watch_ = g_unix_fd_add(network_process_->end_notice(), G_IO_IN, on_network_process_ended, this);
}

void GtkBackend::network_process_ended() {
  network_watch_ = 0;
  network_process_.reset();
  // The engine starts another when a page next loads; it is watched once the pages are made again.
  app_->post_to_main([app = app_] { app->network_process_ended(); });
}

void GtkBackend::drop_web_view(NativeWindow& w) {
  // Nothing the old page still sends is heard.
  for (GObject* object : {G_OBJECT(w.view.get()), G_OBJECT(w.content.get())})
    g_signal_handlers_disconnect_matched(object, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &w);
  gtk_widget_destroy(w.view.get());
  w.view.reset();
  w.content.reset();
  w.last_press.reset();
  w.pressed = false;
  w.drag_from.reset();
}

std::vector<process::OwnChild> GtkBackend::unclaimed_web_processes() {
  std::erase_if(ended_processes_, [](const process::OwnChild& p) { return p.ended(); });
  auto found = process::own_children(compat::web_process_name);
  std::erase_if(found, [this](const process::OwnChild& p) {
    return std::ranges::any_of(ended_processes_, [&](const process::OwnChild& e) { return e.pid() == p.pid(); });
  });
  return found;
}

void GtkBackend::end_pages_process() {
  for (const auto& [label, w] : windows_) {
    if (w->destroyed || !w->view) continue;
    // Every view shares the process. The engine kills it, unless it has not yet told the engine
    // its id as it starts: it is let go on below instead, as a kill then would end this program too
    // (the engine gives up on a process that ends before it has told its id).
    if (pages_processes_.empty()) pages_processes_ = unclaimed_web_processes();
    webkit_web_view_terminate_web_process(w->web_view());
    break;
  }
  std::ranges::move(pages_processes_, std::back_inserter(ended_processes_));
  pages_processes_.clear();
  // A turn of the loop later, when the kill has landed and only the processes it could not end stay.
  post_idle([this] { let_stopped_processes_go(); });
}

void GtkBackend::let_stopped_processes_go() {
  std::erase_if(ended_processes_, [](const process::OwnChild& p) { return p.ended(); });
  for (const auto& p : ended_processes_) {
    if (!p.stopped() || !p.resume()) continue;
    // It tells the engine its id now, which has let it go, and so it ends.
    log_shell.info("web process {} of pages made before was stopped; let go on, it ends by itself", p.pid());
  }
}

bool GtkBackend::pages_have_process() {
  watch_network_process();
  std::erase_if(pages_processes_, [](const process::OwnChild& p) { return p.ended(); });
  if (!pages_processes_.empty()) return true;
  if (std::ranges::none_of(windows_, [](const auto& entry) { return !entry.second->destroyed && entry.second->view; }))
    return true;  // no page to serve
  pages_processes_ = unclaimed_web_processes();
  return !pages_processes_.empty();
}

void GtkBackend::ping_page(std::string_view label, std::function<void()> answered) {
  auto* w = find(label);
  if (!w || !w->view) return;
  if (!pings_) pings_ = Ref<GCancellable>::adopt(g_cancellable_new());
  webkit_web_view_evaluate_javascript(w->web_view(), "0", -1, nullptr, nullptr, pings_.get(), on_pinged,
                                      new std::function<void()>(std::move(answered)));
}

Result<std::vector<std::string>> GtkBackend::renew_pages() {
  std::vector<NativeWindow*> renewing;
  for (const auto& [label, w] : windows_)
    if (!w->destroyed && w->view) renewing.push_back(w.get());
  if (renewing.empty()) return fail("no page to make again");
  // Ended now rather than once its last page has closed, so its memory is back at once.
  end_pages_process();
  std::vector<std::string> labels;
  for (auto* w : renewing) {
    drop_web_view(*w);
    labels.push_back(w->label());
  }
  // New views as at start-up: the first starts a new web process, the others join it.
  ++process_;
  for (auto* w : renewing)
    if (auto added = add_web_view(*w); !added)
      log_shell.error("window {} has no page: {}", w->label(), added.error().message);
  // The first new view has started it.
  pages_processes_ = unclaimed_web_processes();
  // What the old pages held on this side is free again, but the allocator keeps it for reuse that
  // a day of breaks never makes; without a trim the program grows a little with every renewal.
  post_after(trim_after_renewal, [] { malloc_trim(0); });
  log_shell.debug("the pages were made again");
  return labels;
}

void GtkBackend::web_process_ended(NativeWindow& w, const char* how) {
  // Every view of the process tells of its end, inside one call of the engine's that still goes
  // through its pages: the program hears of it once, and acts once that call has returned.
  if (ended_process_ == w.process) return;
  ended_process_ = w.process;
  app_->post_to_main([app = app_, how = std::string(how)] { app->web_process_ended(how); });
}

std::string GtkBackend::page_url(const WindowDefinition& d) const {
  std::string path = d.url;
  while (path.starts_with('/')) path.erase(0, 1);
  if (pages_.dev_server) {
    std::string base = *pages_.dev_server;
    if (!base.ends_with('/')) base += '/';
    return base + path;
  }
  return std::string(page_origin) + "/" + path;
}

bool GtkBackend::is_own_page(std::string_view uri) const {
  auto under = [uri](std::string_view origin) {
    return uri.starts_with(origin) && (uri.size() == origin.size() || uri[origin.size()] == '/');
  };
  if (pages_.dev_server) {
    std::string_view base = *pages_.dev_server;
    while (base.ends_with('/')) base.remove_suffix(1);
    return under(base);
  }
  return under(page_origin);
}

void GtkBackend::serve(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = assets::serve(pages_.files, path ? path : "");
  if (!served) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no file for %s", path ? path : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The pages declare no content-security policy, so none is sent.
  compat::answer(request, std::move(served->bytes), std::string(served->content_type).c_str(),
                 std::string(page_origin).c_str());
}

void GtkBackend::receive(NativeWindow& w, WebKitJavascriptResult* message) {
  if (w.destroyed) return;
  auto text = compat::posted_text(message);
  if (!text) {
    log_shell.warn("ignoring a message from {} that is not a text", w.label());
    return;
  }
  // The caller is this view's window, whatever the message says.
  app_->bridge().on_message(w.label(), *text);
}

void GtkBackend::deliver(std::string_view label, const std::string& message) {
  if (auto* w = find(label)) compat::run_script(w->web_view(), "window.__TOLVI_RECEIVE__(" + message + ");");
}

bool GtkBackend::decide(NativeWindow& w, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_page(target)) {
    webkit_policy_decision_use(decision);
    return true;
  }
  webkit_policy_decision_ignore(decision);
  const bool link = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                    webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  auto opener = app_->state().try_get<UrlOpener>();
  if (link && opener && opener->allows(target)) {
    if (auto opened = opener->open_url(target); !opened) log_shell.warn("{}", opened.error().message);
    return true;
  }
  log_shell.warn("refused navigation of window {} to {}", w.label(), target);
  return true;
}

}  // namespace tolvi::shell::gtk

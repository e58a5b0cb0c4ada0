/*
 * Keeps windows, trays, monitors and page messages as plain records in memory, so the shell's App
 * runs with no display and a test can read what was asked of it from a log of text lines. A fake
 * page sends JSON to the app's bridge; answers come back through the backend's deliver, whose hook
 * hands them to the page of that label. Work for the main thread only queues up until the harness
 * settles or advances, so a posted effect is not visible before that. Failures are scripted
 * beforehand by label and operation name, and the methods that look them up return them as errors.
 */
#include "platform/shell/headless/headless.hpp"

#include <cmath>

#include "platform/overloaded.hpp"

namespace tolvi::shell::headless {
namespace {

// Left and top edges belong to the monitor, right and bottom ones do not: with x 0 and width 1920,
// 1919 is inside and 1920 falls to a neighbour that starts there. The unsigned size is widened to
// signed 64 bits before the sum, so a monitor at a negative position compares correctly.
bool contains(const Monitor& m, Position p) {
  return m.position.x <= p.x && p.x < m.position.x + static_cast<std::int64_t>(m.size.width) && m.position.y <= p.y &&
         p.y < m.position.y + static_cast<std::int64_t>(m.size.height);
}

}  // namespace

HeadlessBackend::HeadlessBackend() : monitors_{Monitor{"Virtual-1", {0, 0}, {1920, 1080}, 1.0}} {}

// The name must be the one the method passes to failure(), such as "outer_size". The label "*"
// matches any window, and tray calls look under "tray", not under the tray's id. A script stays
// until clear_failures; scripting the same pair again replaces its message.
void HeadlessBackend::fail(std::string label, std::string op_name, std::string message) {
  failures_[{std::move(label), std::move(op_name)}] = std::move(message);
}

void HeadlessBackend::clear_failures() { failures_.clear(); }
void HeadlessBackend::set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }

// An empty index is an answer of its own, "on no monitor". A label with no entry at all is looked
// up by the window's position instead.
void HeadlessBackend::set_current_monitor(std::string label, std::optional<std::size_t> index) {
  current_monitor_[std::move(label)] = index;
}

// Changes an open window and is also remembered for the label, so a window created later under it
// starts with this size. The label is moved from last, after the lookup has used it.
void HeadlessBackend::set_outer_size(std::string label, Size size) {
  if (auto found = windows_.find(label); found != windows_.end()) found->second.size = size;
  sizes_[std::move(label)] = size;
}

std::vector<std::string> HeadlessBackend::ops_of(std::string_view label) const {
  std::vector<std::string> out;
  // The colon and space keep "main" from also matching the lines of "main2". Tray lines have the
  // same form, so "tray t1" as label yields what was done to tray t1.
  std::string prefix = std::string(label) + ": ";
  for (const auto& entry : ops_)
    if (entry.starts_with(prefix)) out.push_back(entry.substr(prefix.size()));
  return out;
}

// The pointer leads into the stored record, which applying Close erases; look it up again after
// that.
const WindowState* HeadlessBackend::window(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : &found->second;
}

std::vector<std::string> HeadlessBackend::delivered(std::string_view label) const {
  auto found = delivered_.find(label);
  return found == delivered_.end() ? std::vector<std::string>{} : found->second;
}

// Runs work in the order posted, including what that work posts in turn, and returns how many
// pieces ran; 0 means nothing was waiting. Work that keeps posting itself would keep this from
// returning.
std::size_t HeadlessBackend::pump() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) return ran;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // Run with the lock released: work may call post_to_main, which takes the same mutex and would
    // deadlock otherwise.
    work();
    ++ran;
  }
}

void HeadlessBackend::post_to_main(std::function<void()> work) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(work));
  }
  // Notified after the lock is released, so a woken waiter need not block on the mutex again.
  queue_filled_.notify_all();
}

// Only waits; running the work is left to pump. The predicate makes it return at once when
// something is already queued, and false means the limit passed with the queue still empty.
bool HeadlessBackend::wait_for_work(std::chrono::milliseconds limit) {
  std::unique_lock lock(queue_mutex_);
  return queue_filled_.wait_for(lock, limit, [this] { return !queue_.empty(); });
}

void HeadlessBackend::exit(int code) {
  ops_.push_back("exit " + std::to_string(code));
  // The first code stands: exit(3) followed by exit(0) leaves 3, though both are in the log.
  if (!exit_code_) exit_code_ = code;
}

void HeadlessBackend::show_fatal_error(const std::string& title, const std::string& text) {
  ops_.push_back("fatal " + title + ": " + text);
}

std::optional<Error> HeadlessBackend::failure(std::string_view label, std::string_view op) const {
  // A script for the label itself wins over one for "*".
  for (const auto& who : {std::string(label), std::string("*")}) {
    if (auto found = failures_.find({who, std::string(op)}); found != failures_.end()) return Error{found->second};
  }
  return std::nullopt;
}

Result<> HeadlessBackend::create_window(const WindowDefinition& definition) {
  // Logged before the checks, so a refused attempt shows in the log too.
  ops_.push_back(definition.label + ": create");
  if (auto f = failure(definition.label, "create_window")) return std::unexpected(*f);
  if (windows_.contains(definition.label))
    return shell::fail("a window labelled " + definition.label + " already exists");
  WindowState state;
  state.definition = definition;
  state.visible = definition.visible;
  state.focusable = definition.focusable;
  state.always_on_top = definition.always_on_top;
  state.fullscreen = definition.fullscreen;
  // A size given through set_outer_size wins over the definition. Otherwise the definition's size
  // is rounded to the nearest whole number, halves upwards: 800.5 becomes 801.
  auto size = sizes_.find(definition.label);
  state.size = size != sizes_.end() ? size->second
                                    : Size{static_cast<std::uint32_t>(std::lround(definition.width)),
                                           static_cast<std::uint32_t>(std::lround(definition.height))};
  windows_.emplace(definition.label, std::move(state));
  return {};
}

bool HeadlessBackend::has_window(std::string_view label) const { return windows_.contains(label); }

Result<> HeadlessBackend::apply(std::string_view label, const WindowOp& o) {
  auto found = windows_.find(label);
  // An unknown window is refused before anything is logged. A scripted failure comes after the log
  // line but before the state changes.
  if (found == windows_.end()) return shell::fail("window not found: " + std::string(label));
  ops_.push_back(std::string(label) + ": " + describe(o));
  if (auto f = failure(label, op_name(o))) return std::unexpected(*f);
  auto& w = found->second;
  // There is no catch-all branch, so a new kind of operation does not compile until it is handled
  // here. Operations with an empty body leave their trace in the log alone.
  std::visit(Overloaded{
                 [&](const op::Show&) { w.visible = true; },
                 [&](const op::Hide&) { w.visible = false, w.focused = false; },
                 [&](const op::Focus&) { w.focused = w.focusable; },
                 [&](const op::Minimize&) {},
                 [&](const op::ToggleMaximize&) { w.maximized = !w.maximized; },
                 [&](const op::StartDragging&) {},
                 [&](const op::Close&) {},
                 [&](const op::SetFocusable& v) { w.focusable = v.on; },
                 [&](const op::SetAlwaysOnTop& v) { w.always_on_top = v.on; },
                 [&](const op::SetFullscreen& v) { w.fullscreen = v.on; },
                 [&](const op::SetSimpleFullscreen&) {},
                 [&](const op::SetPosition& v) { w.position = v.to; },
             },
             o);
  // Erased only after the visit, since w refers into this record.
  if (std::holds_alternative<op::Close>(o)) windows_.erase(found);
  return {};
}

Result<Size> HeadlessBackend::outer_size(std::string_view label) const {
  auto found = windows_.find(label);
  if (found == windows_.end()) return shell::fail("window not found: " + std::string(label));
  if (auto f = failure(label, "outer_size")) return std::unexpected(*f);
  return found->second.size;
}

Result<Position> HeadlessBackend::outer_position(std::string_view label) const {
  auto found = windows_.find(label);
  if (found == windows_.end()) return shell::fail("window not found: " + std::string(label));
  if (auto f = failure(label, "outer_position")) return std::unexpected(*f);
  return found->second.position;
}

Result<bool> HeadlessBackend::is_visible(std::string_view label) const {
  auto found = windows_.find(label);
  if (found == windows_.end()) return shell::fail("window not found: " + std::string(label));
  return found->second.visible;
}

Result<std::optional<Monitor>> HeadlessBackend::current_monitor(std::string_view label) const {
  auto found = windows_.find(label);
  if (found == windows_.end()) return shell::fail("window not found: " + std::string(label));
  if (auto f = failure(label, "current_monitor")) return std::unexpected(*f);
  if (auto scripted = current_monitor_.find(label); scripted != current_monitor_.end()) {
    // The index is checked when asked, not when set, because set_monitors may have put a shorter
    // list in place since.
    if (!scripted->second || *scripted->second >= monitors_.size()) return std::optional<Monitor>{};
    return std::optional<Monitor>{monitors_[*scripted->second]};
  }
  for (const auto& m : monitors_)
    if (contains(m, found->second.position)) return std::optional<Monitor>{m};
  // A window outside all monitors counts as on the first: with only the default monitor, one at x
  // 2500 still gets "Virtual-1".
  if (monitors_.empty()) return std::optional<Monitor>{};
  return std::optional<Monitor>{monitors_.front()};
}

Result<std::vector<Monitor>> HeadlessBackend::monitors() const {
  // Not tied to a window, so only a failure scripted for "*" applies.
  if (auto f = failure("*", "monitors")) return std::unexpected(*f);
  return monitors_;
}

void HeadlessBackend::deliver(std::string_view label, const std::string& message) {
  // Stored before the hook runs, so the hook already finds the message in delivered(). The label
  // need not belong to an open window.
  delivered_[std::string(label)].push_back(message);
  if (on_deliver) on_deliver(std::string(label), message);
}

Result<std::vector<std::string>> HeadlessBackend::renew_pages() {
  ops_.push_back("renew_pages");
  if (auto f = failure("*", "renew_pages")) return std::unexpected(*f);
  process_ = Process::answering;
  std::vector<std::string> labels;
  for (const auto& [label, state] : windows_) {
    labels.push_back(label);
    // Called while windows_ is being walked, so the hook must not create or close windows.
    if (on_renew) on_renew(label);
  }
  return labels;
}

void HeadlessBackend::end_web_process() {
  ops_.push_back("web process ended");
  process_ = Process::none;
  // The app hears of it from the queue, not inside this call, so nothing reacts until the next
  // pump. Whether there is an app is checked when the work runs.
  post_to_main([this] {
    if (app_) app_->web_process_ended("crashed");
  });
}

void HeadlessBackend::end_network_process() {
  ops_.push_back("network process ended");
  post_to_main([this] {
    if (app_) app_->network_process_ended();
  });
}

// The app gets no notice; pings go unanswered while this state lasts, and renew_pages ends it.
void HeadlessBackend::stop_web_process() {
  ops_.push_back("web process stopped");
  process_ = Process::stopped;
}

// Differs from end_web_process in that nothing is posted: the app is not told.
void HeadlessBackend::lose_web_process_silently() {
  ops_.push_back("web process gone");
  process_ = Process::none;
}

void HeadlessBackend::end_pages_process() {
  ops_.push_back("end web process");
  process_ = Process::none;
}

// With no such window or a stopped process the callback is dropped without being called, so the
// caller needs a time limit of its own. Otherwise it comes through the queue, never within this
// call.
void HeadlessBackend::ping_page(std::string_view label, std::function<void()> answered) {
  if (!windows_.contains(label) || process_ == Process::stopped) return;
  post_to_main(std::move(answered));
}

Result<> HeadlessBackend::create_tray(const std::string& tray_id, const std::filesystem::path& image,
                                      const TrayMenu& menu) {
  ops_.push_back("tray " + tray_id + ": create " + image.filename().string());
  if (auto f = failure("tray", "create_tray")) return std::unexpected(*f);
  // Checks that the file exists but does not decode it. A second tray with the same id replaces
  // the first, menu included.
  if (!std::filesystem::is_regular_file(image)) return shell::fail("cannot read tray image " + image.string());
  trays_[tray_id] = TrayState{image, menu};
  return {};
}

Result<> HeadlessBackend::set_tray_icon(std::string_view tray_id, const std::filesystem::path& image) {
  ops_.push_back("tray " + std::string(tray_id) + ": set_icon " + image.filename().string());
  auto found = trays_.find(tray_id);
  if (found == trays_.end()) return shell::fail("no tray " + std::string(tray_id));
  if (auto f = failure("tray", "set_tray_icon")) return std::unexpected(*f);
  found->second.image = image;
  return {};
}

// The caller passes its own operation name, so a failure can be scripted for the text and the
// enabled state separately. The pointer leads into the stored menu and must not be kept once the
// tray is created anew.
Result<TrayItem*> HeadlessBackend::tray_item(std::string_view tray_id, std::string_view item_id,
                                             std::string_view op_name) {
  auto found = trays_.find(tray_id);
  if (found == trays_.end()) return shell::fail("no tray " + std::string(tray_id));
  if (auto f = failure("tray", op_name)) return std::unexpected(*f);
  for (auto& item : found->second.menu.items)
    if (item.id == item_id) return &item;
  return shell::fail("no tray item " + std::string(item_id));
}

Result<> HeadlessBackend::set_tray_item_text(std::string_view tray_id, std::string_view item_id,
                                             std::string_view text) {
  ops_.push_back("tray " + std::string(tray_id) + ": set_text " + std::string(item_id) + " " + std::string(text));
  auto item = tray_item(tray_id, item_id, "set_tray_item_text");
  if (!item) return std::unexpected(std::move(item.error()));
  (*item)->text = text;
  return {};
}

Result<> HeadlessBackend::set_tray_item_enabled(std::string_view tray_id, std::string_view item_id, bool enabled) {
  ops_.push_back("tray " + std::string(tray_id) + ": set_enabled " + std::string(item_id) +
                 (enabled ? " true" : " false"));
  auto item = tray_item(tray_id, item_id, "set_tray_item_enabled");
  if (!item) return std::unexpected(std::move(item.error()));
  (*item)->enabled = enabled;
  return {};
}

const HeadlessBackend::TrayState* HeadlessBackend::tray(std::string_view tray_id) const {
  auto found = trays_.find(tray_id);
  return found == trays_.end() ? nullptr : &found->second;
}

// The ids are not checked against trays_; they go to the app as given, once the queue is pumped.
void HeadlessBackend::select_tray_item(std::string tray_id, std::string item_id) {
  post_to_main([this, tray_id = std::move(tray_id), item_id = std::move(item_id)] {
    if (app_) app_->dispatch_tray_item(tray_id, item_id);
  });
}

// --- FakePage

std::uint64_t FakePage::send_invoke(const std::string& command, Json args) {
  // Sends without settling, so several calls can be under way together; the returned id finds each
  // one's reply later.
  auto id = next_call_++;
  Json message = {{"kind", "invoke"}, {"id", id}, {"cmd", command}, {"args", std::move(args)}};
  harness_.app().bridge().on_message(label_, message.dump());
  return id;
}

std::optional<FakePage::Reply> FakePage::reply(std::uint64_t call) const {
  auto found = replies_.find(call);
  if (found == replies_.end()) return std::nullopt;
  return found->second;
}

// Good for commands that finish while the harness settles. One still waiting on another thread
// gives a failed "no reply"; invoke_waiting allows real time for that.
FakePage::Reply FakePage::invoke(const std::string& command, Json args) {
  auto id = send_invoke(command, std::move(args));
  harness_.settle();
  return reply(id).value_or(Reply{false, Json("no reply")});
}

FakePage::Reply FakePage::invoke_waiting(const std::string& command, Json args, std::chrono::milliseconds limit) {
  auto id = send_invoke(command, std::move(args));
  harness_.settle_until([&] { return replies_.contains(id); }, limit);
  return reply(id).value_or(Reply{false, Json("no reply")});
}

std::uint32_t FakePage::open_channel() {
  auto handler = next_handler_++;
  // Creates the empty entry by which receive tells a channel from a listener; without it the
  // messages would land among the events. Channels and listeners draw on one counter, so their
  // numbers do not collide.
  channels_[handler];
  return handler;
}

std::vector<Json> FakePage::channel_messages(std::uint32_t handler) const {
  auto found = channels_.find(handler);
  return found == channels_.end() ? std::vector<Json>{} : found->second;
}

ListenerId FakePage::listen(const std::string& event) {
  auto handler = next_handler_++;
  handlers_[handler] = event;
  auto answer = invoke("plugin:event|listen", {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}});
  // 0 stands for a refused listen.
  return answer.ok ? answer.value.get<ListenerId>() : 0;
}

void FakePage::unlisten(ListenerId id) { invoke("plugin:event|unlisten", {{"event", ""}, {"eventId", id}}); }

FakePage::Reply FakePage::emit(const std::string& event, Json payload) {
  return invoke("plugin:event|emit", {{"event", event}, {"payload", std::move(payload)}});
}

// An empty name selects everything, in order of arrival.
std::vector<Event> FakePage::events(std::string_view name) const {
  std::vector<Event> out;
  for (const auto& e : events_)
    if (name.empty() || e.name == name) out.push_back(e);
  return out;
}

void FakePage::receive(const std::string& text) {
  Json message = Json::parse(text);
  if (message["kind"] == "reply") {
    bool ok = message["ok"].get<bool>();
    replies_[message["id"].get<std::uint64_t>()] = Reply{ok, ok ? message["value"] : message["error"]};
  } else if (message["kind"] == "event") {
    // If open_channel gave 1, an event for handler 1 is kept whole under that channel and does not
    // appear in events(). Other events are unpacked into name, payload and id.
    if (auto channel = channels_.find(message["handler"].get<std::uint32_t>()); channel != channels_.end()) {
      channel->second.push_back(message["event"]);
      return;
    }
    const auto& e = message["event"];
    events_.push_back(Event{e["event"].get<std::string>(), e["payload"], e["id"].get<ListenerId>()});
  }
}

void FakePage::renew() {
  // Call ids start at 1 again, so the old replies have to go too: a stale reply to call 1 would
  // pass for the answer to the new one. Events already received are kept.
  next_call_ = 1;
  next_handler_ = 1;
  replies_.clear();
  handlers_.clear();
  channels_.clear();
}

// --- Harness

Harness::Harness(Context context, rt::SystemTime wall_clock_start) {
  auto backend = std::make_unique<HeadlessBackend>();
  // Taken before the backend is moved into the app, which owns it from then on.
  backend_ = backend.get();
  app_ = std::make_unique<App>(std::move(context), std::move(backend), rt::Runtime::manual(wall_clock_start));
  // Both hooks capture this, so the harness has to stay at its address while the backend can call
  // them.
  backend_->on_deliver = [this](const std::string& label, const std::string& message) { page(label).receive(message); };
  backend_->on_renew = [this](const std::string& label) { page(label).renew(); };
}

Harness::~Harness() = default;

Result<> Harness::start() {
  if (auto ok = app_->initialize_plugins(); !ok) return ok;
  auto started = app_->start();
  // Settles even if the start failed, so work it posted has run by the time the result is
  // returned.
  settle();
  return started;
}

void Harness::settle() {
  // Lends the runtime the pump, so work posted to the main thread runs along with the runtime's
  // own.
  app_->runtime().run_until_idle([this] { return backend_->pump(); });
}

void Harness::advance(rt::Duration d) {
  app_->runtime().advance(d, [this] { return backend_->pump(); });
}

// Measured on the real clock, not the runtime's. With a limit of 50 ms and work arriving after 20,
// it settles, asks done again, and if need be waits out the remaining 30.
bool Harness::settle_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    settle();
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a whole millisecond left rounds down to zero and ends the wait. The condition is
    // asked once more, as it may have come true meanwhile.
    if (left <= std::chrono::milliseconds(0) || !backend_->wait_for_work(left)) return done();
  }
}

// Made at first use, whether by a test or by a message delivered to that label. The map holds
// pointers, so a returned reference stays good as more pages are added.
FakePage& Harness::page(const std::string& label) {
  auto& slot = pages_[label];
  if (!slot) slot = std::make_unique<FakePage>(*this, label);
  return *slot;
}

}  // namespace tolvi::shell::headless

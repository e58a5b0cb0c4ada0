#pragma once
// Firing a prompt: the optional preamble in the notification window, then the entry's window.
//
// With a preamble the notification window is shown, "notification" is emitted to every window 122 ms
// later, and the first of the page's answer ("breathing_prompt_preamble_notification_action") and
// the end of the countdown (which counts as Finished) decides: Skip clears the open-prompt marker
// and shows nothing; Snooze snoozes the entry; StartNow and Finished show the entry's window. The
// notification window is hidden 1 s after the decision. The entry's window is shown on the main
// thread, which then emits "scheduler_triggered".
#include <asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/app.hpp"
#include "settings/settings.hpp"
#include "windows/app_window.hpp"

namespace tolvi::scheduler {

inline constexpr const char* notification_event = "notification";
inline constexpr const char* notification_action_event = "breathing_prompt_preamble_notification_action";
inline constexpr const char* triggered_event = "scheduler_triggered";
inline constexpr const char* closed_event = "scheduler_closed";

// What the breathing prompt's page calls as its session starts (today's streak progress, which its
// end screen shows): the sign that a prompt shown plays, a little before its first phase begins.
inline constexpr std::string_view prompt_playing_call = "get_todays_streak_completion_progress";
// A breathing prompt shown whose page has not made that call by then is taken for lost with its
// pages (an empty page, say, when its code could not be fetched).
inline constexpr std::chrono::seconds prompt_start_limit{10};

// Any thread. Neither tests nor sets the open-prompt marker: callers claim it first
// (`Scheduler::try_claim_prompt`). Reads the settings file now (its full-screen choice holds for
// this prompt) and starts the preamble on the runtime; returns at once. No notification, or no
// notification window: the entry's window is shown at once. The window is shown on the main thread
// (the breathing prompt full screen or not as the settings say, on top and focused; the micro breath
// and the card only shown; the settings window shown and focused), stopping at the first failing
// step; then "scheduler_triggered" is emitted in every case. Pages made again since the last prompt
// (`renew_pages_later`, or after they were lost) are waited for: the breathing prompt's and the
// micro breath's window is shown once its new page listens to "scheduler_triggered", and the
// notification window once its page listens to "notification". A page that has not listened within
// `shell::page_listen_limit` gives the reminder up (Warn "scheduler {}: the page of window {} did not
// listen within {}s, reminder given up"), releases its mark and loses the pages
// (`shell::App::lose_pages`). A preamble whose card's page goes while it counts down ends there: no
// prompt, the mark released, the card hidden (Warn "scheduler {}: the page of window notification
// ended, reminder given up"). A breathing prompt shown that has not begun to play within
// `prompt_start_limit` loses the pages (Warn "scheduler breathing_prompt: the prompt did not start
// playing within {}s"), which ends it as its close would.
void trigger_prompt(shell::App& app, AppWindow entry, std::optional<settings::Notification> notification);

// Main thread, once the breathing prompt has closed. A prompt leaves memory behind in the web
// process the pages share (buffers below the page's script among it), so a second later, when the
// answers and events still on their way have reached the pages, every page is made again in a new
// process (`shell::App::renew_pages`): unless they were made again meanwhile (after another
// prompt, or once they were lost), a window is shown or a prompt open by then, or the settings
// window was shown since the pages were loaded and its page has not handed over what it shows
// (kept_pages.hpp). The prompt page sent its session's record before it asked to close, and the
// record is stored all the same.
void renew_pages_later(shell::App& app);

}  // namespace tolvi::scheduler

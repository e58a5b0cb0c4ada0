#pragma once
// What a page hands over so that it may be made again while its window is hidden (see
// `renew_pages_later`): the state its next page starts from, and whether it is at rest, with
// nothing in flight or unsaved that a new page would lose. Held in memory only, so it lasts until
// the program ends.
//
//   keep_page_state  {state, renewable}  -> null; the calling window's hand-over, replaced whole
//   kept_page_state  {}                  -> the calling window's last `state`, or null
#include <map>
#include <string>
#include <string_view>

#include "platform/shell/commands.hpp"
#include "platform/sync/mutex.hpp"

namespace tolvi::scheduler {

struct KeptPage {
  shell::Json state;
  bool renewable = false;
};

// By window label; registered in the state registry at start-up.
using KeptPages = std::map<std::string, KeptPage, std::less<>>;

shell::Reply keep_page_state(Mutex<KeptPages>& pages, const shell::Invocation& call);
shell::Reply kept_page_state(Mutex<KeptPages>& pages, const shell::Invocation& call);

// Whether the last hand-over of the page of window `label` says it is at rest; false before any.
bool page_at_rest(Mutex<KeptPages>& pages, std::string_view label);

}  // namespace tolvi::scheduler

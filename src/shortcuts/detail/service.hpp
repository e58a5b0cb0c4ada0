#pragma once
// The shortcuts' shared state in the state registry: the queue of runs and the list call in
// flight. Work runs on the runtime's workers; each posted piece keeps the service alive.
#include <deque>
#include <memory>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "platform/shell/commands.hpp"
#include "platform/sync/mutex.hpp"
#include "shortcuts/shortcuts.hpp"

namespace tolvi::shortcuts::detail {

class Service : public std::enable_shared_from_this<Service> {
 public:
  explicit Service(Tool tool) : tool_(tool) {}

  const Tool& tool() const { return tool_; }

  // Queues one event's shortcuts behind those queued before.
  void enqueue(rt::Runtime& runtime, std::vector<settings::Shortcut> bound, settings::ShortcutTrigger trigger);
  // Gives `sink` the list, sharing a run already under way.
  void answer_list(rt::Runtime& runtime, shell::ReplySink sink);

 private:
  struct Batch {
    std::vector<settings::Shortcut> bound;
    settings::ShortcutTrigger trigger;
  };
  struct Runs {
    std::deque<Batch> queue;
    bool draining = false;  // a worker is running the queue
  };
  struct ListCalls {
    std::vector<shell::ReplySink> waiting;
    bool running = false;
  };

  void drain();
  void run_list();

  Tool tool_;
  Mutex<Runs> runs_;
  Mutex<ListCalls> list_calls_;
};

// The registered service, made with the default tool when start-up has not registered one.
std::shared_ptr<Service> service_of(shell::App& app);

}  // namespace tolvi::shortcuts::detail

/*
 * Starts POSIX threads and lets a handle join or detach them. The handle and the thread share one
 * state object, so either may go first. The thread records there whether its body returned, and
 * join reads that after the thread has ended, which is why the flag needs no lock.
 */
#include "platform/runtime/thread.hpp"

#include <pthread.h>

#include <cstring>

#include "platform/panic/panic.hpp"

namespace tolvi::rt {

struct JoinHandle::State {
  pthread_t thread{};
  std::string name;
  std::function<void()> body;
  bool returned = false;
  bool joined = false;
};

namespace {

void* thread_main(void* arg) {
  // The thread owns one reference to its state for its whole life.
  auto* owned = static_cast<std::shared_ptr<JoinHandle::State>*>(arg);
  std::shared_ptr<JoinHandle::State> state = std::move(*owned);
  delete owned;
  if (!state->name.empty()) pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
  try {
    state->body();
    state->returned = true;
  } catch (...) {
    report_panic(std::current_exception());
  }
  // Frees what the body captured now, on this thread; a handle may keep the state alive much
  // longer.
  state->body = nullptr;
  return nullptr;
}

}  // namespace

JoinHandle::JoinHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
JoinHandle::JoinHandle(JoinHandle&&) noexcept = default;

JoinHandle& JoinHandle::operator=(JoinHandle&& other) noexcept {
  if (this != &other) {
    // The thread this handle held until now runs on by itself; nobody can join it any more.
    if (state_ && !state_->joined) pthread_detach(state_->thread);
    state_ = std::move(other.state_);
  }
  return *this;
}

JoinHandle::~JoinHandle() {
  if (state_ && !state_->joined) pthread_detach(state_->thread);
}

bool JoinHandle::join() {
  // A second join gives the first one's result again; a moved-from handle gives false.
  if (!state_ || state_->joined) return state_ && state_->returned;
  pthread_join(state_->thread, nullptr);
  state_->joined = true;
  return state_->returned;
}

std::expected<JoinHandle, std::string> spawn_thread(ThreadOptions options, std::function<void()> body) {
  auto state = std::make_shared<JoinHandle::State>();
  state->name = std::move(options.name);
  state->body = std::move(body);

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (options.stack_size != 0) {
    if (int rc = pthread_attr_setstacksize(&attributes, options.stack_size); rc != 0) {
      pthread_attr_destroy(&attributes);
      return std::unexpected(std::string(std::strerror(rc)));
    }
  }
  // pthread_create passes only a plain pointer, so the reference travels in a heap copy:
  // thread_main deletes it, or the failure path below when no thread started.
  auto* handed = new std::shared_ptr<JoinHandle::State>(state);
  int rc = pthread_create(&state->thread, &attributes, thread_main, handed);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete handed;
    return std::unexpected(std::string(std::strerror(rc)));
  }
  return JoinHandle(std::move(state));
}

}  // namespace tolvi::rt

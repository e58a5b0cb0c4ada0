#pragma once
// OS threads with a name and a stack size. The body runs inside a panic boundary: a panic is
// reported through the panic hook and ends only this thread.
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tolvi::rt {

struct ThreadOptions {
  std::string name;            // at most 15 bytes are kept (the kernel's limit)
  std::size_t stack_size = 0;  // 0: the default
};

class JoinHandle {
 public:
  JoinHandle(JoinHandle&&) noexcept;
  JoinHandle& operator=(JoinHandle&&) noexcept;
  ~JoinHandle();  // detaches a thread that was not joined

  // Waits for the thread; true when its body returned, false when it ended by a panic.
  bool join();

  struct State;  // shared by the handle and the running thread

 private:
  friend std::expected<JoinHandle, std::string> spawn_thread(ThreadOptions, std::function<void()>);
  explicit JoinHandle(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Fails with the system's error text when the thread cannot be created.
std::expected<JoinHandle, std::string> spawn_thread(ThreadOptions options, std::function<void()> body);

}  // namespace tolvi::rt

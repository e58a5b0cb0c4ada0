#pragma once
// An in-memory output for tests: attach it, run the code, read what was logged.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/log.hpp"

namespace tolvi::log {

struct Record {
  Level level;
  std::string target;
  std::string text;
  bool operator==(const Record&) const = default;
};

class Capture {
 public:
  Capture();  // attached to the shared outputs until destroyed
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> records() const;
  // The texts of the lines of one target (all targets when empty), in order.
  std::vector<std::string> texts(std::string_view target = {}) const;
  bool contains(std::string_view text) const;
  std::size_t count(std::string_view text) const;
  void clear();

  class Sink;

 private:
  std::shared_ptr<Sink> sink_;
};

}  // namespace tolvi::log

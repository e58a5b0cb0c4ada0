#pragma once
// An owned reference to a GObject (widgets, web views, indicators): released when the holder goes.
#include <utility>

#include <glib-object.h>

namespace tolvi::shell::gtk {

template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns (a constructor's "transfer full" result).
  static Ref adopt(T* object) { return Ref(object); }
  // Adds a reference of our own; a floating one (a fresh widget) is sunk instead.
  static Ref retain(T* object) {
    if (object) g_object_ref_sink(object);
    return Ref(object);
  }

  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit Ref(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace tolvi::shell::gtk

#pragma once
// A JSON value being read, as a form (see form.hpp) sees it: its kind, its scalar, its members or
// elements, and the ways to fail. A failure is recorded in the read it belongs to and the function
// returns false; a form returns that false straight away, and the first failure becomes the Error of
// from_str / from_value. A Node is a cheap handle, valid while that read runs.
//
// Where a failure points (text reading only): just past the offending scalar or key; at the opening
// bracket of an offending array or object; past the closing brace of an object a field is missing
// from; fail() points just past the value.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "platform/json/detail/document.hpp"

namespace tolvi::json {

// A member of an object: its key (a string node) and its value.
struct Member;
namespace detail {
template <bool members>
class Children;
}

class Node {
 public:
  using Members = detail::Children<true>;
  using Elements = detail::Children<false>;

  Node(detail::Reading& reading, std::uint32_t index) noexcept : reading_(&reading), index_(index) {}

  Kind kind() const noexcept { return entry().kind; }
  bool is_null() const noexcept { return kind() == Kind::null; }

  // The scalar; valid only for the matching kind.
  bool as_bool() const noexcept { return entry().scalar.boolean; }
  std::int64_t as_int() const noexcept { return entry().scalar.integer; }
  std::uint64_t as_uint() const noexcept { return entry().scalar.unsigned_integer; }
  double as_double() const noexcept { return entry().scalar.floating; }
  std::string_view as_string() const noexcept { return reading_->doc.string_of(entry()); }

  // Members of an object, elements of an array.
  std::size_t size() const noexcept { return entry().count; }
  Members members() const noexcept;
  Elements elements() const noexcept;

  // "invalid type: <this value>, expected <expected>" and "invalid value: ...".
  [[nodiscard]] bool invalid_type(std::string_view expected) const;
  [[nodiscard]] bool invalid_value(std::string_view expected) const;
  // Any other message, placed just past this value.
  [[nodiscard]] bool fail(std::string_view message) const;

  // Reads this value into `out` (which holds a default-constructed value) by T's form. Defined in form.hpp.
  template <class T>
  [[nodiscard]] bool read(T& out) const;
  // The same, but a failure is forgotten: for trying one shape after another.
  template <class T>
  [[nodiscard]] bool try_read(T& out) const;

  detail::Reading& reading() const noexcept { return *reading_; }
  std::uint32_t index() const noexcept { return index_; }
  const detail::Entry& entry() const noexcept { return reading_->doc.entries[index_]; }

 private:
  detail::Reading* reading_;
  std::uint32_t index_;
};

struct Member {
  Node key;
  Node value;
};

namespace detail {

// The members of an object (each a key entry followed by the value's entries) or the elements of an
// array, in document order.
template <bool members>
class Children {
 public:
  class iterator {
   public:
    using value_type = std::conditional_t<members, Member, Node>;
    using difference_type = std::ptrdiff_t;
    iterator(Reading& r, std::uint32_t index) noexcept : reading_(&r), index_(index) {}
    value_type operator*() const noexcept {
      if constexpr (members) {
        return {Node(*reading_, index_), Node(*reading_, index_ + 1)};
      } else {
        return Node(*reading_, index_);
      }
    }
    iterator& operator++() noexcept {
      index_ = reading_->doc.entries[members ? index_ + 1 : index_].next;
      return *this;
    }
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.index_ == b.index_; }

   private:
    Reading* reading_;
    std::uint32_t index_;
  };

  explicit Children(Node parent) noexcept : parent_(parent) {}
  iterator begin() const noexcept { return {parent_.reading(), parent_.index() + 1}; }
  iterator end() const noexcept { return {parent_.reading(), parent_.entry().next}; }

 private:
  Node parent_;
};

}  // namespace detail

inline Node::Members Node::members() const noexcept { return Members(*this); }
inline Node::Elements Node::elements() const noexcept { return Elements(*this); }

}  // namespace tolvi::json

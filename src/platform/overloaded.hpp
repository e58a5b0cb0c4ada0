#pragma once
// One visitor from several lambdas: std::visit(Overloaded{[](const A&) {…}, [](const B&) {…}}, v).

namespace tolvi {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// C++20 deduces this by itself; the guide is for the tools whose compiler does not yet (clang-tidy).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace tolvi

#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace corvane::toolkit {

template <class Signature>
class FunctionRef;

// A non-owning reference to a callable, for element bodies that run while the element is built:
// no allocation per element per frame, unlike std::function.
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
           std::is_invocable_r_v<R, F&, Args...>)
      FunctionRef(F&& f)  // NOLINT(google-explicit-constructor): stands in for a lambda argument
      : object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call([](void* o, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return call(object, std::forward<Args>(args)...); }

 private:
  void* object;
  R (*call)(void*, Args...);
};

}  // namespace corvane::toolkit

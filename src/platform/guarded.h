#pragma once

// Qt does not carry exceptions through its event loop, so every handler of ours runs inside this
// guard: an exception that escapes the handler is shown in the error box, the rest of the handler is
// skipped, and the program goes on.

#include <functional>

namespace tarnwick {

// Runs `handler`; returns false when it ended with an exception (already shown to the user).
bool runGuarded(const std::function<void()>& handler);

// Runs `handler` and drops any exception without a word (for the few handlers that swallow errors).
void runSilenced(const std::function<void()>& handler);

// A callable for connect(): runs the member handler of `object` through runGuarded.
template <class Object, class... Args> auto guarded(Object* object, void (Object::*handler)(Args...)) {
    return [object, handler](Args... args) { runGuarded([&] { (object->*handler)(args...); }); };
}

} // namespace tarnwick

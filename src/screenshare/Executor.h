#pragma once

// The engine never touches the application's main thread directly: what must happen there (viewer
// count callbacks, the one notification the engine posts) goes through an injected executor. The
// application installs one that queues the work on its main event loop; tests install a queue they
// pump themselves.

#include <functional>

namespace screenshare {

// Runs the given work later, in order, on the main thread. Must not run it synchronously from a
// thread that holds engine locks (the engine never calls it while holding one).
using Executor = std::function<void(std::function<void()>)>;

// The executor of the process-wide servers. Until the application installs one, work runs at once
// on the calling thread.
void setMainExecutor(Executor executor);
Executor mainExecutor();

} // namespace screenshare

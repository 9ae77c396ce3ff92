/*
 * Initialises Fontconfig on a worker thread, at most once per process, while the caller carries
 * on. One mutex guards the state shared by starting and waiting.
 */
#include "mcp/font_configuration_start.h"

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <thread>

namespace velmor {

namespace {

struct Start {
    std::mutex mutex;
    std::thread worker;
    bool started = false;
    ~Start() {
        // Destroying a std::thread that is still joinable would terminate the process.
        if (worker.joinable()) {
            worker.join();
        }
    }
};

Start& start() {
    static Start state;
    return state;
}

}  // namespace

void start_font_configuration() {
    Start& state = start();
    const std::lock_guard lock(state.mutex);
    if (state.started) {
        return;
    }
    state.started = true;
    // Fontconfig is thread-safe; the framework later takes the same current configuration.
    state.worker = std::thread([] { (void)FcInit(); });
}

void wait_for_font_configuration() {
    Start& state = start();
    const std::lock_guard lock(state.mutex);
    // Joining makes the worker non-joinable, so repeated waits, or one without a start, return at
    // once.
    if (state.worker.joinable()) {
        state.worker.join();
    }
}

}  // namespace velmor

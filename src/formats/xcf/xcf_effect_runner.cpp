#include "formats/xcf/xcf_effect_runner.h"

#include <mutex>
#include <utility>

namespace velmor::xcf {

namespace {

std::mutex& runner_mutex() {
    static std::mutex mutex;
    return mutex;
}

EffectRunner& installed_runner() {
    static EffectRunner runner;
    return runner;
}

}  // namespace

void set_effect_runner(EffectRunner runner) {
    std::lock_guard lock(runner_mutex());
    installed_runner() = std::move(runner);
}

EffectRunner effect_runner() {
    std::lock_guard lock(runner_mutex());
    return installed_runner();
}

}  // namespace velmor::xcf

/*
 * Probes a process id with signal 0, which checks that the process exists without delivering
 * anything.
 */
#include "core/process/running_process.h"

#include <cerrno>

#include <signal.h>
#include <sys/types.h>

namespace velmor {

bool process_may_be_running(std::int64_t pid) noexcept {
    // kill takes zero and negative ids for process groups, and an id cut short by pid_t would name
    // another process.
    if (pid <= 0 || pid != static_cast<std::int64_t>(static_cast<pid_t>(pid))) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace velmor

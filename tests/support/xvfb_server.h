#pragma once

// An X server of the test's own for programs that want a display. Xvfb picks
// a free display number itself (-displayfd) instead of guessing one as
// `xvfb-run -a` does, and never resets: a reset when the last client leaves
// refuses the next program's connection on a loaded machine.

#include <array>
#include <csignal>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmor::test {

class XvfbServer {
public:
    XvfbServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        const std::string fd_text = std::to_string(fds[1]);
        std::array<const char*, 10> argv = {"Xvfb",      "-displayfd", fd_text.c_str(), "-nolisten",  "tcp",
                                            "-noreset",  "-screen",    "0",             "640x480x24", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char* const*>(argv.data()), environ) != 0) {
            pid_ = -1;
        }
        close(fds[1]);
        if (pid_ > 0) {
            std::string number;
            char c = 0;
            while (read(fds[0], &c, 1) == 1 && c != '\n') {
                number.push_back(c);
            }
            if (!number.empty()) {
                display_ = ":" + number;
            }
        }
        close(fds[0]);
    }
    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            (void)waitpid(pid_, &status, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server could not start.
    [[nodiscard]] const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace velmor::test

#pragma once

// Runs velmor-gegl-host as a child process, as the editor does: arguments,
// an environment, bytes on standard input (written while the answer is read,
// so large blocks cannot dead-lock), an address-space ceiling, and the exit
// code with both output streams; and the shared pixel block of a "shared"
// request.

#include "support/address_space_cap.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmor::test {

struct HostResult {
    int exit_code = -1;  // 128 + the signal when the child was killed
    std::string out;
    std::string err;
};

struct HostRun {
    std::vector<std::string> arguments;
    // A value of nullopt removes the variable from the child's environment.
    std::map<std::string, std::optional<std::string>> environment;
    std::string input;
    std::string folder;  // the child's working folder, when not empty
    rlim_t address_space = 0;  // the child's address-space ceiling in bytes; 0 for none
};

// A pixel block in an anonymous memory file, mapped here and left open
// without close-on-exec, so that a child started while it lives finds it
// under the same descriptor number.
class SharedPixelBlock {
public:
    explicit SharedPixelBlock(std::size_t size) : size_(size) {
        descriptor_ = memfd_create("velmor-gegl-pixels", 0);
        if (descriptor_ < 0 || ftruncate(descriptor_, static_cast<off_t>(size)) != 0) {
            throw std::runtime_error("no memory file for the pixels");
        }
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor_, 0);
        if (mapped == MAP_FAILED) {
            throw std::runtime_error("the memory file cannot be mapped");
        }
        data_ = static_cast<unsigned char*>(mapped);
    }
    ~SharedPixelBlock() {
        munmap(data_, size_);
        close(descriptor_);
    }
    SharedPixelBlock(const SharedPixelBlock&) = delete;
    SharedPixelBlock& operator=(const SharedPixelBlock&) = delete;

    [[nodiscard]] int descriptor() const noexcept { return descriptor_; }
    [[nodiscard]] unsigned char* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    // The request line naming this block.
    [[nodiscard]] std::string request_line() const { return "shared " + std::to_string(descriptor_) + "\n"; }

private:
    int descriptor_ = -1;
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

inline HostResult run_host(const std::string& program, const HostRun& run) {
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    int err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            close(fd);
        }
        if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) {
            _exit(126);
        }
        if (run.address_space != 0) {
            cap_address_space(run.address_space);
        }
        for (const auto& [name, value] : run.environment) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : run.arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    HostResult result;
    std::size_t written = 0;
    int input = in[1];
    if (run.input.empty()) {
        close(input);
        input = -1;
    }
    bool out_open = true;
    bool err_open = true;
    char buffer[1 << 16];
    while (out_open || err_open) {
        pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0},
                         {input, POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (input >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = write(input, run.input.data() + written, run.input.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
            if ((n < 0 && errno != EAGAIN) || written == run.input.size()) {
                close(input);
                input = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                (i == 0 ? out_open : err_open) = false;
            }
        }
    }
    if (input >= 0) {
        close(input);
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace velmor::test

#include "gegl_host/run_supervision.h"

#include "gegl_host/host_failure.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::gegl_host {

namespace {

constexpr std::string_view folder_prefix = "velmor-gegl-";
// What the parent keeps of the child's standard error; the editor shows far less.
constexpr std::size_t kept_error_bytes = std::size_t{1} << 20;

volatile sig_atomic_t child_pid = 0;
volatile sig_atomic_t forwarded_signal = 0;

void forward_signal(int signal_number) {
    forwarded_signal = signal_number;
    if (child_pid > 0) {
        ::kill(static_cast<pid_t>(child_pid), signal_number);
    }
}

std::filesystem::path temporary_folder() {
    const char* temporary = std::getenv("TMPDIR");
    return temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
}

// The pid of a run folder's name ("velmor-gegl-<pid>-XXXXXX"), or 0.
pid_t folder_pid(std::string_view name) {
    if (!name.starts_with(folder_prefix)) {
        return 0;
    }
    name.remove_prefix(folder_prefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != 6) {
        return 0;
    }
    long pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// Folders our own runs left when their process was killed.
void remove_abandoned_run_folders(const std::filesystem::path& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const pid_t pid = folder_pid(entry.path().filename().string());
        struct stat info {};
        if (pid == 0 || ::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid()) {
            continue;
        }
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

// The child's address-space ceiling in bytes, 0 for none; read before anything can crash.
std::uint64_t address_space_ceiling = 0;
alignas(16) char crash_stack[65536];

// Set by the first thread that crashes.
std::atomic<bool> crash_marking{false};

// GEGL and babl do not all check their allocations: under an address-space
// ceiling a failed one often ends in a crash. A crash with the address
// space nearly full is told apart for the parent by a line of its own.
// GEGL's workers often fail together: the first marks the crash and ends the
// process, the others wait for it, so that none ends it unmarked first.
void mark_crash_in_full_address_space(int signal_number) {
    if (crash_marking.exchange(true)) {
        for (;;) {
            ::pause();
        }
    }
    if (address_space_ceiling != 0) {
        char text[64] = {};
        const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        const ssize_t got = statm >= 0 ? ::read(statm, text, sizeof text - 1) : -1;
        if (statm >= 0) {
            ::close(statm);
        }
        std::uint64_t pages = 0;
        for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
            pages = pages * 10 + static_cast<std::uint64_t>(text[i] - '0');
        }
        const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        if (used > address_space_ceiling / 4 * 3) {
            static constexpr char line[] = "Out of memory: the address space is nearly full\n";
            (void)::write(STDERR_FILENO, line, sizeof line - 1);
        }
    }
    std::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void install_crash_marker() {
    rlimit ceiling{};
    if (::getrlimit(RLIMIT_AS, &ceiling) != 0 || ceiling.rlim_cur == RLIM_INFINITY) {
        return;
    }
    address_space_ceiling = ceiling.rlim_cur;
    stack_t stack{};
    stack.ss_sp = crash_stack;
    stack.ss_size = sizeof crash_stack;
    ::sigaltstack(&stack, nullptr);
    for (const int signal_number : {SIGSEGV, SIGBUS}) {
        struct sigaction action {};
        action.sa_handler = mark_crash_in_full_address_space;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
}

void write_error(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        at += static_cast<std::size_t>(written);
    }
}

[[noreturn]] void wait_for_child(pid_t child, int errors_in, const std::string& run_folder) {
    std::string errors;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(errors_in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        if (errors.size() < kept_error_bytes) {
            errors.append(buffer, std::min(static_cast<std::size_t>(got), kept_error_bytes - errors.size()));
        }
    }
    ::close(errors_in);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(run_folder, ignored);
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        const std::string cause = exit_cause(code, errors);
        write_error(cause.empty() ? errors : cause + "\n" + errors);
        ::_exit(code);
    }
    const int signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    if (signal_number == forwarded_signal) {
        // The caller ended the run: end as it asked, with nothing to add.
        write_error(errors);
        std::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        ::_exit(128 + signal_number);
    }
    const std::string cause = death_cause(signal_number, errors);
    write_error(cause + "\n" + errors);
    const bool memory = cause.find("memory") != std::string::npos;
    ::_exit(memory ? exit_memory : exit_crashed);
}

}  // namespace

std::string make_run_folder() {
    const std::filesystem::path folder = temporary_folder();
    remove_abandoned_run_folders(folder);
    std::string pattern = (folder / (std::string(folder_prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

std::string death_cause(int signal_number, const std::string& child_errors) {
    for (const char* sign : {"failed to allocate", "unable to allocate", "out of memory", "Out of memory",
                             "Not enough memory"}) {
        if (child_errors.find(sign) != std::string::npos) {
            return "The GEGL operation ran out of memory.";
        }
    }
    if (signal_number == SIGKILL) {
        return "The GEGL operation was ended by the system, most likely because memory ran out.";
    }
    return "The GEGL operation crashed (signal " + std::to_string(signal_number) + ").";
}

std::string exit_cause(int exit_code, const std::string& child_errors) {
    const bool silent = std::all_of(child_errors.begin(), child_errors.end(),
                                    [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
    if (exit_code == 0 || !silent) {
        return {};
    }
    return "The GEGL operation ended with exit status " + std::to_string(exit_code) + " and gave no reason.";
}

bool supervise_run(const std::string& run_folder) {
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(errors[0]);
        ::close(errors[1]);
        return false;
    }
    if (child == 0) {
        // Killed with its parent, so that a cancelled run stops at once.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(exit_crashed);
        }
        ::dup2(errors[1], STDERR_FILENO);
        ::close(errors[0]);
        ::close(errors[1]);
        install_crash_marker();
        return true;
    }
    ::close(errors[1]);
    child_pid = child;
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = forward_signal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // The pixels pass between the editor and the child alone: standard input
    // reads nothing, and a write to standard output fails instead of reaching
    // the editor's pipe.
    if (const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC); none >= 0) {
        ::dup2(none, STDIN_FILENO);
        ::dup2(none, STDOUT_FILENO);
        ::close(none);
    }
    wait_for_child(child, errors[0], run_folder);
}

}  // namespace velmor::gegl_host

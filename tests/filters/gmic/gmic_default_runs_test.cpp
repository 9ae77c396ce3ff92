// Every offered G'MIC filter runs once with its defaults under a watch that
// the kernel keeps over a fresh start of this program: any try of any thread
// to start a process or a program ends that process, and every file created,
// opened for writing, renamed or removed is recorded, which must lie in the
// run's own folder (also HOME, the temporary and the working folder). The
// watch sees every try, also those the engine's own confinement refuses; and
// the run must succeed, so that confinement keeps no filter from working.

#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_command_line.h"
#include "filters/gmic/gmic_confinement_p.h"
#include "filters/gmic/gmic_engine.h"
#include "filters/gmic/gmic_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#if !defined(__x86_64__)
#error "The G'MIC process watch reads x86-64 registers."
#endif

// Makes a call the watch lets through: the filter allows calls made from the
// instruction behind `velmor_watch_call_end`, so that the watch can carry out
// the file calls it records.
extern "C" long velmor_watch_call(long number, long a0, long a1, long a2, long a3, long a4, long a5);
extern "C" const char velmor_watch_call_end[];
asm(R"(
    .text
    .globl velmor_watch_call
    .hidden velmor_watch_call
    .globl velmor_watch_call_end
    .hidden velmor_watch_call_end
    .type velmor_watch_call, @function
velmor_watch_call:
    movq %rdi, %rax
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq %rcx, %rdx
    movq %r8, %r10
    movq %r9, %r8
    movq 8(%rsp), %r9
    syscall
velmor_watch_call_end:
    ret
    .size velmor_watch_call, . - velmor_watch_call
)");

namespace velmor::test {
namespace {

struct FileChange {
    long call = 0;
    char path[1024] = {};
};

// Filled by the signal handler: fixed storage, no allocation.
struct WatchRecord {
    std::atomic<std::size_t> file_changes{0};
    FileChange changes[256];
};

constinit WatchRecord watch_record;

WatchRecord& record() { return watch_record; }

// Where a call's created or changed path sits: the argument of the folder
// descriptor (-1 for none) and of the path.
struct PathArguments {
    long call;
    int folder;
    int path;
};
constexpr PathArguments kPathArguments[] = {
    {SYS_open, -1, 0},      {SYS_openat, 0, 1},  {SYS_creat, -1, 0},    {SYS_mkdir, -1, 0},
    {SYS_mkdirat, 0, 1},    {SYS_mknod, -1, 0},  {SYS_mknodat, 0, 1},   {SYS_rmdir, -1, 0},
    {SYS_unlink, -1, 0},    {SYS_unlinkat, 0, 1}, {SYS_rename, -1, 1},  {SYS_renameat, 2, 3},
    {SYS_renameat2, 2, 3},  {SYS_link, -1, 1},   {SYS_linkat, 2, 3},    {SYS_symlink, -1, 1},
    {SYS_symlinkat, 1, 2},  {SYS_truncate, -1, 0},
};

void append(char* to, std::size_t capacity, const char* text) {
    std::size_t length = 0;
    while (length + 1 < capacity && to[length] != '\0') {
        ++length;
    }
    for (std::size_t i = 0; text[i] != '\0' && length + 1 < capacity; ++i) {
        to[length++] = text[i];
    }
    to[length] = '\0';
}

// The absolute form of the call's path, in async-signal-safe steps.
void resolve_path(const long (&arguments)[6], const PathArguments& where, char (&out)[1024]) {
    out[0] = '\0';
    const char* path = reinterpret_cast<const char*>(arguments[where.path]);
    if (path == nullptr) {
        return;
    }
    if (path[0] != '/') {
        const int folder = where.folder < 0 ? AT_FDCWD : static_cast<int>(arguments[where.folder]);
        if (folder == AT_FDCWD) {
            if (velmor_watch_call(SYS_getcwd, reinterpret_cast<long>(out), sizeof(out), 0, 0, 0, 0) < 0) {
                out[0] = '\0';
            }
        } else {
            char link[64] = "/proc/self/fd/";
            char digits[16];
            int count = 0;
            for (int value = folder; value > 0 || count == 0; value /= 10) {
                digits[count++] = static_cast<char>('0' + value % 10);
            }
            std::size_t at = std::strlen(link);
            while (count > 0) {
                link[at++] = digits[--count];
            }
            link[at] = '\0';
            const long length =
                velmor_watch_call(SYS_readlink, reinterpret_cast<long>(link), reinterpret_cast<long>(out),
                                  sizeof(out) - 1, 0, 0, 0);
            out[length > 0 ? length : 0] = '\0';
        }
        append(out, sizeof(out), "/");
    }
    append(out, sizeof(out), path);
}

void on_watched_call(int, siginfo_t* info, void* context) {
    auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const long call = info->si_syscall;
    const long arguments[6] = {registers[REG_RDI], registers[REG_RSI], registers[REG_RDX],
                               registers[REG_R10], registers[REG_R8],  registers[REG_R9]};
    const std::size_t slot = record().file_changes.fetch_add(1);
    if (slot < std::size(record().changes)) {
        FileChange& change = record().changes[slot];
        change.call = call;
        for (const PathArguments& where : kPathArguments) {
            if (where.call == call) {
                resolve_path(arguments, where, change.path);
            }
        }
    }
    // The call itself goes on as it would have without the watch.
    registers[REG_RAX] = velmor_watch_call(call, arguments[0], arguments[1], arguments[2], arguments[3],
                                           arguments[4], arguments[5]);
}

// Allows the calls made at the watch's own instruction.
void allow_calls_at(gmic::detail::SyscallFilter& rules, const void* address) {
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    rules.load(offsetof(seccomp_data, instruction_pointer));
    rules.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(value), 0, 3));
    rules.load(offsetof(seccomp_data, instruction_pointer) + sizeof(std::uint32_t));
    rules.add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(value >> 32), 0, 1));
    rules.answer(SECCOMP_RET_ALLOW);
}

// Before any thread starts, so that every thread of the process is watched.
// A process call ends the process at once: a signal could not report it,
// since the C library blocks every signal around it.
void start_watch() {
    struct sigaction action {};
    action.sa_sigaction = &on_watched_call;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0) {
        std::perror("sigaction");
        std::exit(2);
    }
    constexpr std::uint32_t kProcess = SECCOMP_RET_KILL_PROCESS;
    constexpr std::uint32_t kFile = SECCOMP_RET_TRAP;
    constexpr std::uint32_t kWriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
    gmic::detail::SyscallFilter rules;
    allow_calls_at(rules, velmor_watch_call_end);
    rules.load_call();
    for (const long call : {SYS_execve, SYS_execveat, SYS_fork, SYS_vfork}) {
        rules.when_call(call, kProcess);
    }
    rules.when_call_flags(SYS_clone, 0, CLONE_THREAD, SECCOMP_RET_ALLOW, kProcess);
    // Its flags sit in memory: the C library falls back to clone.
    rules.when_call(SYS_clone3, SECCOMP_RET_ERRNO | ENOSYS);
    rules.when_call(SYS_openat2, SECCOMP_RET_ERRNO | ENOSYS);
    rules.when_call_flags(SYS_open, 1, kWriteFlags, kFile, SECCOMP_RET_ALLOW);
    rules.when_call_flags(SYS_openat, 2, kWriteFlags, kFile, SECCOMP_RET_ALLOW);
    for (const PathArguments& where : kPathArguments) {
        if (where.call != SYS_open && where.call != SYS_openat) {
            rules.when_call(where.call, kFile);
        }
    }
    rules.answer(SECCOMP_RET_ALLOW);
    sock_fprog program = rules.program();
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("seccomp");
        _exit(2);
    }
}

struct WatchedRun {
    // Ended on its own with status 0; a process call ends it by SIGSYS.
    bool finished = false;
    int status = 0;
    // The absolute paths of the file calls, in order.
    std::vector<std::string> file_changes;
    // What the task said.
    std::string note;
};

// The child's side: the program started again with this flag and a task
// runs the task under the watch and reports on this descriptor.
constexpr const char* kWatchedFlag = "--watched-task";
constexpr int kReportDescriptor = 3;

std::string run_task(const std::string& task);

// Set in the watched child: LeakSanitizer's check at exit starts a tracing
// task, a process start that the watch ends the child for.
bool in_watched_child = false;

int watched_child(const std::string& task) {
    in_watched_child = true;
    start_watch();
    std::string note;
    try {
        note = run_task(task);
    } catch (const std::exception& error) {
        note = std::string("exception: ") + error.what();
    }
    // A line "F path" per file call, then "N" and the note.
    std::string report;
    const std::size_t count = std::min(record().file_changes.load(), std::size(record().changes));
    for (std::size_t i = 0; i < count; ++i) {
        report += std::string("F ") + record().changes[i].path + '\n';
    }
    report += 'N' + note;
    for (std::size_t at = 0; at < report.size();) {
        const ssize_t written = write(kReportDescriptor, report.data() + at, report.size() - at);
        if (written <= 0) {
            return 1;
        }
        at += static_cast<std::size_t>(written);
    }
    return 0;
}

// Runs the task in a fresh start of this program under the watch.
WatchedRun watched(const std::string& task) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) {
        return {false, -1, {}, "no pipe"};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], kReportDescriptor);
    std::string program = "/proc/self/exe";
    std::string flag = kWatchedFlag;
    std::string argument = task;
    char* arguments[] = {program.data(), flag.data(), argument.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    if (spawned != 0) {
        close(channel[0]);
        return {false, -1, {}, "not started"};
    }
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof(buffer))) != 0;) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    WatchedRun run;
    while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
    }
    run.finished = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    std::size_t from = 0;
    while (report.compare(from, 2, "F ") == 0) {
        const std::size_t line_end = std::min(report.find('\n', from), report.size());
        run.file_changes.push_back(report.substr(from + 2, line_end - from - 2));
        from = line_end + 1;
    }
    if (from < report.size() && report[from] == 'N') {
        run.note = report.substr(from + 1);
    }
    return run;
}

// HOME, the temporary and the working folder of the process, made before the watch starts.
std::filesystem::path& run_folder() {
    static std::filesystem::path folder;
    return folder;
}

void make_run_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-gmic-defaults-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    run_folder() = pattern;
    for (const char* name : {"HOME", "TMPDIR", "TMP", "TEMP"}) {
        setenv(name, pattern.c_str(), 1);
    }
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::current_path(run_folder());
}

TEST(GmicProcessWatch, EndsAProcessCallAndRecordsFileCallsThatGoOn) {
    const WatchedRun spawning = watched("start a process");
    EXPECT_TRUE(WIFSIGNALED(spawning.status) && WTERMSIG(spawning.status) == SIGSYS) << spawning.status;
    const WatchedRun writing = watched("write a file");
    EXPECT_TRUE(writing.finished);
    EXPECT_EQ(writing.note, "written");
    EXPECT_EQ(writing.file_changes, std::vector<std::string>{(run_folder() / "watched").string()});
    EXPECT_TRUE(std::filesystem::exists(run_folder() / "watched"));
    std::filesystem::remove(run_folder() / "watched");
}

std::vector<std::string> offered_filters() {
    std::vector<std::string> ids;
    for (const gmic::Filter& filter : offered_gmic_catalog().filters) {
        ids.push_back(filter.id);
    }
    return ids;
}

// Differing pixels per layer, two layers for the filters that take several;
// large enough for the filters that split or scale their input.
std::vector<gmic::Image> inputs(char mode) {
    std::vector<gmic::Image> images;
    const int count = mode == '.' || mode == 'x' ? 1 : 2;
    for (int n = 0; n < count; ++n) {
        gmic::Image image = gmic::make_image(48, 40, 4, 255.0f);
        for (std::size_t i = 0; i < image.pixels.size() * 3 / 4; ++i) {
            image.pixels[i] = static_cast<float>((i * 37 + static_cast<std::size_t>(n) * 91) % 256);
        }
        image.name = n == 0 ? "Layer" : "Background";
        images.push_back(std::move(image));
    }
    return images;
}

// The filter of that id, run once with its defaults.
std::string run_filter(const std::string& id) {
    const gmic::Catalog catalog = offered_gmic_catalog();
    const gmic::Filter* filter = catalog.find(id);
    if (filter == nullptr) {
        return "no such filter";
    }
    const gmic::Engine engine(gmic_standard_library_text());
    std::vector<gmic::Image> images = inputs(filter->input_mode);
    const gmic::RunResult result =
        engine.run(gmic::command_line(*filter, gmic::default_values(*filter), false), images, nullptr);
    return result.ok ? std::string("ok") : result.error;
}

std::string run_task(const std::string& task) {
    if (task == "start a process") {
        return std::to_string(std::system("true"));
    }
    if (task == "write a file") {
        const int file = open("watched", O_CREAT | O_WRONLY, 0600);
        close(file);
        return file >= 0 ? "written" : "refused";
    }
    return run_filter(task);
}

class GmicDefaultRuns : public ::testing::TestWithParam<std::string> {};

TEST_P(GmicDefaultRuns, StartNoProcessAndWriteNoFileOutsideTheRunFolder) {
    const WatchedRun run = watched(GetParam());
    EXPECT_TRUE(run.finished) << GetParam() << ": ended with status " << run.status
                              << (WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSYS
                                      ? " (it tried to start a process)"
                                      : "");
    // A run that the confinement kept from working would pass the watch unseen.
    EXPECT_EQ(run.note, "ok") << GetParam();
    for (const std::string& path : run.file_changes) {
        EXPECT_EQ(path.rfind(run_folder().string() + "/", 0), 0u) << GetParam() << ": changed " << path;
    }
    EXPECT_TRUE(std::filesystem::is_empty(run_folder())) << GetParam();
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (const char c : info.param) {
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(OfferedFilters, GmicDefaultRuns, ::testing::ValuesIn(offered_filters()), case_name);

}  // namespace
}  // namespace velmor::test

// LeakSanitizer's hook (unused in other builds): the parent still checks for leaks.
extern "C" int __lsan_is_turned_off() {
    return velmor::test::in_watched_child ? 1 : 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == velmor::test::kWatchedFlag) {
        return velmor::test::watched_child(argv[2]);
    }
    velmor::test::make_run_folder();
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(velmor::test::run_folder(), ignored);
    return failed;
}

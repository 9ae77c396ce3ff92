// Whatever ends a run of velmor-gegl-host, its folder below the temporary
// folder goes with it, nothing is written beside the caller, and a death
// is named on the first line of standard error: GLib's abort when memory
// runs out (for real, under an address-space ceiling, and as the fake
// library stages it), a crash, and the folders of runs their caller killed.

#include "gegl_host/gegl_host_test_support.h"

#include "gegl_host/run_supervision.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace velmor::test {
namespace {

// A folder of the test's own for TMPDIR and the working folder.
struct Folders {
    std::filesystem::path root;
    Folders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmor-gegl-supervision-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            root = pattern;
            std::filesystem::create_directories(root / "tmp");
            std::filesystem::create_directories(root / "work");
        }
    }
    ~Folders() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    [[nodiscard]] std::string temporary() const { return (root / "tmp").string(); }
    [[nodiscard]] std::string work() const { return (root / "work").string(); }
};

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(GeglHostSupervision, DeathsAreNamedByTheirCause) {
    const std::string glib = "(velmor-gegl-host:7): GLib-ERROR **: gmem.c:136: failed to allocate 262176 bytes\n";
    EXPECT_EQ(gegl_host::death_cause(SIGTRAP, glib), "The GEGL operation ran out of memory.");
    EXPECT_EQ(gegl_host::death_cause(SIGABRT, "babl: Out of memory\n"), "The GEGL operation ran out of memory.");
    EXPECT_EQ(gegl_host::death_cause(SIGKILL, ""),
              "The GEGL operation was ended by the system, most likely because memory ran out.");
    EXPECT_EQ(gegl_host::death_cause(SIGSEGV, "GEGL-Message: a module did not load\n"),
              "The GEGL operation crashed (signal 11).");
    EXPECT_EQ(gegl_host::exit_cause(7, " \n"), "The GEGL operation ended with exit status 7 and gave no reason.");
    EXPECT_EQ(gegl_host::exit_cause(4, "Unknown operation gegl:nothing\n"), "");
    EXPECT_EQ(gegl_host::exit_cause(0, ""), "");
}

// The fake library dies in gegl_init as GLib does when an allocation
// fails, or crashes: the caller reads the cause first, then what the run
// wrote, and the run's folder is gone. One that exits silently is named by
// its code.
TEST(GeglHostSupervision, ADeadRunIsNamedAndLeavesNoFolder) {
    const struct {
        const char* crash;
        int code;
        const char* first_line;
    } cases[] = {
        {"memory", 5, "The GEGL operation ran out of memory."},
        {"segv", 6, "The GEGL operation crashed (signal 11)."},
        {"exit", 7, "The GEGL operation ended with exit status 7 and gave no reason."},
    };
    for (const auto& c : cases) {
        const Folders folders;
        HostRun run;
        run.arguments = {"--gegl", fake_gegl, "--list"};
        run.environment = {{"TMPDIR", folders.temporary()}, {"FAKE_GEGL_CRASH", c.crash}};
        run.folder = folders.work();
        const HostResult result = run_host(run);
        EXPECT_EQ(result.exit_code, c.code) << c.crash;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.first_line) << result.err;
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(entries(folders.temporary()), std::vector<std::string>{}) << c.crash;
        EXPECT_EQ(entries(folders.work()), std::vector<std::string>{}) << c.crash;
    }
    // A run that ends well still says nothing more than it did.
    const Folders folders;
    HostRun run;
    run.arguments = {"--gegl", fake_gegl_without_blit, "--list"};
    run.environment = {{"TMPDIR", folders.temporary()}};
    expect_failure(run_host(run), 3, "GEGL lacks gegl_node_blit");
    EXPECT_EQ(entries(folders.temporary()), std::vector<std::string>{});
}

// Debian's GEGL out of memory for real: 768 MiB of address space (two
// GEGL threads) hold the 64 MiB of pixels, not GEGL's float copies of them
// for the blur, and GEGL crashes or GLib aborts.
TEST(GeglHostSupervision, AGeglRunOutOfMemoryIsNamedAndCleansUp) {
    if (!kPlainMemoryFigures) {
        GTEST_SKIP() << kNotPlainMemoryFigures;
    }
    constexpr int side = 4096;
    const Folders folders;
    HostRun run;
    run.arguments = {"--gegl", debian_gegl, "--gpl3", "--run"};
    run.environment = {{"TMPDIR", folders.temporary()}, {"GEGL_THREADS", "2"}};
    run.folder = folders.work();
    run.input = "op gegl:gaussian-blur\nsize " + std::to_string(side) + " " + std::to_string(side) +
                "\nformat R'G'B'A u8\nset d std-dev-x 40\nset d std-dev-y 40\nend\n" +
                std::string(std::size_t{4} * side * side, '\xff');
    run.address_space = rlim_t{768} << 20;
    const HostResult result = run_host(run);
    EXPECT_EQ(result.exit_code, 5) << result.err;
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "The GEGL operation ran out of memory.") << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(entries(folders.temporary()), std::vector<std::string>{});
    EXPECT_EQ(entries(folders.work()), std::vector<std::string>{});
}

// A run its caller killed leaves its folder; the next run removes it, but
// not the folder of a run still going, nor anything of another name.
TEST(GeglHostSupervision, FoldersOfKilledRunsGoAtTheNextStart) {
    const Folders folders;
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    waitpid(gone, nullptr, 0);
    const std::filesystem::path temporary = folders.temporary();
    const std::vector<std::string> planted = {"velmor-gegl-" + std::to_string(gone) + "-AbC123",
                                              "velmor-gegl-" + std::to_string(getpid()) + "-XyZ789",
                                              "velmor-gegl-" + std::to_string(gone) + "-cache", "elsewhere"};
    for (const std::string& name : planted) {
        std::filesystem::create_directories(temporary / name / "babl");
        std::ofstream(temporary / name / "babl" / "babl-fishes") << "cache";
    }
    HostRun run;
    run.arguments = {"--gegl", fake_gegl, "--list"};
    run.environment = {{"TMPDIR", folders.temporary()}};
    ASSERT_EQ(run_host(run).exit_code, 0);
    std::vector<std::string> left = entries(temporary);
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept(planted.begin() + 1, planted.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

}  // namespace
}  // namespace velmor::test

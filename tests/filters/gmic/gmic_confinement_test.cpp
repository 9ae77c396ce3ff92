// Whatever a command line asks, a G'MIC run starts no program and writes no
// file, and the thread that asked for the run stays free to do both.

#include "filters/gmic/gmic_engine.h"

#include "filters/gmic/gmic_test_support.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmor::gmic {
namespace {

const Engine& engine() {
    static const Engine instance(test::gmic_standard_library_text());
    return instance;
}

TEST(GmicConfinement, NoCommandLineStartsAProgramOrWritesAFile) {
    struct Case {
        const char* command_line;
        // The interpreter itself fails (its file cannot be opened); a refused
        // program only leaves an exit status.
        bool fails;
    };
    const Case cases[] = {
        {"x \"touch M\"", false},
        {"exec \"echo > M\"", false},
        {"x \"mkdir M\"", false},
        {"eval \"run('x \\\"touch M\\\"')\"", false},
        {"e {\"run('exec \\\"touch M\\\"')\"}", false},
        {"o M.png", true},
        {"o M.cimg", true},
        {"fx_sepia 0,0,0,0,50,50 o M.bmp", true},
        {"e {\"run('o M.png')\"}", true},
        {"network 1 i http://127.0.0.1:9/M.png", true},
    };
    for (const Case& c : cases) {
        const test::ScopedWorkingFolder folder;
        std::vector<Image> images{make_image(4, 3, 3, 100.0f)};
        RunControl control;
        const RunResult result = engine().run(c.command_line, images, &control);
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "M")) << c.command_line;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.command_line;
        EXPECT_EQ(result.ok, !c.fails) << c.command_line << ": " << result.error;
    }
}

// The library keeps its data files, and would make their folder, in the home:
// a run's data folder is one that holds nothing.
TEST(GmicConfinement, TheDataFolderIsNowhere) {
    std::vector<Image> images;
    const RunResult result = engine().run("u ${-path_cache}", images, nullptr);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, "/dev/null/");
}

// The library links a display client and a network client: a run reaches no
// server through either, here one that the test is, as a display too. The
// library looks for its display once per process, at the first run: CTest
// runs each test in a process of its own.
TEST(GmicConfinement, ARunConnectsToNoServer) {
    test::LoopbackListener server;
    const test::ScopedEnv display("DISPLAY", server.display().c_str());
    const std::string lines[] = {
        "fx_sepia 0,0,0,0,50,50",
        "w 4,4 w 0",
        "d",
        "network 1 i " + server.url(),
        "network 1 e {\"run('i " + server.url() + "')\"}",
    };
    for (const std::string& line : lines) {
        std::vector<Image> images{make_image(4, 3, 3, 100.0f)};
        static_cast<void>(engine().run(line, images, nullptr));
        EXPECT_EQ(server.connections(), 0) << line;
    }
}

TEST(GmicConfinement, TheCallingThreadStaysFree) {
    const test::ScopedWorkingFolder folder;
    std::vector<Image> images{make_image(4, 3, 3, 100.0f)};
    ASSERT_TRUE(engine().run("fx_sepia 0,0,0,0,50,50", images, nullptr).ok);
    std::ofstream(folder.path() / "written") << "still";
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "written"));
    EXPECT_EQ(std::system("true"), 0);
    // And the next run on another thread is confined again.
    images = {make_image(4, 3, 3, 100.0f)};
    static_cast<void>(engine().run("x \"touch M\" o M.png", images, nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "M"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "M.png"));
}

}  // namespace
}  // namespace velmor::gmic

// Command line, library loading, binding and the start-up settings of
// velmor-gegl-host, seen from outside the process.

#include "gegl_host/gegl_host_test_support.h"

#include "gegl_host/host_startup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <locale.h>
#include <thread>

namespace velmor::test {
namespace {

// Starts the companion as a child process and judges it by its exit code and its two output
// streams: 2 with the usage line for an incomplete command line, 3 when the library does not open
// or lacks a function. Start-up settings do not show in an ordinary answer, so probe() reads them
// from the description of one operation of the fake library and hands them to the tests as a map.
// plain_environment and with() build the child's environment, so that the locale and thread
// settings of the shell running the tests do not reach the results.
const std::string usage = "usage: velmor-gegl-host --gegl <libgegl> --list | --run | --serve";

TEST(GeglHostCommandLine, MissingPathOrModeGivesTheUsageLine) {
    // A --gegl at the very end has no value to take, so the last two cases have a mode but no
    // path; the third has a path but no mode.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--list"},
        {"--gegl", debian_gegl},
        {"--run", "--gegl"},
        {"--gpl3", "--run", "extra", "--gegl"},
    };
    for (const auto& arguments : cases) {
        HostRun run;
        run.arguments = arguments;
        SCOPED_TRACE(arguments.size());
        expect_failure(run_host(run), 2, usage);
    }
}

TEST(GeglHostCommandLine, LibraryThatDoesNotOpenGivesCode3BeforeAnythingElse) {
    HostRun run;
    run.arguments = {"--gegl", "/nonexistent", "--run"};
    // The request is cut short on purpose: a program that read its input before opening the
    // library would complain about the request instead.
    run.input = "op gegl:invert\n";
    const HostResult result = run_host(run);
    EXPECT_EQ(result.exit_code, 3);
    // rfind with position 0 matches only at the start. The rest of the line is the loader's own
    // text, so just the prefix is compared, and the count below shows that it is a single line.
    EXPECT_EQ(result.err.rfind("Could not load /nonexistent: ", 0), 0U) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_TRUE(result.out.empty());
}

TEST(GeglHostCommandLine, OptionAfterGeglIsTakenAsThePathAndTheLaterModeWins) {
    HostRun run;
    // "--gegl --list" takes "--list" as the path, so no mode is left.
    run.arguments = {"--run", "--gegl", "--list"};
    // The --run in front still counts as the mode, so the command line is complete and the failure
    // is the loading one, code 3, not the usage line with code 2.
    const HostResult path_taken = run_host(run);
    EXPECT_EQ(path_taken.exit_code, 3);
    EXPECT_EQ(path_taken.err.rfind("Could not load --list: ", 0), 0U) << path_taken.err;

    // "unknown" and "-x" are passed over without an error, and the --list at the end replaces the
    // earlier --run.
    run.arguments = {"--run", "unknown", "--gegl", fake_gegl, "-x", "--list"};
    const HostResult listed = run_host(run);
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("{\"version\":\"9.8.7\",", 0), 0U) << listed.out;
}

TEST(GeglHostBinding, MissingFunctionIsNamedInBothModes) {
    for (const char* mode : {"--list", "--run"}) {
        HostRun run;
        run.arguments = {"--gegl", fake_gegl_without_blit, mode};
        // A complete request: one pixel of four one-byte channels is the 4 bytes "abcd". With
        // nothing wrong in the input, the missing function is all there is to report.
        run.input = "op gegl:invert\nformat R'G'B'A u8\nsize 1 1\nend\nabcd";
        SCOPED_TRACE(mode);
        expect_failure(run_host(run), 3, "GEGL lacks gegl_node_blit");
    }
}

// The probe operation of the fake library reports what start-up did before
// gegl_init, as "key=value" pairs in its description.
std::map<std::string, std::string> probe(const std::vector<std::string>& arguments,
                                         const std::map<std::string, std::optional<std::string>>& environment,
                                         const std::string& folder = {}) {
    HostRun run;
    run.arguments = arguments;
    run.environment = environment;
    run.folder = folder;
    const HostResult result = run_host(run);
    // ASSERT_* cannot be used in a function that returns a value, so a failed run carries on to an
    // empty map; the caller's at() then throws, which ends that test as failed.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const QJsonArray operations =
        QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object().value("operations").toArray();
    std::map<std::string, std::string> seen;
    for (const QJsonValue& operation : operations) {
        if (operation.toObject().value("name").toString() != "fake:probe") {
            continue;
        }
        for (const QString& pair : operation.toObject().value("description").toString().split(';')) {
            // Cuts at the first '=', so a value may hold further ones: "threads=2" has it at 7,
            // giving the key "threads" and the value "2".
            const auto at = pair.indexOf('=');
            seen[pair.left(at).toStdString()] = pair.mid(at + 1).toStdString();
        }
    }
    EXPECT_FALSE(seen.empty()) << result.out;
    return seen;
}

// nullopt makes run_host unset the variable in the child. LC_ALL outranks LC_MESSAGES, which
// outranks LANG, so all three must go before the messages locale falls back to "C".
const std::map<std::string, std::optional<std::string>> plain_environment = {
    {"GEGL_THREADS", std::nullopt}, {"VELMOR_GEGL_LOCALE_DIR", std::nullopt}, {"LC_ALL", std::nullopt},
    {"LC_MESSAGES", std::nullopt},  {"LANG", std::nullopt},                   {"LANGUAGE", std::nullopt},
};

// Entries of `more` win over those of `base`, also over a nullopt: GEGL_THREADS turns from removed
// to "2". `base` is a copy, so plain_environment stays as it is for the next test.
std::map<std::string, std::optional<std::string>> with(std::map<std::string, std::optional<std::string>> base,
                                                        const std::map<std::string, std::optional<std::string>>& more) {
    for (const auto& [name, value] : more) {
        base[name] = value;
    }
    return base;
}

TEST(GeglHostStartUp, ThreadsAreSetBeforeInitWithoutOverwritingTheCallersValue) {
    // Worked out here without gegl_thread_count, so the check does not lean on the function it
    // tests. The child runs on the same machine and should see the same hardware count.
    const int expected = std::clamp<int>(static_cast<int>(std::thread::hardware_concurrency()), 1, 64);
    EXPECT_EQ(probe({"--gegl", fake_gegl, "--list"}, plain_environment).at("threads"), std::to_string(expected));
    EXPECT_EQ(probe({"--gegl", fake_gegl, "--list"}, with(plain_environment, {{"GEGL_THREADS", "2"}})).at("threads"),
              "2");
}

// GEGL never swaps and keeps its cache in a folder of the run's own, below
// the temporary folder, whatever the caller's environment says: the
// caller's swap folder is not passed on, and swapping is turned off once
// GEGL has made its default one below the run's folder.
TEST(GeglHostStartUp, SwapIsOffAndTheCacheFolderIsPrivateToTheRun) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-gegl-cache-XXXXXX").string();
    // mkdtemp replaces the X's in place, so from here on `pattern` is the name of the new folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const auto seen = probe({"--gegl", fake_gegl, "--list"},
                            with(plain_environment, {{"GEGL_SWAP", "/var/tmp/elsewhere"},
                                                     {"XDG_CACHE_HOME", "/home/someone/.cache"},
                                                     {"TMPDIR", pattern}}));
    EXPECT_EQ(seen.at("swap"), "unset");
    EXPECT_EQ(seen.at("swap-set"), "none after init");
    const std::filesystem::path cache = seen.at("cache");
    EXPECT_EQ(cache.parent_path(), std::filesystem::path(pattern)) << cache;
    EXPECT_TRUE(cache.filename().string().starts_with("velmor-gegl-")) << cache;
    // Removed when the run ends.
    EXPECT_FALSE(std::filesystem::exists(cache));
    // Nothing else may be left either, such as a default swap folder made during the run.
    EXPECT_TRUE(std::filesystem::is_empty(pattern));
    std::filesystem::remove_all(pattern);
}

TEST(GeglHostStartUp, ThreadCountIsCappedAt64) {
    // hardware_concurrency() returns 0 when the count is unknown, which must still give one
    // thread; 64 and 65 lie on either side of the ceiling.
    const std::vector<std::pair<unsigned, int>> cases = {{0, 1}, {1, 1}, {15, 15}, {64, 64}, {65, 64}, {128, 64}};
    for (const auto& [hardware, expected] : cases) {
        EXPECT_EQ(gegl_host::gegl_thread_count(hardware), expected) << hardware;
    }
}

TEST(GeglHostStartUp, LicenceIsSetBeforeInitOnlyWithGpl3) {
    EXPECT_EQ(probe({"--gegl", fake_gegl, "--gpl3", "--list"}, plain_environment).at("license"), "GPL3 before init");
    EXPECT_EQ(probe({"--list", "--gegl", fake_gegl}, plain_environment).at("license"), "none");
}

TEST(GeglHostStartUp, OnlyTheMessagesLocaleChanges) {
    // Under "C" messages switch to en_US.UTF-8, or C.UTF-8 where that is not installed.
    const locale_t english = newlocale(LC_MESSAGES_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    const std::string fallback = english != static_cast<locale_t>(nullptr) ? "en_US.UTF-8" : "C.UTF-8";
    // A null locale means that the name is not installed; it must not be passed to freelocale.
    if (english != static_cast<locale_t>(nullptr)) {
        freelocale(english);
    }
    const auto plain = probe({"--gegl", fake_gegl, "--list"}, plain_environment);
    EXPECT_EQ(plain.at("messages"), fallback);
    EXPECT_EQ(plain.at("numeric"), "C");
    // "POSIX" is another name for the "C" locale, so it must lead to the same switch.
    EXPECT_EQ(probe({"--gegl", fake_gegl, "--list"}, with(plain_environment, {{"LC_ALL", "POSIX"}})).at("messages"),
              fallback);

    const auto german = probe({"--gegl", fake_gegl, "--list"}, with(plain_environment, {{"LANG", "de_DE.UTF-8"}}));
    EXPECT_EQ(german.at("messages"), "de_DE.UTF-8");
    // German writes a decimal comma, so a numeric locale that followed LANG could spoil the
    // numbers of the answer.
    EXPECT_EQ(german.at("numeric"), "C");
}

TEST(GeglHostStartUp, CatalogueFolderComesFromTheVariableOrTheLibraryPath) {
    const std::filesystem::path library(fake_gegl);
    const std::string folder = library.parent_path().string();
    const std::string name = library.filename().string();
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::optional<std::string>> environment;
        std::string run_folder;
        std::string expected;
    };
    // An empty variable counts as an unset one. A bare name has no folder part, so "." stands in
    // for it; as that child runs in the library's folder, the relative path leads to the same
    // place as in the two cases above it.
    const std::vector<Case> cases = {
        {{"--gegl", fake_gegl, "--list"}, {{"VELMOR_GEGL_LOCALE_DIR", "/opt/locale"}}, {}, "/opt/locale"},
        {{"--gegl", fake_gegl, "--list"}, {{"VELMOR_GEGL_LOCALE_DIR", ""}}, {}, folder + "/../share/locale"},
        {{"--gegl", fake_gegl, "--list"}, {}, {}, folder + "/../share/locale"},
        // A bare file name is found through the loader's search path.
        {{"--gegl", name, "--list"}, {{"LD_LIBRARY_PATH", folder}}, folder, "./../share/locale"},
    };
    for (const Case& c : cases) {
        const auto seen = probe(c.arguments, with(plain_environment, c.environment), c.run_folder);
        EXPECT_EQ(seen.at("catalogue"), "gegl-0.4 " + c.expected);
        EXPECT_EQ(seen.at("codeset"), "gegl-0.4 UTF-8");
    }
}

}  // namespace
}  // namespace velmor::test

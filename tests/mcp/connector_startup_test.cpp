/*
 * Calls the connector's start-up helpers inside the test's own process, mostly with tables of
 * cases, so no connector is started. The scans of raw arguments get their argc and argv from one
 * small holder, while the run mode is parsed from a string list. The trace test changes an
 * environment variable and the font test the application font list. Both are shared by the whole
 * process, so these tests clear them again at the end.
 */
#include "mcp/connector_main.h"
#include "mcp/mcp_server.h"
#include "mcp/velmor_application.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmor {
namespace {

// argv as the program gets it: the program name first, then the arguments.
struct Arguments {
    // The program name goes in front, so an empty list still gives argc 1. Only pointers are
    // stored, so the strings must outlive the object, as literals do. No null entry follows the
    // last argument, so a reader has to stop at argc.
    explicit Arguments(std::vector<const char*> list) : values(std::move(list)) {
        values.insert(values.begin(), "velmor-mcp");
    }
    [[nodiscard]] int argc() const { return static_cast<int>(values.size()); }
    [[nodiscard]] const char* const* argv() const { return values.data(); }
    std::vector<const char*> values;
};

TEST(ConnectorStartup, OptionValuesFollowTheSharedScanRules) {
    struct Case {
        std::vector<const char*> arguments;
        std::optional<std::string> value;
    };
    // The first match wins, and its value is either attached after "=" or the whole next argument,
    // even when that is "--". A null entry before the option is skipped, but one in the place of
    // the value means no value: "de" behind it is not taken. An attached empty value is an empty
    // string, which differs from no value. A "--" ahead of the option ends the scan.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"--language", "de"}, "de"},
        {{"--language=pt-BR"}, "pt-BR"},
        {{"--language="}, ""},
        {{"--language"}, std::nullopt},
        {{"--language", nullptr, "de"}, std::nullopt},
        {{nullptr, "--language", "fr"}, "fr"},
        {{"--language=de", "--language=fr"}, "de"},
        {{"--language", "--", "x"}, "--"},
        {{"--", "--language=de"}, std::nullopt},
        {{"--languages=de", "--language=it"}, "it"},
        {{"-language=de"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const Arguments arguments(c.arguments);
        EXPECT_EQ(command_line_option_value(arguments.argc(), arguments.argv(), "--language"), c.value)
            << arguments.argc();
    }
}

TEST(ConnectorStartup, ArgumentScanStopsAtTheDoubleDash) {
    const Arguments found({"--visible", "--headless"});
    EXPECT_TRUE(command_line_has_argument(found.argc(), found.argv(), "--headless"));
    const Arguments stopped({"--", "--headless"});
    EXPECT_FALSE(command_line_has_argument(stopped.argc(), stopped.argv(), "--headless"));
    // A flag has to match as a whole, so one with a value attached does not count.
    const Arguments attached({"--headless=1"});
    EXPECT_FALSE(command_line_has_argument(attached.argc(), attached.argv(), "--headless"));
}

TEST(ConnectorStartup, VisibleOnlyMeansExactlyOneVisibleArgument) {
    // Both temporaries live until the call has returned, so the argv pointer stays valid although
    // a different object supplies argc.
    EXPECT_TRUE(visible_only_run(Arguments({"--visible"}).argc(), Arguments({"--visible"}).argv()));
    for (const std::vector<const char*>& list : std::vector<std::vector<const char*>>{
             {}, {"--visible", "--headless"}, {"--Visible"}, {"--visible="}, {nullptr}}) {
        const Arguments arguments(list);
        EXPECT_FALSE(visible_only_run(arguments.argc(), arguments.argv()));
    }
}

TEST(ConnectorStartup, TraceDecision) {
    struct Case {
        const char* variable;  // null: unset
        std::vector<const char*> arguments;
        bool enabled;
        bool benchmark;
    };
    // Unset and exactly "0" leave the trace off; other text turns it on, even an empty string or
    // "00". The benchmark option counts only with a value, attached or as the next argument, and
    // then turns the trace on over a "0". Without a value it changes nothing, so in the row with
    // "1" the trace comes from the variable alone.
    const Case cases[] = {
        {nullptr, {}, false, false},
        {"0", {}, false, false},
        {"", {}, true, false},
        {"00", {}, true, false},
        {"yes", {}, true, false},
        {nullptr, {"--startup-benchmark"}, false, false},
        {"1", {"--startup-benchmark"}, true, false},
        {"0", {"--startup-benchmark", "x"}, true, true},
        {nullptr, {"--startup-benchmark="}, true, true},
        {nullptr, {"--", "--startup-benchmark=x"}, false, false},
    };
    for (const Case& c : cases) {
        if (c.variable) {
            setenv("VELMOR_STARTUP_TRACE", c.variable, 1);
        } else {
            unsetenv("VELMOR_STARTUP_TRACE");
        }
        const Arguments arguments(c.arguments);
        const StartupTraceDecision decision = startup_trace_decision(arguments.argc(), arguments.argv());
        EXPECT_EQ(decision.enabled, c.enabled) << (c.variable ? c.variable : "unset") << " " << arguments.argc();
        EXPECT_EQ(decision.benchmark, c.benchmark) << (c.variable ? c.variable : "unset");
    }
    unsetenv("VELMOR_STARTUP_TRACE");
}

TEST(ConnectorStartup, ScaleFactorText) {
    struct Case {
        int percent;
        const char* text;
    };
    // The percentage is divided by 100 and written without trailing zeros: 110 gives "1.1", and
    // 300 gives "3" with no decimal point.
    for (const Case c : {Case{125, "1.25"}, Case{50, "0.5"}, Case{300, "3"}, Case{175, "1.75"}, Case{110, "1.1"}}) {
        EXPECT_EQ(gui_scale_factor_text(c.percent), QByteArray(c.text)) << c.percent;
    }
}

TEST(ConnectorStartup, RunModes) {
    struct Case {
        QStringList arguments;
        McpRunMode mode;
    };
    // No argument at all means the hidden workspace, but a single empty argument is an error.
    // Names are matched with their case, and two arguments are refused even when both are the same
    // valid one.
    const Case cases[] = {
        {{}, McpRunMode::hidden_workspace},
        {{"--visible"}, McpRunMode::visible_workspace},
        {{"--attach"}, McpRunMode::relay},
        {{"--check"}, McpRunMode::self_test},
        {{"--help"}, McpRunMode::help},
        {{"--HELP"}, McpRunMode::usage_error},
        {{"--help", "--help"}, McpRunMode::usage_error},
        {{"--visible", "--attach"}, McpRunMode::usage_error},
        {{"visible"}, McpRunMode::usage_error},
        {{""}, McpRunMode::usage_error},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_mcp_run_mode(c.arguments), c.mode) << c.arguments.join(' ').toStdString();
    }
    EXPECT_EQ(std::string(kMcpUsageLine).size(), 146u);
}

TEST(ConnectorStartup, SingleInstancePrefixes) {
    EXPECT_EQ(kScreenshotCommandPrefix, "velmor-cmd:screenshot\n");
    EXPECT_EQ(kRunScriptCommandPrefix, "velmor-cmd:run-script\n");
    // The count includes the line feed: 11 characters for "velmor-cmd:", 10 for the command name
    // and 1 for the line end make 22.
    EXPECT_EQ(kScreenshotCommandPrefix.size(), 22);
    EXPECT_EQ(kRunScriptCommandPrefix.size(), 22);
}

// Takes the first of the two folders that holds the file. An empty string means neither does, and
// the caller then skips its test instead of failing.
QString system_font(const char* name) {
    for (const char* folder : {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/"}) {
        const QString path = QString(folder) + name;
        if (QFile::exists(path)) {
            return path;
        }
    }
    return QString();
}

TEST(ConnectorStartup, FontFoldersLoadSubfoldersFirstWhateverTheCase) {
    const QString sans = system_font("DejaVuSans.ttf");
    const QString mono = system_font("DejaVuSansMono.ttf");
    if (sans.isEmpty() || mono.isEmpty()) {
        GTEST_SKIP() << "DejaVu fonts are not installed";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath("Sub/Deeper"));
    // The names run against the expected order: A lies at the top and B two folders down, so B can
    // only come first if subfolders are loaded before the files beside them. The mixed-case
    // endings must be accepted too.
    ASSERT_TRUE(QFile::copy(mono, folder.path() + "/A.TTF"));
    ASSERT_TRUE(QFile::copy(sans, folder.path() + "/Sub/Deeper/B.TtF"));
    QFile broken(folder.path() + "/broken.otf");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();
    QFile other(folder.path() + "/readme.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    // The checks below expect ids 0 and 1, so fonts registered earlier in this process have to go
    // first.
    QFontDatabase::removeAllApplicationFonts();
    load_font_directory(QDir(folder.path()));
    load_font_directory(QDir(folder.path() + "/missing"));
    // Ids count up in registration order; the refused file takes none.
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(0), QStringList{"DejaVu Sans"});
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(1), QStringList{"DejaVu Sans Mono"});
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(2).isEmpty());
    QFontDatabase::removeAllApplicationFonts();
}

TEST(ConnectorStartup, FontFolderLinkLoopsEnd) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath("inner"));
    // The link leads back to the top folder, so inner/loop/inner/loop could be followed without
    // end. The test passes once the call below returns.
    ASSERT_TRUE(QFile::link(folder.path(), folder.path() + "/inner/loop"));
    load_font_directory(QDir(folder.path()));
    SUCCEED();
}

}  // namespace
}  // namespace velmor

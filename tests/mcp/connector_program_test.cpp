/*
 * Starts the velmor-mcp program with various arguments and checks its exit code, its two output
 * streams and a JSON report of the state it started up in. The fixture prepares fresh folders and
 * an environment, a test may alter either, and run() then starts the program, closes its input,
 * waits for the end and gathers the outcome in a ProgramRun. The report, called the probe, is a
 * file the program writes to a path it is given in an environment variable. Folders and
 * environment last for the whole test, so what one run leaves behind, or a test inserts, is still
 * there for the next run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <initializer_list>
#include <optional>

#include "support/wait_limit.h"

namespace {

// Compared with the whole of standard error, so the final line feed counts and one extra warning
// from the program fails the test.
const QString kUsage = QStringLiteral(
    "Usage: velmor-mcp [--attach | --visible | --check]. Default: hidden workspace. --visible: separate window. "
    "--attach: the running Velmor workspace.\n");

// What one run left behind. The exit code stays -1 when the program did not end normally, and the
// probe stays empty when no probe file could be opened.
struct ProgramRun {
    int exit_code = -1;
    QString standard_output;
    QString standard_error;
    std::optional<QJsonObject> probe;

    // Dereferences the probe unchecked, so a test has to assert that there is one first. A key
    // missing from the report would come back as Undefined, for which isNull() is false; the tests
    // for unset variables therefore rely on the report holding an explicit null.
    [[nodiscard]] QJsonValue variable(const char* name) const { return probe->value("environment")[name]; }
    // Keeps the order of the report, since the tests compare the names as an ordered list.
    [[nodiscard]] QStringList phases() const {
        QStringList names;
        for (const QJsonValue& value : probe->value("phases").toArray()) {
            names << value.toString();
        }
        return names;
    }
};

// The order is part of the expectation. "fonts.headless_system" has to stay last, because
// TraceSwitchAndPhases drops the last entry to get the list for runs without that phase.
const QStringList kAllPhases = {"settings.gui_scale", "qt.application",   "app.style_identity",
                                "fonts.bundled",      "app_data.migration", "fonts.user_store",
                                "localization.load",  "fonts.ui_family",  "theme.load",
                                "fonts.headless_system"};

// Each test gets its own home, data, configuration and temporary folders, so
// the program never touches the real user's files.
class ConnectorProgram : public ::testing::Test {
protected:
    // The assertions stop the set-up at the first folder that can't be made; googletest then skips
    // the test body.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"config", "data", "tmp", "runtime", "work"}) {
            ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        }
        // The XDG convention wants the runtime folder open to its owner alone, whatever the umask
        // made of it.
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        // Starts from the real environment so that things like the search path survive, then drops
        // inherited VELMOR_ and QT_ variables, which could otherwise change the outcome from one
        // machine to the next.
        environment = QProcessEnvironment::systemEnvironment();
        // keys() returns a list of its own, so removing entries does not disturb the loop.
        for (const QString& name : environment.keys()) {
            if (name.startsWith("VELMOR_") || name.startsWith("QT_")) {
                environment.remove(name);
            }
        }
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("XDG_RUNTIME_DIR", path("runtime"));
        environment.insert("TMPDIR", path("tmp"));
        // Visible runs keep the caller's platform, and "minimal" needs no display.
        environment.insert("QT_QPA_PLATFORM", "minimal");
        // The same path that run() clears before a run and reads after it; the three have to
        // agree.
        environment.insert("VELMOR_MCP_STARTUP_PROBE_FOR_TESTS", path("probe.json"));
    }

    [[nodiscard]] QString path(const QString& relative) const { return home.path() + "/" + relative; }

    // Runs the program once to its end and never stops the test itself: a run that hangs, crashes
    // or can't be started is recorded as a failure and yields a result with the default values.
    ProgramRun run(const QStringList& arguments) {
        // Many tests run the program several times; without this, a run that writes no probe would
        // appear to have the one from the run before.
        QFile::remove(path("probe.json"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(path("work"));
        process.start(VELMOR_MCP_PROGRAM, arguments);
        // The serving modes end at the end of their input.
        process.closeWriteChannel();
        ProgramRun result;
        if (!process.waitForFinished(velmor::test::wait_limit(60000)) || process.exitStatus() != QProcess::NormalExit) {
            // The process is ended and waited for here, so that none is still running when the
            // QProcess is destroyed or the folders are removed.
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "velmor-mcp did not end normally for " << arguments.join(' ').toStdString();
            return result;
        }
        result.exit_code = process.exitCode();
        result.standard_output = QString::fromUtf8(process.readAllStandardOutput());
        result.standard_error = QString::fromUtf8(process.readAllStandardError());
        QFile probe(path("probe.json"));
        // A missing file leaves the probe without a value, while a file that isn't valid JSON
        // gives a probe holding an empty object.
        if (probe.open(QIODevice::ReadOnly)) {
            result.probe = QJsonDocument::fromJson(probe.readAll()).object();
        }
        return result;
    }

    // Removed with its contents when the fixture is destroyed, which googletest does after each
    // test.
    QTemporaryDir home;
    // Passed to the process anew in each run(), so a test changes it between runs to set up the
    // next one.
    QProcessEnvironment environment;
};

TEST_F(ConnectorProgram, ArgumentListsOtherThanOneModeGetTheUsageLine) {
    struct Case {
        QStringList arguments;
        int exit_code;
    };
    // Only a lone "--help" ends with 0. The spelling is case-sensitive, "--help" beside another
    // argument is an error, and one empty argument is not the same as no arguments, which would
    // start the hidden workspace.
    const Case cases[] = {
        {{"--help"}, 0},
        {{"--bogus"}, 2},
        {{"--help", "--visible"}, 2},
        {{"--Visible"}, 2},
        {{"--visible", "--headless"}, 2},
        {{"--attach", "--check"}, 2},
        {{"--headless"}, 2},
        {{"--language=de"}, 2},
        {{"--startup-benchmark=1"}, 2},
        {{"help"}, 2},
        {{""}, 2},
    };
    for (const Case& c : cases) {
        const ProgramRun result = run(c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.exit_code, c.exit_code) << label;
        EXPECT_EQ(result.standard_error, kUsage) << label;
        EXPECT_TRUE(result.standard_output.isEmpty()) << label;
    }
}

TEST_F(ConnectorProgram, ServingModesAndTheRelayEndWithZeroAtEndOfInput) {
    // run() sends no request before closing the input, so there is nothing to answer and standard
    // output has to stay empty. For "--attach" the test starts no workspace first, and the code is
    // still 0.
    for (const QStringList& arguments : {QStringList{}, QStringList{"--visible"}, QStringList{"--attach"}}) {
        const ProgramRun result = run(arguments);
        const std::string label = arguments.join(' ').toStdString();
        EXPECT_EQ(result.exit_code, 0) << label << result.standard_error.toStdString();
        EXPECT_TRUE(result.standard_output.isEmpty()) << label;
    }
}

TEST_F(ConnectorProgram, TheSelfTestPrintsOneLineWhoseVerdictIsTheExitCode) {
    const ProgramRun result = run({"--check"});
    // Together with the count below this means exactly one line, complete with its line feed.
    ASSERT_TRUE(result.standard_output.endsWith('\n')) << result.standard_output.toStdString();
    EXPECT_EQ(result.standard_output.count('\n'), 1);
    const QJsonObject line = QJsonDocument::fromJson(result.standard_output.toUtf8()).object();
    // QJsonObject returns its keys sorted, so the list is alphabetical; a key added to or dropped
    // from the line fails here.
    EXPECT_EQ(line.keys(), (QStringList{"ok", "preview", "skillDirectory", "version"}));
    EXPECT_EQ(line.value("version"), "1.55");
    // The self-test may pass or fail on a given machine; the test only demands that the code
    // agrees with the verdict, 0 for true and 2 for false.
    EXPECT_EQ(result.exit_code, line.value("ok").toBool() ? 0 : 2);
    // Holds in one direction only: no skill directory means not ok, but a failed check may still
    // name one.
    if (line.value("skillDirectory").toString().isEmpty()) {
        EXPECT_EQ(line.value("ok"), false);
    }
    if (line.value("ok").toBool()) {
        const QJsonObject preview = line.value("preview").toObject();
        EXPECT_EQ(preview.value("width"), 16);
        EXPECT_EQ(preview.value("height"), 16);
        EXPECT_EQ(preview.value("rect"), (QJsonObject{{"x", 0}, {"y", 0}, {"width", 16}, {"height", 16}}));
    }
}

TEST_F(ConnectorProgram, AnUncreatableTemporaryFolderEndsWithTwoAndNoWord) {
    // A folder can't be created below a regular file, whatever rights the user has, so this blocks
    // the program's temporary folder reliably.
    QFile blocker(path("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    environment.insert("TMPDIR", path("not-a-folder"));
    // "--help" otherwise ends with 0 and the usage line, so the 2 and the silence can only come
    // from the temporary folder.
    const ProgramRun result = run({"--help"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_TRUE(result.standard_error.isEmpty()) << result.standard_error.toStdString();
    EXPECT_TRUE(result.standard_output.isEmpty());
    EXPECT_FALSE(result.probe.has_value());
}

TEST_F(ConnectorProgram, EveryRunGetsAThrowAwaySettingsFolder) {
    const ProgramRun result = run({});
    ASSERT_TRUE(result.probe);
    const QString folder = result.variable("VELMOR_SETTINGS_DIR").toString();
    // A name such as velmor-mcp-4711-aB3dE9 passes: a number without a leading zero, a hyphen,
    // then six letters or digits.
    EXPECT_TRUE(folder.startsWith(path("tmp") + "/velmor-mcp-")) << folder.toStdString();
    // The name tells the process it belongs to.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^velmor-mcp-[1-9][0-9]*-[A-Za-z0-9]{6}$"))
                    .match(QFileInfo(folder).fileName())
                    .hasMatch())
        << folder.toStdString();
    EXPECT_EQ(result.probe->value("settings_file").toString(), folder + "/Tolvane/Velmor/Velmor.ini");
    // The probe recorded the folder while the program ran; by now the program has ended and must
    // have removed it.
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QDir(path("tmp")).isEmpty());

    EXPECT_EQ(result.variable("QT_COMMAND_LINE_PARSER_NO_GUI_MESSAGE_BOXES"), "1");
    EXPECT_EQ(result.variable("VELMOR_NO_SOUND"), "1");
    // Null because the fixture passes no VELMOR_SETTINGS_DIR; the test with a caller's settings
    // root expects "1".
    EXPECT_TRUE(result.variable("VELMOR_MCP_OWNED_SETTINGS").isNull());
    // Recent files keep the user's real preference file; the preset libraries stay in the run's own folder.
    const QString real_file = path("data") + "/Tolvane/Velmor/Velmor.ini";
    EXPECT_TRUE(result.variable("VELMOR_BRUSH_SETTINGS_FILE").isNull());
    EXPECT_EQ(result.variable("VELMOR_RECENT_SETTINGS_FILE"), real_file);

    EXPECT_EQ(result.probe->value("application_name"), "Velmor");
    EXPECT_EQ(result.probe->value("application_version"), "1.55");
    EXPECT_EQ(result.probe->value("organization_name"), "Tolvane");
}

TEST_F(ConnectorProgram, OnlyAVisibleOnlyRunKeepsThePlatform) {
    struct Case {
        QStringList arguments;
        bool headless;
    };
    // Any second argument, even the unknown "x", makes the run headless again. Several of these
    // rows are usage errors, yet they leave a probe too, so the platform is settled even for a run
    // that gets refused.
    const Case cases[] = {
        {{}, true},
        {{"--visible"}, false},
        {{"--visible", "--headless"}, true},
        {{"--visible", "x"}, true},
        {{"--attach"}, true},
        {{"--check"}, true},
        {{"--", "--headless"}, true},
        {{"--help"}, true},
    };
    for (const Case& c : cases) {
        const ProgramRun result = run(c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        ASSERT_TRUE(result.probe) << label;
        EXPECT_EQ(result.variable("VELMOR_NO_SOUND"), "1") << label;
        if (c.headless) {
            EXPECT_EQ(result.variable("QT_QPA_PLATFORM"), "offscreen") << label;
            EXPECT_EQ(result.variable("VELMOR_HEADLESS"), "1") << label;
            EXPECT_EQ(result.probe->value("platform"), "offscreen") << label;
        } else {
            // "minimal" is what SetUp put in, so finding it here shows that the caller's value
            // came through, while "offscreen" above shows that it was replaced.
            EXPECT_EQ(result.variable("QT_QPA_PLATFORM"), "minimal") << label;
            EXPECT_TRUE(result.variable("VELMOR_HEADLESS").isNull()) << label;
            EXPECT_EQ(result.probe->value("platform"), "minimal") << label;
        }
    }
}

TEST_F(ConnectorProgram, ACallersSettingsRootIsOwnedButStillReplaced) {
    // The caller's root decides where the brush and recent files point, while the run's own
    // settings still go to a throw-away folder.
    environment.insert("VELMOR_SETTINGS_DIR", path("caller-root"));
    const ProgramRun result = run({});
    ASSERT_TRUE(result.probe);
    EXPECT_EQ(result.variable("VELMOR_MCP_OWNED_SETTINGS"), "1");
    const QString caller_file = path("caller-root") + "/Tolvane/Velmor/Velmor.ini";
    EXPECT_EQ(result.variable("VELMOR_BRUSH_SETTINGS_FILE"), caller_file);
    EXPECT_EQ(result.variable("VELMOR_RECENT_SETTINGS_FILE"), caller_file);
    EXPECT_TRUE(result.variable("VELMOR_SETTINGS_DIR").toString().startsWith(path("tmp") + "/velmor-mcp-"));

    // An empty value counts as no root at all.
    environment.insert("VELMOR_SETTINGS_DIR", "");
    const ProgramRun empty_root = run({});
    ASSERT_TRUE(empty_root.probe);
    EXPECT_TRUE(empty_root.variable("VELMOR_MCP_OWNED_SETTINGS").isNull());
}

TEST_F(ConnectorProgram, GivenPreferenceFilesAreKept) {
    environment.insert("VELMOR_BRUSH_SETTINGS_FILE", "/brushes.ini");
    // An empty value counts as not given and is replaced by the real preference file, unlike the
    // brush path, which is passed on as it stands.
    environment.insert("VELMOR_RECENT_SETTINGS_FILE", "");
    const ProgramRun result = run({});
    ASSERT_TRUE(result.probe);
    EXPECT_EQ(result.variable("VELMOR_BRUSH_SETTINGS_FILE"), "/brushes.ini");
    EXPECT_EQ(result.variable("VELMOR_RECENT_SETTINGS_FILE"), path("data") + "/Tolvane/Velmor/Velmor.ini");
}

TEST_F(ConnectorProgram, ACallersScaleFactorIsKeptAndNoneIsAdded) {
    const ProgramRun unset = run({});
    ASSERT_TRUE(unset.probe);
    EXPECT_TRUE(unset.variable("QT_SCALE_FACTOR").isNull());

    // Here an empty value differs from an unset one: it has to arrive as an empty string, not as
    // null.
    for (const char* value : {"", "2"}) {
        environment.insert("QT_SCALE_FACTOR", value);
        const ProgramRun given = run({});
        ASSERT_TRUE(given.probe) << value;
        EXPECT_EQ(given.variable("QT_SCALE_FACTOR"), value);
    }
}

TEST_F(ConnectorProgram, TraceSwitchAndPhases) {
    struct Case {
        // No value means the variable is removed for the run, which differs from setting it to an
        // empty string.
        std::optional<QString> variable;
        QStringList arguments;
        QStringList phases;
    };
    QStringList without_headless_fonts = kAllPhases;
    without_headless_fonts.removeLast();
    // Of the values set, only exactly "0" leaves the trace off; "" and "00" turn it on.
    // "--startup-benchmark" changes nothing without a value, but with one, even the empty one
    // after "=", it turns the trace on despite a "0", and then the headless font phase is not
    // listed. After "--" it is ignored.
    const Case cases[] = {
        {std::nullopt, {}, {}},
        {"0", {}, {}},
        {"", {}, kAllPhases},
        {"00", {}, kAllPhases},
        {"1", {}, kAllPhases},
        {"1", {"--visible"}, without_headless_fonts},
        {std::nullopt, {"--startup-benchmark"}, {}},
        {"1", {"--startup-benchmark"}, kAllPhases},
        {"0", {"--startup-benchmark", "report"}, without_headless_fonts},
        {std::nullopt, {"--startup-benchmark="}, without_headless_fonts},
        {std::nullopt, {"--", "--startup-benchmark="}, {}},
    };
    for (const Case& c : cases) {
        if (c.variable) {
            environment.insert("VELMOR_STARTUP_TRACE", *c.variable);
        } else {
            // The environment carries over from the row before, so the variable has to be taken
            // out, not just left alone.
            environment.remove("VELMOR_STARTUP_TRACE");
        }
        const ProgramRun result = run(c.arguments);
        const std::string label =
            (c.variable ? "VELMOR_STARTUP_TRACE=" + c.variable->toStdString() : std::string("unset")) + " " +
            c.arguments.join(' ').toStdString();
        ASSERT_TRUE(result.probe) << label;
        EXPECT_EQ(result.probe->value("trace_enabled").toBool(), !c.phases.isEmpty()) << label;
        EXPECT_EQ(result.phases(), c.phases) << label;
    }
}

TEST_F(ConnectorProgram, LegacySettingsMoveIntoTheCurrentFolder) {
    const QString legacy = path("config") + "/Velmor";
    ASSERT_TRUE(QDir().mkpath(legacy));
    QFile file(legacy + "/Velmor.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[preferences]\nlanguage=en\n");
    // Closing writes out the buffered text before the program looks for the file.
    file.close();

    // Even a run that only prints the usage line moves the settings.
    const ProgramRun result = run({"--help"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(QFileInfo::exists(legacy));
    QFile moved(path("data") + "/Tolvane/Velmor/Velmor.ini");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "[preferences]\nlanguage=en\n");
}

TEST_F(ConnectorProgram, LanguageOptionAppliesWithoutStoring) {
    // A catalogue with no messages is enough for the language to be accepted.
    ASSERT_TRUE(QDir(path("work")).mkpath("translations"));
    // run() starts the program in the work folder, and the catalogue is laid out relative to it.
    QFile catalogue(path("work") + "/translations/velmor_de.qm");
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    // Unsigned, because values above 0x7F would be a narrowing error in a braced list of signed
    // char.
    const unsigned char magic[] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                   0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    catalogue.write(reinterpret_cast<const char*>(magic), sizeof magic);
    catalogue.close();

    struct Case {
        QStringList arguments;
        const char* language;
    };
    // Only "de" has a catalogue here, so "fr" stays at "en", as do an option without a value and
    // one after "--". The "de" rows end with code 2, yet their probe already shows the language
    // applied.
    const Case cases[] = {
        {{}, "en"},
        {{"--language=de"}, "de"},
        {{"--language", "de"}, "de"},
        {{"--language=fr"}, "en"},
        {{"--language"}, "en"},
        {{"--", "--language=de"}, "en"},
    };
    for (const Case& c : cases) {
        const ProgramRun result = run(c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        ASSERT_TRUE(result.probe) << label;
        EXPECT_EQ(result.probe->value("language"), c.language) << label;
        // The hidden workspace ends with its input; the rest are usage errors.
        EXPECT_EQ(result.exit_code, c.arguments.isEmpty() ? 0 : 2) << label;
    }
    // Nothing was stored in the user's real preference file.
    EXPECT_FALSE(QFileInfo::exists(path("data") + "/Tolvane/Velmor/Velmor.ini"));
}

}  // namespace

// Theme script trust: the digest over "scripts/" checked against the
// sha256sum program, the stored "<digest>:allow" / ":deny" decisions, and
// built-in packages that earn trust only when they come from the program.

#include "ui/shell/theme_script_trust.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_assets.h"

namespace velmor::ui {
namespace {

// Hashes the stream with an outside program as an independent reference. The output is the digest
// followed by a file name, so the first 64 characters are kept. If the program cannot run, the
// result is empty and the comparisons fail.
[[nodiscard]] QString sha256sum(const QByteArray& stream) {
    QProcess program;
    program.start(QStringLiteral("sha256sum"), {});
    program.write(stream);
    // sha256sum reads until end of input; without this it would wait until the timeout.
    program.closeWriteChannel();
    program.waitForFinished(30000);
    return QString::fromLatin1(program.readAllStandardOutput().left(64));
}

// Fills in just the file map, in memory, so no package has to exist on disk.
[[nodiscard]] ThemeAssets package(std::initializer_list<std::pair<const char*, QByteArray>> files) {
    ThemeAssets assets;
    for (const auto& [path, bytes] : files) {
        assets.files.insert(QString::fromUtf8(path), bytes);
    }
    return assets;
}

class ThemeScriptTrustStore : public ::testing::Test {
protected:
    // A fresh settings folder for each test means that no decision is stored at the start and the
    // user's own settings stay untouched.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        set_app_settings_root(root.path());
    }
    void TearDown() override { set_app_settings_root(QString()); }
    QTemporaryDir root;
};

TEST(ThemeScriptDigest, CoversEveryScriptFileInCodeUnitOrderAndNothingElse) {
    const QByteArray a("on('undo')"), b("notes\n");
    // "scripts/B" sorts before "scripts/a"; "Scripts/" is not a script folder.
    const ThemeAssets assets = package({{"scripts/main.js", a}, {"scripts/B.txt", b},
                                        {"Scripts/x.js", "ignored"}, {"icons/undo.svg", "<svg/>"}});
    // The hashed stream is path, one null byte, then content for each file. The null has to be
    // appended as a character, since a "\0" string literal would add nothing.
    const QByteArray stream = QByteArray("scripts/B.txt") + '\0' + b + QByteArray("scripts/main.js") + '\0' + a;
    EXPECT_EQ(theme_scripts_digest(assets), sha256sum(stream));
    EXPECT_EQ(theme_scripts_digest(ThemeAssets{}), sha256sum({}));
    // The same digest written out, so this check does not rest on the outside program.
    EXPECT_EQ(theme_scripts_digest(ThemeAssets{}),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    const QString digest = theme_scripts_digest(assets);
    // The path is part of the stream, so a rename changes the digest although the content is the
    // same, and even an empty added file changes it.
    const struct {
        const char* what;
        ThemeAssets other;
        bool same;
    } cases[] = {
        {"other non-script files", package({{"scripts/main.js", a}, {"scripts/B.txt", b}, {"sounds/undo.wav", "RIFF"}}),
         true},
        {"one byte changed", package({{"scripts/main.js", a + ' '}, {"scripts/B.txt", b}}), false},
        {"renamed", package({{"scripts/main.js", a}, {"scripts/C.txt", b}}), false},
        {"removed", package({{"scripts/main.js", a}}), false},
        {"added", package({{"scripts/main.js", a}, {"scripts/B.txt", b}, {"scripts/more.js", ""}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(theme_scripts_digest(c.other) == digest, c.same) << c.what;
    }
}

TEST_F(ThemeScriptTrustStore, DecisionsMatchOnlyTheirDigestAndStayPerTheme) {
    // Two made-up digests of the usual 64 characters, for the present scripts and an earlier state
    // of them.
    const QString now(64, QLatin1Char('a')), before(64, QLatin1Char('b'));
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("mine"), now), ThemeScriptTrust::Undecided);
    store_theme_script_trust(QStringLiteral("mine"), now, true);
    store_theme_script_trust(QStringLiteral("other"), before, true);
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("mine"), now), ThemeScriptTrust::Allowed);
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("mine"), before), ThemeScriptTrust::Undecided);
    // A theme has one entry, so this replaces the allow stored above.
    store_theme_script_trust(QStringLiteral("mine"), now, false);
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("mine"), now), ThemeScriptTrust::Denied);
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("mine"), before), ThemeScriptTrust::Undecided);
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("other"), before), ThemeScriptTrust::Allowed);
    // Reads the raw setting to pin the stored form: a map from theme id to digest and decision.
    const QVariantMap map = app_settings().value(QStringLiteral("themeScripts/trust")).toMap();
    EXPECT_EQ(map.value(QStringLiteral("mine")).toString(), now + QStringLiteral(":deny"));
    EXPECT_EQ(map.value(QStringLiteral("other")).toString(), before + QStringLiteral(":allow"));

    // A value that is not a map reads as no decisions at all.
    app_settings().setValue(QStringLiteral("themeScripts/trust"), QStringLiteral("garbage"));
    EXPECT_EQ(stored_theme_script_trust(QStringLiteral("other"), before), ThemeScriptTrust::Undecided);
}

TEST_F(ThemeScriptTrustStore, BuiltInPackagesRunUntilRefusedUnlessReadFromTheSourceFolder) {
    const QString id = QStringLiteral("bundled:tobble-ferncastle");
    const QString now(64, QLatin1Char('c')), before(64, QLatin1Char('d'));
    // Nothing is stored yet, so the allow comes from the id being a built-in one.
    EXPECT_EQ(stored_theme_script_trust(id, now), ThemeScriptTrust::Allowed);
    store_theme_script_trust(id, before, true);
    EXPECT_EQ(stored_theme_script_trust(id, now), ThemeScriptTrust::Allowed);
    // For a built-in package a refusal holds across digests: it was stored for the earlier one,
    // yet the present one is denied too. A user theme would be undecided here.
    store_theme_script_trust(id, before, false);
    EXPECT_EQ(stored_theme_script_trust(id, now), ThemeScriptTrust::Denied);

    // The same id read from VELMOR_THEME_SOURCE_DIR is asked about like a user theme.
    QTemporaryDir source;
    // The folder carries the id without its "bundled:" prefix.
    test::write_package_file(QDir(source.path()), QStringLiteral("tobble-ferncastle/theme.json"),
                             test::kMinimalThemeJson);
    // Kept in a named variable because the guard below is given a pointer into it.
    const QByteArray source_path = source.path().toUtf8();
    const test::ScopedEnv env("VELMOR_THEME_SOURCE_DIR", source_path.constData());
    // Replaces the refusal above. With the source folder in use, an allow for the earlier digest
    // no longer covers the present one, so the exact digest has to be allowed.
    store_theme_script_trust(id, before, true);
    EXPECT_EQ(stored_theme_script_trust(id, now), ThemeScriptTrust::Undecided);
    store_theme_script_trust(id, now, true);
    EXPECT_EQ(stored_theme_script_trust(id, now), ThemeScriptTrust::Allowed);
}

}  // namespace
}  // namespace velmor::ui

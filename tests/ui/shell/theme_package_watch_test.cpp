// The active package folder watched on disk: a burst of saves reloads once,
// 250 ms after the last; a failed reload keeps the theme in force; archives
// and plain theme files are never watched; the watch holds 2048 paths at most.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "support/scoped_env.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_manager.h"

namespace velmor::ui {
namespace {

// Only window_bg varies, so the colour in force tells which save was loaded.
[[nodiscard]] QByteArray package_json(const char* window_bg) {
    return QStringLiteral(R"({"format":1,"name":"Live","base":"dark","roles":{"window_bg":"%1"}})")
        .arg(QLatin1String(window_bg))
        .toUtf8();
}

// Rewrites the file in place, and the data is flushed when the QFile goes out of scope. A failed
// ASSERT leaves this helper but not the calling test.
void overwrite(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every reload the manager reports, in order.
struct Reloads {
    // The lambda holds this, so the recorder must stay where it was built. The connection is the
    // last member, so both lists exist before a signal can arrive.
    explicit Reloads(ThemeManager& manager)
        : connection(QObject::connect(&manager, &ThemeManager::active_package_reloaded,
                                      [this](const QString& id, const ThemeLoadResult& result) {
                                          ids.append(id);
                                          results.push_back(result);
                                      })) {}
    // The manager is a singleton that outlives the recorder; without this disconnect a later
    // reload would write into a dead object.
    ~Reloads() { QObject::disconnect(connection); }
    [[nodiscard]] qsizetype count() const { return ids.size(); }

    // Entry i here belongs to entry i of results.
    QStringList ids;
    std::vector<ThemeLoadResult> results;
    QMetaObject::Connection connection;
};

class ThemePackageWatch : public ::testing::Test {
protected:
    // Points the theme lookup and the settings at temporary folders, then writes a "Live" package
    // whose #101010 background is the colour a failed reload has to keep.
    ThemePackageWatch() : themes_dir_(themes_.path().toUtf8()), env_("VELMOR_THEMES_DIR", themes_dir_.constData()) {
        set_app_settings_root(settings_.path());
        root_ = QDir(QDir(themes_.path()).filePath(QStringLiteral("Live")));
        test::write_package_file(root_, QStringLiteral("theme.json"), package_json("#101010"));
        test::write_package_file(root_, QStringLiteral("images/back.png"), test::png_bytes(4, 4));
    }
    // The body runs before the members are destroyed, so the preference and settings root are
    // reset while the temporary folders still exist.
    ~ThemePackageWatch() override {
        ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false);
        set_app_settings_root(QString());
    }

    // Loads from disk and applies the result in two steps, so a broken package fails here with its
    // own error text.
    void activate(const QString& id) {
        const ThemeLoadResult loaded = load_theme_by_id(id);
        ASSERT_TRUE(loaded.theme.has_value()) << loaded.error.toStdString();
        ThemeManager::instance().set_custom_theme(id, *loaded.theme, false);
    }

    QTemporaryDir settings_;
    QTemporaryDir themes_;
    // Members are built in declaration order: the path is read from themes_, and env_ is given a
    // pointer into this buffer, so the three must keep this order.
    QByteArray themes_dir_;
    test::ScopedEnv env_;
    QDir root_;
};

TEST_F(ThemePackageWatch, ThreeQuickSavesReloadOnceAQuarterSecondAfterTheLast) {
    ThemeManager& manager = ThemeManager::instance();
    activate(QStringLiteral("Live"));
    const QStringList watched = manager.watched_package_paths();
    EXPECT_TRUE(watched.contains(root_.absolutePath()));
    EXPECT_TRUE(watched.contains(root_.absoluteFilePath(QStringLiteral("images"))));
    EXPECT_TRUE(watched.contains(root_.absoluteFilePath(QStringLiteral("theme.json"))));
    EXPECT_TRUE(watched.contains(root_.absoluteFilePath(QStringLiteral("images/back.png"))));

    // Attached after the activation, so only reloads caused by the saves are counted.
    Reloads reloads(manager);
    QElapsedTimer since_last;
    for (const char* colour : {"#202020", "#303030", "#404040"}) {
        overwrite(root_.absoluteFilePath(QStringLiteral("theme.json")), package_json(colour));
        // Restarted on each save, so it ends up measuring from the third.
        since_last.start();
        // Apart in time, as an editor saves, but the notices wait for the event loop.
        QThread::msleep(30);
    }
    // Runs the event loop, which msleep did not, so the change notices are handled from here on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.count() > 0; }, 5000));
    // The delay is 250 ms; the 10 ms less allows for a timer that fires slightly early.
    EXPECT_GE(since_last.elapsed(), 240);
    // Longer than the delay, so a second reload from the same burst would show up in the count.
    QTest::qWait(400);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(reloads.ids.front(), QStringLiteral("Live"));
    EXPECT_EQ(theme().window_bg, QColor(0x40, 0x40, 0x40));
    EXPECT_EQ(manager.active_custom_theme_id(), QStringLiteral("Live"));
    // Still watched after the reload re-applied the theme.
    EXPECT_TRUE(manager.watched_package_paths().contains(root_.absoluteFilePath(QStringLiteral("theme.json"))));
}

TEST_F(ThemePackageWatch, AFailedReloadKeepsTheThemeInForce) {
    ThemeManager& manager = ThemeManager::instance();
    activate(QStringLiteral("Live"));
    Reloads reloads(manager);
    overwrite(root_.absoluteFilePath(QStringLiteral("theme.json")), "{ not json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reloads.count() > 0; }, 5000));
    // A failure is reported through the same signal, with an error text and no theme.
    const ThemeLoadResult& result = reloads.results.front();
    EXPECT_FALSE(result.theme.has_value());
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(theme().window_bg, QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(manager.active_custom_theme_id(), QStringLiteral("Live"));
    // The folder stays watched, so a later save can still be noticed.
    EXPECT_TRUE(manager.watched_package_paths().contains(root_.absolutePath()));
}

TEST_F(ThemePackageWatch, ArchivesAndThemeFilesAreNeverWatched) {
    ThemeManager& manager = ThemeManager::instance();
    test::write_package_file(QDir(themes_.path()), QStringLiteral("Flat.velmortheme"), package_json("#111111"));
    const QByteArray archive = test::zip_entries(root_, {QStringLiteral("theme.json")});
    test::write_package_file(QDir(themes_.path()), QStringLiteral("Packed.zip"), archive);
    // Starts from a watched folder, so the empty lists below show that the watch was dropped, not
    // that it never began.
    activate(QStringLiteral("Live"));
    ASSERT_FALSE(manager.watched_package_paths().isEmpty());
    for (const char* id : {"Flat.velmortheme", "Packed.zip"}) {
        activate(QLatin1String(id));
        EXPECT_TRUE(manager.watched_package_paths().isEmpty()) << id;
    }
    activate(QStringLiteral("Live"));
    manager.clear_custom_theme(false);
    EXPECT_TRUE(manager.watched_package_paths().isEmpty());
}

TEST_F(ThemePackageWatch, AtMost2048PathsAndAlwaysTheRootAndThemeFile) {
    // 2002 files, within the package limits, but 2055 paths with the folders.
    for (int folder = 0; folder < 50; ++folder) {
        // 50 x 40 scripts plus theme.json and images/back.png make 2002 files. The root, images,
        // scripts and the 50 "d" folders add 53, which puts the package 7 paths over the limit.
        for (int file = 0; file < 40; ++file) {
            test::write_package_file(root_, QStringLiteral("scripts/d%1/f%2.js").arg(folder).arg(file), "x");
        }
    }
    activate(QStringLiteral("Live"));
    const QStringList watched = ThemeManager::instance().watched_package_paths();
    // Exactly full: 7 paths are left out, and the root and theme.json must not be among them.
    EXPECT_EQ(watched.size(), 2048);
    EXPECT_TRUE(watched.contains(root_.absolutePath()));
    EXPECT_TRUE(watched.contains(root_.absoluteFilePath(QStringLiteral("theme.json"))));
}

}  // namespace
}  // namespace velmor::ui

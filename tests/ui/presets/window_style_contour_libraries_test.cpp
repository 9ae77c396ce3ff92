#include "ui/window/style_contour_libraries.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "../../support/scoped_env.h"
#include "../../support/window_harness.h"
#include "ui/presets/contour_library.h"
#include "ui/presets/style_library.h"

namespace velmor::ui {
namespace {

// Each entry is path:size, so a file that is added, removed or resized changes the list. Sorting
// is needed because QDirIterator promises no order, and the lists are compared element by element.
QStringList files_under(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files << info.filePath() + ":" + QString::number(info.size());
    }
    files.sort();
    return files;
}

// The connector points the brush settings at the person's file; the style
// and contour libraries still belong to the run's own settings root.
TEST(WindowStyleContourLibraries, LiveBesideTheRunsPreferencesNotThePersons) {
    QTemporaryDir person;
    const QString person_file = person.filePath("Velmor.ini");
    {
        QFile file(person_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[styles]\ndefaultStylesVersion=0\n");
    }
    ASSERT_TRUE(QDir().mkpath(person.filePath("styles")));
    ASSERT_TRUE(QDir().mkpath(person.filePath("contours")));
    // Other libraries keep their files beside the brush settings; these two never do.
    const QStringList before = files_under(person.filePath("styles")) + files_under(person.filePath("contours"));
    // Set before the harness is built, so the window already sees the variable while it starts up.
    const test::ScopedEnv brush("VELMOR_BRUSH_SETTINGS_FILE", person_file.toUtf8().constData());
    test::WindowHarness harness(false);
    StyleLibrary& styles = window_style_library(harness.window());
    ContourLibrary& contours = window_contour_library(harness.window());
    // Asking twice must give the same object, not a second library over the same folder.
    EXPECT_EQ(&styles, &window_style_library(harness.window()));
    EXPECT_EQ(&contours, &window_contour_library(harness.window()));
    const QString root = QFileInfo(harness.settings_folder()).canonicalFilePath();
    EXPECT_TRUE(QFileInfo(styles.storage_dir()).canonicalFilePath().startsWith(root + "/"))
        << styles.storage_dir().toStdString();
    EXPECT_TRUE(styles.storage_dir().endsWith("/styles"));
    EXPECT_TRUE(contours.storage_dir().endsWith("/contours"));
    EXPECT_EQ(QFileInfo(contours.storage_dir()).absolutePath(), QFileInfo(styles.storage_dir()).absolutePath());
    EXPECT_EQ(styles.entries().size(), 39u);
    EXPECT_EQ(QDir(styles.storage_dir()).entryList({"*.asl"}, QDir::Files).size(), 39);
    // Adding a contour forces a write, which gives the comparison with the earlier listing
    // something to catch.
    EXPECT_FALSE(contours.add_contour("Mine", StyleContour{"", {{0, 0, false}, {255, 128, false}}}).isEmpty());
    EXPECT_EQ(harness.setting(QLatin1String(kDefaultStylesVersionKey)).toInt(), 2);
    EXPECT_EQ(files_under(person.filePath("styles")) + files_under(person.filePath("contours")), before);
    // The two version values differ on purpose: the run's own preferences hold 2, while the other
    // file keeps the 0 written above.
    EXPECT_EQ(QSettings(person_file, QSettings::IniFormat).value(kDefaultStylesVersionKey).toInt(), 0);
}

}  // namespace
}  // namespace velmor::ui

/*
 * Checks how application data folders are moved to a new place, using real files under a temporary
 * root. Each test writes source and destination files, runs the migration, then compares both the
 * reported counts and what is left on disk. Files without a counterpart move, identical duplicates
 * vanish from the source, and differing files stay on both sides. The last tests cover the
 * combined migration, which gathers folders from two sources into one local folder and adds up the
 * results.
 */
#include "ui/shell/app_data_migration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velmor::ui::app_data_migration {
namespace {

class DataMigration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    [[nodiscard]] QString path(const QString& relative) const { return root.path() + "/" + relative; }

    // Opening for writing truncates, so a test can replace a file. The bytes are flushed when the
    // QFile is destroyed at the end, before the migration looks at them. A failed assertion leaves
    // only this helper, not the calling test.
    void write(const QString& relative, const QByteArray& bytes) const {
        const QString file_path = path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file_path).absolutePath()));
        QFile file(file_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The marker text keeps a missing file distinct from an empty one, which matters because empty
    // files are migrated too.
    [[nodiscard]] QByteArray read(const QString& relative) const {
        QFile file(path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir root;
};

TEST_F(DataMigration, TheSameFolderWrittenTwoWaysIsLeftAlone) {
    write("old/a.txt", "a");
    // The trailing slash must not make the two paths count as different folders, or the files
    // would be migrated onto themselves.
    const AppDataMigrationResult result = migrate_app_data_directory(path("old/"), path("old"), false);
    EXPECT_FALSE(result.migrated);
    EXPECT_EQ(read("old/a.txt"), "a");
    EXPECT_FALSE(migrate_app_data_directory(path("absent"), path("new"), false).migrated);
    EXPECT_FALSE(migrate_app_data_directory(QString(), path("new"), false).migrated);
}

TEST_F(DataMigration, NestedFilesMoveAndEmptiedFoldersGo) {
    write("parent/old/one/two/three/deep.bin", "deep");
    write("parent/old/.hidden", "hidden");
    const AppDataMigrationResult result = migrate_app_data_directory(path("parent/old"), path("new"), false);
    EXPECT_TRUE(result.migrated);
    EXPECT_TRUE(result.source_removed);
    EXPECT_EQ(result.moved_files, 2);
    EXPECT_EQ(result.kept_files, 0);
    EXPECT_EQ(read("new/one/two/three/deep.bin"), "deep");
    EXPECT_EQ(read("new/.hidden"), "hidden");
    EXPECT_FALSE(QFileInfo::exists(path("parent/old")));
    // Without the request to remove an empty parent, the folder above the source stays even though
    // nothing is left in it.
    EXPECT_TRUE(QFileInfo::exists(path("parent")));
}

TEST_F(DataMigration, AnEmptyParentGoesOnlyWhenAsked) {
    write("parent/old/a.txt", "a");
    EXPECT_TRUE(migrate_app_data_directory(path("parent/old"), path("new"), true).source_removed);
    EXPECT_FALSE(QFileInfo::exists(path("parent")));
    // The root still contains the new folder, so it is not empty and must survive.
    EXPECT_TRUE(QFileInfo::exists(root.path()));
}

TEST_F(DataMigration, ClashesAreNeverOverwritten) {
    write("old/same.txt", "same bytes");
    write("new/same.txt", "same bytes");
    write("old/empty", "");
    write("new/empty", "");
    // The pairs cover two ways to differ: equal length with another last byte, and a source that
    // is merely the beginning of the destination file.
    write("old/keep/differs.txt", "abcd");
    write("new/keep/differs.txt", "abce");
    write("old/keep/longer.txt", "abc");
    write("new/keep/longer.txt", "abcdef");
    const AppDataMigrationResult result = migrate_app_data_directory(path("old"), path("new"), false);
    // Removing the two identical source files is enough to count as migrated, even with no file
    // moved. The two files kept back also keep the source folder alive.
    EXPECT_TRUE(result.migrated);
    EXPECT_FALSE(result.source_removed);
    EXPECT_EQ(result.identical_files_removed, 2);
    EXPECT_EQ(result.kept_files, 2);
    EXPECT_EQ(result.moved_files, 0);
    EXPECT_FALSE(QFileInfo::exists(path("old/same.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("old/empty")));
    EXPECT_EQ(read("old/keep/differs.txt"), "abcd");
    EXPECT_EQ(read("new/keep/differs.txt"), "abce");
    EXPECT_EQ(read("old/keep/longer.txt"), "abc");
    EXPECT_EQ(read("new/keep/longer.txt"), "abcdef");
}

TEST_F(DataMigration, LargeIdenticalFilesAreComparedInFull) {
    QByteArray bytes(200000, 'x');
    write("old/big", bytes);
    // Both files have the same size and first differ at offset 150000 of 200000, so neither a size
    // check nor a look at the beginning can tell them apart.
    bytes[150000] = 'y';
    write("new/big", bytes);
    const AppDataMigrationResult result = migrate_app_data_directory(path("old"), path("new"), false);
    EXPECT_EQ(result.kept_files, 1);
    EXPECT_EQ(result.identical_files_removed, 0);
}

TEST_F(DataMigration, ADestinationInsideTheSourceEnds) {
    write("old/a.txt", "a");
    // The destination appears inside the tree being walked. A count of one shows that the file
    // just moved is not picked up again as a new source file.
    const AppDataMigrationResult result = migrate_app_data_directory(path("old"), path("old/new"), false);
    EXPECT_EQ(result.moved_files, 1);
    EXPECT_EQ(read("old/new/a.txt"), "a");
}

TEST_F(DataMigration, LocalDataStepsCombine) {
    write("roaming/ai-models/model.bin", "m");
    write("roaming/AutoRecover/doc.rec", "r");
    write("settings/stress-reports/report.txt", "s");
    const AppDataMigrationResult result =
        migrate_local_data(path("roaming"), path("local"), path("settings"));
    EXPECT_TRUE(result.migrated);
    EXPECT_TRUE(result.source_removed);
    // One file from each of the three folders makes the combined count 3.
    EXPECT_EQ(result.moved_files, 3);
    EXPECT_EQ(read("local/ai-models/model.bin"), "m");
    EXPECT_EQ(read("local/AutoRecover/doc.rec"), "r");
    EXPECT_EQ(read("local/stress-reports/report.txt"), "s");

    write("local/stress-reports/clash.txt", "1");
    write("settings/stress-reports/clash.txt", "2");
    // The roaming folders were emptied by the first run, so only the settings step has work. The
    // result is migrated although its single file was kept, so that flag alone does not say that a
    // file moved.
    const AppDataMigrationResult clash = migrate_local_data(path("roaming"), path("local"), path("settings"));
    EXPECT_TRUE(clash.migrated);
    EXPECT_FALSE(clash.source_removed);
    EXPECT_EQ(clash.kept_files, 1);
}

TEST_F(DataMigration, SameDataFoldersSkipTheFirstSteps) {
    write("data/ai-models/model.bin", "m");
    // With the roaming and local folders equal there is nothing to move between them, and an empty
    // settings path adds no step.
    const AppDataMigrationResult result = migrate_local_data(path("data"), path("data"), QString());
    EXPECT_FALSE(result.migrated);
    EXPECT_FALSE(result.source_removed);
    EXPECT_EQ(read("data/ai-models/model.bin"), "m");
    EXPECT_FALSE(migrate_local_data(path("data"), QString(), path("data")).migrated);
}

}  // namespace
}  // namespace velmor::ui::app_data_migration

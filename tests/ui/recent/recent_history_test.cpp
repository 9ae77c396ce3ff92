// The shared recent-history file: the locked update's limits, order and
// de-duplication, a lock held elsewhere, writers on several threads, and the
// check that hides gone entries but never touches network locations.

#include "ui/recent/recent_history.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSettings>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace velmor::ui {
namespace {

// Checks the locked read-change-write of a stored path list and the separate check for entries
// that are gone. The fixture points an environment variable at a settings file in its own scratch
// folder, so the calls under test and the tests' direct QSettings writes meet in that file.
// Messages go from record_message() into logged() under log_mutex(), since Qt may call a message
// handler on any thread.
std::mutex& log_mutex() {
    static std::mutex mutex;
    return mutex;
}

QStringList& logged() {
    static QStringList lines;
    return lines;
}

void record_message(QtMsgType /*type*/, const QMessageLogContext& /*context*/, const QString& text) {
    const std::lock_guard lock(log_mutex());
    logged().append(text);
}

class RecentHistory : public ::testing::Test {
protected:
    // Member order matters: settings_file is built from scratch and env from settings_file.
    // Destruction runs the other way, so env goes before the folder.
    velmor::test::ScratchFolder scratch{"velmor-recent-history"};
    QString settings_file = QString::fromStdString((scratch / "sub" / "recent.ini").string());
    velmor::test::ScopedEnv env{"VELMOR_RECENT_SETTINGS_FILE", settings_file.toUtf8().constData()};

    QString file(const QString& name) const { return QString::fromStdString((scratch / name.toStdString()).string()); }
    // The five bytes are the size the check test expects. A failing ASSERT here returns only from
    // touch(), not from the calling test.
    void touch(const QString& path) const {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("12345");
    }
    static QList<QString> add(const QString& path) {
        return update_recent_history(QString::fromLatin1(kRecentFilesKey), kRecentFileLimit,
                                     [&](QList<QString>& list) {
                                         // Removing has to come first; after the prepend it would
                                         // take out the new entry as well.
                                         list.removeAll(path);
                                         list.prepend(path);
                                     });
    }
};

TEST_F(RecentHistory, AddingMovesARepeatToTheTopAndTheFiveHundredAndFirstDropsTheOldest) {
    {
        QDir().mkpath(QFileInfo(settings_file).absolutePath());
        // The inner scope ends the QSettings object, which writes its values out, before add()
        // reads the file.
        QSettings settings(settings_file, QSettings::IniFormat);
        QStringList newest_first;
        for (int index = kRecentFileLimit - 1; index >= 0; --index) {
            newest_first.append(QStringLiteral("/f/%1.png").arg(index));
        }
        settings.setValue(QString::fromLatin1(kRecentFilesKey), newest_first);
    }
    // The list is exactly full and ends with /f/0.png. A repeat only moves, so size and last entry
    // stay; the new path below is one too many and pushes /f/0.png out.
    QList<QString> list = add(QStringLiteral("/f/3.png"));
    ASSERT_EQ(list.size(), kRecentFileLimit);
    EXPECT_EQ(list.front(), QStringLiteral("/f/3.png"));
    EXPECT_EQ(list.count(QStringLiteral("/f/3.png")), 1);
    EXPECT_EQ(list.back(), QStringLiteral("/f/0.png"));
    list = add(QStringLiteral("/f/new.png"));
    ASSERT_EQ(list.size(), kRecentFileLimit);
    EXPECT_EQ(list.front(), QStringLiteral("/f/new.png"));
    EXPECT_FALSE(list.contains(QStringLiteral("/f/0.png")));
    EXPECT_EQ(read_recent_history(QString::fromLatin1(kRecentFilesKey)), list);
    // The folder of the settings file was made, and the lock is gone again.
    EXPECT_TRUE(QFileInfo::exists(settings_file));
    EXPECT_FALSE(QFileInfo::exists(recent_history_lock_path(settings_file)));
}

TEST_F(RecentHistory, AHandEditedListIsCutAndDeduplicatedAtTheNextChange) {
    {
        QDir().mkpath(QFileInfo(settings_file).absolutePath());
        QSettings settings(settings_file, QSettings::IniFormat);
        QStringList edited;
        // The 600 entries hold 250 different paths, those below 100 three times and the others
        // twice, plus a blank one. The first appearance keeps its place, so /e/0 leads and /e/249
        // ends the list.
        for (int index = 0; index < 600; ++index) {
            edited.append(QStringLiteral("/e/%1").arg(index % 250));
        }
        edited.append(QStringLiteral("   "));
        settings.setValue(QString::fromLatin1(kRecentFilesKey), edited);
    }
    const QList<QString> list = update_recent_history(QString::fromLatin1(kRecentFilesKey), kRecentFileLimit,
                                                      [](QList<QString>&) {});
    ASSERT_EQ(list.size(), 250);
    EXPECT_EQ(list.front(), QStringLiteral("/e/0"));
    EXPECT_EQ(list.back(), QStringLiteral("/e/249"));
}

TEST_F(RecentHistory, ALockHeldElsewhereLeavesTheFileAloneAndLogs) {
    (void)add(QStringLiteral("/kept.png"));
    // The lock is taken on the path the update uses, so add() cannot get it and returns the stored
    // list without the change.
    QLockFile other(recent_history_lock_path(settings_file));
    ASSERT_TRUE(other.tryLock(0));
    logged().clear();
    const QtMessageHandler previous = qInstallMessageHandler(record_message);
    const QList<QString> list = add(QStringLiteral("/lost.png"));
    qInstallMessageHandler(previous);
    EXPECT_EQ(list, QList<QString>{QStringLiteral("/kept.png")});
    EXPECT_EQ(read_recent_history(QString::fromLatin1(kRecentFilesKey)), list);
    EXPECT_TRUE(logged().contains(QStringLiteral("Could not lock recent history for update")));
}

TEST_F(RecentHistory, WritersOnSeveralThreadsLoseNoEntry) {
    constexpr int kThreads = 4;
    constexpr int kEach = 15;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        // The number is captured by copy, so a thread does not depend on the loop variable. All 60
        // paths differ; a write based on an outdated read would leave fewer.
        threads.emplace_back([thread] {
            for (int index = 0; index < kEach; ++index) {
                (void)add(QStringLiteral("/t%1/%2").arg(thread).arg(index));
            }
        });
    }
    for (std::thread& each : threads) {
        each.join();
    }
    EXPECT_EQ(read_recent_history(QString::fromLatin1(kRecentFilesKey)).size(), kThreads * kEach);
}

TEST_F(RecentHistory, TheCheckHidesGoneEntriesSizesFilesAndLeavesNetworkPlacesAlone) {
    const QString present = file(QStringLiteral("present.png"));
    touch(present);
    const QString folder_now = file(QStringLiteral("now_a_folder.png"));
    ASSERT_TRUE(QDir().mkpath(folder_now));
    const QString folder_file = file(QStringLiteral("folder_now_a_file"));
    touch(folder_file);
    const QString share = file(QStringLiteral("share"));
    ASSERT_TRUE(QDir().mkpath(share));
    // share is an ordinary local folder that the mount table declares as nfs. Its missing entries
    // would be reported if they were looked up, so their absence from the results shows they were
    // skipped.
    const std::vector<MountEntry> mounts{{share, QStringLiteral("nfs"), false}};

    const QList<QString> files{present, file(QStringLiteral("gone.png")), folder_now,
                               share + QStringLiteral("/gone_on_share.png"), QStringLiteral("  "),
                               QStringLiteral("//server/x.png")};
    const QList<QString> folders{scratch.path().c_str(), file(QStringLiteral("gone_folder")), folder_file,
                                 share + QStringLiteral("/gone")};
    const RecentHistoryCheck found = check_recent_history(files, folders, mounts);
    // A folder standing where a file was is neither missing nor given a size, while a file
    // standing where a folder was counts as a missing folder.
    EXPECT_EQ(found.missing_files, QSet<QString>{file(QStringLiteral("gone.png"))});
    EXPECT_EQ(found.file_sizes.size(), 1);
    EXPECT_EQ(found.file_sizes.value(present), 5);
    EXPECT_EQ(found.missing_folders, (QSet<QString>{file(QStringLiteral("gone_folder")), folder_file}));
}

}  // namespace
}  // namespace velmor::ui

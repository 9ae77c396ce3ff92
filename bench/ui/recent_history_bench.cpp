// The recent history: the background check over 500 stored files and 200
// folders on the local disk (half of them gone), and one locked add to a full
// list of 500 in the shared settings file.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

#include "ui/recent/recent_history.h"
#include "ui/shell/network_locations.h"

namespace {

// Sets up a recent list at its full limits, with real paths in a temporary folder, and times two
// operations on it: the existence check and a locked update. Even-numbered entries are created on
// disk and odd ones are only named, which gives the check both outcomes. Each benchmark holds its
// own static fixture, so the two don't share a folder, and the update benchmark keeps its settings
// file inside its own.
struct RecentFixture {
    QTemporaryDir folder;
    QList<QString> files;
    QList<QString> folders;

    RecentFixture() {
        for (int index = 0; index < velmor::ui::kRecentFileLimit; ++index) {
            const QString path = folder.filePath(QStringLiteral("image%1.png").arg(index));
            if (index % 2 == 0) {
                QFile file(path);
                (void)file.open(QIODevice::WriteOnly);
                file.write("x");
            }
            files.append(path);
        }
        for (int index = 0; index < velmor::ui::kRecentFolderLimit; ++index) {
            const QString path = folder.filePath(QStringLiteral("folder%1").arg(index));
            if (index % 2 == 0) {
                (void)QDir().mkpath(path);
            }
            folders.append(path);
        }
    }
};

void BM_RecentHistoryCheck500(benchmark::State& state) {
    static RecentFixture fixture;
    for (auto _ : state) {
        // The mount table is read again on every pass, so its cost is part of the measured check.
        benchmark::DoNotOptimize(
            velmor::ui::check_recent_history(fixture.files, fixture.folders, velmor::ui::read_system_mounts()));
    }
}
BENCHMARK(BM_RecentHistoryCheck500)->Unit(benchmark::kMillisecond);

void BM_RecentHistoryLockedAddTo500(benchmark::State& state) {
    static RecentFixture fixture;
    const QString settings_file = fixture.folder.filePath(QStringLiteral("recent.ini"));
    // Names the private settings file for the update and is unset after the loop, so that later
    // benchmarks in the process don't inherit it.
    setenv("VELMOR_RECENT_SETTINGS_FILE", settings_file.toUtf8().constData(), 1);
    {
        // The inner scope ends this QSettings object before the timed updates begin to work on the
        // same file.
        QSettings settings(settings_file, QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(velmor::ui::kRecentFilesKey), QStringList(fixture.files));
    }
    int round = 0;
    for (auto _ : state) {
        // Cycles through paths that are already listed, so the list stays at its limit. In the
        // first cycle entry k is found at index k; after that the path wanted next is always the
        // last one, as file 0 is at index 499 in round 500.
        const QString path = fixture.files[round++ % fixture.files.size()];
        benchmark::DoNotOptimize(velmor::ui::update_recent_history(
            QString::fromLatin1(velmor::ui::kRecentFilesKey), velmor::ui::kRecentFileLimit,
            [&](QList<QString>& list) {
                // Removing the path before prepending it keeps it in the list once.
                list.removeAll(path);
                list.prepend(path);
            }));
    }
    unsetenv("VELMOR_RECENT_SETTINGS_FILE");
}
BENCHMARK(BM_RecentHistoryLockedAddTo500)->Unit(benchmark::kMillisecond);

}  // namespace

// Recent files on a network location: a folder of the scratch area taken for
// a share, with a probe the test answers. The cached picture shows first and
// the network worker reads the file only while network reads are on and the
// server answered; a server that does not answer in time is left alone, and
// a file forgotten while its server is asked delivers nothing.

#include "ui/recent/recent_thumbnail_cache.h"

#include "formats/own_codec_test_support.h"
#include "ui/recent/recent_thumbnail_reader.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/network_locations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace velmor::ui {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;
using State = RecentThumbnailCache::State;
using Reason = RecentThumbnailReason;

class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // True when opened within the time.
    bool wait_for(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, time, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class RecentNetworkThumbnails : public ::testing::Test {
protected:
    velmor::test::ScratchFolder scratch{"velmor-network-thumbnails"};
    QString cache_folder = QString::fromStdString((scratch / "cache").string());
    QString share = QString::fromStdString((scratch / "share").string());
    std::atomic<int> probes{0};
    // The probe waits here; open unless a test closes it.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::atomic<bool> gate_closed{false};

    void SetUp() override {
        qputenv("VELMOR_RECENT_THUMBNAILS_DIR", cache_folder.toUtf8());
        std::filesystem::create_directories(scratch / "share");
        set_recent_thumbnail_network_roots_for_testing({share});
        set_network_probe_for_testing([this, gate = gate](const std::filesystem::path& path) {
            ++probes;
            if (gate_closed) {
                gate->wait_for(std::chrono::seconds(30));
            }
            return std::filesystem::exists(path.parent_path()) ? NetworkProbeAnswer::reachable
                                                                : NetworkProbeAnswer::unreachable;
        });
    }
    void TearDown() override {
        gate->open();
        EXPECT_TRUE(wait_for_tracked_background_workers(std::chrono::seconds(40)));
        set_network_probe_for_testing({});
        set_recent_thumbnail_network_roots_for_testing({});
        set_recent_thumbnail_network_timing_for_testing(0, 0, 0);
        qunsetenv("VELMOR_RECENT_THUMBNAILS_DIR");
    }

    QString picture(const std::string& name, const std::string& colour) {
        const auto path = scratch / "share" / name;
        EXPECT_EQ(run_command("/usr/bin/convert -size 60x40 xc:" + colour + " " + shell_quoted(path)).status, 0);
        return QString::fromStdString(path.string());
    }
    static bool settled(const RecentThumbnailCache& cache) {
        const bool idle = QTest::qWaitFor([&cache] { return !cache.busy(); }, 30000);
        QCoreApplication::sendPostedEvents();
        return idle;
    }
    static QImage flat(QRgb colour) {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
};

TEST_F(RecentNetworkThumbnails, FilesUnderOneRootAreProbedOnceAndRead) {
    const QString first = picture("first.png", "red");
    const QString second = picture("second.png", "blue");
    RecentThumbnailCache cache;
    cache.request(first);
    ASSERT_TRUE(settled(cache));
    cache.request(second);
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(probes.load(), 1);
    for (const auto& [path, colour] : {std::pair{first, qRgb(255, 0, 0)}, std::pair{second, qRgb(0, 0, 255)}}) {
        EXPECT_EQ(cache.state(path), State::ready) << path.toStdString();
        ASSERT_NE(cache.image(path), nullptr);
        EXPECT_EQ(cache.image(path)->size(), QSize(60, 40));
        EXPECT_EQ(cache.image(path)->pixel(10, 10) & 0xFFFFFF, colour & 0xFFFFFF);
    }
    EXPECT_TRUE(QFile::exists(recent_thumbnail_cache_file(first)));

    // Once the answer is older than the re-check time the server is asked again.
    set_recent_thumbnail_network_timing_for_testing(0, 0, 1);
    QTest::qWait(5);
    cache.forget({second});
    ASSERT_TRUE(settled(cache));
    cache.request(second);
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(probes.load(), 2);
}

// The default probe wait is 2000 ms; an unanswered server shows what the store holds, else reason 5, and the
// next file of that root is answered without a probe.
TEST_F(RecentNetworkThumbnails, AServerThatDoesNotAnswerIsLeftAloneAfterItsProbe) {
    set_recent_thumbnail_network_timing_for_testing(60000, 60000, 60000);
    set_recent_thumbnail_network_timing_for_testing(0, 0, 0);
    const QString cached = picture("cached.png", "red");
    const QString bare = picture("bare.png", "red");
    gate_closed = true;
    {
        // The window hands in a picture of an open document; the store keeps it for the network file.
        RecentThumbnailCache writer;
        writer.store(cached, flat(qRgb(0, 200, 0)), std::nullopt);
        ASSERT_TRUE(settled(writer));
    }
    RecentThumbnailCache cache;
    QElapsedTimer timer;
    timer.start();
    cache.request(cached);
    ASSERT_TRUE(settled(cache));
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_EQ(probes.load(), 1);
    EXPECT_EQ(cache.state(cached), State::ready);
    ASSERT_NE(cache.image(cached), nullptr);
    EXPECT_EQ(cache.image(cached)->pixel(5, 5) & 0xFFFFFF, 0x00C800u);

    timer.restart();
    cache.request(bare);
    ASSERT_TRUE(settled(cache));
    EXPECT_LT(timer.elapsed(), 1900);
    EXPECT_EQ(probes.load(), 1);
    EXPECT_EQ(cache.state(bare), State::unavailable);
    EXPECT_EQ(cache.reason(bare), Reason::network_unreachable);
    EXPECT_EQ(cache.reason_text(bare), QStringLiteral("No thumbnail: the network location is not reachable."));
}

TEST_F(RecentNetworkThumbnails, AFileForgottenWhileItsServerIsAskedDeliversNothingAndLeavesNoFiles) {
    set_recent_thumbnail_network_timing_for_testing(30000, 0, 0);
    const QString path = picture("gone.png", "red");
    gate_closed = true;
    RecentThumbnailCache cache;
    QStringList changed;
    QObject::connect(&cache, &RecentThumbnailCache::thumbnail_changed,
                     [&changed](const QString& key) { changed.append(key); });
    cache.request(path);
    ASSERT_TRUE(QTest::qWaitFor([this] { return probes.load() == 1; }, 20000));
    QCoreApplication::sendPostedEvents();
    const QStringList before = changed;
    cache.forget({path});
    QCoreApplication::sendPostedEvents();
    gate->open();
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(changed, before);
    EXPECT_EQ(cache.state(path), State::unrequested);
    EXPECT_FALSE(QFile::exists(recent_thumbnail_cache_file(path)));
    EXPECT_TRUE(QDir(cache_folder).entryList(QDir::Files).isEmpty());
}

TEST_F(RecentNetworkThumbnails, WithNetworkReadsOffNoNetworkFileIsRead) {
    const QString path = picture("off.png", "red");
    RecentThumbnailCache cache;
    cache.set_network_reads_enabled(false);
    const int opens = recent_thumbnail_file_opens_for_testing();
    cache.request(path);
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(probes.load(), 0);
    EXPECT_EQ(recent_thumbnail_file_opens_for_testing(), opens);
    EXPECT_EQ(cache.state(path), State::unavailable);
    EXPECT_EQ(cache.reason(path), Reason::network_location);

    // Switched on and refreshed, the entry is asked again and read.
    cache.set_network_reads_enabled(true);
    cache.refresh_all();
    cache.request(path);
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(probes.load(), 1);
    EXPECT_EQ(cache.state(path), State::ready);
}

}  // namespace
}  // namespace velmor::ui

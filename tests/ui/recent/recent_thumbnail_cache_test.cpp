// The recent thumbnail cache: the display box, one job per path, answers from
// real files and from the store, memory trimming, forgetting and clearing,
// and the worker behind a reader that blocks until the test lets it go: the
// GUI thread never waits for it, and a cache destroyed mid-decode gets nothing.

#include "ui/recent/recent_thumbnail_cache.h"

#include "core/process/startup_trace.h"
#include "formats/own_codec_test_support.h"
#include "ui/shell/background_workers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace velmor::ui {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;
using State = RecentThumbnailCache::State;

// A door the worker waits at until the test opens it.
class Gate {
public:
    void open() {
        {
            // The lock is released before notify_all, so a woken waiter does not run straight into
            // a mutex that is still held.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers both orders of arrival: a worker that comes after open() passes at
        // once, and a spurious wake-up sends the waiter back to sleep. Nothing sets the flag back,
        // so an opened gate stays open.
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    // Guarded by mutex_; read and written with the lock held.
    bool open_ = false;
};

// Gives a test its own cache folder through an environment variable and undoes the process-wide
// settings afterwards, so that one test's maker or folder does not reach the next.
class RecentThumbnailCacheTest : public ::testing::Test {
protected:
    velmor::test::ScratchFolder scratch{"velmor-thumbnail-cache"};
    // Built from scratch, so it must stay declared after it. The folder itself is not created
    // here.
    QString folder = QString::fromStdString((scratch / "cache").string());

    void SetUp() override { qputenv("VELMOR_RECENT_THUMBNAILS_DIR", folder.toUtf8()); }
    void TearDown() override {
        // Comes first in the teardown: a worker still running could otherwise use the maker or the
        // folder while they are being taken away. EXPECT instead of ASSERT lets the two resets
        // below run even when the wait times out.
        EXPECT_TRUE(wait_for_tracked_background_workers(std::chrono::seconds(20)));
        // An empty function takes the test's maker out again.
        RecentThumbnailCache::set_maker_for_testing({});
        qunsetenv("VELMOR_RECENT_THUMBNAILS_DIR");
    }

    // Writes a gradient of the given size and returns its full path, the same string the tests use
    // for requests and compare with the signal's key. A function that returns a value cannot use
    // ASSERT, so a failed convert is recorded and the test goes on.
    QString picture(const std::string& name, const std::string& size) {
        const auto path = scratch / name;
        EXPECT_EQ(run_command("/usr/bin/convert -size " + size + " gradient:red-blue " + shell_quoted(path)).status,
                  0);
        return QString::fromStdString(path.string());
    }
    // The worker has ended and every result it posted has been delivered.
    static bool settled(const RecentThumbnailCache& cache) {
        // qWaitFor keeps the event loop turning, so results posted to this thread can arrive
        // during the wait. It gives false after 20 seconds, which the callers turn into a fatal
        // failure.
        const bool idle = QTest::qWaitFor([&cache] { return !cache.busy(); }, 20000);
        // The worker can be finished while its last result still sits in the event queue; without
        // this flush a test could look at the cache one answer too early.
        QCoreApplication::sendPostedEvents();
        return idle;
    }
    // Counts plain files in the cache folder; a folder that does not exist counts as 0.
    [[nodiscard]] int cache_files() const {
        return static_cast<int>(QDir(folder).entryList(QDir::Files).size());
    }
};

// A finished answer without any file behind it. ARGB32 takes four bytes a pixel, which the memory
// test relies on for its arithmetic.
ThumbnailResult picture_of(QSize size) {
    ThumbnailResult result;
    result.image = QImage(size, QImage::Format_ARGB32);
    result.image.fill(Qt::green);
    result.ok = true;
    return result;
}

TEST(RecentThumbnailCacheBox, SidesRoundUpToMultiplesOf48) {
    struct Case {
        QSize given;
        QSize box;
    };
    // A side that is a multiple of 48 stays, and others go up: 97 becomes 144, 481 becomes 528.
    // One side at zero or below spoils the whole size, so 100 × 0 gives 192 × 144 and the 100 is
    // not rounded by itself.
    const Case cases[] = {
        {{100, 0}, {192, 144}}, {{-5, 50}, {192, 144}}, {{100, 100}, {144, 144}},
        {{96, 97}, {96, 144}},  {{1, 1}, {48, 48}},     {{480, 481}, {480, 528}},
    };
    for (const Case& c : cases) {
        // A fresh cache per case, so that the unusable sizes show the starting box and not the one
        // an earlier case set.
        RecentThumbnailCache cache;
        cache.set_display_box(c.given);
        EXPECT_EQ(cache.display_box(), c.box) << c.given.width() << "x" << c.given.height();
    }
}

TEST_F(RecentThumbnailCacheTest, FilesAnswerWithPicturesOrReasonsAndTheStoreServesThemAgain) {
    const QString wide = picture("wide.png", "300x200");
    const QString empty = QString::fromStdString((scratch / "empty.png").string());
    // Opening for writing creates the file with no bytes in it; the temporary QFile closes it at
    // the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString missing = QString::fromStdString((scratch / "none.png").string());
    struct Case {
        QString path;
        State state;
        RecentThumbnailReason reason;
        QString text;
    };
    const std::vector<Case> cases = {
        {wide, State::ready, RecentThumbnailReason::none, QString()},
        {empty, State::unavailable, RecentThumbnailReason::cannot_preview,
         "No thumbnail: the file is too large, damaged or not a kind that can be previewed."},
        {missing, State::unavailable, RecentThumbnailReason::not_found, "No thumbnail: the file was not found."},
    };
    RecentThumbnailCache cache;
    QStringList changed;
    QObject::connect(&cache, &RecentThumbnailCache::thumbnail_changed,
                     [&changed](const QString& key) { changed.append(key); });
    // No event is processed inside this loop, so an answer cannot slip in between request() and
    // the check for pending.
    for (const Case& c : cases) {
        EXPECT_EQ(cache.state(c.path), State::unrequested);
        cache.request(c.path);
        EXPECT_EQ(cache.state(c.path), State::pending);
    }
    ASSERT_TRUE(settled(cache));
    for (const Case& c : cases) {
        EXPECT_EQ(cache.state(c.path), c.state) << c.path.toStdString();
        EXPECT_EQ(cache.reason(c.path), c.reason) << c.path.toStdString();
        EXPECT_EQ(cache.reason_text(c.path), c.text) << c.path.toStdString();
    }
    // One signal per path, in the order of the requests, for failures as well as for the picture.
    EXPECT_EQ(changed, (QStringList{wide, empty, missing}));
    ASSERT_NE(cache.image(wide), nullptr);
    // 300 × 200 fitted into the default 192 × 144 box: the width limits, 192 / 300 = 0.64, and 200
    // × 0.64 = 128.
    EXPECT_EQ(cache.image(wide)->size(), QSize(192, 128));
    EXPECT_EQ(cache.image(missing), nullptr);

    // A second cache answers the picture from the store without opening the file.
    const int opens = recent_thumbnail_file_opens_for_testing();
    RecentThumbnailCache again;
    again.set_display_box({96, 96});
    again.request(wide);
    ASSERT_TRUE(settled(again));
    EXPECT_EQ(again.state(wide), State::ready);
    ASSERT_NE(again.image(wide), nullptr);
    // The smaller box scales by 96 / 300 = 0.32, so the height is 64. The unchanged open counter
    // below shows that the source file was not touched for it.
    EXPECT_EQ(again.image(wide)->size(), QSize(96, 64));
    EXPECT_EQ(recent_thumbnail_file_opens_for_testing(), opens);

    // Cleared, the cache files are gone and the file is read anew.
    EXPECT_GT(cache_files(), 0);
    again.clear();
    ASSERT_TRUE(settled(again));
    EXPECT_EQ(cache_files(), 0);
    EXPECT_EQ(again.state(wide), State::unrequested);
    again.request(wide);
    ASSERT_TRUE(settled(again));
    EXPECT_EQ(again.state(wide), State::ready);
    EXPECT_GT(recent_thumbnail_file_opens_for_testing(), opens);
}

TEST_F(RecentThumbnailCacheTest, OneJobPerPathAndAgainOnlyForAReducedPictureOfASmallerBox) {
    // Atomic because the maker counts on the worker thread while the test reads on its own.
    std::atomic<int> made{0};
    // Counts the calls and hands the work on to the real make_thumbnail, so that the sizes below
    // come from actual files and the actual store.
    RecentThumbnailCache::set_maker_for_testing(
        [&made](const QString& folder, const QString& key, const QImage& image, const std::optional<FileStamp>& stamp,
                QSize box, RecentThumbnailPass pass) {
            ++made;
            return make_thumbnail(folder, key, image, stamp, box, {}, pass, false);
        });
    const QString wide = picture("wide.png", "600x400");
    const QString small = picture("small.png", "40x30");
    RecentThumbnailCache cache;
    // Six requests for two paths: repeats of a path that is already pending must not start another
    // job, hence the count of 2 below.
    for (int i = 0; i < 3; ++i) {
        cache.request(wide);
        cache.request(small);
    }
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(made.load(), 2);
    // Asked again at the same box, nothing is made.
    cache.request(wide);
    cache.request(small);
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(made.load(), 2);
    // A larger box asks again for the reduced picture only.
    cache.set_display_box({480, 480});
    // The 600 × 400 picture was reduced to fit the first box, so the larger box can show more of
    // it. The 40 × 30 one was already kept at full size, so its request makes nothing and the
    // count rises by one.
    cache.request(wide);
    cache.request(small);
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(made.load(), 3);
    // The expected height tells where the picture came from: 341 × 480 / 512 is 319.7, cut to 319,
    // while scaling the 600 × 400 file itself would give 320.
    ASSERT_NE(cache.image(wide), nullptr);
    EXPECT_EQ(cache.image(wide)->size(), QSize(480, 319));  // from the stored 512 × 341 picture
    ASSERT_NE(cache.image(small), nullptr);
    EXPECT_EQ(cache.image(small)->size(), QSize(40, 30));

    // Refreshed entries keep their pictures and are asked again at their next paint.
    cache.refresh_all();
    EXPECT_EQ(cache.state(wide), State::unrequested);
    EXPECT_NE(cache.image(wide), nullptr);
    cache.request(wide);
    ASSERT_TRUE(settled(cache));
    EXPECT_EQ(made.load(), 4);
    EXPECT_EQ(cache.state(wide), State::ready);
}

TEST_F(RecentThumbnailCacheTest, MemoryKeepsTheNewestSixtyFourBeyondFortyEightMebibytes) {
    // Each answer is 512 × 512 at four bytes: one MiB.
    RecentThumbnailCache::set_maker_for_testing([](const QString&, const QString&, const QImage&,
                                                   const std::optional<FileStamp>&, QSize,
                                                   RecentThumbnailPass) { return picture_of({512, 512}); });
    struct Case {
        int images;
        int dropped;
    };
    // 48 pictures fill 48 MiB exactly. 64 exceed that but are within the number kept regardless of
    // size; 65 lose the oldest one, and 200 lose 200 − 64 = 136.
    for (const Case c : {Case{48, 0}, Case{64, 0}, Case{65, 1}, Case{200, 136}}) {
        RecentThumbnailCache cache;
        for (int i = 0; i < c.images; ++i) {
            cache.request(QStringLiteral("/recent/%1.png").arg(i));
        }
        ASSERT_TRUE(settled(cache));
        QTest::qWait(0);
        for (int i = 0; i < c.images; ++i) {
            const QString path = QStringLiteral("/recent/%1.png").arg(i);
            // Requests went out in index order, so the dropped ones are the lowest indexes. They
            // go back to unrequested, not to unavailable, so they can be asked for again.
            const bool kept = i >= c.dropped;
            EXPECT_EQ(cache.image(path) != nullptr, kept) << c.images << " " << i;
            EXPECT_EQ(cache.state(path), kept ? State::ready : State::unrequested) << c.images << " " << i;
        }
    }
}

TEST_F(RecentThumbnailCacheTest, TheGuiNeverWaitsForABlockedReaderAndForgottenWorkNeverAnswers) {
    Gate gate;
    std::atomic<int> preview{0};
    std::atomic<int> decoding{0};
    RecentThumbnailCache::set_maker_for_testing([&](const QString&, const QString& key, const QImage& image,
                                                    const std::optional<FileStamp>&, QSize box,
                                                    RecentThumbnailPass pass) {
        // A picture handed in through store() arrives here as a non-null image. It is answered
        // without touching either counter, which is why d is missing from the totals below.
        if (!image.isNull()) {
            ThumbnailResult stored;
            stored.image = image.scaled(box, Qt::KeepAspectRatio);
            stored.ok = true;
            return stored;
        }
        // Deferring the preview sends a file on to the document pass, where the decode can be
        // held.
        if (pass == RecentThumbnailPass::preview) {
            ++preview;
            ThumbnailResult later;
            later.deferred = true;
            return later;
        }
        ++decoding;
        // Only a is held at the gate, so once it opens the rest of the queue runs through without
        // stopping.
        if (key.endsWith(QLatin1String("a.psd"))) {
            gate.wait();
        }
        return picture_of({64, 64});
    });
    startup_trace::initialize(true);
    RecentThumbnailCache cache;
    QStringList changed;
    QObject::connect(&cache, &RecentThumbnailCache::thumbnail_changed,
                     [&changed](const QString& key) { changed.append(key); });
    const QString a = QStringLiteral("/recent/a.psd");
    const QString b = QStringLiteral("/recent/b.psd");
    const QString c = QStringLiteral("/recent/c.psd");
    cache.request(a);
    cache.request(b);
    ASSERT_TRUE(QTest::qWaitFor([&decoding] { return decoding.load() == 1; }, 20000));

    // The worker is stuck inside a's decode, with b waiting for the document pass.
    EXPECT_TRUE(cache.busy());
    // From here to gate.open() the worker cannot move. Should request(), forget() or store() wait
    // for it, the test would hang, since the gate is opened further down on this same thread.
    cache.request(c);
    EXPECT_EQ(cache.state(c), State::pending);
    cache.forget({b});
    EXPECT_EQ(cache.state(b), State::unrequested);
    QImage shown(32, 32, QImage::Format_ARGB32);
    shown.fill(Qt::blue);
    cache.store(QStringLiteral("/recent/d.psd"), shown, std::nullopt);
    EXPECT_EQ(cache.state(QStringLiteral("/recent/d.psd")), State::pending);
    EXPECT_EQ(cache.state(a), State::pending);
    // Deferred previews are not announced: a, b and c stay silent until a final result exists.
    EXPECT_TRUE(changed.isEmpty());

    gate.open();
    ASSERT_TRUE(settled(cache));
    QTest::qWait(0);
    EXPECT_EQ(cache.state(a), State::ready);
    EXPECT_EQ(cache.state(b), State::unrequested);
    EXPECT_EQ(cache.state(c), State::ready);
    EXPECT_EQ(cache.state(QStringLiteral("/recent/d.psd")), State::ready);
    EXPECT_FALSE(changed.contains(b));
    // The previews of a, b and c; b had its preview before it was forgotten.
    EXPECT_EQ(preview.load(), 3);
    EXPECT_EQ(decoding.load(), 2);  // a and c: b's decode was dropped
    // Every request was answered once, the forgotten one included: the trace has its interval.
    int intervals = 0;
    for (const startup_trace::Event& event : startup_trace::events()) {
        // The comparison adds 0 or 1 per event. Wrapping the name in a string_view compares the
        // text and not the pointers.
        intervals += event.kind == startup_trace::EventKind::background &&
                     std::string_view(event.name) == "recent_thumbnails.first_cells";
    }
    EXPECT_EQ(intervals, 1);
    startup_trace::stop();
}

TEST_F(RecentThumbnailCacheTest, ADestroyedCacheGetsNothingAndItsWorkerEnds) {
    Gate gate;
    std::atomic<int> decoding{0};
    std::atomic<int> made{0};
    RecentThumbnailCache::set_maker_for_testing([&](const QString&, const QString&, const QImage&,
                                                    const std::optional<FileStamp>&, QSize,
                                                    RecentThumbnailPass pass) {
        ++made;
        if (pass == RecentThumbnailPass::preview) {
            ThumbnailResult later;
            later.deferred = true;
            return later;
        }
        ++decoding;
        gate.wait();
        return picture_of({64, 64});
    });
    // Held by pointer so that the cache can be destroyed in the middle of the test while its
    // worker is still at the gate.
    auto cache = std::make_unique<RecentThumbnailCache>();
    int changed = 0;
    QObject::connect(cache.get(), &RecentThumbnailCache::thumbnail_changed, [&changed] { ++changed; });
    for (const char* name : {"/recent/1.kra", "/recent/2.kra", "/recent/3.kra"}) {
        cache->request(QString::fromLatin1(name));
    }
    ASSERT_TRUE(QTest::qWaitFor([&decoding] { return decoding.load() == 1; }, 20000));
    // A file's cache file that a forget made before the end still removes.
    const QString gone = QStringLiteral("/recent/9.kra");
    // Nothing has been stored yet, so the cache folder may not exist and has to be made before a
    // file can be put there by hand.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString gone_file = QDir(folder).filePath(cache_file_name(thumbnail_key(gone)));
    {
        QFile file(gone_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    cache->forget({gone});
    // Destroyed before the gate opens: the destructor has to return while the decode is still
    // blocked, or the line that lets the worker go would not be reached.
    cache.reset();
    gate.open();
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::seconds(20)));
    // One turn of the event loop, so that a result posted to the destroyed cache would have its
    // chance to show up in the counter.
    QTest::qWait(0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(decoding.load(), 1);  // 2 and 3 waited for the document pass and were dropped
    EXPECT_EQ(made.load(), 4);      // three previews and the one decode under way
    EXPECT_FALSE(QFile::exists(gone_file));
    EXPECT_EQ(tracked_background_worker_count(), 0);
}

}  // namespace
}  // namespace velmor::ui

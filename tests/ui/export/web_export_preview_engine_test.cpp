// The Export for Web engine: jobs run on background workers in two lanes,
// pending work is dropped by newer requests, finished results are cached by
// key and delivered on the GUI thread; and the encodes themselves, read back
// as the preview shows them.

#include "ui/export/web_export_preview_engine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/color/icc_test_profiles.h"
#include "core/model/document.h"
#include "support/layer_fixtures.h"
#include "ui/export/export_images.h"
#include "ui/export/web_export_decode.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

// Upper bound in milliseconds for the waits in these tests, on the gate, on engine state and on
// tracked workers alike. They return as soon as their condition holds, so the generous value costs
// time only when something has already gone wrong.
constexpr int kWaitMs = 20000;

// Holds fake encodes until released, so tests decide what is still running.
class Gate {
public:
    // The flag is tested under the mutex before sleeping, so a caller that comes after open()
    // passes straight through. The result of the wait is dropped: after kWaitMs the encode simply
    // goes on, so a test that never opens the gate cannot block a worker for good.
    void wait() {
        std::unique_lock lock(mutex_);
        (void)changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return open_; });
    }
    // Changing the flag under the mutex keeps a waiter from missing the wake-up between its check
    // and its sleep. The gate never closes again, so jobs that start after the release run without
    // stopping.
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A fake encode: records who ran and on which thread, waits at the gate,
// and fails for keys starting with "fail".
class FakeEncodes {
public:
    explicit FakeEncodes(bool gated) : gated_(gated) {}
    // Opening the gate wakes blocked encodes but does not wait for them to finish. Whoever owns
    // this object must let the workers end first, because they still use its members.
    ~FakeEncodes() { gate_.open(); }

    // The returned function captures a plain pointer to this object, so the object has to outlive
    // every worker that may call it. The document argument is ignored; only the key and the
    // prepared document matter here.
    WebExportPreviewEngine::Encoder encoder() {
        return [this](const Document&, const WebExportJob& job, const std::shared_ptr<const Document>& transformed) {
            {
                // The start is recorded before the gate, which is what lets wait_started() see a
                // job that is still blocked. The flag for the GUI thread is sticky: one encode on
                // that thread leaves it set for the rest of the object's life.
                const std::lock_guard lock(mutex_);
                started_.push_back(job.key);
                transformed_.push_back(transformed);
                on_gui_thread_ = on_gui_thread_ || QThread::currentThread() == QCoreApplication::instance()->thread();
            }
            // The mutex is already released here. Waiting while holding it would block started()
            // on the GUI thread and keep the second lane from recording its own job.
            if (gated_) {
                gate_.wait();
            }
            // The exception stands for a codec failure. For the key "fail-1" its text is "The fake
            // encoder refused fail-1.", which the failure test expects to find unchanged in the
            // delivered error.
            if (job.key.startsWith(QStringLiteral("fail"))) {
                throw std::runtime_error("The fake encoder refused " + job.key.toStdString() + ".");
            }
            WebExportResult result;
            const std::string key = job.key.toStdString();
            // The bytes are the characters of the key, so a result shows which job produced it:
            // key "a" gives one byte, 'a'. The other result fields keep their defaults, so
            // anything more that arrives was added by the engine.
            result.bytes = std::make_shared<const std::vector<std::uint8_t>>(key.begin(), key.end());
            return result;
        };
    }
    void release() { gate_.open(); }
    // Returns a copy made under the lock, since workers may append while the test reads. The order
    // is that of starting, which between two lanes can differ from the order requested.
    [[nodiscard]] std::vector<QString> started() const {
        const std::lock_guard lock(mutex_);
        return started_;
    }
    [[nodiscard]] std::vector<std::shared_ptr<const Document>> transformed() const {
        const std::lock_guard lock(mutex_);
        return transformed_;
    }
    [[nodiscard]] bool ran_on_gui_thread() const {
        const std::lock_guard lock(mutex_);
        return on_gui_thread_;
    }

private:
    // Set once in the constructor and only read afterwards, so workers check it without the lock.
    bool gated_;
    Gate gate_;
    // Guards the three fields below; the gate has a mutex of its own. It is mutable so that the
    // const getters can lock it.
    mutable std::mutex mutex_;
    std::vector<QString> started_;
    std::vector<std::shared_ptr<const Document>> transformed_;  // kept, so no address is reused
    bool on_gui_thread_ = false;
};

// One call of the result callback. The thread flag tells where the callback ran, not where the
// encode ran; FakeEncodes records that separately.
struct Delivery {
    QString key;
    QString error;
    bool on_gui_thread = false;
};

// Sets only the format and the key and leaves the rest at its defaults, which is enough because
// the fake encoder looks at nothing but the key. Real jobs come from web_export_job().
WebExportJob job_with_key(const char* key) {
    WebExportJob job;
    job.format = WebExportFormat::png;
    job.key = QString::fromLatin1(key);
    return job;
}

std::shared_ptr<const Document> small_document(int width = 8, int height = 6) {
    auto document = std::make_shared<Document>(width, height, PixelFormat::rgba8());
    document->layers().push_back(test::placed_layer(1, test::solid_rgba8(width, height, 200, 40, 10)));
    return document;
}

class PreviewEngine : public ::testing::Test {
protected:
    // Builds the fakes first, then an engine that uses them. A test may call this again, but only
    // after the earlier workers have finished, because replacing fakes_ destroys the object their
    // encoder points to. Entries in deliveries_ are not cleared.
    void make_engine(bool gated, std::shared_ptr<const Document> document = small_document()) {
        fakes_ = std::make_unique<FakeEncodes>(gated);
        engine_ = std::make_unique<WebExportPreviewEngine>(std::move(document));
        engine_->set_encoder_for_testing(fakes_->encoder());
        engine_->set_result_callback([this](const WebExportJob& job, const WebExportResult& result) {
            deliveries_.push_back(
                {job.key, result.error, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
    }
    // The order matters. Blocked encodes are released first, or the wait for workers would run
    // until its timeout. The engine goes next, then the workers are awaited while fakes_ still
    // exists, and last the events they posted are handled while the fixture is still whole.
    ~PreviewEngine() override {
        if (fakes_) {
            fakes_->release();
        }
        engine_.reset();
        (void)wait_for_tracked_background_workers(std::chrono::milliseconds(kWaitMs));
        QCoreApplication::processEvents();
    }

    // Counts starts, not finishes, and accepts more than asked for; a test that must rule out
    // extra jobs has to check that itself. qWaitFor keeps the event loop running, so deliveries
    // can arrive during the wait.
    [[nodiscard]] bool wait_started(std::size_t count) const {
        return QTest::qWaitFor([&] { return fakes_->started().size() >= count; }, kWaitMs);
    }
    // Tests read deliveries_ and the cache straight after this returns, so they depend on busy()
    // staying true until the last result has been handed over on the GUI thread.
    [[nodiscard]] bool wait_idle() const {
        return QTest::qWaitFor([&] { return !engine_->busy(); }, kWaitMs);
    }
    // Lets every posted delivery of finished workers arrive.
    static void settle() {
        // Needed wherever a test claims that nothing more arrives, because an idle engine alone
        // does not show that its workers have ended. The assertion leaves only this function when
        // it fails; the calling test carries on.
        ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(kWaitMs)));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] std::vector<QString> delivered_keys() const {
        std::vector<QString> keys;
        for (const Delivery& delivery : deliveries_) {
            keys.push_back(delivery.key);
        }
        return keys;
    }
    // Requests a single job and waits for it, so consecutive calls finish, and enter the cache, in
    // the order they are written. A key that is already cached starts nothing and returns at once.
    void run_alone(const char* key) {
        engine_->request({job_with_key(key)});
        ASSERT_TRUE(wait_idle()) << key;
    }

    // Declared before engine_, so it is destroyed after it.
    std::unique_ptr<FakeEncodes> fakes_;
    std::unique_ptr<WebExportPreviewEngine> engine_;
    // Has no lock, because the callback is expected on the GUI thread, the same one that runs the
    // tests. Each entry records whether that held.
    std::vector<Delivery> deliveries_;
};

TEST_F(PreviewEngine, TheFirstJobRunsBesideTheOthersWhichTakeTurnsOnTheSecondLane) {
    make_engine(true);
    engine_->request({job_with_key("a"), job_with_key("b"), job_with_key("c")});
    ASSERT_TRUE(wait_started(2));
    // Gives "c" time to start by mistake. With "a" and "b" both held at the gate, a third start
    // would show up in the set compared below. It is a set because the two lanes may start in
    // either order.
    QTest::qWait(50);
    const std::vector<QString> started = fakes_->started();
    EXPECT_EQ(std::set<QString>(started.begin(), started.end()), (std::set<QString>{"a", "b"}));
    EXPECT_TRUE(engine_->busy());
    fakes_->release();
    ASSERT_TRUE(wait_idle());
    ASSERT_EQ(deliveries_.size(), 3U);
    const std::vector<QString> keys = delivered_keys();
    const auto position = [&keys](const char* key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    // Only "b" and "c" share a lane, so only their order is fixed. "a" has a lane to itself and
    // may be delivered before, between or after them.
    EXPECT_LT(position("b"), position("c"));
    for (const Delivery& delivery : deliveries_) {
        EXPECT_TRUE(delivery.on_gui_thread) << delivery.key.toStdString();
        EXPECT_TRUE(delivery.error.isEmpty());
    }
    EXPECT_FALSE(fakes_->ran_on_gui_thread());
    EXPECT_EQ(engine_->encodes_started(), 3U);
}

TEST_F(PreviewEngine, ANewRequestDropsWaitingJobsButDeliversRunningOnes) {
    struct Case {
        const char* name;
        std::vector<const char*> second;
        std::vector<QString> delivered;
        std::uint32_t encodes;
    };
    // When the second request comes, "a" and "b" are already running and "c" is waiting. The empty
    // request therefore ends with two encodes, and the one for "d" with three. The delivered keys
    // are listed sorted, to match the sorted copy made below.
    const std::vector<Case> cases{
        {"empty request", {}, {"a", "b"}, 2},
        {"quick second request", {"d"}, {"a", "b", "d"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // make_engine() keeps old deliveries, so without this the second case would also count
        // those of the first.
        deliveries_.clear();
        make_engine(true);
        engine_->request({job_with_key("a"), job_with_key("b"), job_with_key("c")});
        ASSERT_TRUE(wait_started(2));
        const std::uint64_t before = engine_->generation();
        std::vector<WebExportJob> second;
        for (const char* key : c.second) {
            second.push_back(job_with_key(key));
        }
        engine_->request(std::move(second));
        // The generation goes up by one for the empty request too, so an empty list counts as a
        // real request that cancels waiting work.
        EXPECT_EQ(engine_->generation(), before + 1);
        EXPECT_TRUE(engine_->busy());  // the running jobs
        fakes_->release();
        ASSERT_TRUE(wait_idle());
        settle();
        std::vector<QString> keys = delivered_keys();
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.delivered);
        EXPECT_EQ(engine_->encodes_started(), c.encodes);
        const std::vector<QString> started = fakes_->started();
        EXPECT_EQ(std::count(started.begin(), started.end(), QStringLiteral("c")), 0);
    }
}

TEST_F(PreviewEngine, ACachedKeyIsNeitherEncodedNorDeliveredAgain) {
    make_engine(false);
    run_alone("a");
    ASSERT_EQ(deliveries_.size(), 1U);
    engine_->request({job_with_key("a")});
    // Checked right after the request, with no wait, so the cache must be consulted inside
    // request() itself. settle() then shows that no late delivery follows either.
    EXPECT_FALSE(engine_->busy());
    settle();
    EXPECT_EQ(deliveries_.size(), 1U);
    EXPECT_EQ(engine_->encodes_started(), 1U);
    const std::optional<WebExportResult> cached = engine_->cached(QStringLiteral("a"));
    ASSERT_TRUE(cached.has_value());
    ASSERT_NE(cached->bytes, nullptr);
    EXPECT_EQ(std::string(cached->bytes->begin(), cached->bytes->end()), "a");
    EXPECT_FALSE(engine_->cached(QStringLiteral("b")).has_value());
}

TEST_F(PreviewEngine, TheCacheKeepsTwelveResultsInTheOrderTheyFirstCame) {
    make_engine(true);
    // "a" runs twice at once (lane 0, then lane 1 of a newer request) and is stored twice.
    engine_->request({job_with_key("a")});
    // Makes sure "a" holds the first lane before the next request. There "x" is the first job and
    // has to wait for that lane, while "a" comes second and goes to the other one, so the second
    // start seen below is "a" again.
    ASSERT_TRUE(wait_started(1));
    engine_->request({job_with_key("x"), job_with_key("a")});
    ASSERT_TRUE(wait_started(2));
    fakes_->release();
    ASSERT_TRUE(wait_idle());
    const std::vector<QString> keys = delivered_keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), QStringLiteral("a")), 2);
    ASSERT_TRUE(engine_->cached(QStringLiteral("x")).has_value());
    // The cache holds "a" and "x" before the loop. Adding "k0" to "k9" fills it to twelve, and
    // "k10" is the thirteenth key that pushes out "a". Running "k11" afterwards pushes out "x",
    // the next oldest, and leaves "k0" to "k11".
    for (int index = 0; index < 11; ++index) {
        const std::string key = "k" + std::to_string(index);
        run_alone(key.c_str());
    }
    // Thirteen keys: "a" went first although it was stored again after "x".
    EXPECT_FALSE(engine_->cached(QStringLiteral("a")).has_value());
    EXPECT_TRUE(engine_->cached(QStringLiteral("x")).has_value());
    EXPECT_TRUE(engine_->cached(QStringLiteral("k10")).has_value());
    run_alone("k11");
    EXPECT_FALSE(engine_->cached(QStringLiteral("x")).has_value());
    EXPECT_TRUE(engine_->cached(QStringLiteral("k0")).has_value());
}

TEST_F(PreviewEngine, AFailedEncodeIsDeliveredWithItsMessageAndNeverCached) {
    make_engine(false);
    run_alone("fail-1");
    ASSERT_EQ(deliveries_.size(), 1U);
    EXPECT_EQ(deliveries_[0].error, QStringLiteral("The fake encoder refused fail-1."));
    EXPECT_FALSE(engine_->cached(QStringLiteral("fail-1")).has_value());
    run_alone("fail-1");  // not cached, so encoded again
    EXPECT_EQ(engine_->encodes_started(), 2U);
    EXPECT_EQ(deliveries_.size(), 2U);
}

TEST_F(PreviewEngine, AJobRunningOnTheFirstLaneIsNotEncodedTwiceForTheSameKey) {
    make_engine(true);
    engine_->request({job_with_key("a")});
    ASSERT_TRUE(wait_started(1));
    // Here the repeated key is again the first job, so it matches what the first lane is already
    // running and that encode serves both requests. In the cache test above, the same key comes
    // back in second place and is encoded again.
    engine_->request({job_with_key("a")});
    fakes_->release();
    ASSERT_TRUE(wait_idle());
    settle();
    EXPECT_EQ(engine_->encodes_started(), 1U);
    EXPECT_EQ(deliveries_.size(), 1U);
}

TEST_F(PreviewEngine, AfterCloseNothingStartsAndNothingArrives) {
    make_engine(true);
    engine_->request({job_with_key("a")});
    ASSERT_TRUE(wait_started(1));
    engine_->close();
    // Read after close(), so the comparison holds whether or not closing changes the number
    // itself. The request for "b" must then leave it alone.
    const std::uint64_t closed_at = engine_->generation();
    engine_->request({job_with_key("b")});
    EXPECT_EQ(engine_->generation(), closed_at);
    fakes_->release();
    // Waits for the worker itself rather than for busy(). The encode of "a" does run to its end,
    // but its result must be neither delivered nor cached.
    settle();
    EXPECT_TRUE(deliveries_.empty());
    EXPECT_FALSE(engine_->cached(QStringLiteral("a")).has_value());
    EXPECT_FALSE(engine_->busy());
    EXPECT_EQ(fakes_->started(), std::vector<QString>{"a"});
}

TEST_F(PreviewEngine, AWorkerOutlivesItsEngine) {
    make_engine(true);
    engine_->request({job_with_key("a"), job_with_key("b")});
    ASSERT_TRUE(wait_started(2));
    // Both encodes are blocked at the gate when the engine goes away. fakes_ stays alive, so the
    // workers can finish their calls, and their results must be dropped without reaching the
    // callback.
    engine_.reset();
    fakes_->release();
    settle();
    EXPECT_TRUE(deliveries_.empty());
}

TEST_F(PreviewEngine, OneGeometryIsPreparedOnceForEveryFormat) {
    // A 20 × 10 picture in the middle of a transparent 40 × 20 canvas, so trimming shows.
    auto document = std::make_shared<Document>(40, 20, PixelFormat::rgba8());
    document->layers().push_back(test::placed_layer(1, test::solid_rgba8(20, 10, 10, 90, 200), 10, 5));
    make_engine(false, document);
    const QSize size(40, 20);
    WebExportSettings settings;
    std::vector<WebExportJob> jobs;
    for (const WebExportFormat format : {WebExportFormat::jpeg, WebExportFormat::png, WebExportFormat::gif}) {
        jobs.push_back(web_export_job(settings, format, size));
    }
    engine_->request(jobs);
    ASSERT_TRUE(wait_idle());
    // Quality changes the job but not the geometry, so this fourth encode must get the same
    // prepared document as the first three.
    settings.jpeg_quality = 40;
    engine_->request({web_export_job(settings, WebExportFormat::jpeg, size)});
    ASSERT_TRUE(wait_idle());
    // Trimming cuts the 40 × 20 canvas to the 20 × 10 picture, so a new document has to be
    // prepared. This is the fifth encode, index 4 below.
    settings.trim = true;
    engine_->request({web_export_job(settings, WebExportFormat::jpeg, size)});
    ASSERT_TRUE(wait_idle());
    // Back to the untrimmed size but without colour conversion. Index 5 must therefore differ from
    // both earlier documents, which shows that the sRGB choice is part of what identifies a
    // prepared document.
    settings.trim = false;
    settings.convert_to_srgb = false;
    std::optional<QImage> original;
    // Replaces the fixture's callback to look at the reference picture. The fake encoder never
    // fills it in, so what arrives here was made by the engine.
    engine_->set_result_callback([&original](const WebExportJob&, const WebExportResult& result) {
        original = result.original;
    });
    engine_->request({web_export_job(settings, WebExportFormat::png, size)});
    ASSERT_TRUE(wait_idle());
    const std::vector<std::shared_ptr<const Document>> transformed = fakes_->transformed();
    ASSERT_EQ(transformed.size(), 6U);
    ASSERT_NE(transformed[0], nullptr);
    // Compares pointers, not contents: equal addresses prove that the document was shared and not
    // prepared again. The order in which the first three jobs ran does not matter, as all of them
    // must hold the same one.
    for (std::size_t same = 1; same < 4; ++same) {
        EXPECT_EQ(transformed[same], transformed[0]) << same;
    }
    EXPECT_EQ(transformed[0]->width(), 40);
    EXPECT_NE(transformed[4], transformed[0]);
    EXPECT_EQ(transformed[4]->width(), 20);
    EXPECT_EQ(transformed[4]->height(), 10);
    EXPECT_NE(transformed[5], transformed[0]);
    EXPECT_NE(transformed[5], transformed[4]);
    ASSERT_TRUE(original.has_value());
    EXPECT_EQ(original->size(), QSize(40, 20));
    EXPECT_EQ(original->format(), QImage::Format_ARGB32_Premultiplied);
    // The corner lies outside the picture and is fully transparent. The layer covers x 10 to 29
    // and y 5 to 14, so the point (20, 10) falls inside it and keeps its blue of 200.
    EXPECT_EQ(original->pixel(0, 0), 0U);
    EXPECT_EQ(qBlue(original->pixel(20, 10)), 200);
}


// --- The encodes, read back as the preview shows them ----------------------

Document striped_document(int width, int height, int colors) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < width; ++x) {
            // Integer division spreads the stripes over the width: 24 pixels and 4 colours give
            // stripes of 6 pixels with red 0, 85, 170 and 255. The max() below avoids dividing by
            // zero for a single colour. Green drops by 9 per stripe and makes each one distinct;
            // past 29 colours it would fall below zero and wrap.
            const int stripe = x * colors / width;
            row[x * 4] = static_cast<std::uint8_t>(stripe * 255 / std::max(colors - 1, 1));
            row[x * 4 + 1] = static_cast<std::uint8_t>(255 - stripe * 9);
            row[x * 4 + 2] = 60;
            row[x * 4 + 3] = 255;
        }
    }
    document.layers().push_back(test::placed_layer(1, std::move(pixels)));
    return document;
}

// Frames bottom first: reddish, greenish, bluish, light grey (none at a
// gamut edge, so a profile conversion changes them); the second is named with a delay.
Document frames_document(int width, int height, int count, bool with_delays) {
    Document document(width, height, PixelFormat::rgba8());
    const std::uint8_t colors[4][3] = {{200, 60, 40}, {60, 180, 90}, {40, 70, 200}, {230, 230, 230}};
    // Colours repeat after four frames. With delays on, only the second frame gets a longer name,
    // "Frame 2 0.5s", which the JPEG XL test expects to read back as 500 ms. Inserting at the
    // front leaves three frames stored as 3, 2, 1 from the bottom up.
    for (int index = 0; index < count; ++index) {
        const auto& c = colors[index % 4];
        Layer layer = test::placed_layer(static_cast<std::uint64_t>(index + 1),
                                         test::solid_rgba8(width, height, c[0], c[1], c[2]));
        layer.set_name("Frame " + std::to_string(index + 1) + (with_delays && index == 1 ? " 0.5s" : ""));
        // Each frame goes under the ones before it: "Frame 1" is the top layer and plays first.
        document.layers().insert(document.layers().begin(), std::move(layer));
    }
    return document;
}

// Runs prepare and encode in turn on the calling thread, without an engine, so a test can inspect
// one result directly. Animated jobs get no prepared document, and encode() works from the layers
// of the original. Warnings are collected but not checked.
WebExportResult encode_with(const Document& document, const WebExportSettings& settings, WebExportFormat format) {
    const WebExportJob job = web_export_job(settings, format, QSize(document.width(), document.height()));
    std::vector<std::string> warnings;
    const std::shared_ptr<const Document> prepared =
        job.animated ? nullptr
                    : WebExportPreviewEngine::prepare(document, job.geometry, job.convert_to_srgb, &warnings);
    return WebExportPreviewEngine::encode(document, job, prepared);
}

// The size check comes first so that std::equal never reads past the end of short data. An empty
// signature matches any bytes that exist, which is how the AVIF case is checked.
bool starts_with(const WebExportResult& result, const std::vector<std::uint8_t>& signature) {
    return result.bytes != nullptr && result.bytes->size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), result.bytes->begin());
}

TEST(WebExportEncode, EveryFormatIsWrittenWithItsExtensionAndReadBack) {
    const Document document = striped_document(24, 10, 4);
    struct Case {
        WebExportFormat format;
        std::vector<std::uint8_t> signature;
    };
    const std::vector<Case> cases{
        {WebExportFormat::jpeg, {0xFF, 0xD8, 0xFF}}, {WebExportFormat::png, {0x89, 'P', 'N', 'G'}},
        {WebExportFormat::gif, {'G', 'I', 'F', '8'}}, {WebExportFormat::webp, {'R', 'I', 'F', 'F'}},
        {WebExportFormat::jxl, {0xFF, 0x0A}},         {WebExportFormat::avif, {}},
    };
    for (const Case& c : cases) {
        // Formats that web_export_formats() does not list are skipped, so the test covers just the
        // formats on offer.
        if (std::find(web_export_formats().begin(), web_export_formats().end(), c.format) ==
            web_export_formats().end()) {
            continue;
        }
        SCOPED_TRACE(web_export_format_key(c.format).toStdString());
        const WebExportResult result = encode_with(document, WebExportSettings{}, c.format);
        ASSERT_NE(result.bytes, nullptr);
        // A JPEG XL may also come in its container.
        EXPECT_TRUE(starts_with(result, c.signature) ||
                    (c.format == WebExportFormat::jxl && starts_with(result, {0, 0, 0, 0x0C})));
        EXPECT_EQ(result.preview.size(), QSize(24, 10));
        EXPECT_EQ(result.preview.format(), QImage::Format_ARGB32_Premultiplied);
        // A still reports 0 frames here, whereas decode_web_export_animation() reports 1 for the
        // same kind of file.
        EXPECT_EQ(result.frame_count, 0);
        EXPECT_TRUE(result.error.isEmpty());
    }
}

TEST(WebExportEncode, PalettesCountTheOpaqueColoursOfPaletteFormatsOnly) {
    WebExportSettings palette_png;
    palette_png.png_palette = true;
    palette_png.png_palette_colors = 16;
    const Document sixteen = striped_document(64, 4, 16);
    const WebExportResult png = encode_with(sixteen, palette_png, WebExportFormat::png);
    EXPECT_GT(png.palette.size(), 1U);
    EXPECT_LE(png.palette.size(), 16U);
    EXPECT_TRUE(std::is_sorted(png.palette.begin(), png.palette.end()));

    Document noise(64, 64, PixelFormat::rgba8());
    PixelBuffer pixels = test::noise_rgba8(64, 64, 7);
    // Starts at the fourth byte and steps by four, so it touches alpha alone. With every pixel
    // opaque, none of the noise colours can be left out of the palette for being transparent.
    for (std::size_t i = 3; i < pixels.data().size(); i += 4) {
        pixels.data()[i] = 255;
    }
    noise.layers().push_back(test::placed_layer(1, std::move(pixels)));
    EXPECT_TRUE(encode_with(noise, WebExportSettings{}, WebExportFormat::png).palette.empty());
    EXPECT_TRUE(encode_with(noise, WebExportSettings{}, WebExportFormat::jpeg).palette.empty());
    const WebExportResult gif = encode_with(noise, WebExportSettings{}, WebExportFormat::gif);
    EXPECT_GT(gif.palette.size(), 16U);
    EXPECT_LE(gif.palette.size(), 256U);

    // Four opaque stripes on a transparent canvas: the transparent pixels are not a colour.
    Document holed(40, 8, PixelFormat::rgba8());
    // The 20 × 4 stripes are 5 pixels wide each and sit inside the 40 × 8 canvas with a
    // transparent border. The expected palette is 4 and not 5, because the border adds no entry.
    holed.layers().push_back(test::placed_layer(1, striped_document(20, 4, 4).layers()[0].pixels(), 10, 2));
    const WebExportResult transparent = encode_with(holed, palette_png, WebExportFormat::png);
    EXPECT_EQ(transparent.palette.size(), 4U);
    for (const std::uint32_t color : transparent.palette) {
        EXPECT_EQ(color >> 24, 0xFFU);
    }
}

TEST(WebExportEncode, AnimationsDecodeTheirFramesDelaysAndSources) {
    const Document document = frames_document(12, 8, 3, false);
    struct Case {
        WebExportFormat format;
        void (*animate)(WebExportSettings&);
    };
    // Each entry turns on the animation switch of its own format. WebP is also made lossless,
    // because the pixels below are compared exactly. The 200 ms delay is a whole number of
    // hundredths of a second, the unit GIF stores, so it comes back unrounded.
    const std::vector<Case> cases{
        {WebExportFormat::png, [](WebExportSettings& s) { s.png_animate = true; }},
        {WebExportFormat::webp, [](WebExportSettings& s) { s.webp_animate = true; s.webp_lossless = true; }},
        {WebExportFormat::gif, [](WebExportSettings& s) { s.gif_animate = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(web_export_format_key(c.format).toStdString());
        WebExportSettings settings;
        settings.frame_delay_ms = 200;
        c.animate(settings);
        const WebExportResult result = encode_with(document, settings, c.format);
        EXPECT_EQ(result.frame_count, 3);
        ASSERT_EQ(result.frames.size(), 3U);
        EXPECT_EQ(result.frame_delays_ms, (std::vector<int>{200, 200, 200}));
        ASSERT_EQ(result.original_frames.size(), 3U);
        EXPECT_EQ(result.preview, result.frames[0]);
        // Frames play from the top layer down, as the animated export writes them.
        EXPECT_EQ(result.frames[0].pixel(3, 3), qRgb(200, 60, 40));
        EXPECT_EQ(result.frames[1].pixel(3, 3), qRgb(60, 180, 90));
        EXPECT_EQ(result.frames[2].pixel(3, 3), qRgb(40, 70, 200));
        EXPECT_EQ(result.original_frames[2].pixel(3, 3), qRgb(40, 70, 200));
        EXPECT_EQ(result.original_frames[0].format(), QImage::Format_ARGB32_Premultiplied);
    }
}

TEST(WebExportEncode, ALargeAnimationDecodesOnlyWhatFitsThePreviewBudget) {
    const Document document = frames_document(3000, 3000, 6, false);
    WebExportSettings settings;
    settings.gif_animate = true;
    const WebExportResult result = encode_with(document, settings, WebExportFormat::gif);
    // The count still covers the whole file although fewer frames are kept. One frame costs
    // 72,000,000 by the formula below, so five take 360,000,000 and a sixth would go over the
    // limit.
    EXPECT_EQ(result.frame_count, 6);
    EXPECT_EQ(result.frames.size(), 5U);  // 402653184 / (3000 × 3000 × 8)
    EXPECT_EQ(result.original_frames.size(), 5U);
}

TEST(WebExportDecodeAnimation, StillFilesGiveOneFrameWithoutDelay) {
    const Document document = striped_document(10, 6, 3);
    for (const WebExportFormat format : {WebExportFormat::webp, WebExportFormat::png, WebExportFormat::jpeg}) {
        SCOPED_TRACE(web_export_format_key(format).toStdString());
        const WebExportResult still = encode_with(document, WebExportSettings{}, format);
        const WebExportAnimation animation = decode_web_export_animation(format, *still.bytes, 10);
        EXPECT_EQ(animation.frame_count, 1);
        ASSERT_EQ(animation.frames.size(), 1U);
        EXPECT_EQ(animation.frames[0].size(), QSize(10, 6));
        // A still has one entry of 0 in its delays, not an empty list, so frames and delays keep
        // the same length.
        EXPECT_EQ(animation.delays_ms, std::vector<int>{0});
    }
}

TEST(WebExportDecodeAnimation, AJpegXlAnimationPlaysFromItsTopLayerWithTheNamedDelays) {
    const Document document = frames_document(8, 8, 4, true);
    WebExportSettings settings;
    settings.jxl_animate = true;
    const WebExportResult result = encode_with(document, settings, WebExportFormat::jxl);
    const WebExportAnimation animation = decode_web_export_animation(WebExportFormat::jxl, *result.bytes, 100);
    EXPECT_EQ(animation.frame_count, 4);
    ASSERT_EQ(animation.frames.size(), 4U);
    const QImage top = decode_web_export_bytes(WebExportFormat::jxl, *result.bytes);
    EXPECT_EQ(animation.frames[0], top);
    EXPECT_EQ(result.preview, animation.frames[0]);
    // A limit of 2 cuts the decoded frames but not the count, which still tells how many the file
    // holds.
    const WebExportAnimation two = decode_web_export_animation(WebExportFormat::jxl, *result.bytes, 2);
    EXPECT_EQ(two.frame_count, 4);
    EXPECT_EQ(two.frames.size(), 2U);
    // The file's first frame opens as the top layer, so top down is file order.
    EXPECT_EQ(animation.delays_ms, (std::vector<int>{100, 500, 100, 100}));
    // Compared with a tolerance of 4 per channel, as the settings do not ask for a lossless file.
    const QRgb first = animation.frames[0].pixel(2, 2);
    EXPECT_NEAR(qRed(first), 200, 4);
    EXPECT_NEAR(qGreen(first), 60, 4);
    EXPECT_NEAR(qBlue(first), 40, 4);
}

TEST(WebExportEncode, TheSrgbChoiceConvertsPreparedDocumentsAndAnimationFrames) {
    Document document = frames_document(6, 4, 2, false);
    // Tagging the document with a wide-gamut profile gives the conversion something to do. Kept,
    // the profile stays equal to this one; converted, both the profile and the pixel values must
    // change.
    document.color_state().icc_profile = test::make_test_wide_rgb_profile();
    std::vector<std::string> warnings;
    const auto kept = WebExportPreviewEngine::prepare(document, ImageSaveOptions{}, false, &warnings);
    const auto converted = WebExportPreviewEngine::prepare(document, ImageSaveOptions{}, true, &warnings);
    EXPECT_EQ(kept->color_state().icc_profile, document.color_state().icc_profile);
    EXPECT_NE(converted->color_state().icc_profile, document.color_state().icc_profile);
    const QImage kept_image = flat_export_qimage(*kept, true);
    const QImage converted_image = flat_export_qimage(*converted, true);
    EXPECT_NE(kept_image.pixel(1, 1), converted_image.pixel(1, 1));

    // Animated jobs bypass prepare(), so the sRGB choice has to take effect inside encode() as
    // well. With it off, the second source frame keeps its exact 60, 180, 90; with it on, both the
    // source and the decoded frame must differ.
    WebExportSettings settings;
    settings.png_animate = true;
    settings.convert_to_srgb = false;
    const WebExportResult as_is = encode_with(document, settings, WebExportFormat::png);
    settings.convert_to_srgb = true;
    const WebExportResult in_srgb = encode_with(document, settings, WebExportFormat::png);
    ASSERT_EQ(as_is.original_frames.size(), 2U);
    ASSERT_EQ(in_srgb.original_frames.size(), 2U);
    EXPECT_EQ(as_is.original_frames[1].pixel(1, 1), qRgb(60, 180, 90));
    EXPECT_NE(as_is.original_frames[1].pixel(1, 1), in_srgb.original_frames[1].pixel(1, 1));
    EXPECT_NE(as_is.frames[1].pixel(1, 1), in_srgb.frames[1].pixel(1, 1));
}

TEST(WebExportEngineJobs, TheRealEncodesArriveWithTheirReferencePictures) {
    auto document = std::make_shared<const Document>(frames_document(10, 6, 3, false));
    WebExportPreviewEngine engine(document);
    std::vector<std::pair<WebExportJob, WebExportResult>> arrived;
    engine.set_result_callback([&arrived](const WebExportJob& job, const WebExportResult& result) {
        arrived.emplace_back(job, result);
    });
    WebExportSettings settings;
    settings.gif_animate = true;
    settings.frame_delay_ms = 250;
    const QSize size(10, 6);
    // No fake encoder is set, so the engine's own encodes run on its workers. The two jobs use
    // different lanes and may arrive in either order, which is why the loop below tells them apart
    // by format. The GIF switch leaves the JPEG job a still.
    engine.request({web_export_job(settings, WebExportFormat::jpeg, size),
                    web_export_job(settings, WebExportFormat::gif, size)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.busy(); }, kWaitMs));
    ASSERT_EQ(arrived.size(), 2U);
    for (const auto& [job, result] : arrived) {
        SCOPED_TRACE(job.key.toStdString());
        ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_NE(result.bytes, nullptr);
        EXPECT_TRUE(engine.cached(job.key).has_value());
        EXPECT_EQ(result.original.format(), QImage::Format_ARGB32_Premultiplied);
        if (job.format == WebExportFormat::jpeg) {
            // A still: no frames, and the reference is the flattened document, top layer showing.
            EXPECT_FALSE(job.animated);
            EXPECT_TRUE(result.frames.empty());
            EXPECT_TRUE(result.original_frames.empty());
            EXPECT_TRUE(result.frame_delays_ms.empty());
            EXPECT_EQ(result.frame_count, 0);
            EXPECT_EQ(result.original.size(), size);
            // Exact equality works because this reads the reference picture and not the lossy JPEG
            // preview. The colour is that of "Frame 1", the top layer, which hides the others.
            EXPECT_EQ(result.original.pixel(2, 2), qRgb(200, 60, 40));
        } else {
            EXPECT_TRUE(job.animated);
            EXPECT_EQ(result.frame_count, 3);
            ASSERT_EQ(result.original_frames.size(), 3U);
            // For an animation the reference picture is the first source frame, so it matches what
            // plays first instead of a separate flattened copy.
            EXPECT_EQ(result.original, result.original_frames.front());
            EXPECT_EQ(result.frame_delays_ms, (std::vector<int>{250, 250, 250}));
        }
    }
    EXPECT_EQ(engine.encodes_started(), 2U);
}

TEST(WebExportDecodeAnimation, AnAnimatedWebpKeepsFramesUpToTheLimitAndCountsThemAll) {
    WebExportSettings settings;
    settings.webp_animate = true;
    settings.webp_lossless = true;
    settings.frame_delay_ms = 300;
    const WebExportResult result = encode_with(frames_document(6, 6, 4, false), settings, WebExportFormat::webp);
    ASSERT_NE(result.bytes, nullptr);
    for (const std::uint64_t limit : {0ULL, 1ULL, 3ULL, 9ULL}) {
        SCOPED_TRACE(limit);
        const WebExportAnimation animation = decode_web_export_animation(WebExportFormat::webp, *result.bytes, limit);
        // At least one frame is kept even for a limit of 0, and never more than the file's four:
        // limits 0, 1, 3 and 9 give 1, 1, 3 and 4. Delays are cut to the same length as the
        // frames.
        const std::size_t kept = std::min<std::size_t>(std::max<std::uint64_t>(limit, 1), 4);
        EXPECT_EQ(animation.frame_count, 4);
        ASSERT_EQ(animation.frames.size(), kept);
        EXPECT_EQ(animation.delays_ms, std::vector<int>(kept, 300));
        EXPECT_EQ(animation.frames.back().format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(animation.frames.front().pixel(2, 2), qRgb(200, 60, 40));
    }
}

}  // namespace
}  // namespace velmor::ui

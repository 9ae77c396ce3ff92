// A canvas paint that cannot get the memory its render needs, in the real
// window: the paint shows the empty canvas instead of ending the program, the
// status bar says why once, later paints do not render the same document
// again, and a change of the document, with memory to spare again, draws it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QStatusBar>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cstdint>

#include <sys/resource.h>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/address_space_cap.h"
#include "support/status_messages.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {
namespace {

// The address space the process holds now, in bytes; 0 when unknown.
std::uint64_t address_space_in_use() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:")) {
            return line.mid(7).trimmed().split(' ').front().toULongLong() * 1024;
        }
    }
    return 0;
}

// Holds the address space to what is in use plus `room` until destroyed.
class AddressSpaceCeiling {
public:
    explicit AddressSpaceCeiling(std::uint64_t room) {
        getrlimit(RLIMIT_AS, &before_);
        const rlimit ceiling{static_cast<rlim_t>(address_space_in_use() + room), before_.rlim_max};
        set_ = address_space_in_use() > 0 && setrlimit(RLIMIT_AS, &ceiling) == 0;
    }
    ~AddressSpaceCeiling() { lift(); }
    AddressSpaceCeiling(const AddressSpaceCeiling&) = delete;
    AddressSpaceCeiling& operator=(const AddressSpaceCeiling&) = delete;

    [[nodiscard]] bool set() const noexcept { return set_; }
    void lift() {
        if (set_) {
            setrlimit(RLIMIT_AS, &before_);
            set_ = false;
        }
    }

private:
    rlimit before_{};
    bool set_ = false;
};

// Qt's raster engine hands large fills and tiled pixmaps to the global thread
// pool and waits for them; a pool thread it cannot start under the ceiling is
// waited for forever. Every pool thread is started here, each held until all
// have started, and kept for the rest of the test.
void start_qt_drawing_threads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    QSemaphore started;
    QSemaphore release;
    QSemaphore finished;
    for (int thread = 0; thread < threads; ++thread) {
        pool->start([&] {
            started.release();
            release.acquire();
            finished.release();
        });
    }
    started.acquire(threads);
    release.release(threads);
    finished.acquire(threads);
}

// A document of one filled layer.
Document filled_document(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    std::fill(pixels.data().begin(), pixels.data().end(), std::uint8_t{180});
    document.add_pixel_layer("Paint", pixels);
    return document;
}

// Rendered by the paint itself, behind its processing wait (256 MB).
constexpr int kPaintRenderedSide = 8000;
// Large enough for background refreshes (256 MB), far less than the machine has.
constexpr int kBackgroundRenderedSide = 8000;

const QString kOutOfMemory = QStringLiteral(
    "The canvas ran out of memory. Close other programs or documents to free some memory, then try again.");

TEST(CanvasPaintMemory, APaintWithoutMemoryShowsTheEmptyCanvasAndSaysSoOnce) {
    if (!test::kPlainMemoryFigures) {
        GTEST_SKIP() << test::kNotPlainMemoryFigures;
    }
    // Hidden while the document comes, so that its first render is the paint's, under the ceiling.
    test::WindowHarness harness(false);
    test::StatusMessages messages(harness.window().statusBar());
    harness.add_document(filled_document(kPaintRenderedSide, kPaintRenderedSide), QStringLiteral("Filled"));
    CanvasWidget* canvas = harness.window().active_canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->current_composite().isNull());
    start_qt_drawing_threads();
    {
        // Room for the paint's own work, not for a render of the whole document.
        AddressSpaceCeiling ceiling(std::uint64_t{160} << 20);
        ASSERT_TRUE(ceiling.set());
        harness.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&harness.window()));
        canvas->repaint();
        canvas->repaint();
    }
    EXPECT_TRUE(canvas->current_composite().isNull());
    EXPECT_GE(canvas->render_cache_diagnostics().failed_paint_work, 1);
    // Said from the event loop, once.
    QStringList shown_texts;
    EXPECT_TRUE(test::wait_until([&] {
        shown_texts += messages.taken();
        return shown_texts.contains(kOutOfMemory);
    }));
    QCoreApplication::processEvents();
    shown_texts += messages.taken();
    EXPECT_EQ(shown_texts.count(kOutOfMemory), 1);
    // Nothing changed: the paint does not try the same render again.
    const int failed = canvas->render_cache_diagnostics().failed_paint_work;
    canvas->repaint();
    EXPECT_EQ(canvas->render_cache_diagnostics().failed_paint_work, failed);
    EXPECT_TRUE(canvas->current_composite().isNull());

    // The document is kept, and once it changes, with room again, it is drawn.
    ASSERT_EQ(harness.window().session().document.width(), kPaintRenderedSide);
    canvas->document_changed();
    canvas->repaint();
    const QImage shown = canvas->current_composite();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(kPaintRenderedSide, kPaintRenderedSide));
    EXPECT_EQ(qAlpha(shown.pixel(kPaintRenderedSide / 2, kPaintRenderedSide / 2)), 180);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.taken().count(kOutOfMemory), 0);
}

// A background refresh that runs out of memory is not started again by every
// paint: the old frame stays, the status bar says why once.
TEST(CanvasPaintMemory, ABackgroundRefreshWithoutMemoryIsNotRetriedByEveryPaint) {
    if (!test::kPlainMemoryFigures) {
        GTEST_SKIP() << test::kNotPlainMemoryFigures;
    }
    test::WindowHarness harness;
    test::StatusMessages messages(harness.window().statusBar());
    harness.add_document(filled_document(kBackgroundRenderedSide, kBackgroundRenderedSide), QStringLiteral("Large"));
    CanvasWidget* canvas = harness.window().active_canvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(test::wait_until([&] { return !canvas->current_composite().isNull(); }));
    messages.taken();
    const int started = canvas->render_cache_diagnostics().async_refreshes_started;
    start_qt_drawing_threads();
    {
        AddressSpaceCeiling ceiling(std::uint64_t{160} << 20);
        ASSERT_TRUE(ceiling.set());
        canvas->document_changed();
        ASSERT_TRUE(test::wait_until([&] { return canvas->render_cache_diagnostics().failed_paint_work > 0; }));
        for (int paint = 0; paint < 3; ++paint) {
            canvas->repaint();
            QCoreApplication::processEvents();
        }
    }
    EXPECT_EQ(canvas->render_cache_diagnostics().async_refreshes_started, started + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.taken().count(kOutOfMemory), 1);
    ASSERT_EQ(harness.window().session().document.height(), kBackgroundRenderedSide);
}

}  // namespace
}  // namespace velmor::ui

// Scripts edit a session's document and the canvas's render cache follows:
// small edits patch it, large edits on a canvas held by a preview dialog
// refresh it in the background, and a result overtaken by a further edit is
// dropped.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include "script_objects_fixture.h"
#include "support/scoped_env.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"

namespace velmor::ui::test {
namespace {

bool wait_until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
}

struct ScriptCanvasCache : ScriptObjectsTest {
    std::int64_t id = 0;
    CanvasWidget* canvas = nullptr;

    void SetUp() override {
        Document document(1000, 1000, PixelFormat::rgba8());
        document.add_layer(filled_layer(1, "Paint", {0, 0, 1000, 1000}, PixelFormat::rgba8(), 255));
        id = add_document(std::move(document));
        canvas = session(id).canvas;
        canvas->ensure_render_cache();
    }
    [[nodiscard]] bool cache_is_current() {
        return canvas->current_composite() ==
               qimage_from_document(document(id), true).convertToFormat(QImage::Format_RGBA8888);
    }
};

TEST_F(ScriptCanvasCache, SmallEditsPatchTheCache) {
    ASSERT_EQ(text(id, "doc.getLayer('1').fillRect(10, 10, 20, 20, 'red'); return 'ok';"), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([&] { return canvas->render_cache_diagnostics().dirty_region_batches > 0; }));
    const RenderCacheDiagnostics d = canvas->render_cache_diagnostics();
    EXPECT_EQ(d.full_refreshes, 1);  // only the first render
    EXPECT_GE(d.partial_patches, 1);
    EXPECT_TRUE(cache_is_current());
}

TEST_F(ScriptCanvasCache, LargeEditsOnALockedCanvasRefreshInTheBackground) {
    canvas->set_edit_locked(true);
    ASSERT_EQ(text(id, "doc.getLayer('1').fillRect(0, 0, 1000, 1000, 'blue'); return 'ok';"), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([&] { return canvas->render_cache_diagnostics().async_frames_installed > 0 &&
                                        canvas->render_settled(); }));
    const RenderCacheDiagnostics d = canvas->render_cache_diagnostics();
    EXPECT_GE(d.live_preview_async_changes, 1);
    EXPECT_EQ(d.dirty_region_batches, 0);
    EXPECT_TRUE(cache_is_current());
    canvas->set_edit_locked(false);
}

TEST_F(ScriptCanvasCache, AnOvertakenBackgroundResultIsDropped) {
    // Long enough that the second script always runs before the first refresh
    // ends, even on a loaded machine; the wait below ends when it does.
    const velmor::test::ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "1500");
    canvas->set_edit_locked(true);
    ASSERT_EQ(text(id, "doc.getLayer('1').fillRect(0, 0, 1000, 1000, 'blue'); return 'ok';"), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([&] { return canvas->render_cache_diagnostics().async_refreshes_started > 0; }));
    // Outside the preview the next edit is a plain change: it cancels the refresh.
    canvas->set_edit_locked(false);
    ASSERT_EQ(text(id, "doc.getLayer('1').fillRect(0, 0, 10, 10, 'lime'); return 'ok';"), QStringLiteral("ok"));
    ASSERT_TRUE(wait_until([&] { return canvas->render_cache_diagnostics().stale_async_results > 0; }));
    canvas->ensure_render_cache();
    EXPECT_EQ(canvas->render_cache_diagnostics().async_frames_installed, 0);
    EXPECT_TRUE(cache_is_current());
}

}  // namespace
}  // namespace velmor::ui::test

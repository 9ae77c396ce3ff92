// The Layers panel's timing lines with "VELMOR_UI_PROFILE" set: one line per
// rebuild, its detail keys in a fixed order, none for a postponed rebuild.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>
#include <string>

#include "support/stderr_capture.h"
#include "support/window_harness.h"
#include "ui/dialogs/ui_profile.h"

namespace velmor::ui {
namespace {

// Profiling is read once, at the first line; this program turns it on first.
const bool profiling_on = [] {
    ::setenv("VELMOR_UI_PROFILE", "", 1);
    // The initializer runs during static initialization, ahead of the test registrations further
    // down, so the variable is set before a test body can ask for a profile line. The last setenv
    // argument, 1, replaces a value inherited from the shell. Returning true gives TheLineFormat a
    // flag to assert.
    return true;
}();

// Keeps the captured lines of one stage, in the order they were written, and drops other stderr
// output. The space required after the stage name makes the match exact: a stage whose name merely
// starts with the wanted one is not picked up.
QStringList lines_of(const QString& text, const QString& stage) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("VELMOR_UI_PROFILE stage=") + stage + QLatin1Char(' '))) {
            lines << line;
        }
    }
    return lines;
}

TEST(LayerListProfile, TheLineFormat) {
    ASSERT_TRUE(profiling_on);
    EXPECT_TRUE(ui_profile_enabled());
    // Times carry six significant digits, so a third becomes 0.333333 and 1234567 turns into
    // 1.23457e+06. With no detail given, the detail key is left out altogether.
    EXPECT_EQ(ui_profile_line("s", 1.0 / 3.0, {}), "VELMOR_UI_PROFILE stage=s elapsed_ms=0.333333");
    EXPECT_EQ(ui_profile_line("s", 1234567.0, "a=1"), "VELMOR_UI_PROFILE stage=s elapsed_ms=1.23457e+06 detail=\"a=1\"");
}

TEST(LayerListProfile, TenRefreshesInABatchWriteOneLineWithTheKeysInOrder) {
    test::WindowHarness harness;
    Document document(8, 8, PixelFormat::rgba8());
    Layer group(10, "Folder", LayerKind::group);
    group.children().push_back(Layer(11, "Inside", PixelBuffer(2, 2, PixelFormat::rgba8())));
    document.layers().push_back(Layer(1, "Bottom", PixelBuffer(2, 2, PixelFormat::rgba8())));
    document.layers().push_back(std::move(group));
    harness.add_document(std::move(document));

    // Capturing starts after the document is added, so the count below covers the batch alone.
    test::StderrCapture capture;
    // The ten requests made before the matching end call are only noted; ending the batch performs
    // a single rebuild, hence a single line.
    harness.window().begin_deferred_panel_refreshes();
    for (int count = 0; count < 10; ++count) {
        harness.window().refresh_layer_list();
    }
    harness.window().end_deferred_panel_refreshes(false, nullptr);
    const QStringList lines = lines_of(capture.text(), QStringLiteral("refresh_layer_list"));
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    // The three rows are Bottom, Folder and Inside, so the open folder's child counts as a row.
    // The timings differ between runs and match as any non-space text, while the anchors and the
    // fixed key names pin the order.
    const QRegularExpression shape(QStringLiteral(
        "^VELMOR_UI_PROFILE stage=refresh_layer_list elapsed_ms=\\S+ detail=\"rows=3 clear_ms=\\S+ build_ms=\\S+ "
        "item_ms=\\S+ widget_ms=\\S+ set_widget_ms=\\S+ restyle_ms=\\S+ widths_ms=\\S+ repaint_ms=\\S+ "
        "paths_ms=\\S+\"$"));
    EXPECT_TRUE(shape.match(lines.front()).hasMatch()) << lines.front().toStdString();
}

// The detail of the last "refresh_layer_thumbnails" line, or empty.
std::string thumbnail_counts(const QString& errors) {
    const QStringList lines = lines_of(errors, QStringLiteral("refresh_layer_thumbnails"));
    if (lines.isEmpty()) {
        return {};
    }
    // The group takes the text between the quotes. A line without a detail does not match and
    // gives an empty string too.
    const QRegularExpression detail(QStringLiteral("detail=\"([^\"]*)\"$"));
    return detail.match(lines.last()).captured(1).toStdString();
}

TEST(LayerListProfile, ThumbnailRefreshesCountWhatTheyRenderAndSkip) {
    test::WindowHarness harness;
    Document document(32, 32, PixelFormat::rgba8());
    // Ten pictures and one mask, on layer 4, so the content counts add up to 10 and the mask
    // counts to 1 in each line below.
    for (std::uint64_t id = 1; id <= 10; ++id) {
        Layer layer(id, "Layer " + std::to_string(id), PixelBuffer(32, 32, PixelFormat::rgba8()));
        layer.set_bounds({0, 0, 32, 32});
        if (id == 4) {
            LayerMask mask;
            mask.bounds = {0, 0, 32, 32};
            mask.pixels = PixelBuffer(32, 32, PixelFormat::gray8());
            layer.set_mask(mask);
        }
        document.layers().push_back(std::move(layer));
    }
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();

    // Each call opens its own capture, so the returned counts belong to that one refresh.
    const auto refresh = [&window] {
        test::StderrCapture capture;
        window.refresh_layer_thumbnails();
        return thumbnail_counts(capture.text());
    };
    // Rows were just built: nothing to render.
    EXPECT_EQ(refresh(), "content_refreshed=0 content_skipped=10 mask_refreshed=0 mask_skipped=1");
    // One layer painted: its picture alone is rendered again, its mask with it.
    window.document().find_layer(4)->pixels().pixel(3, 3)[3] = 255;
    EXPECT_EQ(refresh(), "content_refreshed=1 content_skipped=9 mask_refreshed=1 mask_skipped=0");
    // The repeat shows that the refresh before it recorded the new state: without another edit,
    // nothing is rendered twice.
    EXPECT_EQ(refresh(), "content_refreshed=0 content_skipped=10 mask_refreshed=0 mask_skipped=1");
    // A new document size renders every listed picture once.
    window.document().resize_canvas(64, 32);
    EXPECT_EQ(refresh(), "content_refreshed=10 content_skipped=0 mask_refreshed=1 mask_skipped=0");
    EXPECT_EQ(refresh(), "content_refreshed=0 content_skipped=10 mask_refreshed=0 mask_skipped=1");
}

}  // namespace
}  // namespace velmor::ui

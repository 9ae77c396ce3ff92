// The Layers panel's timing lines with "VELMOR_UI_PROFILE" set: one line per
// rebuild, its detail keys in a fixed order, none for a postponed rebuild.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <cstdlib>

#include "support/stderr_capture.h"
#include "support/window_harness.h"
#include "ui/dialogs/ui_profile.h"

namespace velmor::ui {
namespace {

// Profiling is read once, at the first line; this program turns it on first.
const bool profiling_on = [] {
    ::setenv("VELMOR_UI_PROFILE", "", 1);
    return true;
}();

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

    test::StderrCapture capture;
    harness.window().begin_deferred_panel_refreshes();
    for (int count = 0; count < 10; ++count) {
        harness.window().refresh_layer_list();
    }
    harness.window().end_deferred_panel_refreshes(false, nullptr);
    const QStringList lines = lines_of(capture.text(), QStringLiteral("refresh_layer_list"));
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    const QRegularExpression shape(QStringLiteral(
        "^VELMOR_UI_PROFILE stage=refresh_layer_list elapsed_ms=\\S+ detail=\"rows=3 clear_ms=\\S+ build_ms=\\S+ "
        "item_ms=\\S+ widget_ms=\\S+ set_widget_ms=\\S+ restyle_ms=\\S+ widths_ms=\\S+ repaint_ms=\\S+ "
        "paths_ms=\\S+\"$"));
    EXPECT_TRUE(shape.match(lines.front()).hasMatch()) << lines.front().toStdString();
}

}  // namespace
}  // namespace velmor::ui

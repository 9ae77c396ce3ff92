// The Layer Style dialog's first size and its stored size on screens of other
// heights than the harness's: the off-screen platform is given two screens,
// 800 × 600 and 1680 × 1050, before the application object exists.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Runs before main, which keeps a platform choice that names its screens.
const bool kScreensChosen = [] {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velmor-layer-style-screens-" + std::to_string(getpid()) + ".json");
    std::ofstream(path, std::ios::trunc)
        << R"({"screens": [{"name": "Small", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},)"
        << R"( {"name": "Large", "x": 800, "y": 0, "width": 1680, "height": 1050, "logicalDpi": 96}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path.string()).c_str(), 1);
    return true;
}();

QScreen* screen_named(const char* name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == QLatin1String(name)) {
            return screen;
        }
    }
    return nullptr;
}

// The dialog's size when it shows on the window's screen; it closes with OK.
QSize first_size(test::WindowHarness& harness) {
    QSize size;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
        size = dialog.size();
        static_cast<QDialog&>(dialog).accept();
    });
    harness.trigger(QStringLiteral("layer.styles"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers.all_answered() && size.isValid(); }, 5000));
    return size;
}

TEST(LayerStyleDialogScreens, FirstAndStoredSizesFollowTheWindowsScreen) {
    ASSERT_TRUE(kScreensChosen);
    QScreen* small = screen_named("Small");
    QScreen* large = screen_named("Large");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(16, 16, PixelFormat::rgba8());
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), test::solid_rgba8(8, 8, 1, 2, 3)));
    document.set_active_layer(document.layers().back().id());
    harness.add_document(std::move(document));

    const struct {
        QScreen* screen;
        QSize stored;
        QSize expected;
    } cases[] = {
        // Below 695 pixels the preferred height is 520; a large stored size is cut to 800 × (600 − 40).
        {small, QSize(-1, -1), QSize(800, 520)},
        {small, QSize(2000, 2000), QSize(800, 560)},
        // 1050 high: preferred 787, so the dialog keeps its creation width and takes the height its tallest
        // page needs (more than the creation height of 560, at most 787); stored sizes cut to 1680 × 1010.
        {large, QSize(-1, -1), QSize(840, 0)},
        {large, QSize(2000, 2000), QSize(1680, 1010)},
        {large, QSize(100, 100), QSize(-1, -1)},  // raised to the dialog's minimum, checked below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen->name().toStdString() + " " + std::to_string(c.stored.width()));
        window.windowHandle()->setScreen(c.screen);
        window.move(c.screen->geometry().topLeft() + QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.screen() == c.screen; }, 2000));
        set_stored_layer_style_dialog_size(c.stored);
        const QSize size = first_size(harness);
        if (c.expected.height() == 0) {
            EXPECT_EQ(size.width(), c.expected.width());
            EXPECT_GT(size.height(), 560);
            EXPECT_LE(size.height(), 787);
        } else if (c.expected.isValid()) {
            EXPECT_EQ(size, c.expected);
        } else {
            EXPECT_GT(size.width(), 100);
            EXPECT_GT(size.height(), 100);
        }
    }
}

}  // namespace
}  // namespace velmor::ui

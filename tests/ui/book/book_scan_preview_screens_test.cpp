// The book scan preview moved between screens of other pixel ratios: the
// off-screen platform is given two screens before the application object
// exists, the second at twice the first's ratio, and the preview keeps one
// scan pixel per device pixel at zoom 1 on each.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/scratch_folder.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "ui/book_scan/book_scan_preview.h"

namespace velmor::ui {
namespace {

// Runs before main, which keeps a platform choice that names its screens.
const bool kScreensChosen = [] {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("velmor-book-preview-screens-" + std::to_string(getpid()) + ".json");
    std::ofstream(path, std::ios::trunc)
        << R"({"screens": [{"name": "Plain", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96},)"
        << R"( {"name": "Double", "x": 1600, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path.string()).c_str(), 1);
    setenv("QT_SCREEN_SCALE_FACTORS", "Plain=1;Double=2", 1);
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

TEST(BookScanPreviewScreens, FollowsThePixelRatioOfTheWindowsScreen) {
    ASSERT_TRUE(kScreensChosen);
    QScreen* plain = screen_named("Plain");
    QScreen* twice = screen_named("Double");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(twice, nullptr);
    ASSERT_DOUBLE_EQ(twice->devicePixelRatio(), 2.0);

    const test::ScratchFolder folder("velmor-book-preview-screens");
    const QString path = QString::fromStdString((folder / "scan.png").string());
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"),
                            {QStringLiteral("-size"), QStringLiteral("1200x800"), QStringLiteral("xc:white"), path});
    const QImage image(path);
    ASSERT_FALSE(image.isNull());

    BookScanPreview preview;
    preview.resize(600, 400);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    preview.windowHandle()->setScreen(plain);
    preview.set_image(image, image.size(), path, 0);
    EXPECT_EQ(preview.logical_size(), QSize(1200, 800));

    // To the screen of ratio 2 and back: the stand-in size halves and returns,
    // and the scan keeps its fitted view.
    const struct {
        QScreen* screen;
        QSize logical;
    } moves[] = {{twice, QSize(600, 400)}, {plain, QSize(1200, 800)}};
    for (const auto& move : moves) {
        preview.windowHandle()->setScreen(move.screen);
        EXPECT_TRUE(test::wait_until([&] { return preview.logical_size() == move.logical; }, 5000))
            << move.screen->name().toStdString() << ": " << preview.logical_size().width();
        EXPECT_TRUE(preview.fit_mode());
        const double view_scale = preview.property("bookScanViewScale").toDouble();
        // Scan pixels map onto the image as drawn at its new logical size.
        EXPECT_NEAR(view_scale * 1200.0, preview.displayed_rect().width(), 1.0);
    }
}

}  // namespace
}  // namespace velmor::ui

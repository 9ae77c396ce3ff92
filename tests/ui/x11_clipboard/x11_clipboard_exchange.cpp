// Clipboard exchange with other programs on a real X server: the window runs
// on the xcb platform against an Xvfb of its own, and xclip stands for the
// other program. The offscreen platform keeps its clipboard inside the
// process, so this program starts the server and the application itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "support/xvfb_server.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/layers/layer_clipboard.h"

extern char** environ;

namespace velmor::ui {
namespace {

constexpr int kWaitMs = 10000;

QString status(MainWindow& window) { return window.statusBar()->currentMessage(); }

// Runs a program to its end while this process keeps serving the X
// selection it may ask for; its standard output.
QByteArray run_to_end(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForStarted(kWaitMs)) << program.toStdString();
    if (!input.isEmpty()) {
        process.write(input);
    }
    process.closeWriteChannel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs))
        << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The straight RGBA bytes of an image file as ImageMagick decodes it.
QByteArray decoded_rgba(const QString& path) {
    return run_to_end(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"),
                                                  QStringLiteral("rgba:-")});
}

// xclip owning the clipboard in the foreground until it is killed.
class XclipOwner {
public:
    XclipOwner(const QString& type, const QByteArray& data) {
        process_.start(QStringLiteral("xclip"),
                       {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                        QStringLiteral("-t"), type, QStringLiteral("-i")});
        EXPECT_TRUE(process_.waitForStarted(kWaitMs));
        process_.write(data);
        process_.closeWriteChannel();
    }
    ~XclipOwner() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            (void)process_.waitForFinished(kWaitMs);
        }
    }
    XclipOwner(const XclipOwner&) = delete;
    XclipOwner& operator=(const XclipOwner&) = delete;

private:
    QProcess process_;
};

Document one_layer_document() {
    Document document(12, 10, PixelFormat::rgba8());
    PixelBuffer pixels(4, 3, PixelFormat::rgba8());
    for (int y = 0; y < 3; ++y) {
        std::uint8_t* row = pixels.row(y).data();
        for (int x = 0; x < 4; ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(40 * x);
            row[x * 4 + 1] = static_cast<std::uint8_t>(60 * y);
            row[x * 4 + 2] = 200;
            row[x * 4 + 3] = 255;
        }
    }
    Layer layer = test::placed_layer(1, std::move(pixels), 2, 3);
    layer.set_name("Layer 1");
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    return document;
}

TEST(X11ClipboardExchange, APngThatXclipOffersPastesAsANewLayer) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(10, 10);
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 180, 90));
    image.setPixelColor(2, 1, QColor(250, 5, 5));
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.save(&buffer, "PNG"));

    XclipOwner owner(QStringLiteral("image/png"), png);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const QMimeData* mime = QApplication::clipboard()->mimeData();
            return mime != nullptr && mime->hasImage();
        },
        kWaitMs));
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(status(window), QStringLiteral("Pasted as new layer"));
    const Layer& pasted = session.document.layers().back();
    EXPECT_EQ(pasted.name(), "Pasted Layer");
    EXPECT_EQ(pasted.bounds().width, 3);
    EXPECT_EQ(pasted.bounds().height, 2);
    const std::uint8_t* first = pasted.pixels().row(0).data();
    EXPECT_EQ((std::array<int, 4>{first[0], first[1], first[2], first[3]}), (std::array<int, 4>{10, 180, 90, 255}));
    const std::uint8_t* last = pasted.pixels().row(1).data() + 2 * 4;
    EXPECT_EQ((std::array<int, 4>{last[0], last[1], last[2], last[3]}), (std::array<int, 4>{250, 5, 5, 255}));
}

TEST(X11ClipboardExchange, OurCopyReachesXclipAsAPngAndAnotherProgramsTextDropsThePayload) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer_document());
    harness.trigger(QStringLiteral("edit.copy"));
    ASSERT_NE(clipboard_payload(window), nullptr);

    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("copied.png"));
    const QByteArray png = run_to_end(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                                QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                                QStringLiteral("image/png")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    const QByteArray rgba = decoded_rgba(path);
    // The layer's own 4 x 3 pixels, trimmed to what they cover.
    ASSERT_EQ(rgba.size(), 4 * 3 * 4);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const auto* pixel = reinterpret_cast<const std::uint8_t*>(rgba.constData()) + (y * 4 + x) * 4;
            EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                      (std::array<int, 4>{40 * x, 60 * y, 200, 255}))
                << x << ", " << y;
        }
    }
    // Serving the other program left the payload alone; its own text drops it.
    EXPECT_NE(clipboard_payload(window), nullptr);
    XclipOwner owner(QStringLiteral("UTF8_STRING"), QByteArray("plain words"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard_payload(window) == nullptr; }, kWaitMs));
}

TEST(X11ClipboardExchange, CopyAsSvgIsReadByRsvgConvert) {
    test::WindowHarness harness;
    harness.add_document(one_layer_document());
    harness.trigger(QStringLiteral("edit.copy_svg"));

    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray svg = run_to_end(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                                QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                                QStringLiteral("image/svg+xml")});
    ASSERT_TRUE(svg.contains("<svg")) << svg.toStdString();
    const QString png_path = folder.filePath(QStringLiteral("svg.png"));
    (void)run_to_end(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), png_path}, svg);
    QImage rendered(png_path);
    ASSERT_FALSE(rendered.isNull());
    // Somewhere the layer's blue shows at full strength.
    bool found = false;
    for (int y = 0; y < rendered.height() && !found; ++y) {
        for (int x = 0; x < rendered.width() && !found; ++x) {
            const QColor color = rendered.pixelColor(x, y);
            found = color.alpha() == 255 && color.blue() == 200;
        }
    }
    EXPECT_TRUE(found) << rendered.width() << " x " << rendered.height();
}

}  // namespace
}  // namespace velmor::ui

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("FONTCONFIG_FILE", VELMOR_TEST_FONTS_CONF, 1);
    // Listing the tests needs no server.
    if (testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    // The X server of this program, started before the application object.
    velmor::test::XvfbServer server;
    if (server.display().empty()) {
        std::fprintf(stderr, "Could not start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    int result = 0;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        result = RUN_ALL_TESTS();
        // On a real display each window starts its GEGL scan on a worker thread; as the program does, let those
        // end before the application and the process's statics go.
        velmor::ui::request_background_workers_stop();
        if (!velmor::ui::wait_for_tracked_background_workers(std::chrono::seconds(60))) {
            std::fprintf(stderr, "Background workers still running after the tests\n");
            velmor::ui::end_process_without_destructors(1);
        }
    }
    return result;
}

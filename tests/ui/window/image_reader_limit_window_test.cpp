// The libraries' own image reads leave the framework readers' process-wide
// allocation limit as they found it: after the pattern and brush tip
// libraries have loaded, a large photo still opens through File > Open.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStatusBar>
#include <QTemporaryDir>

#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/presets/pattern_library.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

TEST(ImageReaderLimitWindow, LargeJpegOpensAfterThePatternAndBrushTipLibrariesLoad) {
    QTemporaryDir folder;
    {
        // 6000 x 4000 decodes to 96 MiB, above what either library's own reads may take.
        QImage photo(6000, 4000, QImage::Format_RGB32);
        photo.fill(qRgb(40, 120, 200));
        QPainter painter(&photo);
        painter.fillRect(0, 0, 3000, 2000, qRgb(230, 20, 20));
        painter.end();
        ASSERT_TRUE(photo.save(folder.filePath(QStringLiteral("photo.jpg")), "jpeg", 80));
    }
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const int limit_before = QImageReader::allocationLimit();

    // Loading a user pattern and tip reads them through the framework readers.
    PatternLibrary& patterns = window.pattern_library();
    PixelBuffer tile(8, 8, PixelFormat::rgba8());
    tile.clear(200);
    const QString id = patterns.add_pattern(QStringLiteral("Grid"), tile, QString());
    ASSERT_FALSE(id.isEmpty());
    patterns.reload();
    ASSERT_NE(patterns.find_entry(id), nullptr);
    window.brush_tip_library().reload();
    EXPECT_EQ(QImageReader::allocationLimit(), limit_before);

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {QStringLiteral("photo.jpg")}));
    harness.trigger(QStringLiteral("file.open"));
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(window.session().file_path, folder.filePath(QStringLiteral("photo.jpg")))
        << window.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(window.document().width(), 6000);
    EXPECT_EQ(window.document().height(), 4000);
}

}  // namespace
}  // namespace velmor::ui

// Divide Scanned Photos on the real window: prints found by detection on a
// scan ImageMagick composed, regions drawn and edited with mouse drags on the
// dialog's pane (the 600 ppi test scan's prints are under half an inch, so
// detection leaves them to the hand), the photos opened as documents or saved
// as numbered files, and the stored choices.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Both scan_document and on_pane use this size. Tests with a scan of another size need their own
// mapping to the pane.
constexpr int kScanWidth = 200;
constexpr int kScanHeight = 100;

// A white scan with a red photo at (20, 20) 60 x 40 and a blue one at (120, 30) 50 x 50.
[[nodiscard]] Document scan_document() {
    PixelBuffer pixels(kScanWidth, kScanHeight, PixelFormat::rgba8());
    for (int y = 0; y < kScanHeight; ++y) {
        for (int x = 0; x < kScanWidth; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // The upper bounds are exclusive: red covers x 20 to 79 and y 20 to 59, which makes 60
            // x 40 pixels. Dragging from (20, 20) to (80, 60) therefore encloses it exactly.
            const bool red = x >= 20 && x < 80 && y >= 20 && y < 60;
            const bool blue = x >= 120 && x < 170 && y >= 30 && y < 80;
            // White is the fallback for each channel. Red clears green and blue, blue clears red
            // and green, so one look at channels 0 and 2 tells the photos apart.
            p[0] = blue ? 0 : 255;
            p[1] = red || blue ? 0 : 255;
            p[2] = red ? 0 : 255;
            p[3] = 255;
        }
    }
    Document document(kScanWidth, kScanHeight, PixelFormat::rgba8());
    // At 600 pixels per inch the red photo is only a tenth of an inch wide, which keeps detection
    // from finding it. The divided photos are also expected to carry this resolution on.
    document.print_settings().horizontal_resolution = 600;
    document.print_settings().vertical_resolution = 600;
    document.add_pixel_layer("scan", std::move(pixels));
    return document;
}

// Looks a descendant up by its object name. A missing one is recorded as a failure that shows the
// name, and null is returned.
template <typename T>
T* child(QWidget& widget, const char* name) {
    T* found = widget.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The pane's image-to-widget mapping: the scan fitted with a 12-pixel margin and centred.
[[nodiscard]] QPoint on_pane(QWidget& pane, double x, double y) {
    // The smaller ratio wins, so the whole scan fits. In a 424 x 324 pane the ratios are 2 and 3,
    // the scale is 2, left is 12 and top is 62, so image point (20, 20) lands on (52, 102).
    const double scale = std::min((pane.width() - 24.0) / kScanWidth, (pane.height() - 24.0) / kScanHeight);
    const double left = (pane.width() - 24.0 - scale * kScanWidth) / 2 + 12;
    const double top = (pane.height() - 24.0 - scale * kScanHeight) / 2 + 12;
    return QPoint(static_cast<int>(std::lround(x * scale + left)), static_cast<int>(std::lround(y * scale + top)));
}

// Moves through the midpoint before the end point, so the pane sees a drag in progress and not
// just a press and a release. The modifiers go with the press and the release only.
void drag(QWidget& pane, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(&pane, Qt::LeftButton, modifiers, from);
    QTest::mouseMove(&pane, (from + to) / 2);
    QTest::mouseMove(&pane, to);
    QTest::mouseRelease(&pane, Qt::LeftButton, modifiers, to);
}

// Draws both photos on the pane by dragging across each.
void draw_both_photos(QWidget& dialog) {
    // The order of the drags matters to the first test, which expects the red photo as "Photo 1"
    // and the blue one as "Photo 2".
    auto* pane = child<QWidget>(dialog, "dividePhotosPreviewPane");
    drag(*pane, on_pane(*pane, 20, 20), on_pane(*pane, 80, 60));
    drag(*pane, on_pane(*pane, 120, 30), on_pane(*pane, 170, 80));
}

// The dialog's dividing action is the standard OK button of its button box.
[[nodiscard]] QPushButton* divide_button(QWidget& dialog) {
    return child<QDialogButtonBox>(dialog, "dividePhotosButtonBox")->button(QDialogButtonBox::Ok);
}

TEST(DividePhotos, TwoRegionsDrawnByHandOpenAsTwoPhotos) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(scan_document(), QStringLiteral("scan"));
    DialogAnswerer answerer;
    QString count_before;
    QString count_after;
    // Answers are registered before the command that opens the dialog, because that command does
    // not return until the dialog has closed. Texts needed afterwards are copied out into locals,
    // since the dialog may be gone by then.
    answerer.expect(QStringLiteral("dividePhotosDialog"), [&](QWidget& dialog) {
        count_before = child<QLabel>(dialog, "dividePhotosCountLabel")->text();
        // With no region there is nothing to divide, so the button stays disabled until the drags
        // below.
        EXPECT_FALSE(divide_button(dialog)->isEnabled());
        draw_both_photos(dialog);
        count_after = child<QLabel>(dialog, "dividePhotosCountLabel")->text();
        EXPECT_EQ(child<QWidget>(dialog, "dividePhotosPreviewPane")->property("regionCount").toInt(), 2);
        child<QRadioButton>(dialog, "dividePhotosOpenDocumentsRadio")->setChecked(true);
        divide_button(dialog)->click();
    });
    window.divide_current_document_photos();
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(count_before, QStringLiteral("Photos found: 0"));
    EXPECT_EQ(count_after, QStringLiteral("Photos found: 2"));

    // The scan's own session stays open beside the two photos. This must hold before the loop
    // indexes the list.
    ASSERT_EQ(window.session_store().sessions().size(), 3U);
    const auto& sessions = window.session_store().sessions();
    struct Expected {
        QString title;
        int width;
        int height;
        std::uint8_t red;
        std::uint8_t blue;
    };
    const std::vector<Expected> expected{{"Photo 1", 60, 40, 255, 0}, {"Photo 2", 50, 50, 0, 255}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Session 0 is the scan, so photo i sits at i + 1.
        const DocumentSession& photo = *sessions[i + 1];
        EXPECT_EQ(photo.title, expected[i].title);
        // The photos exist only in memory so far and must count as unsaved.
        EXPECT_TRUE(window.session_is_modified(photo));
        EXPECT_EQ(photo.document.width(), expected[i].width);
        EXPECT_EQ(photo.document.height(), expected[i].height);
        EXPECT_DOUBLE_EQ(photo.document.print_settings().horizontal_resolution, 600.0);
        ASSERT_EQ(photo.document.layers().size(), 1U);
        EXPECT_EQ(photo.document.layers()[0].name(), "Background");
        // The middle pixel lies well inside the photo, at (30, 20) for the first one, so its
        // colour shows that the right part of the scan was cut out.
        const std::uint8_t* centre = photo.document.layers()[0].pixels().pixel(expected[i].width / 2, expected[i].height / 2);
        EXPECT_EQ(centre[0], expected[i].red);
        EXPECT_EQ(centre[2], expected[i].blue);
    }
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Divided into 2 photo(s)"));
    // Dividing stores the chosen output; 0 stands for opening documents.
    EXPECT_EQ(harness.setting(QStringLiteral("dividePhotos/output")).toInt(), 0);
}

TEST(DividePhotos, SavedPhotosContinueTheFoldersNumberingAndTurnUpright) {
    QTemporaryDir folder;
    // Numbers 1 and 3 are taken by empty files. The two photos must get 2 and 4: the gap is filled
    // and no existing file is overwritten.
    for (const char* taken : {"photo_001.png", "photo_003.png"}) {
        QFile file(folder.filePath(QString::fromLatin1(taken)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(scan_document(), QStringLiteral("scan"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("dividePhotosDialog"), [&](QWidget& dialog) {
        draw_both_photos(dialog);
        child<QRadioButton>(dialog, "dividePhotosSaveFolderRadio")->setChecked(true);
        auto* folder_edit = child<QLineEdit>(dialog, "dividePhotosFolderEdit");
        folder_edit->clear();
        EXPECT_FALSE(divide_button(dialog)->isEnabled());  // saving needs a folder
        folder_edit->setText(folder.path());
        EXPECT_TRUE(divide_button(dialog)->isEnabled());
        // This sets which way the photos' top edge points in the scan. With the top at the right,
        // three quarter turns clockwise bring it up, so the 60 x 40 photo is saved as 40 x 60 and
        // the square one keeps its size.
        child<QToolButton>(dialog, "dividePhotosUpDirectionRightButton")->click();  // top edge points right
        divide_button(dialog)->click();
    });
    QString saved;
    // The message box comes after the dialog has closed, so its answer is queued second.
    answerer.expect(QStringLiteral("dividePhotosSavedMessageBox"), [&saved](QWidget& widget) {
        saved = static_cast<QMessageBox&>(widget).text();
        static_cast<QMessageBox&>(widget).button(QMessageBox::Ok)->click();
    });
    window.divide_current_document_photos();
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(saved, QStringLiteral("Saved 2 photo(s) to %1").arg(QDir::toNativeSeparators(folder.path())));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"photo_001.png", "photo_002.png", "photo_003.png", "photo_004.png"}));
    // Turned three quarter turns clockwise, as ImageMagick reads the files.
    QProcess identify;
    // The sizes are read by another program, so the check covers the files as written and not the
    // application's own reader.
    identify.start(QStringLiteral("/usr/bin/identify"),
                   {QStringLiteral("-format"), QStringLiteral("%wx%h "), folder.filePath("photo_002.png"),
                    folder.filePath("photo_004.png")});
    ASSERT_TRUE(identify.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), QStringLiteral("40x60 50x50"));
    EXPECT_EQ(window.session_store().sessions().size(), 1U);  // nothing opened
    // The chosen direction is stored as well; 1 is right.
    EXPECT_EQ(harness.setting(QStringLiteral("dividePhotos/upDirection")).toInt(), 1);
}

TEST(DividePhotos, EditingRegionsOnThePane) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(scan_document(), QStringLiteral("scan"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("dividePhotosDialog"), [&](QWidget& dialog) {
        auto* pane = child<QWidget>(dialog, "dividePhotosPreviewPane");
        auto* remove = child<QPushButton>(dialog, "dividePhotosRemoveRegionButton");
        // A drag under 8 x 8 image pixels makes nothing and selects nothing.
        drag(*pane, on_pane(*pane, 100, 10), on_pane(*pane, 104, 14));
        EXPECT_EQ(pane->property("regionCount").toInt(), 0);
        EXPECT_EQ(pane->property("selectedRegionIndex").toInt(), -1);

        // Rectangle mode: the left edge stops 8 pixels before the right one.
        child<QCheckBox>(dialog, "dividePhotosStraightenCheck")->setChecked(false);
        drag(*pane, on_pane(*pane, 20, 20), on_pane(*pane, 80, 60));
        EXPECT_EQ(pane->property("selectedRegionIndex").toInt(), 0);
        EXPECT_TRUE(remove->isEnabled());
        // The handle sits halfway down the left edge, at y 40 between 20 and 60. Its target x of
        // 150 lies beyond the right edge at 80, so the edge stops at 72 and the region does not
        // turn inside out.
        drag(*pane, on_pane(*pane, 20, 40), on_pane(*pane, 150, 40));  // the left edge handle
        const QRect narrowed = pane->property("regionRectsView").toList().front().toRect();
        const QPoint right_edge = on_pane(*pane, 80, 60);
        // QRect::right() is one less than left plus width, so 1 is added to get the true edge.
        EXPECT_NEAR(narrowed.right() + 1, right_edge.x(), 1);
        EXPECT_NEAR(right_edge.x() - narrowed.left(), on_pane(*pane, 8, 0).x() - on_pane(*pane, 0, 0).x(), 2);

        // Moving far past the image edge stops with the centre on the edge.
        drag(*pane, on_pane(*pane, 76, 40), on_pane(*pane, 400, 40));
        const QRect moved = pane->property("regionRectsView").toList().front().toRect();
        EXPECT_NEAR(moved.center().x(), on_pane(*pane, kScanWidth, 0).x(), 2);

        // Pressing on empty image clears the selection; Delete removes a selected region.
        QTest::mouseClick(pane, Qt::LeftButton, {}, on_pane(*pane, 5, 95));
        EXPECT_EQ(pane->property("selectedRegionIndex").toInt(), -1);
        EXPECT_FALSE(remove->isEnabled());
        // The region is now centred on x 200 and spans about 196 to 204, so 199 falls inside both
        // the region and the image.
        QTest::mouseClick(pane, Qt::LeftButton, {}, on_pane(*pane, 199, 40));
        EXPECT_EQ(pane->property("selectedRegionIndex").toInt(), 0);
        QTest::keyClick(pane, Qt::Key_Delete);
        EXPECT_EQ(pane->property("regionCount").toInt(), 0);
        EXPECT_EQ(child<QLabel>(dialog, "dividePhotosCountLabel")->text(), QStringLiteral("Photos found: 0"));

        // Add Region puts a quarter-size region in the middle, selected.
        child<QPushButton>(dialog, "dividePhotosAddRegionButton")->click();
        EXPECT_EQ(pane->property("regionCount").toInt(), 1);
        const QRect added = pane->property("regionRectsView").toList().front().toRect();
        // The new region takes a quarter of the scan's width: 50 of 200 pixels, centred, so it
        // runs from 75 to 125.
        EXPECT_NEAR(added.left(), on_pane(*pane, 75, 0).x(), 1);
        EXPECT_NEAR(added.width(), on_pane(*pane, 50, 0).x() - on_pane(*pane, 0, 0).x(), 1);
        // Rejecting leaves the session list and the stored choices untouched, which is checked
        // after the call.
        static_cast<QDialog&>(dialog).reject();
    });
    window.divide_current_document_photos();
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(window.session_store().sessions().size(), 1U);
    EXPECT_FALSE(harness.setting(QStringLiteral("dividePhotos/output")).isValid());  // cancelled: nothing stored
}

TEST(DividePhotos, StoredChoicesAreClampedAndFixPerspectiveImpliesStraighten) {
    // Seeds stored choices that are out of range or contradict each other. The dialog must open
    // with usable ones instead of failing.
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("dividePhotos/sensitivity"), 250);
        settings.setValue(QStringLiteral("dividePhotos/upDirection"), 7);
        settings.setValue(QStringLiteral("dividePhotos/output"), -1);
        settings.setValue(QStringLiteral("dividePhotos/straighten"), false);
        settings.setValue(QStringLiteral("dividePhotos/fixPerspective"), true);
        settings.setValue(QStringLiteral("dividePhotos/format"), QStringLiteral("nosuch"));
    });
    MainWindow& window = harness.window();
    harness.add_document(scan_document(), QStringLiteral("scan"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("dividePhotosDialog"), [](QWidget& dialog) {
        // A stored 250 is cut to 100. In the same way direction 7 becomes the last one, left, and
        // output -1 becomes the first one, opening documents.
        EXPECT_EQ(child<QSpinBox>(dialog, "dividePhotosSensitivitySpin")->value(), 100);
        EXPECT_TRUE(child<QToolButton>(dialog, "dividePhotosUpDirectionLeftButton")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(dialog, "dividePhotosOpenDocumentsRadio")->isChecked());
        auto* straighten = child<QCheckBox>(dialog, "dividePhotosStraightenCheck");
        auto* perspective = child<QCheckBox>(dialog, "dividePhotosPerspectiveCheck");
        EXPECT_TRUE(perspective->isChecked());
        // Fixing perspective includes straightening, so the box is ticked and locked although
        // false was stored for it.
        EXPECT_TRUE(straighten->isChecked());
        EXPECT_FALSE(straighten->isEnabled());
        perspective->setChecked(false);
        EXPECT_TRUE(straighten->isEnabled());
        // Unticking perspective only unlocks the box. The tick stays and does not fall back to the
        // stored false.
        EXPECT_TRUE(straighten->isChecked());
        // An unknown stored format falls back to PNG.
        EXPECT_EQ(child<QComboBox>(dialog, "dividePhotosFormatCombo")->currentData().toString(),
                  QStringLiteral("png"));
        EXPECT_FALSE(child<QLineEdit>(dialog, "dividePhotosPrefixEdit")->isEnabled());  // opening needs no files
        static_cast<QDialog&>(dialog).reject();
    });
    window.divide_current_document_photos();
    EXPECT_TRUE(answerer.all_answered());
}


TEST(DividePhotos, ScanAndDivideRepeatsOnTheFakeScannerFileUntilNo) {
    QTemporaryDir folder;
    const QString scan = folder.filePath(QStringLiteral("bed.png"));
    QProcess convert;
    // ImageMagick's rectangle includes both corners, so 20,20 to 79,59 is 60 x 40 pixels, the same
    // place as the red photo in scan_document.
    convert.start(QStringLiteral("/usr/bin/convert"),
                  {QStringLiteral("-size"), QStringLiteral("200x100"), QStringLiteral("xc:white"), QStringLiteral("-fill"),
                   QStringLiteral("red"), QStringLiteral("-draw"), QStringLiteral("rectangle 20,20 79,59"), scan});
    ASSERT_TRUE(convert.waitForFinished(20000));
    ASSERT_EQ(convert.exitCode(), 0);
    // Kept in a named variable so that the pointer handed to the environment guard stays valid.
    const QByteArray scan_path = scan.toLocal8Bit();
    // The scanner import reads its image from the file this variable names, so it must be set
    // before the import starts.
    const test::ScopedEnv fake("VELMOR_FAKE_SCANNER_FILE", scan_path.constData());
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answerer;
    const auto divide_one = [](QWidget& dialog) {
        auto* pane = child<QWidget>(dialog, "dividePhotosPreviewPane");
        drag(*pane, on_pane(*pane, 20, 20), on_pane(*pane, 80, 60));
        divide_button(dialog)->click();
    };
    // Builds a handler that clicks the given button. The button is captured by value because the
    // handler runs after this call has returned.
    const auto answer = [](QMessageBox::StandardButton button) {
        return [button](QWidget& widget) { static_cast<QMessageBox&>(widget).button(button)->click(); };
    };
    // The four answers follow the order of the windows: divide, scan again, divide, stop. Yes
    // leads to a second scan of the same file, No ends the command.
    answerer.expect(QStringLiteral("dividePhotosDialog"), divide_one);
    answerer.expect(QStringLiteral("dividePhotosScanAgainMessageBox"), answer(QMessageBox::Yes));
    answerer.expect(QStringLiteral("dividePhotosDialog"), divide_one);
    answerer.expect(QStringLiteral("dividePhotosScanAgainMessageBox"), answer(QMessageBox::No));
    window.import_and_divide_from_scanner();
    EXPECT_TRUE(answerer.all_answered());
    // The scans themselves open no sessions, so two batches with one photo each leave exactly two.
    ASSERT_EQ(window.session_store().sessions().size(), 2U);  // one photo from each batch
    EXPECT_EQ(window.document().width(), 60);
    // The scanner's source file must survive the import; the second round reads it again.
    EXPECT_TRUE(QFileInfo::exists(scan));
}

TEST(DividePhotos, ScannedPrintsAreFoundInReadingOrderAndSavedUpright) {
    QTemporaryDir folder;
    const QString scan = folder.filePath(QStringLiteral("three.png"));
    // A 1600 x 1100 bed at 150 ppi with three noise-filled 360 x 240 prints:
    // upright at (330, 260), turned 7 degrees at (1000, 300), −12 at (700, 800).
    QStringList arguments{QStringLiteral("-size"), QStringLiteral("1600x1100"), QStringLiteral("xc:rgb(214,220,206)")};
    // x and y are the print's top left corner before turning, centre minus half of 360 x 240: 330
    // - 180 = 150 and 260 - 120 = 140. The string holds the distortion's centre, scale and angle
    // and must agree with them.
    const struct {
        int x, y;
        const char* centre_turn;
        const char* colour;
    } prints[] = {{150, 140, "330,260 1 0", "rgb(150,70,40)"},
                  {820, 180, "1000,300 1 7", "rgb(40,90,140)"},
                  {520, 680, "700,800 1 -12", "rgb(70,120,60)"}};
    // Each print gets its own transparent canvas the size of the bed. The negative extent offsets
    // push it to its place, the distortion turns it about its centre, and compositing then lays
    // only the print over the bed.
    for (const auto& print : prints) {
        arguments << QStringLiteral("(") << QStringLiteral("-size") << QStringLiteral("360x240")
                  << QString::fromLatin1(print.colour).prepend(QStringLiteral("xc:")) << QStringLiteral("-attenuate")
                  << QStringLiteral("0.5") << QStringLiteral("+noise") << QStringLiteral("Uniform")
                  << QStringLiteral("-alpha") << QStringLiteral("set") << QStringLiteral("-background")
                  << QStringLiteral("none") << QStringLiteral("-extent")
                  << QStringLiteral("1600x1100-%1-%2").arg(print.x).arg(print.y) << QStringLiteral("-virtual-pixel")
                  << QStringLiteral("transparent") << QStringLiteral("-distort") << QStringLiteral("SRT")
                  << QString::fromLatin1(print.centre_turn) << QStringLiteral(")") << QStringLiteral("-compose")
                  << QStringLiteral("over") << QStringLiteral("-composite");
    }
    // The density goes into the file as 150 pixels per inch, which makes a print 2.4 x 1.6 inches,
    // large enough for detection.
    arguments << QStringLiteral("-alpha") << QStringLiteral("off") << QStringLiteral("-units")
              << QStringLiteral("PixelsPerInch") << QStringLiteral("-density") << QStringLiteral("150") << scan;
    (void)test::tool_output(QStringLiteral("/usr/bin/convert"), arguments);
    // This folder does not exist yet; saving has to create it.
    const QString out = folder.filePath(QStringLiteral("photos"));
    const QByteArray scan_path = scan.toLocal8Bit();
    const test::ScopedEnv fake("VELMOR_FAKE_SCANNER_FILE", scan_path.constData());
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answerer;
    QString found;
    std::vector<QPoint> centres;
    answerer.expect(QStringLiteral("dividePhotosDialog"), [&](QWidget& dialog) {
        auto* pane = child<QWidget>(dialog, "dividePhotosPreviewPane");
        auto* count = child<QLabel>(dialog, "dividePhotosCountLabel");
        // Detection has already run when the dialog is handed over, so the first count needs no
        // waiting.
        found = count->text();
        // The rectangles are in the pane's own coordinates, so their centres can be used directly
        // as click positions.
        for (const QVariant& rect : pane->property("regionRectsView").toList()) {
            centres.push_back(rect.toRect().center());
        }
        // Remove one; a sensitivity change finds it again once the control rests.
        QTest::mouseClick(pane, Qt::LeftButton, {}, centres.at(1));
        QTest::keyClick(pane, Qt::Key_Delete);
        EXPECT_EQ(count->text(), QStringLiteral("Photos found: 2"));
        // Detection waits until the control has been still for a moment, so the count is the same
        // right after this call and rises to 3 only later.
        child<QSpinBox>(dialog, "dividePhotosSensitivitySpin")->setValue(60);
        EXPECT_EQ(count->text(), QStringLiteral("Photos found: 2"));  // not before 250 ms
        EXPECT_TRUE(test::wait_until([count] { return count->text() == QStringLiteral("Photos found: 3"); }));
        // A region drawn by hand on the bare bed survives the next detection,
        // and the prints it does not cover are not found twice.
        const double scale = std::min((pane->width() - 24.0) / 1600, (pane->height() - 24.0) / 1100);
        const auto at = [&](double x, double y) {
            return QPoint(static_cast<int>(std::lround((pane->width() - 24.0 - scale * 1600) / 2 + 12 + x * scale)),
                          static_cast<int>(std::lround((pane->height() - 24.0 - scale * 1100) / 2 + 12 + y * scale)));
        };
        // This area is bare bed: the lowest print ends near x 900 and the turned one above near y
        // 440, so the drag starts on no region and draws a new one.
        drag(*pane, at(1150, 700), at(1450, 950));
        EXPECT_EQ(count->text(), QStringLiteral("Photos found: 4"));
        EXPECT_GE(pane->property("selectedRegionIndex").toInt(), 0);  // the drawn one
        child<QSpinBox>(dialog, "dividePhotosSensitivitySpin")->setValue(55);
        // A detection resets the pane's selection.
        EXPECT_TRUE(test::wait_until([pane] { return pane->property("selectedRegionIndex").toInt() < 0; }));
        EXPECT_EQ(count->text(), QStringLiteral("Photos found: 4"));
        // The point is the centre of the drawn region: halfway between 1150 and 1450, and between
        // 700 and 950. Removing it leaves just the three prints to be saved.
        QTest::mouseClick(pane, Qt::LeftButton, {}, at(1300, 825));
        QTest::keyClick(pane, Qt::Key_Delete);
        EXPECT_EQ(count->text(), QStringLiteral("Photos found: 3"));

        // Only straightening is wanted here. The sizes checked at the end depend on each print
        // being turned back, without a perspective correction.
        child<QCheckBox>(dialog, "dividePhotosStraightenCheck")->setChecked(true);
        child<QCheckBox>(dialog, "dividePhotosPerspectiveCheck")->setChecked(false);
        child<QRadioButton>(dialog, "dividePhotosSaveFolderRadio")->setChecked(true);
        child<QLineEdit>(dialog, "dividePhotosFolderEdit")->setText(out);
        divide_button(dialog)->click();
    });
    answerer.expect(QStringLiteral("dividePhotosSavedMessageBox"),
                    [](QWidget& widget) { static_cast<QMessageBox&>(widget).button(QMessageBox::Ok)->click(); });
    // After the saved message the command asks whether to scan again. No ends it, so one round of
    // answers is enough.
    answerer.expect(QStringLiteral("dividePhotosScanAgainMessageBox"),
                    [](QWidget& widget) { static_cast<QMessageBox&>(widget).button(QMessageBox::No)->click(); });
    window.import_and_divide_from_scanner();
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(found, QStringLiteral("Photos found: 3"));
    ASSERT_EQ(centres.size(), 3U);
    // Reading order: the top row left to right, then the lower print.
    EXPECT_LT(centres[0].x(), centres[1].x());
    // The first two prints share the upper row, and the third lies below both although its x is
    // between theirs.
    EXPECT_LT(centres[1].y(), centres[2].y());
    EXPECT_GT(centres[2].y(), centres[0].y());
    const QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files, (QStringList{"photo_001.png", "photo_002.png", "photo_003.png"}));
    for (const QString& file : files) {
        // The size comes as width, an x and height, for example 360x240, and must split into
        // exactly two numbers.
        const QStringList size = test::identified_size(QDir(out).filePath(file)).split(QLatin1Char('x'));
        ASSERT_EQ(size.size(), 2);
        // This shows that the prints were turned and not just cut out: the upright box around the
        // print turned 12 degrees would be about 402 x 310.
        EXPECT_NEAR(size[0].toInt(), 360, 4) << file.toStdString();  // upright, within a reduction step a side
        EXPECT_NEAR(size[1].toInt(), 240, 4) << file.toStdString();
    }
}

}  // namespace
}  // namespace velmor::ui

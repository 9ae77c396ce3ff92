// Image > Trim and Image > Rotate Arbitrary on the real main window, their
// dialogs answered with QTest: bounds agree with ImageMagick's -fuzz -trim of
// the flattened image at every depth and in gray, turned canvas sizes with
// -rotate; one undo step each, the settings written on OK only, refusals and
// failed workers leave the document as it was.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSize>
#include <QStringList>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/edit/trim.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/sample_access.h"
#include "core/process/thread_start.h"
#include "core/model/smart_filter_stack.h"
#include "support/document_flatten.h"
#include "support/layer_fixtures.h"
#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Opens documents with known pixels in a test window, runs the Trim and Rotate commands through
// their dialogs and checks canvas size, status text, undo steps and settings. picture and
// document_of build the input, answer_trim and answer_rotate queue the dialog's answers, and
// harness.trigger then runs the command. Answers have to be queued before the trigger, because the
// results are read as soon as it returns. Expected sizes are written out as numbers and, for the
// main trim and rotate cases, also compared with ImageMagick's output. Later tests cover refusals,
// failing edits and requests that arrive while an edit is running.
[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

template <typename T>
T* child(QWidget& dialog, const char* name) {
    return &test::dialog_child<T>(dialog, name);
}

// Check boxes and radio buttons are clicked on their indicator.
void click(QWidget& dialog, const char* name) {
    QAbstractButton* button = child<QAbstractButton>(dialog, name);
    // A fatal assertion returns from this helper only; the calling test goes on.
    ASSERT_NE(button, nullptr);
    // A check box or radio button can be wider than its indicator and label, and a click at the
    // center of a wide one could land where it does not toggle.
    const bool indicator = qobject_cast<QPushButton*>(button) == nullptr;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      indicator ? QPoint(6, button->height() / 2) : button->rect().center());
}

// An 8-bit picture: `border` everywhere, `content` pixels given by position.
struct Pixel {
    int x;
    int y;
    std::array<std::uint8_t, 4> rgba;
};

// Fills the border first and then writes the content over it, so for a repeated position the last
// entry wins. Positions are not checked and must lie inside the picture.
[[nodiscard]] PixelBuffer picture(int width, int height, std::array<std::uint8_t, 4> border,
                                  const std::vector<Pixel>& content) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Four bytes per pixel, so pixel x starts at byte x * 4 of its row.
            std::copy(border.begin(), border.end(), pixels.row(y).data() + x * 4);
        }
    }
    for (const Pixel& p : content) {
        std::copy(p.rgba.begin(), p.rgba.end(), pixels.row(p.y).data() + p.x * 4);
    }
    return pixels;
}

// Builds a document with a single layer holding the picture. Other depths are converted from the
// 8-bit pixels, so the cases at different depths start from the same colors.
[[nodiscard]] Document document_of(const PixelBuffer& eight, PixelFormat format) {
    Document document(eight.width(), eight.height(), format);
    PixelBuffer pixels = format.depth == BitDepth::u8
                             ? eight
                             : convert_pixel_buffer_depth(eight, format.depth, SampleKind::color);
    document.add_layer(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    return document;
}

// ImageMagick's trim box of an image written as PNG, as "WxH+X+Y".
[[nodiscard]] QString magick_trim_box(const QImage& image, double fuzz_percent) {
    QTemporaryDir folder;
    // The helper returns a value, so it cannot use the fatal ASSERT macros; a failure here is
    // recorded and the function carries on.
    EXPECT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("flat.png"));
    EXPECT_TRUE(image.save(path));
    // The %@ format prints the box a trim would keep without trimming the image. A tolerance of 20
    // steps arrives here as 20 * 100 / 255, written as 7.8431%.
    return test::tool_output(QStringLiteral("convert"),
                             {path, QStringLiteral("-fuzz"), QString::number(fuzz_percent, 'f', 4) + QLatin1Char('%'),
                              QStringLiteral("-format"), QStringLiteral("%@"), QStringLiteral("info:")});
}

// Uses the same WxH+X+Y form as ImageMagick, so both results can be compared with one expected
// string.
[[nodiscard]] QString box_text(const Rect& box) {
    return QStringLiteral("%1x%2+%3+%4").arg(box.width).arg(box.height).arg(box.x).arg(box.y);
}

// Answers the Trim dialog with a basis, a tolerance and the sides, clicking OK.
void answer_trim(test::DialogAnswerer& answers, const char* basis, int tolerance,
                 std::array<bool, 4> sides = {true, true, true, true}) {
    // Captures by value, because the answer runs when the dialog opens, after this function has
    // returned.
    answers.expect(QStringLiteral("velmorTrimDialog"), [=](QWidget& dialog) {
        click(dialog, basis);
        child<QSpinBox>(dialog, "trimToleranceSpin")->setValue(tolerance);
        // The order must match the sides array: top, bottom, left, right.
        const char* names[] = {"trimTopCheck", "trimBottomCheck", "trimLeftCheck", "trimRightCheck"};
        for (std::size_t i = 0; i < 4; ++i) {
            child<QCheckBox>(dialog, names[i])->setChecked(sides[i]);
        }
        click(dialog, "trimOkButton");
    });
}

struct TrimRotate : ::testing::Test {
    test::WindowHarness harness;
    // Bound to the harness's window, so harness has to stay declared before it.
    MainWindow& window = harness.window();
    // Counts the undo steps of the session in front. It needs an open document, and its answer
    // refers to another one once a further document is added.
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }
};

// Content differs from the border in one channel only, by 5 or by 40, so a
// tolerance of 20 and a fuzz of 20/255 agree whatever ImageMagick's distance.
TEST_F(TrimRotate, TrimBoundsMatchImageMagickAtEveryDepth) {
    // Two pixels differ from the border by 40 and two by 5. At tolerance 0 all four count: columns
    // 1 to 19 and rows 3 to 15 give 19x13+1+3. At 20 only the first two count: columns 4 to 15 and
    // rows 3 to 11 give 12x9+4+3.
    const PixelBuffer eight = picture(23, 17, {200, 200, 200, 255},
                                      {{4, 3, {240, 200, 200, 255}}, {15, 11, {200, 200, 160, 255}},
                                       {19, 14, {205, 200, 200, 255}}, {1, 15, {200, 195, 200, 255}}});
    struct Case {
        const char* what;
        PixelFormat format;
        int tolerance;
        const char* expected;
    };
    // The tolerance is given in 8-bit steps at every depth, so the 16-bit and 32-bit cases expect
    // the same box as the 8-bit one.
    const Case cases[] = {
        {"8-bit exact", PixelFormat::rgba8(), 0, "19x13+1+3"},
        {"8-bit", PixelFormat::rgba8(), 20, "12x9+4+3"},
        {"16-bit", PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, 20, "12x9+4+3"},
        {"32-bit", PixelFormat{ColorMode::rgb, BitDepth::f32, 4}, 20, "12x9+4+3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document document = document_of(eight, c.format);
        // Has to run before the document is moved into the harness on the next statement.
        EXPECT_EQ(magick_trim_box(test::flatten_rgba64(document), c.tolerance * 100.0 / 255.0),
                  QString::fromLatin1(c.expected));
        DocumentSession& session = harness.add_document(std::move(document));
        test::DialogAnswerer answers;
        answer_trim(answers, "trimTopLeftRadio", c.tolerance);
        harness.trigger(QStringLiteral("image.trim"));
        ASSERT_TRUE(answers.all_answered());
        // Keeps the part before the first plus sign, so 12x9+4+3 becomes 12x9; the offset cannot
        // be read from the canvas size.
        const QString size = QString::fromLatin1(c.expected).section(QLatin1Char('+'), 0, 0);
        EXPECT_EQ(QStringLiteral("%1x%2").arg(session.document.width()).arg(session.document.height()), size);
        EXPECT_EQ(status(window),
                  QStringLiteral("Trimmed to %1 x %2").arg(session.document.width()).arg(session.document.height()));
        EXPECT_EQ(session.history.current_label, QStringLiteral("Trim"));
    }
}

// A gray picture without alpha is opaque and trims by its gray values, as
// ImageMagick trims the same picture written as 8- and 16-bit gray PNG.
TEST(TrimBoundsOfGray, APictureWithoutAlphaMatchesImageMagick) {
    PixelBuffer gray(23, 17, PixelFormat::gray8());
    std::fill(gray.data().begin(), gray.data().end(), std::uint8_t{200});
    gray.row(3)[4] = 240;
    gray.row(11)[15] = 160;
    gray.row(14)[19] = 205;
    QImage image(23, 17, QImage::Format_Grayscale8);
    for (int y = 0; y < 17; ++y) {
        // Copied row by row because QImage pads its scan lines to a multiple of four bytes: 23
        // gray bytes occupy 24.
        std::copy_n(gray.row(y).data(), 23, image.scanLine(y));
    }
    struct Case {
        int tolerance;
        const char* expected;
    };
    // 5 and 40 steps lie far on either side of 20, whatever ImageMagick's distance.
    const Case cases[] = {{0, "16x12+4+3"}, {20, "12x9+4+3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tolerance);
        const std::optional<Rect> kept = trim_bounds(gray, TrimBasis::top_left, TrimSides{}, c.tolerance);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(box_text(*kept), QString::fromLatin1(c.expected));
        // The 16-bit image is converted from the 8-bit one, so the same percentage has to give the
        // same box for both.
        for (const QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_Grayscale16}) {
            EXPECT_EQ(magick_trim_box(image.convertToFormat(format), c.tolerance * 100.0 / 255.0),
                      QString::fromLatin1(c.expected))
                << format;
        }
        EXPECT_EQ(trim_bounds(gray, TrimBasis::transparent, TrimSides{}, c.tolerance), (Rect{0, 0, 23, 17}))
            << "nothing in a picture without alpha is transparent";
    }
}

TEST_F(TrimRotate, TrimIsOneStepAndWritesItsSettingsOnlyOnOk) {
    const PixelBuffer pixels = picture(20, 10, {0, 0, 0, 0}, {{3, 2, {9, 9, 9, 255}}, {8, 6, {9, 9, 9, 40}}});
    DocumentSession& session = harness.add_document(document_of(pixels, PixelFormat::rgba8()));
    const std::size_t before = steps();

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorTrimDialog"), [](QWidget& dialog) {
        EXPECT_TRUE(child<QRadioButton>(dialog, "trimTransparentRadio")->isChecked()) << "the default basis";
        EXPECT_TRUE(child<QRadioButton>(dialog, "trimTransparentRadio")->isEnabled());
        // Changes the basis before cancelling, so a dialog that saved its state on Cancel would be
        // caught by the check of the setting below.
        click(dialog, "trimBottomRightRadio");
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("image.trim"));
    EXPECT_FALSE(harness.setting(QStringLiteral("trim/basedOn")).isValid()) << "Cancel writes nothing";
    EXPECT_EQ(steps(), before);

    // Alpha 40 is within a tolerance of 50: only the opaque pixel stays, on the chosen sides.
    answer_trim(answers, "trimTransparentRadio", 50, {true, false, true, false});
    harness.trigger(QStringLiteral("image.trim"));
    ASSERT_TRUE(answers.all_answered());
    // Only top and left are trimmed. The opaque pixel at column 3, row 2 removes 3 columns and 2
    // rows, so 20 x 10 becomes 17 x 8, and the empty right and bottom margins stay.
    EXPECT_EQ(session.document.width(), 17);
    EXPECT_EQ(session.document.height(), 8);
    EXPECT_EQ(status(window), QStringLiteral("Trimmed to 17 x 8"));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Trim"));
    EXPECT_EQ(harness.setting(QStringLiteral("trim/basedOn")).toString(), QStringLiteral("transparent"));
    EXPECT_EQ(harness.setting(QStringLiteral("trim/tolerance")).toInt(), 50);
    EXPECT_FALSE(harness.setting(QStringLiteral("trim/bottom")).toBool());
    EXPECT_TRUE(harness.setting(QStringLiteral("trim/left")).toBool());
    window.undo();
    EXPECT_EQ(session.document.width(), 20);
}

TEST_F(TrimRotate, NothingToTrimIsToldAndChangesNothing) {
    constexpr std::array<std::uint8_t, 4> kClear{0, 0, 0, 0};
    constexpr std::array<std::uint8_t, 4> kSlate{50, 60, 70, 255};
    struct Case {
        std::array<std::uint8_t, 4> border;
        std::vector<Pixel> content;
        const char* basis;
        int tolerance;
        std::array<bool, 4> sides;
        const char* message;
    };
    // The content pixels in the second and fourth cases differ from the border by 5, inside the
    // tolerance of 9, which gives a different message from an image with no content at all. In the
    // last case the pixel lies in the top row and only the top may be trimmed, so nothing can go
    // although the other sides have margins.
    const Case cases[] = {
        {kClear, {}, "trimTransparentRadio", 0, {true, true, true, true},
         "Nothing to trim: the image has no visible pixels"},
        {kClear, {{4, 3, {9, 9, 9, 5}}}, "trimTransparentRadio", 9, {true, true, true, true},
         "Nothing to trim: every pixel is transparent within the tolerance. Lower the Tolerance."},
        {kSlate, {}, "trimTopLeftRadio", 0, {true, true, true, true}, "Nothing to trim: the whole image is one color"},
        {kSlate, {{4, 3, {55, 60, 70, 255}}}, "trimBottomRightRadio", 9, {true, true, true, true},
         "Nothing to trim: every pixel is within the tolerance of the trim color. Lower the Tolerance."},
        {kSlate, {{4, 0, {55, 60, 70, 255}}}, "trimTopLeftRadio", 0, {true, false, false, false},
         "Nothing to trim on the chosen sides"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DocumentSession& session = harness.add_document(document_of(picture(9, 7, c.border, c.content), PixelFormat::rgba8()));
        // Taken after the document is added, so it belongs to the session this case works on.
        const std::size_t before = steps();
        test::DialogAnswerer answers;
        answer_trim(answers, c.basis, c.tolerance, c.sides);
        harness.trigger(QStringLiteral("image.trim"));
        ASSERT_TRUE(answers.all_answered());
        EXPECT_EQ(status(window), QString::fromLatin1(c.message));
        EXPECT_EQ(session.document.width(), 9);
        EXPECT_EQ(steps(), before);
    }
}

TEST_F(TrimRotate, TheTrimDialogOpensOnWhatTheImageAllows) {
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("trim/basedOn"), QStringLiteral("transparent"));
    // Above the largest tolerance the dialog accepts, to show that a stored value is limited to
    // 255 when it is loaded.
    settings.setValue(QStringLiteral("trim/tolerance"), 300);
    // Written out before the command runs, so that the dialog finds these values.
    settings.sync();
    harness.add_document(document_of(picture(6, 6, {10, 10, 10, 255}, {{2, 2, {99, 9, 9, 255}}}), PixelFormat::rgba8()));
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorTrimDialog"), [](QWidget& dialog) {
        auto* transparent = child<QRadioButton>(dialog, "trimTransparentRadio");
        EXPECT_FALSE(transparent->isEnabled()) << "an opaque image has no transparent basis";
        EXPECT_EQ(transparent->toolTip(), QStringLiteral("The image has no transparent pixels"));
        EXPECT_TRUE(child<QRadioButton>(dialog, "trimTopLeftRadio")->isChecked());
        EXPECT_EQ(child<QSpinBox>(dialog, "trimToleranceSpin")->value(), 255);
        auto* ok = child<QPushButton>(dialog, "trimOkButton");
        // The boxes start checked and each click clears one. OK is tested before each click, so it
        // has to stay enabled while at least one side is left.
        for (const char* name : {"trimTopCheck", "trimBottomCheck", "trimLeftCheck", "trimRightCheck"}) {
            EXPECT_TRUE(ok->isEnabled()) << name;
            click(dialog, name);
        }
        EXPECT_FALSE(ok->isEnabled()) << "no side left to trim";
        click(dialog, "trimRightCheck");
        EXPECT_TRUE(ok->isEnabled());
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("image.trim"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(harness.setting(QStringLiteral("trim/tolerance")).toInt(), 300) << "nothing written on Cancel";
}

TEST_F(TrimRotate, GeometryRefusalsStopBothCommands) {
    Document filtered = document_of(picture(8, 8, {0, 0, 0, 0}, {{2, 2, {9, 9, 9, 255}}}), PixelFormat::rgba8());
    Layer with_stack(filtered.allocate_layer_id(), "f", PixelBuffer(2, 2, PixelFormat::rgba8()));
    // An empty stack is enough to have the layer refused.
    with_stack.set_smart_filter_stack(SmartFilterStack{});
    filtered.add_layer(std::move(with_stack));
    DocumentSession& session = harness.add_document(std::move(filtered));
    const std::size_t before = steps();
    test::DialogAnswerer answers;
    // Both dialogs in this part are answered with OK, so the refusal comes after the dialog and
    // not in place of it.
    answer_trim(answers, "trimTransparentRadio", 0);
    harness.trigger(QStringLiteral("image.trim"));
    EXPECT_EQ(status(window), QStringLiteral("Rasterize Smart Filters before changing document geometry"));
    answers.expect(QStringLiteral("velmorRotateCanvasDialog"), [](QWidget& dialog) {
        child<QDoubleSpinBox>(dialog, "rotateCanvasAngleSpin")->setValue(30.0);
        static_cast<QDialog&>(dialog).accept();
    });
    // Both commands give the same refusal, so without clearing it the text left by Trim would
    // satisfy the check for Rotate.
    window.statusBar()->clearMessage();
    harness.trigger(QStringLiteral("image.rotate_arbitrary"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(status(window), QStringLiteral("Rasterize Smart Filters before changing document geometry"));
    EXPECT_EQ(session.document.width(), 8);
    EXPECT_EQ(steps(), before);

    // The second document has an artboard and no filters. No dialog answer is queued for its trim,
    // unlike the one above.
    Document boards = document_of(picture(8, 8, {0, 0, 0, 0}, {{2, 2, {9, 9, 9, 255}}}), PixelFormat::rgba8());
    Layer board(boards.allocate_layer_id(), "Artboard", LayerKind::group);
    LayerArtboard artboard;
    artboard.bounds = Rect{0, 0, 4, 4};
    board.set_artboard(artboard);
    boards.add_layer(std::move(board));
    harness.add_document(std::move(boards));
    harness.trigger(QStringLiteral("image.trim"));
    EXPECT_EQ(status(window),
              QStringLiteral("Crop does not apply to a document with artboards; resize an artboard with the Artboard tool"));
}

// Opens the Rotate Canvas dialog, checks its start and answers it.
void answer_rotate(test::DialogAnswerer& answers, double angle, bool clockwise) {
    answers.expect(QStringLiteral("velmorRotateCanvasDialog"), [=](QWidget& dialog) {
        auto* spin = child<QDoubleSpinBox>(dialog, "rotateCanvasAngleSpin");
        // Checked each time the dialog opens, so a loop over several angles also shows that the
        // last angle and direction are not carried over.
        EXPECT_EQ(spin->value(), 0.0);
        EXPECT_TRUE(child<QRadioButton>(dialog, "rotateCanvasClockwiseRadio")->isChecked());
        spin->setValue(angle);
        if (!clockwise) {
            click(dialog, "rotateCanvasCounterclockwiseRadio");
        }
        static_cast<QDialog&>(dialog).accept();
    });
}

// ImageMagick's -rotate shears three times and pads its canvas by up to a
// few pixels; the canvas here is the rounded bounding box of the turned one.
TEST_F(TrimRotate, RotateArbitraryGrowsTheCanvasToHoldTheTurnedImage) {
    struct Case {
        int width;
        int height;
        double angle;
        bool clockwise;
        QSize expected;
        const char* message;
    };
    // A w x h canvas becomes w*|cos| + h*|sin| wide and w*|sin| + h*|cos| high, rounded. For 64 x
    // 40 at 30 degrees that is 75.43 by 66.64, hence 75 x 67; for 37 x 21 at 123.45 degrees it is
    // 37.92 by 42.45, hence 38 x 42.
    const Case cases[] = {
        {400, 300, 90.0, true, {300, 400}, "Rotated canvas 90.00 degrees clockwise"},
        {100, 100, 45.0, true, {141, 141}, "Rotated canvas 45.00 degrees clockwise"},
        {64, 40, 30.0, false, {75, 67}, "Rotated canvas 30.00 degrees counterclockwise"},
        {37, 21, 123.45, true, {38, 42}, "Rotated canvas 123.45 degrees clockwise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DocumentSession& session =
            harness.add_document(document_of(picture(c.width, c.height, {90, 120, 150, 255}, {}), PixelFormat::rgba8()));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("in.png"));
        // Saved before the command runs, so ImageMagick turns the original image and not the
        // result.
        ASSERT_TRUE(test::flatten_rgba64(session.document).save(path));
        // ImageMagick turns clockwise for a positive angle, so a counterclockwise case passes the
        // angle negated.
        const QStringList turned =
            test::tool_output(QStringLiteral("convert"),
                              {path, QStringLiteral("-rotate"), QString::number(c.clockwise ? c.angle : -c.angle, 'f', 2),
                               QStringLiteral("-format"), QStringLiteral("%w %h"), QStringLiteral("info:")})
                .split(QLatin1Char(' '));
        // Fatal, because both entries are indexed below.
        ASSERT_EQ(turned.size(), 2);
        const std::size_t before = steps();
        test::DialogAnswerer answers;
        answer_rotate(answers, c.angle, c.clockwise);
        harness.trigger(QStringLiteral("image.rotate_arbitrary"));
        ASSERT_TRUE(answers.all_answered());
        const QSize size(session.document.width(), session.document.height());
        EXPECT_EQ(size, c.expected);
        // Compares width and height in turn: ours may not exceed ImageMagick's and may be at most
        // 4 pixels smaller.
        for (const auto& [ours, theirs] : {std::pair{size.width(), turned[0].toInt()}, std::pair{size.height(), turned[1].toInt()}}) {
            EXPECT_LE(ours, theirs);
            EXPECT_LE(theirs - ours, 4) << "ImageMagick's padding";
        }
        EXPECT_EQ(status(window), QString::fromLatin1(c.message));
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Rotate canvas"));
        // The lock that holds back edits while the command works has to be released once it has
        // finished.
        EXPECT_FALSE(window.preview_dialog_edit_locked());
    }
}

TEST_F(TrimRotate, WholeTurnsRecordNothing) {
    DocumentSession& session = harness.add_document(document_of(picture(9, 5, {1, 2, 3, 255}, {}), PixelFormat::rgba8()));
    // 0.004 degrees is less than the two decimals of the status text can show, and counts as no
    // turn like 0 and 360. The document stays unchanged, so one serves all three angles.
    for (const double angle : {0.0, 360.0, 0.004}) {
        const std::size_t before = steps();
        test::DialogAnswerer answers;
        answer_rotate(answers, angle, true);
        harness.trigger(QStringLiteral("image.rotate_arbitrary"));
        ASSERT_TRUE(answers.all_answered());
        EXPECT_EQ(steps(), before) << angle;
        EXPECT_EQ(session.document.width(), 9) << angle;
    }
}

// Called directly: without a document the menu entries are disabled.
TEST_F(TrimRotate, WithoutADocumentBothCommandsDoNothing) {
    test::DialogAnswerer answers;
    EXPECT_NO_THROW(window.rotate_canvas_arbitrary());
    EXPECT_NO_THROW(window.trim_canvas_dialog());
    // Gives a dialog opened through a queued event the chance to appear before the list of
    // answered dialogs is checked.
    QApplication::processEvents();
    EXPECT_TRUE(answers.answered().empty());
    EXPECT_FALSE(window.has_active_document());
}

// Without a thread for the worker the edit runs on this thread and still
// lands; a failing edit is told and leaves the document without a step.
TEST_F(TrimRotate, WorkerFailuresLeaveTheDocumentUnchanged) {
    DocumentSession& session =
        harness.add_document(document_of(picture(400, 300, {1, 2, 3, 255}, {}), PixelFormat::rgba8()));
    test::DialogAnswerer answers;
    answer_rotate(answers, 90.0, true);
    // Makes the next thread start fail; the reset to 0 after the command lets later edits start
    // their threads again.
    fail_task_thread_starts(1);
    harness.trigger(QStringLiteral("image.rotate_arbitrary"));
    fail_task_thread_starts(0);
    ASSERT_TRUE(answers.all_answered());
    // 400 x 300 turned by 90 degrees gives 300 x 400, which shows that the edit was applied
    // without a worker thread.
    EXPECT_EQ(session.document.width(), 300);
    EXPECT_EQ(session.document.height(), 400);
    EXPECT_EQ(status(window), QStringLiteral("Rotated canvas 90.00 degrees clockwise"));

    // Counted after the successful turn, so the failing edits below are measured against the
    // turned document.
    const std::size_t before = steps();
    struct Case {
        std::function<bool(Document&)> edit;
        const char* message;
    };
    const Case cases[] = {
        {[](Document&) -> bool { throw std::bad_alloc(); }, "Not enough memory to change the document"},
        {[](Document&) -> bool {
             // what() joins the given text with the platform's own description of the error code,
             // which supplies the last part of the expected message.
             throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                     "thread constructor failed");
         },
         "The document could not be changed: thread constructor failed: Resource temporarily unavailable"},
        {[](Document&) -> bool { throw std::runtime_error("edit failed"); },
         "The document could not be changed: edit failed"},
    };
    for (const Case& c : cases) {
        // Calls the shared edit function without a dialog. An exception thrown by the edit has to
        // come back as an empty result and a status message, not leave the call.
        EXPECT_FALSE(window.changed_document_with_processing(c.edit).has_value()) << c.message;
        EXPECT_EQ(status(window), QString::fromLatin1(c.message));
        EXPECT_FALSE(window.preview_dialog_edit_locked()) << c.message;
    }
    EXPECT_EQ(session.document.width(), 300);
    EXPECT_EQ(steps(), before);
}

// The wait runs timers from its start, input held back; one that asks to
// switch to or close a document meanwhile is refused, so the turned document
// stays in front and is the only one that changes.
TEST_F(TrimRotate, ASwitchOrCloseAskedForDuringTheWaitIsRefused) {
    DocumentSession& first =
        harness.add_document(document_of(picture(40, 20, {1, 2, 3, 255}, {}), PixelFormat::rgba8()));
    DocumentSession& second =
        harness.add_document(document_of(picture(10, 10, {1, 2, 3, 255}, {}), PixelFormat::rgba8()));
    // Adding the second document brought it to the front; the first has to be there again, since
    // the command works on the active session.
    window.activate_document_session(first);
    const std::size_t before = steps();
    // A ten-minute overlay delay keeps the busy overlay from appearing, while the 400 ms delay
    // below keeps the edit running long enough for the 50 ms timer to fire during it.
    const test::ScopedEnv overlay("VELMOR_PROCESSING_OVERLAY_DELAY_MS", "600000");
    const test::ScopedEnv delay("VELMOR_PROCESSING_RENDER_TEST_DELAY_MS", "400");
    bool asked = false;
    // This and the overlay flag start with the value the test does not expect, so a callback that
    // never ran cannot pass for a refusal.
    bool closed = true;
    bool overlay_shown = true;
    std::int64_t in_front = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &window, [&] {
        window.activate_document_session(second);
        // Read right after the request to switch, while the edit is still running, so a switch
        // that was undone later would show up too.
        in_front = window.session().id;
        closed = window.close_active_document();
        overlay_shown = window.active_canvas()->processing_overlay_visible();
        asked = true;
    });
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorRotateCanvasDialog"), [&timer](QWidget& dialog) {
        child<QDoubleSpinBox>(dialog, "rotateCanvasAngleSpin")->setValue(30.0);
        // Started just before the dialog is accepted, so that the 50 ms run out in the wait for
        // the edit and not while the dialog is open.
        timer.start(50);
        static_cast<QDialog&>(dialog).accept();
    });
    harness.trigger(QStringLiteral("image.rotate_arbitrary"));
    ASSERT_TRUE(asked) << "the timer ran inside the wait";
    EXPECT_FALSE(overlay_shown) << "long before the busy overlay";
    EXPECT_EQ(in_front, first.id);
    EXPECT_FALSE(closed);
    EXPECT_EQ(window.session().id, first.id);
    // 40 x 20 turned by 30 degrees measures 44.64 by 37.32, rounded to 45 x 37.
    EXPECT_EQ(first.document.width(), 45);
    EXPECT_EQ(first.document.height(), 37);
    // Reads the first document's own history, so the count does not depend on which session is in
    // front.
    EXPECT_EQ(first.history.undo_states.size(), before + 1);
    EXPECT_EQ(second.document.width(), 10);
    EXPECT_EQ(status(window), QStringLiteral("Rotated canvas 30.00 degrees clockwise"));
}

}  // namespace
}  // namespace velmor::ui

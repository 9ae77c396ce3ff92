// Palette files: Load Palette and Save Palette through their real dialogs,
// the formats chosen from the name or the filter, the PNG swatch strip read
// back with ImageMagick, the entry name prompt and the swatch drawing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

#include "support/window_harness.h"
#include "ui/dialogs/palette_files.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;

// A preferences folder and a folder for the palette files, both the test's own.
struct PaletteFolders {
    // The settings folder is a member and so exists before this body runs; the destructor clears
    // the root before that folder is removed.
    PaletteFolders() { set_app_settings_root(settings.path()); }
    ~PaletteFolders() { set_app_settings_root(QString()); }
    [[nodiscard]] QString file(const QString& name) const { return QDir(files.path()).filePath(name); }
    // Returns the full path. The file is closed, and its bytes flushed, when the local QFile goes
    // out of scope, so a caller can read it back at once. The open is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    [[nodiscard]] QString write(const QString& name, const QByteArray& bytes) const {
        QFile out(file(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
    // A file that cannot be opened reads as empty, so a missing file shows up as a failed
    // comparison of its first bytes.
    [[nodiscard]] static QByteArray read(const QString& path) {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir settings;
    QTemporaryDir files;
    QWidget parent;
};

// Builds an answer that fills in a file dialog and confirms it. The strings are captured by value
// because the answer runs later, when the dialog is up, and the arguments may be temporaries. An
// empty filter leaves the dialog's own selection alone.
DialogAnswerer::Answer choose(const QString& folder, const QString& name, const QString& filter = QString()) {
    return [folder, name, filter](QWidget& widget) {
        auto& dialog = static_cast<QFileDialog&>(widget);
        dialog.setDirectory(folder);
        if (!filter.isEmpty()) {
            dialog.selectNameFilter(filter);
        }
        // This is the object name of the name field in Qt's own file dialog, so the answer depends
        // on that dialog being shown and not a native one.
        auto* edit = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // The name goes in after the folder and the filter, so Return confirms the typed text in
        // the state those two set up.
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Answers the next message box with OK and keeps its text.
void expect_warning(DialogAnswerer& answers, QString* shown) {
    // The box is recognised by its type, not by an object name, so any message box that appears
    // next is taken. The string behind the pointer has to live until the box was answered.
    answers.expect_matching(
        QStringLiteral("warning"), [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) != nullptr; },
        [shown](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            *shown = box.windowTitle() + u'|' + box.text();
            // Clicking OK ends the modal box; without it the call under test would not return.
            box.button(QMessageBox::Ok)->click();
        });
}

// The channels differ enough to expose a swapped order: {1, 2, 3} has three different values, and
// the second colour has green alone.
const std::vector<RgbColor> kThree{{255, 0, 0}, {0, 128, 0}, {1, 2, 3}};

TEST(PaletteFiles, DescriptionsGiveTheNameThenCodeAndChannels) {
    struct Case {
        RgbColor color;
        const char* name;
        const char* expected;
    };
    // Channels are written as two upper-case hex digits: 10, 171, 205 becomes 0A, AB, CD. An empty
    // name drops the first line altogether instead of leaving it blank.
    for (const Case& c : std::vector<Case>{{{255, 0, 0}, "", "#FF0000\nRGB: 255, 0, 0"},
                                           {{255, 0, 0}, "Red", "Red\n#FF0000\nRGB: 255, 0, 0"},
                                           {{10, 171, 205}, "Blé", "Blé\n#0AABCD\nRGB: 10, 171, 205"}}) {
        EXPECT_EQ(palette_color_description(c.color, c.name), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(PaletteFiles, NamesAreSingleLinesOfAtMost4096Bytes) {
    struct Case {
        QString name;
        bool accepted;
    };
    // The limit counts UTF-8 bytes, not characters. The euro sign takes three bytes, so 1365 of
    // them make 4095 and pass, while 1366 make 4098 and fail although the string is far shorter
    // than 4096 characters. Line breaks and a NUL are refused at any length, and an empty name is
    // accepted.
    for (const Case& c : std::vector<Case>{{QString(4096, u'a'), true},
                                           {QString(4097, u'a'), false},
                                           {QString(1366, QChar(0x20ac)), false},
                                           {QString(1365, QChar(0x20ac)), true},
                                           {QStringLiteral("two\nlines"), false},
                                           {QStringLiteral("carriage\rreturn"), false},
                                           {QStringLiteral("nul") + QChar(u'\0'), false},
                                           {QString(), true}}) {
        EXPECT_EQ(acceptable_palette_color_name(c.name), c.accepted) << c.name.size();
    }
}

TEST(PaletteFiles, TheNamePromptTrimsAndAsksAgainAfterARefusal) {
    PaletteFolders f;
    DialogAnswerer answers;
    QString title;
    // The answers are queued in the order the boxes will appear: name, warning, name again. They
    // must be queued before the call, because it returns only after the last box has closed.
    answers.expect(QStringLiteral("paletteColorNameDialog"), [&title](QWidget& widget) {
        auto& dialog = static_cast<QInputDialog&>(widget);
        title = dialog.windowTitle();
        // One byte over the limit, which is enough for a refusal.
        dialog.setTextValue(QString(4097, u'x'));
        dialog.accept();
    });
    QString warning;
    expect_warning(answers, &warning);
    answers.expect(QStringLiteral("paletteColorNameDialog"), [](QWidget& widget) {
        auto& dialog = static_cast<QInputDialog&>(widget);
        // The second prompt still holds the refused text, so the user can shorten it instead of
        // typing it again.
        EXPECT_EQ(dialog.textValue().size(), 4097);
        dialog.setTextValue(QStringLiteral("  Sky blue  "));
        dialog.accept();
    });
    // The title follows the current name: "Old" gives Rename, and the empty name further down
    // gives Set Name.
    EXPECT_EQ(prompt_palette_color_name(&f.parent, QStringLiteral("Old")), std::optional(QStringLiteral("Sky blue")));
    EXPECT_EQ(title, QStringLiteral("Rename"));
    EXPECT_EQ(warning, QStringLiteral("Color name|Use a single line of at most 4096 UTF-8 bytes."));

    answers.expect(QStringLiteral("paletteColorNameDialog"), [&title](QWidget& widget) {
        auto& dialog = static_cast<QInputDialog&>(widget);
        title = dialog.windowTitle();
        dialog.setTextValue(QStringLiteral("   "));
        dialog.accept();
    });
    // Blanks trim to an empty name, which is a valid answer and comes back as an engaged optional.
    // A cancel comes back as nullopt, so callers can tell clearing a name from leaving it.
    EXPECT_EQ(prompt_palette_color_name(&f.parent, QString()), std::optional(QString()));
    EXPECT_EQ(title, QStringLiteral("Set Name"));
    answers.expect(QStringLiteral("paletteColorNameDialog"),
                   [](QWidget& widget) { static_cast<QDialog&>(widget).reject(); });
    EXPECT_EQ(prompt_palette_color_name(&f.parent, QString()), std::nullopt);
}

TEST(PaletteFiles, SavingChoosesTheFormatFromTheNameOrTheFilter) {
    PaletteFolders f;
    // One name for each colour of kThree, in the same order; the empty one stands for a colour
    // without a name.
    const std::vector<std::string> names{"Red", "", "Dark"};
    struct Case {
        const char* typed;
        const char* filter;
        const char* saved;
        QByteArray starts;
    };
    // A name without a suffix gets the filter's, so "swatches" becomes "swatches.hex", while a
    // suffix that fits is kept as typed, capitals included. The GIMP name drops just the last
    // suffix: "my.colors.gpl" gives "my.colors". Expected bytes that contain zeros carry an
    // explicit length, since a plain literal would end at the first zero.
    for (const Case& c : std::vector<Case>{
             {"swatches", "Hex Colors (*.hex)", "swatches.hex", "ff0000"},
             {"Swatches.GPL", "GIMP Palette (*.gpl)", "Swatches.GPL", "GIMP Palette\nName: Swatches\n"},
             {"my.colors.gpl", "GIMP Palette (*.gpl)", "my.colors.gpl", "GIMP Palette\nName: my.colors\n"},
             {"colours.aco", "Adobe Color Swatches (*.aco)", "colours.aco", QByteArray("\x00\x01\x00\x03", 4)},
             {"table.act", "Adobe Color Table (*.act)", "table.act", QByteArray("\xff\x00\x00\x00\x80\x00", 6)},
             {"jasc.pal", "JASC Palette (*.pal)", "jasc.pal", "JASC-PAL"}}) {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("paletteSaveFileDialog"),
                       choose(f.files.path(), QString::fromLatin1(c.typed), QString::fromLatin1(c.filter)));
        EXPECT_EQ(prompt_save_palette_file(&f.parent, kThree, names), std::optional(QString::fromLatin1(c.saved)))
            << c.typed;
        const QByteArray bytes = PaletteFolders::read(f.file(QString::fromLatin1(c.saved)));
        // Both sides are lowered so that the case of the hex digits does not matter here.
        EXPECT_TRUE(bytes.toLower().startsWith(c.starts.toLower())) << c.typed << ": " << bytes.left(40).toStdString();
        // The folder is remembered as an absolute path after each save.
        EXPECT_EQ(app_settings().value("palettes/lastDirectory").toString(), QFileInfo(f.files.path()).absoluteFilePath());
    }
    EXPECT_TRUE(PaletteFolders::read(f.file(QStringLiteral("Swatches.GPL"))).contains("Red"));
}

// The save dialog gives a suffix of another listed type the chosen type's
// suffix, so the file's name and its format agree.
TEST(PaletteFiles, ASuffixOfAnotherTypeFollowsTheChosenType) {
    PaletteFolders f;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("paletteSaveFileDialog"),
                   choose(f.files.path(), QStringLiteral("colours.aco"), QStringLiteral("GIMP Palette (*.gpl)")));
    // The typed .aco gives way to the filter's .gpl in the returned name, in the file on disk and
    // in the palette name inside it.
    EXPECT_EQ(prompt_save_palette_file(&f.parent, kThree, {}), std::optional(QStringLiteral("colours.gpl")));
    EXPECT_TRUE(PaletteFolders::read(f.file(QStringLiteral("colours.gpl"))).startsWith("GIMP Palette\nName: colours\n"));
    EXPECT_FALSE(QFile::exists(f.file(QStringLiteral("colours.aco"))));
}

TEST(PaletteFiles, TheSwatchStripIsSixteenPixelsPerColour) {
    PaletteFolders f;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("paletteSaveFileDialog"),
                   choose(f.files.path(), QStringLiteral("strip.png"), QStringLiteral("PNG Swatch Strip (*.png)")));
    ASSERT_EQ(prompt_save_palette_file(&f.parent, kThree, {}), std::optional(QStringLiteral("strip.png")));
    QProcess identify;
    // A separate program reads the size, so a mistake shared by Qt's PNG writer and reader would
    // not go unnoticed. Three colours at 16 pixels each give 48 by 16.
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w x %h"),
                                                f.file(QStringLiteral("strip.png"))});
    // This also fails when the program cannot be started, so the test needs ImageMagick on the
    // path.
    ASSERT_TRUE(identify.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()).trimmed(), QStringLiteral("48 x 16"));
    const QImage strip(f.file(QStringLiteral("strip.png")));
    for (int i = 0; i < 3; ++i) {
        // The first and last pixel of each cell are checked, which pins its borders: for the third
        // colour these are x = 32 and x = 47. A gap or an offset of one pixel would show at one of
        // them.
        for (const QPoint corner : {QPoint(0, 0), QPoint(15, 15)}) {
            EXPECT_EQ(strip.pixel(corner + QPoint(16 * i, 0)), qRgb(kThree[i].r, kThree[i].g, kThree[i].b)) << i;
        }
    }
}

TEST(PaletteFiles, AnUnknownSuffixOrNoColoursSavesNothing) {
    PaletteFolders f;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("paletteSaveFileDialog"), choose(f.files.path(), QStringLiteral("palette.txt")));
    QString warning;
    expect_warning(answers, &warning);
    // The unknown suffix is noticed after the dialog was accepted, so the user sees a warning and
    // the caller gets nullopt, as after a cancel.
    EXPECT_EQ(prompt_save_palette_file(&f.parent, kThree, {}), std::nullopt);
    EXPECT_EQ(warning, QStringLiteral("Save Palette|Could not save the palette file.\nUnsupported palette file extension"));
    EXPECT_FALSE(QFile::exists(f.file(QStringLiteral("palette.txt"))));
    // The folder is remembered even though the save failed.
    EXPECT_EQ(app_settings().value("palettes/lastDirectory").toString(), QFileInfo(f.files.path()).absoluteFilePath());
    // No colours: no dialog at all.
    EXPECT_EQ(prompt_save_palette_file(&f.parent, {}, {}), std::nullopt);
    // The two answers are the save dialog and the warning from the first call. The call without
    // colours added none.
    EXPECT_EQ(answers.answered().size(), 2U);
}

TEST(PaletteFiles, FilesWrittenElsewhereLoadWithTheirNames) {
    PaletteFolders f;
    QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/palette/ase-utils-test.ase"), f.file(QStringLiteral("utils.ase")));
    (void)f.write(QStringLiteral("warm.gpl"), "GIMP Palette\nName: Warm\n#\n255 128   0 Orange\n 10  20  30\n");
    (void)f.write(QStringLiteral("list.hex"), "ff8000\n0a141e\n");
    // An entry takes three bytes, so 768 bytes hold 256 colours. Byte 0 is the red of the first
    // colour and byte 4 the green of the second; the rest stay black and still count.
    QByteArray act(768, '\0');
    act[0] = char(255);
    act[4] = char(200);
    (void)f.write(QStringLiteral("table.act"), act);
    struct Case {
        const char* name;
        std::size_t count;
        RgbColor first;
        const char* first_name;
    };
    // The expected first colours can be read off the files above: ff8000 is 255, 128, 0, the same
    // colour as the line named Orange. Formats without names are expected to give an empty first
    // name.
    for (const Case& c : std::vector<Case>{{"utils.ase", 122, {255, 0, 0}, ""},
                                           {"warm.gpl", 2, {255, 128, 0}, "Orange"},
                                           {"list.hex", 2, {255, 128, 0}, ""},
                                           {"table.act", 256, {255, 0, 0}, ""}}) {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("paletteLoadFileDialog"), choose(f.files.path(), QString::fromLatin1(c.name)));
        const std::optional<LoadedPaletteFile> loaded = prompt_load_palette_file(&f.parent);
        // The checks below dereference the result, so a failed load has to stop the test here.
        ASSERT_TRUE(loaded.has_value()) << c.name;
        EXPECT_EQ(loaded->colors.size(), c.count) << c.name;
        EXPECT_EQ(loaded->colors.front(), c.first) << c.name;
        EXPECT_EQ(loaded->file_name, QString::fromLatin1(c.name));
        // The names list may be empty when a file has none, so front() is guarded; both forms
        // count as no name.
        EXPECT_EQ(loaded->names.empty() ? std::string() : loaded->names.front(), c.first_name) << c.name;
        // The quiet reader takes a path and shows no dialog, but must give the same colours as the
        // prompt.
        const std::optional<LoadedPaletteFile> quiet = read_palette_file_quietly(f.file(QString::fromLatin1(c.name)));
        ASSERT_TRUE(quiet.has_value()) << c.name;
        EXPECT_EQ(quiet->colors, loaded->colors);
    }
    // After loading from this folder the save dialog opens there.
    DialogAnswerer answers;
    QString opened_in;
    answers.expect(QStringLiteral("paletteSaveFileDialog"), [&opened_in](QWidget& widget) {
        // The folder has to be read while the dialog is open, before the reject closes it.
        opened_in = static_cast<QFileDialog&>(widget).directory().absolutePath();
        static_cast<QDialog&>(widget).reject();
    });
    EXPECT_EQ(prompt_save_palette_file(&f.parent, kThree, {}), std::nullopt);
    EXPECT_EQ(opened_in, QFileInfo(f.files.path()).absoluteFilePath());
}

TEST(PaletteFiles, UnreadableFilesWarnAndTheQuietReaderSaysNothing) {
    PaletteFolders f;
    const QString garbage = f.write(QStringLiteral("garbage.gpl"), "not a palette at all");
    // Over 16 MiB: refused before it is read.
    QFile huge(f.file(QStringLiteral("huge.hex")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The size is set without writing any data: 16 times 1048576 plus 1 is 16777217 bytes, one
    // over the limit.
    ASSERT_TRUE(huge.resize((qint64{16} << 20) + 1));
    huge.close();
    for (const QString& name : {QStringLiteral("garbage.gpl"), QStringLiteral("huge.hex")}) {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("paletteLoadFileDialog"), choose(f.files.path(), name));
        QString warning;
        expect_warning(answers, &warning);
        // Both files end the same way for the caller: a warning, then nullopt.
        EXPECT_EQ(prompt_load_palette_file(&f.parent), std::nullopt) << name.toStdString();
        EXPECT_TRUE(warning.startsWith(QStringLiteral("Load Palette|Could not load the palette file.\n")))
            << warning.toStdString();
        // The fixed part of the text is 46 characters long, so more than 50 means that a reason
        // follows it.
        EXPECT_GT(warning.size(), 50) << warning.toStdString();
        EXPECT_FALSE(read_palette_file_quietly(f.file(name)).has_value());
    }
    // An empty path and a missing file are ordinary failures for the quiet reader and give
    // nullopt.
    EXPECT_FALSE(read_palette_file_quietly(QString()).has_value());
    EXPECT_FALSE(read_palette_file_quietly(f.file(QStringLiteral("gone.gpl"))).has_value());
    DialogAnswerer answers;
    answers.expect(QStringLiteral("paletteLoadFileDialog"), [](QWidget& widget) { static_cast<QDialog&>(widget).reject(); });
    // A cancel gives nullopt too, but no warning is queued for it, since the user asked for
    // nothing to be loaded.
    EXPECT_EQ(prompt_load_palette_file(&f.parent), std::nullopt);
    (void)garbage;
}

TEST(PaletteFiles, SwatchCellsSnapTheirFrameToDevicePixels) {
    struct Case {
        double scale;
        QRect cell;
        int frame;
        QPoint frame_pixel, fill_pixel;
    };
    // The frame grows with the scale: at 2.0 the cell starts at device pixel 4 and a frame of 1
    // covers pixels 4 and 5, so the fill begins at 6. At 1.0 a frame of 3 covers 2 to 4. In the 3
    // by 3 cell a frame of 3 would leave nothing, so it is held back to one pixel and the centre
    // keeps its fill.
    for (const Case& c : std::vector<Case>{{1.0, QRect(2, 2, 10, 10), 1, QPoint(2, 2), QPoint(3, 3)},
                                           {2.0, QRect(2, 2, 10, 10), 1, QPoint(5, 5), QPoint(6, 6)},
                                           {1.0, QRect(2, 2, 10, 10), 3, QPoint(4, 4), QPoint(5, 5)},
                                           {1.0, QRect(2, 2, 3, 3), 3, QPoint(2, 2), QPoint(3, 3)}}) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            painter.scale(c.scale, c.scale);
            paint_swatch_cell(painter, c.cell, QColor(Qt::red), QColor(Qt::black), c.frame);
        }
        EXPECT_EQ(image.pixel(c.frame_pixel), qRgb(0, 0, 0)) << c.scale << " " << c.frame;
        EXPECT_EQ(image.pixel(c.fill_pixel), qRgb(255, 0, 0)) << c.scale << " " << c.frame;
        // QRect::right() is the last column inside the cell, 11 for the 10-pixel cell. At 2.0 that
        // gives 24, the first pixel past the covered 4 to 23, so a frame that spills outward by
        // one is caught.
        const QPoint outside = QPoint(int(c.cell.right() * c.scale) + 2, int(c.cell.bottom() * c.scale) + 2);
        EXPECT_EQ(image.pixel(outside), qRgb(255, 255, 255)) << c.scale;
    }
}

}  // namespace
}  // namespace velmor::ui

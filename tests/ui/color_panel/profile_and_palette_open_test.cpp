// Opening files that ImageMagick wrote through the real open road: an indexed
// GIF offers its palette, a PNG in another RGB profile asks whether to convert,
// an sRGB-tagged PNG asks nothing; and Edit > Convert to Color Profile with its
// stored choices, its undo step and a conversion it cannot do.

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/color/icc_test_profiles.h"
#include "core/color/installed_profiles.h"
#include "core/color/rgb_profile.h"
#include "core/model/bit_depth.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"

namespace velmor::ui {
namespace {

// Opens image files in a real main window and checks how stored settings, the user's answers and
// the file's own palette or profile decide what document results. The helpers run ImageMagick to
// write the files, open them with fixed options and click dialog buttons by their text. Each
// scenario seeds the settings through the harness callback, registers its dialog answers and only
// then opens the file or triggers the action, because the question appears during that call.
// Afterwards it compares the document, the undo history and the settings that were written back.
// The profile constants are absolute paths, so those tests need the files installed there.
const QString kForeignProfile = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
const QString kSrgbProfile = QStringLiteral("/usr/share/color/icc/sRGB.icc");

// Two colours, red and blue, in an indexed file of that format ("GIF:" or "BMP3:").
QString indexed_image(const test::ScratchFolder& folder, const char* name, const QString& format) {
    // The canvas is red and the rectangle covers columns 0 to 3 of all eight rows, so each colour
    // fills 32 of the 64 pixels. The format prefix in front of the path picks the encoder whatever
    // the extension says.
    const QString path = QString::fromStdString((folder / name).string());
    QProcess process;
    process.start(
        QStringLiteral("/usr/bin/convert"),
        {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), QStringLiteral("-fill"),
         QStringLiteral("blue"), QStringLiteral("-draw"), QStringLiteral("rectangle 0,0 3,7"), QStringLiteral("-type"),
         QStringLiteral("Palette"), QStringLiteral("-colors"), QStringLiteral("2"), format + path});
    // False on a timeout and also when the program could not be started. The failure is not fatal
    // here, so the path is returned even if no file was written.
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return path;
}

// Truecolour, so that no palette question comes first.
QString tagged_png(const test::ScratchFolder& folder, const char* name, const QString& profile) {
    const QString path = QString::fromStdString((folder / name).string());
    QProcess process;
    // The fresh canvas carries no profile, so -profile only attaches the given one and the stored
    // values stay (200, 100, 50).
    process.start(QStringLiteral("/usr/bin/convert"),
                  {QStringLiteral("-size"), QStringLiteral("4x4"), QStringLiteral("xc:rgb(200,100,50)"),
                   QStringLiteral("-profile"), profile, QStringLiteral("PNG24:") + path});
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return path;
}

// Fixes the options for every opening, so that scenarios differ only in file, settings and
// answers.
void open(test::WindowHarness& harness, const QString& path) {
    harness.window().open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                        MainWindow::TemplateOpen::AsUntitled);
}

// Ticks the box of that name (the adoption box has one without a name) before the click.
void click_button(QWidget& widget, const QString& text, bool tick, const QString& box = QString()) {
    // A missing box is skipped silently, and with tick false an existing box keeps the state the
    // dialog gave it.
    if (auto* check = widget.findChild<QCheckBox*>(box); check != nullptr && tick) {
        check->setChecked(true);
    }
    // The text must match exactly. The loop ends right after the click, since the click may close
    // the dialog that owns the remaining buttons.
    for (QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// The GIF covers the two stored answers that ask nothing; the BMP then runs through a table of
// stored answers, dialog replies and the setting expected afterwards.
TEST(PaletteAndProfileOpen, AnIndexedImageOffersItsPaletteAsStored) {
    test::ScratchFolder folder;
    // Written once and opened again by every row of the table below, each time in a new harness.
    const QString bmp = indexed_image(folder, "indexed.bmp", QStringLiteral("BMP3:"));
    {
        // A GIF stays RGB when the answer stored is "never".
        test::WindowHarness harness([](QSettings& settings) {
            settings.setValue(QStringLiteral("imports/adoptIndexedPalette"), QStringLiteral("never"));
        });
        open(harness, indexed_image(folder, "indexed.gif", QStringLiteral("GIF:")));
        ASSERT_TRUE(harness.window().has_active_document());
        EXPECT_FALSE(harness.window().document().palette_editing());
    }
    {
        // "always" edits the GIF with the colour table the file holds.
        test::WindowHarness harness([](QSettings& settings) {
            settings.setValue(QStringLiteral("imports/adoptIndexedPalette"), QStringLiteral("always"));
        });
        open(harness, indexed_image(folder, "indexed.gif", QStringLiteral("GIF:")));
        ASSERT_TRUE(harness.window().has_active_document());
        ASSERT_TRUE(harness.window().document().palette_editing());
        std::vector<RgbColor> colors = harness.window().document().palette_editing()->colors;
        // The order of the table is up to the encoder. Sorting by red puts blue (red 0) before red
        // (red 255), and the comparison also proves that there are no further entries.
        std::sort(colors.begin(), colors.end(), [](RgbColor a, RgbColor b) { return a.r < b.r; });
        EXPECT_EQ(colors, (std::vector<RgbColor>{{0, 0, 255}, {255, 0, 0}}));
        // One bit would be enough for two colours, but the document is expected to use two bits
        // per index.
        EXPECT_EQ(harness.window().document().indexed_palette()->index_bits, 2);
    }
    struct Case {
        const char* stored;
        const char* answer;  // null: no question
        bool tick;
        bool adopted;
        // Differs from the stored value only in the rows that tick the box: "Use Palette" turns
        // "ask" into "always", "Edit as RGB" turns it into "never". Without the tick it stays
        // "ask".
        const char* stored_after;
    };
    for (const Case& item :
         {Case{"never", nullptr, false, false, "never"}, Case{"always", nullptr, false, true, "always"},
          Case{"ask", "Use Palette", true, true, "always"}, Case{"ask", "Edit as RGB", true, false, "never"},
          Case{"ask", "Edit as RGB", false, false, "ask"}}) {
        test::WindowHarness harness([&item](QSettings& settings) {
            settings.setValue(QStringLiteral("imports/adoptIndexedPalette"), QString::fromLatin1(item.stored));
        });
        test::DialogAnswerer answers;
        if (item.answer != nullptr) {
            // Capturing the row by reference works because the dialog is answered inside open,
            // within the same pass of the loop.
            answers.expect(QStringLiteral("adoptIndexedPaletteMessageBox"), [&item](QWidget& box) {
                EXPECT_EQ(static_cast<QMessageBox&>(box).text(), QStringLiteral("This image uses a 2-color palette."));
                click_button(box, QString::fromLatin1(item.answer), item.tick);
            });
        }
        open(harness, bmp);
        ASSERT_TRUE(harness.window().has_active_document()) << item.stored;
        // Checks both directions: a stored "always" or "never" must suppress the question, and
        // "ask" must raise it exactly once.
        EXPECT_EQ(answers.answered().size(), item.answer != nullptr ? 1U : 0U) << item.stored;
        EXPECT_EQ(harness.window().document().palette_editing().has_value(), item.adopted) << item.stored;
        EXPECT_EQ(harness.setting(QStringLiteral("imports/adoptIndexedPalette")).toString(),
                  QString::fromLatin1(item.stored_after));
        // The menu's check mark has to follow the mode the document really ended up in.
        EXPECT_EQ(harness.window().registered_action(QStringLiteral("image.mode_indexed"))->isChecked(), item.adopted);
    }
}

// Four scenarios share the setting that turns the question on: an sRGB tag, then a foreign profile
// answered with cancel, convert and keep.
TEST(PaletteAndProfileOpen, AForeignProfileAsksAndAnSrgbTagAsksNothing) {
    test::ScratchFolder folder;
    const QString foreign = tagged_png(folder, "foreign.png", kForeignProfile);
    const QString srgb = tagged_png(folder, "srgb.png", kSrgbProfile);
    const auto asking = [](QSettings& settings) {
        settings.setValue(QStringLiteral("imports/askRgbProfileOnOpen"), true);
    };
    {
        test::WindowHarness harness(asking);
        test::DialogAnswerer answers;
        // Registered although no dialog is expected: should one appear, it is reported and
        // rejected instead of leaving the test waiting on it.
        answers.expect(QStringLiteral("rgbProfileOpenDialog"), [](QWidget& dialog) {
            ADD_FAILURE() << "asked for sRGB";
            static_cast<QDialog&>(dialog).reject();
        });
        open(harness, srgb);
        EXPECT_TRUE(harness.window().has_active_document());
        EXPECT_TRUE(answers.answered().empty());
    }
    {
        test::WindowHarness harness(asking);
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("rgbProfileOpenDialog"), [](QWidget& dialog) {
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        open(harness, foreign);
        EXPECT_EQ(answers.answered().size(), 1U);
        EXPECT_FALSE(harness.window().has_active_document()) << "cancelling the question cancels the opening";
    }
    {
        test::WindowHarness harness(asking);
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("rgbProfileOpenDialog"),
                       [](QWidget& dialog) { click_button(dialog, QStringLiteral("Convert to sRGB"), false); });
        open(harness, foreign);
        ASSERT_TRUE(harness.window().has_active_document());
        // An empty profile is how the document stands after conversion to sRGB; the kept profile
        // further down is non-empty.
        EXPECT_TRUE(harness.window().document().color_state().icc_profile.empty());
        // ImageMagick's own conversion of the file to sRGB.
        QProcess magick;
        // This input already has an embedded profile, so here -profile converts to the named one.
        // The result arrives on standard output as raw RGB, three bytes per pixel with no header.
        magick.start(QStringLiteral("/usr/bin/convert"),
                     {foreign, QStringLiteral("-profile"), kSrgbProfile, QStringLiteral("-depth"), QStringLiteral("8"),
                      QStringLiteral("rgb:-")});
        ASSERT_TRUE(magick.waitForFinished(30000));
        const QByteArray expected = magick.readAllStandardOutput();
        // The loop below reads the first three bytes. Every pixel of the file is the same colour,
        // so the first one can stand for the pixel at (1, 1).
        ASSERT_GE(expected.size(), 3);
        const std::uint8_t* pixel = harness.window().document().layers()[0].pixels().pixel(1, 1);
        for (int c = 0; c < 3; ++c) {
            // QByteArray holds plain char, which may be signed: without the cast a byte of 220
            // could read as -36. The margin of 3 allows for rounding differences between two
            // colour engines.
            EXPECT_NEAR(pixel[c], static_cast<std::uint8_t>(expected[c]), 3) << c;
        }
        // The file stores red as 200, and the same colour needs a higher red in the smaller sRGB
        // gamut, so a value above 210 cannot be the stored one.
        EXPECT_GT(pixel[0], 210) << "the file's values were converted, not kept";
    }
    {
        test::WindowHarness harness(asking);
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("rgbProfileOpenDialog"), [](QWidget& dialog) {
            // The box is named here, so the choice to keep the profile is stored along with the
            // click.
            click_button(dialog, QStringLiteral("Keep Profile"), true, QStringLiteral("rgbProfileOpenDontAskCheck"));
        });
        open(harness, foreign);
        ASSERT_TRUE(harness.window().has_active_document());
        EXPECT_FALSE(harness.window().document().color_state().icc_profile.empty());
        // Two settings together record the answer: no more asking, and no conversion as the silent
        // default.
        EXPECT_FALSE(harness.setting(QStringLiteral("imports/askRgbProfileOnOpen")).toBool());
        EXPECT_FALSE(harness.setting(QStringLiteral("imports/convertRgbProfilesToSrgb")).toBool());
        // Later openings keep the profile without asking.
        test::DialogAnswerer later;
        later.expect(QStringLiteral("rgbProfileOpenDialog"), [](QWidget& dialog) {
            ADD_FAILURE() << "asked again";
            static_cast<QDialog&>(dialog).reject();
        });
        // A path other than the foreign.png that was opened before, so that this is a real opening
        // and not a return to the earlier document.
        open(harness, tagged_png(folder, "again.png", kForeignProfile));
        EXPECT_TRUE(later.answered().empty());
        EXPECT_FALSE(harness.window().document().color_state().icc_profile.empty());
    }
}

// Goes through the dialog once and checks its preset, the converted document, the single undo
// step, the status message, the stored choices and finally the undo.
TEST(PaletteAndProfileOpen, ConvertToColorProfileConvertsAsOneStepAndStoresTheChoice) {
    test::WindowHarness harness([](QSettings& settings) {
        // Stored beforehand, so that the dialog has to pick it up as its preselected intent.
        settings.setValue(QStringLiteral("color/convertProfileIntent"), QStringLiteral("saturation"));
    });
    Document document(4, 4, PixelFormat::rgba8());
    PixelBuffer pixels(4, 4, PixelFormat::rgba8());
    pixels.clear(180);
    document.add_pixel_layer("Layer 1", std::move(pixels));
    harness.add_document(std::move(document));
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("convertToProfileDialog"), [](QWidget& dialog) {
        auto* intent = dialog.findChild<QComboBox*>(QStringLiteral("convertToProfileIntentCombo"));
        EXPECT_EQ(intent->currentText(), QStringLiteral("Saturation"));
        auto* destination = dialog.findChild<QComboBox*>(QStringLiteral("convertToProfileDestinationCombo"));
        EXPECT_EQ(destination->itemText(0), QStringLiteral("sRGB IEC61966-2.1"));
        // The entry for choosing a file comes last and carries a marker instead of a path as its
        // data.
        EXPECT_EQ(destination->itemData(destination->count() - 1).toString(), QStringLiteral("choose-file"));
        const int foreign = destination->findData(kForeignProfile);
        // findData gives -1 for a missing entry and index 0 is sRGB, so only a value above 0 is a
        // real foreign destination.
        ASSERT_GT(foreign, 0);
        destination->setCurrentIndex(foreign);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Counted after the document was added, so that the difference comes from the conversion
    // alone.
    const auto steps = harness.window().session().history.undo_states.size();
    harness.trigger(QStringLiteral("edit.convert_to_profile"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_FALSE(harness.window().document().color_state().icc_profile.empty());
    EXPECT_EQ(harness.window().session().history.undo_states.size(), steps + 1);
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Convert to Color Profile"));
    EXPECT_TRUE(harness.window().statusBar()->currentMessage().startsWith(QStringLiteral("Converted from sRGB")));
    EXPECT_EQ(harness.setting(QStringLiteral("color/convertProfileDestination")).toString(), kForeignProfile);
    EXPECT_EQ(harness.setting(QStringLiteral("color/convertProfileIntent")).toString(), QStringLiteral("saturation"));
    // Undo must bring back the profile state as well as the pixels; a step that held only pixels
    // would leave the new profile on the old values.
    harness.window().undo();
    EXPECT_TRUE(harness.window().document().color_state().icc_profile.empty());
}

// Shows first on bare documents that depth alone decides whether the table profile is taken, then
// that the menu command reports the refusal and leaves the document and its history as they were.
TEST(PaletteAndProfileOpen, ThirtyTwoBitDocumentsRefuseProfilesThatAreNotMatrixBased) {
    // A table-based RGB profile among the user's profiles, which a 32-bit
    // document cannot take; built here, so the test needs none installed.
    const test::ScratchFolder home("velmor-table-profile-home");
    // The per-user profile folder below HOME, so a temporary HOME is enough to make the profile
    // count as installed.
    const std::filesystem::path folder = home / ".local" / "share" / "color" / "icc";
    std::filesystem::create_directories(folder);
    const std::filesystem::path profile_path = folder / "table-rgb.icc";
    {
        const std::vector<std::uint8_t> bytes = test::make_test_table_rgb_profile();
        // Binary mode keeps the bytes unchanged, and the enclosing block closes the file, and so
        // flushes it, before anything reads it.
        std::ofstream file(profile_path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }
    // Has to be in force before the installed profiles are listed, both in the direct call below
    // and for the dialog later on.
    const test::ScopedEnv scoped_home("HOME", home.path().c_str());
    const QString table_profile = QString::fromStdString(profile_path.string());
    const std::vector<InstalledProfile> installed = installed_rgb_profiles();
    // Settles that the profile is found and accepted, so that a later refusal cannot come from a
    // profile that was missing from the list.
    ASSERT_TRUE(std::any_of(installed.begin(), installed.end(),
                            [&](const InstalledProfile& profile) { return profile.path == profile_path; }))
        << "the table profile is not a usable RGB profile";
    {
        Document probe(2, 2, PixelFormat::rgba8());
        probe.add_pixel_layer("Layer 1", PixelBuffer(2, 2, PixelFormat::rgba8()));
        // Converted as a copy, so that the probe itself is still unconverted when it is taken to
        // 32 bits.
        Document eight_bit = probe;
        EXPECT_TRUE(convert_document_rgb_profile(eight_bit, read_rgb_profile(profile_path),
                                                 RenderingIntent::relative_colorimetric, true,
                                                 TextRasters::keep_text_pixels))
            << "an 8-bit document takes the table profile";
        convert_document_depth(probe, BitDepth::f32);
        // The same profile, intent and options as in the call above; only the depth differs, so
        // the depth is what makes it return false.
        ASSERT_FALSE(convert_document_rgb_profile(probe, read_rgb_profile(profile_path),
                                                  RenderingIntent::relative_colorimetric, true,
                                                  TextRasters::keep_text_pixels));
    }
    test::WindowHarness harness;
    Document deep(4, 4, PixelFormat::rgba8());
    deep.add_pixel_layer("Layer 1", PixelBuffer(4, 4, PixelFormat::rgba8()));
    convert_document_depth(deep, BitDepth::f32);
    harness.add_document(std::move(deep));
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("convertToProfileDialog"), [&table_profile](QWidget& dialog) {
        auto* destination = dialog.findChild<QComboBox*>(QStringLiteral("convertToProfileDestinationCombo"));
        // The entry is looked up by its path. It is offered even for a 32-bit document, and the
        // refusal comes only after OK.
        destination->setCurrentIndex(destination->findData(table_profile));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const auto steps = harness.window().session().history.undo_states.size();
    harness.trigger(QStringLiteral("edit.convert_to_profile"));
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              QStringLiteral("32-bit documents convert only between matrix-based RGB profiles"));
    EXPECT_TRUE(harness.window().document().color_state().icc_profile.empty());
    // A refused conversion must not leave an empty step in the undo history.
    EXPECT_EQ(harness.window().session().history.undo_states.size(), steps);

    // Palette documents and unattended runs convert nothing.
    test::WindowHarness unattended(true, true);
    // Both flags are set before the action is triggered, as the command is to see an unattended
    // run from the start.
    unattended.run_control()->active = true;
    unattended.run_control()->unattended = true;
    unattended.add_blank_document();
    unattended.trigger(QStringLiteral("edit.convert_to_profile"));
    EXPECT_TRUE(unattended.window().document().color_state().icc_profile.empty());
}

}  // namespace
}  // namespace velmor::ui

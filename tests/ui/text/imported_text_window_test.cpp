// Text that other programs' files bring, through the real window: GIMP's
// painted-over text layer opened from GIMP's own file with each answer to
// the question (and without one), SVG text pasted from the clipboard, and
// Affinity-marked layers passed through the window's reading roads.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_metadata_transforms.h"
#include "formats/own_codec_test_support.h"
#include "formats/pdf/pdf_page_reader.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/shell/open_records.h"
#include "ui/window/main_window.h"
#include "ui/window/pdf/pdf_page_image_layers.h"

namespace velmor::ui {
namespace {

// Runs imported text through a real main window and checks the layers that come out: a
// painted-over text layer of an XCF file, SVG text from the clipboard, a PDF page and layers with
// pending Affinity keys. The XCF tests share one path: the window opens the sample, a dialog
// answer or a stored setting picks the outcome, and check_outcome compares layers, notes and
// history label with it. The setting has to be written before the open or reopen it steers. The
// remaining tests measure where visible ink lands, within a few pixels, and check that the
// importer's keys are gone.
const std::string kXcf = std::string(VELMOR_TEST_DATA_DIR) + "/xcf/text.xcf";

// Searches the given list without going into groups and returns the first match or null. The
// pointer leads into the vector, so it holds only while the layers stay unchanged.
const Layer* named(const std::vector<Layer>& layers, const std::string& name) {
    for (const Layer& layer : layers) {
        if (layer.name() == name) {
            return &layer;
        }
    }
    return nullptr;
}

// Serves the failure message of check_outcome: when the painted layer is not found, the log shows
// which layers were there instead.
std::vector<std::string> names(const std::vector<Layer>& layers) {
    std::vector<std::string> out;
    for (const Layer& layer : layers) {
        out.push_back(layer.name());
    }
    return out;
}

// Shared by the tests that open the sample by its path, so they run with the same flags. The
// folder test reaches its copy of the file through open_folder_path instead.
void open_xcf(MainWindow& window) {
    window.open_document_path(QString::fromStdString(kXcf), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
}

// The wording has to match the note in import_notes character for character. The note stays while
// the layer keeps its stored text and must be gone after a conversion; the copied outcome makes no
// statement about it.
const QString kReaderNotice = QStringLiteral(
    "Some text layers were painted on in GIMP after their text was set, so they opened as pixel layers.");
const QString kConverted = QStringLiteral("Text layers painted on in GIMP became editable text; their paint was dropped.");
const QString kCopied = QStringLiteral(
    "Text layers painted on in GIMP kept their pixels; editable text copies of them were added above them, hidden.");

// End states of the painted layer: pixels with the stored text still attached, text in its own
// right, or pixels with a hidden text copy above. In the last two the stored XCF text is gone from
// the painted layer.
enum class Outcome { kept, converted, copied };

// One way to answer the question. dont_ask and stored go together: with the tick the answer is
// written as copies, text or pixels, and without it the setting stays unset.
struct AnswerCase {
    const char* name;
    const char* button;  // null: Escape
    bool dont_ask;
    Outcome outcome;
    const char* stored;  // the setting afterwards; null: never written
};

// Judges a session by its layers, notes and history label, so the same check serves dialog
// answers, stored choices, folder opens, reopens and unattended opens. A failing ASSERT leaves
// only this function; the calling test runs on.
void check_outcome(const DocumentSession& session, Outcome outcome) {
    const std::vector<Layer>& layers = session.document.layers();
    const Layer* painted = named(layers, "Painted");
    ASSERT_NE(painted, nullptr) << testing::PrintToString(names(layers));
    const Layer* copy = named(layers, "Painted (text)");
    switch (outcome) {
        case Outcome::kept:
            EXPECT_FALSE(layer_is_text(*painted));
            EXPECT_TRUE(layer_has_stored_xcf_text(*painted));
            EXPECT_EQ(copy, nullptr);
            EXPECT_TRUE(session.import_notes.contains(kReaderNotice));
            break;
        case Outcome::converted:
            EXPECT_TRUE(layer_is_text(*painted));
            EXPECT_EQ(painted->metadata().at("velmor.text"), "Painted");
            EXPECT_FALSE(layer_has_stored_xcf_text(*painted));
            EXPECT_EQ(copy, nullptr);
            EXPECT_EQ(session.history.current_label, QStringLiteral("Convert GIMP Text"));
            EXPECT_FALSE(session.import_notes.contains(kReaderNotice));
            EXPECT_TRUE(session.import_notes.contains(kConverted));
            break;
        case Outcome::copied: {
            EXPECT_FALSE(layer_is_text(*painted));
            EXPECT_FALSE(layer_has_stored_xcf_text(*painted));
            ASSERT_NE(copy, nullptr);
            EXPECT_TRUE(layer_is_text(*copy));
            EXPECT_FALSE(copy->visible());
            EXPECT_EQ(layer_lock_flags(*copy), 0U);
            // Directly above the painted layer.
            EXPECT_EQ(copy - painted, 1);
            EXPECT_EQ(session.history.current_label, QStringLiteral("Add GIMP Text Copies"));
            EXPECT_TRUE(session.import_notes.contains(kCopied));
            break;
        }
    }
}

// Each case opens the sample in a new window and answers the box from a handler. Compared
// afterwards are the question's wording, the resulting layers and the stored setting; where layers
// were changed, a single undo must bring the painted layer back.
TEST(PaintedGimpTextWindow, TheQuestionIsAskedOnceAfterTheDocumentIsShown) {
    // The three buttons are tried without the tick, two of them with it, and Escape with it.
    // Escape means keep, and with the tick even that is remembered, as pixels.
    const AnswerCase cases[] = {
        {"keep", "xcfPaintedTextKeepButton", false, Outcome::kept, nullptr},
        {"convert", "xcfPaintedTextConvertButton", false, Outcome::converted, nullptr},
        {"copies", "xcfPaintedTextCopiesButton", false, Outcome::copied, nullptr},
        {"copies remembered", "xcfPaintedTextCopiesButton", true, Outcome::copied, "copies"},
        {"convert remembered", "xcfPaintedTextConvertButton", true, Outcome::converted, "text"},
        {"escape remembered", nullptr, true, Outcome::kept, "pixels"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        QString asked;
        test::DialogAnswerer answers;
        // Registered before the open, so the box finds its answer whenever it appears. The handler
        // works on locals by reference; the two waits below hold the case open until the box was
        // answered and is gone.
        answers.expect(QStringLiteral("xcfPaintedTextMessageBox"), [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            asked = box.windowTitle() + QLatin1Char('|') + box.text();
            // The document is there to see behind the question.
            EXPECT_TRUE(window.has_active_document());
            // The tick is set before the button or key, since the answer ends the question.
            if (c.dont_ask) {
                box.findChild<QCheckBox*>(QStringLiteral("xcfPaintedTextDontAskCheck"))->setChecked(true);
            }
            if (c.button != nullptr) {
                box.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
            } else {
                // Sent straight to the box and not through the focus, so it does not matter which
                // widget is active.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(&box, &escape);
            }
        });
        open_xcf(window);
        // The question may come after open_xcf has returned. The outcome is read only once the
        // answer was given and the box has left the screen.
        ASSERT_TRUE(test::wait_until([&] { return answers.all_answered(); }));
        ASSERT_TRUE(test::wait_until([&] { return test::DialogAnswerer::find_visible(
                                                      QStringLiteral("xcfPaintedTextMessageBox")) == nullptr; }));
        EXPECT_EQ(asked, QStringLiteral("GIMP Text Layers|Text layers in this GIMP file that were painted on after "
                                        "their text was set: 1"));
        check_outcome(window.session(), c.outcome);
        const QVariant stored = harness.setting(QStringLiteral("imports/xcfPaintedTextLayers"));
        // An invalid QVariant means the key was never written, which an empty string would not
        // show.
        if (c.stored == nullptr) {
            EXPECT_FALSE(stored.isValid()) << stored.toString().toStdString();
        } else {
            EXPECT_EQ(stored.toString(), QString::fromLatin1(c.stored));
        }
        if (c.outcome != Outcome::kept) {
            // One step undoes the whole conversion.
            harness.trigger(QStringLiteral("edit.undo"));
            // The painted layer has its stored text back and the copy is gone, so undo restores
            // metadata and layer list together.
            EXPECT_TRUE(layer_has_stored_xcf_text(*named(window.session().document.layers(), "Painted")));
            EXPECT_EQ(named(window.session().document.layers(), "Painted (text)"), nullptr);
        }
    }
}

TEST(PaintedGimpTextWindow, AStoredChoiceAppliesWithoutAsking) {
    const struct {
        const char* stored;
        Outcome outcome;
    } cases[] = {{"copies", Outcome::copied}, {"text", Outcome::converted}, {"pixels", Outcome::kept}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The setting is written through the harness callback, so the choice is in place before
        // the sample is opened.
        test::WindowHarness harness([&](QSettings& settings) {
            settings.setValue(QStringLiteral("imports/xcfPaintedTextLayers"), QString::fromLatin1(c.stored));
        });
        MainWindow& window = harness.window();
        open_xcf(window);
        ASSERT_TRUE(window.has_active_document());
        // A turn of the event loop gives a queued question the chance to appear; without it,
        // finding no box would say little.
        QCoreApplication::processEvents();
        EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("xcfPaintedTextMessageBox")), nullptr);
        check_outcome(window.session(), c.outcome);
    }
}

// Takes two other routes to the same choice, a folder open and a reopen from disk. The sample is
// copied into a scratch folder of its own, so the folder open can be expected to return exactly 1.
TEST(PaintedGimpTextWindow, OpeningAFolderAndReopeningApplyTheStoredChoice) {
    test::ScratchFolder folder("velmor-painted-folder");
    std::filesystem::copy_file(kXcf, folder / "text.xcf");
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("imports/xcfPaintedTextLayers"), QStringLiteral("copies"));
    });
    MainWindow& window = harness.window();
    ASSERT_EQ(window.open_folder_path(QString::fromStdString(folder.path.string())), 1);
    ASSERT_TRUE(window.has_active_document());
    check_outcome(window.session(), Outcome::copied);

    // Reopened from disk with another choice stored, the file's painted
    // layer converts; the copies were a change, so the reopen asks first.
    ui::app_settings().setValue(QStringLiteral("imports/xcfPaintedTextLayers"), QStringLiteral("text"));
    // The handler must be in place before the reopen: all_answered is checked right after the call
    // without a wait, so the question has to be asked and answered inside it.
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("reopenDocumentMessageBox"), [](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        box.button(QMessageBox::Yes)->click();
    });
    window.reopen_document_session(window.session());
    EXPECT_TRUE(answers.all_answered());
    ASSERT_TRUE(window.has_active_document());
    // The session is fetched again, as the reopen may have replaced it. A copy left from the first
    // open would fail here, because the converted outcome allows no layer named Painted (text).
    check_outcome(window.session(), Outcome::converted);
}

TEST(PaintedGimpTextWindow, AnUnattendedOpenAsksNothingAndChangesNothing) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // Has to come before the open, since it decides whether the open may ask.
    window.set_unattended_automation(true);
    open_xcf(window);
    ASSERT_TRUE(window.has_active_document());
    // Several turns of the event loop, so that a question queued through more than one step would
    // still turn up.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("xcfPaintedTextMessageBox")), nullptr);
    check_outcome(window.session(), Outcome::kept);
    // Keeping the pixels unattended does not count as a choice, so nothing is stored.
    EXPECT_FALSE(harness.setting(QStringLiteral("imports/xcfPaintedTextLayers")).isValid());
    // The GIMP text layer without paint is drawn text.
    const Layer* hello = named(window.session().document.layers(), "Hello GIMP");
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(layer_is_text(*hello));
}

// The SVG has the size of the blank document, 300 x 200, and its text is anchored by the middle at
// x 150 with the baseline at y 120. The ink is measured against these two numbers.
TEST(ImportedTextWindow, PastedSvgTextIsDrawnAsAnOpenedOnesIs) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(300, 200);
    // The clipboard takes ownership in setMimeData, so the object must not be deleted here.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"),
                  "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
                  "<text x='150' y='120' font-family='Liberation Sans' font-size='40' text-anchor='middle' "
                  "fill='#102030'>HEH</text></svg>");
    QGuiApplication::clipboard()->setMimeData(mime);
    harness.trigger(QStringLiteral("edit.paste"));
    ASSERT_TRUE(test::wait_until([&] { return !window.session().document.layers().empty(); }));
    const Layer* text = nullptr;
    // A std::function, because the lambda calls itself for the children. A later match replaces an
    // earlier one, which is harmless with the single text element pasted here.
    std::function<void(const std::vector<Layer>&)> find = [&](const std::vector<Layer>& layers) {
        for (const Layer& layer : layers) {
            if (layer_is_text(layer)) {
                text = &layer;
            }
            find(layer.children());
        }
    };
    find(window.session().document.layers());
    ASSERT_NE(text, nullptr);
    // rfind with position 0 looks only at the start of the key: 0 means that the prefix is there.
    // No importer key may remain on the pasted text.
    for (const auto& [key, unused] : text->metadata()) {
        EXPECT_NE(key.rfind("velmor.svg.", 0), 0U) << key;
    }
    EXPECT_EQ(text->metadata().at("velmor.text.raster_status"), "velmor_raster");
    const std::optional<Rect> local = visible_alpha_local_bounds(text->pixels());
    ASSERT_TRUE(local.has_value());
    // The alpha bounds are relative to the pixel buffer, so the layer's position is added. A layer
    // at x 100 with ink from 5 on and 90 wide has its centre at 100 + 5 + 45 = 150.
    const double centre = text->bounds().x + local->x + local->width / 2.0;
    EXPECT_NEAR(centre, 150, 4);
    // HEH has no descenders, so the lower edge of its ink is the baseline.
    EXPECT_NEAR(text->bounds().y + local->y + local->height, 120, 2);
}

// The ink of a layer tree's text layers, in document pixels.
QRect text_ink(const std::vector<Layer>& layers) {
    // Starts as a null rectangle, which a union ignores. A tree without text ink therefore returns
    // an empty one.
    QRect ink;
    for (const Layer& layer : layers) {
        // Children are taken in before the layer's own kind is looked at, so text inside groups
        // counts although the group itself is skipped.
        ink |= text_ink(layer.children());
        if (!layer_is_text(layer)) {
            continue;
        }
        if (const std::optional<Rect> local = visible_alpha_local_bounds(layer.pixels())) {
            ink |= QRect(layer.bounds().x + local->x, layer.bounds().y + local->y, local->width, local->height);
        }
    }
    return ink;
}

// Searches the whole tree and stops at the first hit. The PDF test uses it both ways: true proves
// that there were pending keys, false that the drawing left none behind, in groups either.
bool any_key_with_prefix(const std::vector<Layer>& layers, const std::string& prefix) {
    for (const Layer& layer : layers) {
        for (const auto& [key, unused] : layer.metadata()) {
            if (key.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        if (any_key_with_prefix(layer.children(), prefix)) {
            return true;
        }
    }
    return false;
}

// One SVG is converted twice, to a PDF that is read and drawn as text layers, and to a PNG that
// serves as the reference picture.
TEST(ImportedTextWindow, PdfPageTextLandsWhereCairoDrewIt) {
    test::ScratchFolder folder("velmor-pdf-text-window");
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before the converter reads it.
    std::ofstream(folder / "page.svg")
        << "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='120'>"
           "<text x='20' y='60' font-family='Liberation Sans' font-size='28' fill='#000000'>HEH WAVE</text>"
           "<text x='40' y='100' font-family='Liberation Serif' font-size='20' fill='#000000'>Tim  Ivy</text></svg>";
    ASSERT_EQ(test::run_command("/usr/bin/rsvg-convert -f pdf -o " + test::shell_quoted(folder / "page.pdf") + " " +
                                test::shell_quoted(folder / "page.svg"))
                  .status,
              0);
    // The white background matters for the grey test below: a transparent black pixel would count
    // as ink.
    ASSERT_EQ(test::run_command("/usr/bin/rsvg-convert -f png -b white -o " + test::shell_quoted(folder / "page.png") +
                                " " + test::shell_quoted(folder / "page.svg"))
                  .status,
              0);
    const auto bytes = test::read_bytes(folder / "page.pdf");
    pdf::VectorReadOptions options;
    // 300 SVG pixels are 225 points in the PDF, and 225 * 96 / 72 is 300 again.
    options.scale = 96.0 / 72.0;  // rsvg's points back to its pixels
    pdf::VectorReadResult read = pdf::read_page_as_vectors(bytes, options);
    ASSERT_GE(read.text_layers, 2);
    // Reading only marks the text for drawing. Without this check the later search for leftover
    // keys could pass on a document that never had them.
    ASSERT_TRUE(any_key_with_prefix(read.document.layers(), "velmor.pdf.pending_text_render"));

    test::WindowHarness harness;
    std::vector<PdfImportedDocument> pages;
    // Draws into read.document in place, which is why the layers are examined there and not in
    // pages.
    render_imported_pdf_pages(harness.window(), read.document, pages, 0, nullptr);
    EXPECT_FALSE(any_key_with_prefix(read.document.layers(), "velmor.pdf."));

    // rsvg's own picture of the same text.
    const QImage png(QString::fromStdString((folder / "page.png").string()));
    ASSERT_FALSE(png.isNull());
    // Grows to the box around all pixels darker than mid grey. Pale rims of the letters are left
    // out; the 3 pixels of tolerance below absorb that.
    QRect expected;
    for (int y = 0; y < png.height(); ++y) {
        for (int x = 0; x < png.width(); ++x) {
            if (qGray(png.pixel(x, y)) < 128) {
                expected |= QRect(x, y, 1, 1);
            }
        }
    }
    const QRect drawn = text_ink(read.document.layers());
    ASSERT_FALSE(drawn.isEmpty());
    // The four sides are compared one by one, so a wrong width is noticed as well as a shift.
    EXPECT_NEAR(drawn.left(), expected.left(), 3);
    EXPECT_NEAR(drawn.right(), expected.right(), 3);
    EXPECT_NEAR(drawn.top(), expected.top(), 3);
    EXPECT_NEAR(drawn.bottom(), expected.bottom(), 3);
}

TEST(ImportedTextWindow, AffinityMarkedLayersAreDrawnOnTheReadingRoad) {
    Document document(400, 200, PixelFormat::rgba8());
    // The first marked text sits in a group, so the drawing has to go down into children.
    Layer group(document.allocate_layer_id(), "frame group", LayerKind::group);
    Layer child(document.allocate_layer_id(), "inner", LayerKind::text);
    auto& inner = child.metadata();
    inner["velmor.text"] = "HEH";
    inner["velmor.text.font"] = "Liberation Sans";
    inner["velmor.text.size"] = "30";
    inner["velmor.af.pending_text_render"] = "1";
    // The frame spans x 50 to 350 and starts at y 40. With the text centred, its middle belongs at
    // (50 + 350) / 2 = 200, and the ascent of 27 puts the baseline at 40 + 27 = 67; both numbers
    // are checked below.
    inner["velmor.af.text_frame"] = "50 40 350 80";
    inner["velmor.af.text_ascent"] = "27";
    inner["velmor.af.text_align"] = "1";
    group.add_child(child);
    document.add_layer(group);
    Layer turned(document.allocate_layer_id(), "turned", LayerKind::text);
    turned.metadata() = child.metadata();
    turned.metadata()["velmor.af.text_frame"] = "0 0 300 60";
    // Two rows of a matrix: x' = 120 - y and y' = x + 20, a quarter turn. The frame's centre (150,
    // 30) goes to (90, 170).
    turned.metadata()["velmor.af.text_xfrm"] = "0 -1 120 1 0 20";
    document.add_layer(turned);

    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The loader hands back the prepared document whatever path it gets, so unused.psb need not
    // exist. The lambda holds its own copy.
    window.set_recovered_document_loader_for_testing([document](const QString&) { return document; });
    ASSERT_TRUE(window.open_recovered_document(QStringLiteral("unused.psb"), QStringLiteral("Recovered"), QString(),
                                               nullptr));
    const std::vector<Layer>& layers = window.session().document.layers();
    ASSERT_EQ(layers.size(), 2U);
    EXPECT_FALSE(any_key_with_prefix(layers, "velmor.af."));
    const Layer& centred = layers[0].children().at(0);
    const std::optional<Rect> ink = visible_alpha_local_bounds(centred.pixels());
    ASSERT_TRUE(ink.has_value());
    EXPECT_NEAR(centred.bounds().x + centred.bounds().width / 2.0, 200, 1);
    EXPECT_NEAR(centred.bounds().y + ink->y + ink->height, 67, 2);
    const Layer& rotated = layers[1];
    // The rotation is kept as the text's own transform and not just drawn into the pixels.
    EXPECT_NE(rotated.metadata().count("velmor.text.transform"), 0U);
    const std::optional<Rect> rotated_ink = visible_alpha_local_bounds(rotated.pixels());
    ASSERT_TRUE(rotated_ink.has_value());
    // HEH on one line is wider than high, so ink that is higher than wide shows the quarter turn.
    EXPECT_GT(rotated_ink->height, rotated_ink->width);
}

}  // namespace
}  // namespace velmor::ui

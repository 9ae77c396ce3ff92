// Recognize Text and Copy Text from Image from the window: the dialog's
// choices (combos by object name) with the scripted engine configured by
// "VELMOR_FAKE_OCR", the group and its one undo step, the clipboard, the
// progress dialog's Cancel, the refusals, and the system engine on a page
// that ImageMagick wrote.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegion>
#include <QStatusBar>
#include <QTest>

#include <filesystem>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ocr/fake_engine.h"
#include "support/dialog_child.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/preferences.h"
#include "ui/window/ocr/text_recognition_commands.h"

namespace velmor::ui {
namespace {

// Runs the two text recognition commands end to end in a window and checks what they leave behind:
// layers, undo steps, clipboard and status messages. The tests with a scripted engine install it
// before the window is made and then add a two-layer page; those that expect a dialog queue its
// answers before triggering the command. The queue has to come first, because the trigger returns
// after the dialogs are done and the checks follow at once. The last test takes the scripted
// engine out and reads a page with the installed one.
constexpr std::uint64_t kInkLayer = 2;
// Two lines close enough to read as one block, inside even the ink layer's
// own rectangle (the fake engine's places are in the source image).
constexpr const char* kTwoLines = "0,0,300,34=Velmor reads lines;0,42,300,34=and a second one";

// A white page and, on a layer of its own, some dark ink.
Document page_document() {
    Document document(600, 300, PixelFormat::rgba8());
    QImage paper(600, 300, QImage::Format_RGBA8888);
    paper.fill(Qt::white);
    Layer background(document.allocate_layer_id(), "Background", pixels_from_image_rgba(paper));
    background.set_bounds(Rect{0, 0, 600, 300});
    document.add_layer(std::move(background));
    // The ink sits on a transparent layer of full page size, so the tests can tell whether a layer
    // source was cut to its drawn pixels (narrower than 600).
    QImage ink(600, 300, QImage::Format_RGBA8888);
    ink.fill(Qt::transparent);
    {
        QPainter painter(&ink);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(QColor(10, 10, 10));
        painter.drawText(QPointF(40, 95), QStringLiteral("Velmor reads lines"));
        painter.drawText(QPointF(40, 139), QStringLiteral("and a second one"));
    }
    Layer text(document.allocate_layer_id(), "Ink", pixels_from_image_rgba(ink));
    text.set_bounds(Rect{0, 0, 600, 300});
    document.add_layer(std::move(text));
    // kInkLayer is a literal 2, which holds as long as the background takes id 1 and the ink is
    // allocated right after it.
    document.set_active_layer(kInkLayer);
    return document;
}

// Puts a scripted engine in place of the real ones for its own lifetime. The members are built in
// declaration order, so both environment variables are set before the constructor body reads the
// configuration. Declare it ahead of the harness: it is then destroyed later, and the window is
// gone before the replacement ends.
class FakeOcr {
public:
    // No `lines`: the engine finds nothing; `failure`: every run throws it.
    explicit FakeOcr(const char* lines = kTwoLines, const char* delay_ms = "0", const std::string& failure = {})
        : lines_("VELMOR_FAKE_OCR", *lines != 0 ? lines : kTwoLines), delay_("VELMOR_FAKE_OCR_DELAY_MS", delay_ms) {
        // Reading the environment here also checks that the variable's text parses. An empty
        // script is replaced by kTwoLines above so that this still succeeds, and its lines are
        // removed again below.
        const std::optional<ocr::FakeEngineConfig> config = ocr::fake_engine_config_from_environment();
        EXPECT_TRUE(config.has_value());
        ocr::FakeEngineConfig used = config.value_or(ocr::FakeEngineConfig{});
        used.failure = failure;
        engine_ = ocr::make_fake_engine(used);
        if (*lines == 0) {
            engine_->set_lines({});
        }
        // The lambda holds its own shared pointer, and every list it makes contains the same
        // engine, so the calls a command makes can be read back through engine().
        ocr::set_engines_for_testing([engine = engine_] { return ocr::EngineList{engine}; });
    }
    // The body runs before the members are destroyed, so the engine list is reset while the two
    // variable guards still exist.
    ~FakeOcr() { ocr::set_engines_for_testing({}); }
    FakeOcr(const FakeOcr&) = delete;
    FakeOcr& operator=(const FakeOcr&) = delete;

    [[nodiscard]] const std::shared_ptr<ocr::FakeEngine>& engine() const { return engine_; }

private:
    test::ScopedEnv lines_;
    test::ScopedEnv delay_;
    std::shared_ptr<ocr::FakeEngine> engine_;
};

// Picks an entry by its stored data token, not by its visible text. The function returns void
// because ASSERT_GE needs that; a missing token gives index -1, fails the test and leaves the
// combo as it was, while the caller carries on.
void choose(QWidget& dialog, const char* combo_name, const char* token) {
    auto& combo = test::dialog_child<QComboBox>(dialog, combo_name);
    const int index = combo.findData(QString::fromLatin1(token));
    ASSERT_GE(index, 0) << combo_name << " " << token;
    combo.setCurrentIndex(index);
}

// Answers the Recognize Text dialog with those tokens.
void answer_recognize_dialog(test::DialogAnswerer& answerer, const char* source, const char* result,
                             const char* grouping) {
    // The callback copies the three pointers, not the strings, so the arguments must live until
    // the dialog is answered; string literals do.
    answerer.expect(QStringLiteral("recognizeTextDialog"), [=](QWidget& dialog) {
        choose(dialog, "recognizeTextSourceCombo", source);
        choose(dialog, "recognizeTextResultCombo", result);
        choose(dialog, "recognizeTextGroupingCombo", grouping);
        test::click_button(dialog, QStringLiteral("Recognize"));
    });
}

// Looks through the top level without entering groups and returns null if the id is absent. The
// pointer refers to a layer held by the document, so don't keep it across a change of layers.
const Layer* top_level(const Document& document, std::uint64_t id) {
    for (const Layer& layer : document.layers()) {
        if (layer.id() == id) {
            return &layer;
        }
    }
    return nullptr;
}

TEST(TextRecognitionCommands, EachSourceResultAndGroupingThroughTheDialog) {
    struct Case {
        const char* source;
        const char* result;
        const char* grouping;
        std::size_t text_layers;     // 0: nothing inserted
        bool group_visible;
        bool ink_visible;            // the anchor or every layer is hidden by "replace"
        bool background_visible;
        std::size_t group_index;     // among the top-level layers
    };
    // Expected layer counts follow from the script: two lines make one block or two line layers,
    // and replace adds "Paper", so layer/replace/lines gives 2 + 1 = 3 and image/replace/blocks 1
    // + 1 = 2. Index 2 is the place above Background and Ink, both for a group over its anchor and
    // for one on top.
    const Case cases[] = {
        {"layer", "visible", "blocks", 1, true, true, true, 2},
        {"layer", "visible", "lines", 2, true, true, true, 2},
        // Replace hides only the anchor; the "Paper" layer joins the text.
        {"layer", "replace", "lines", 3, true, false, true, 2},
        {"selection", "hidden", "lines", 2, false, true, true, 2},
        // Without an anchor the group goes on top and every layer is hidden.
        {"image", "replace", "blocks", 2, true, false, false, 2},
        {"image", "clipboard", "blocks", 0, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.result + " " + c.grouping);
        const FakeOcr fake;
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
        // The selection is there in every case, so the image cases also show that it is ignored
        // when the whole image is asked for.
        session.canvas->select_region(QRegion(QRect(20, 50, 460, 110)));
        QGuiApplication::clipboard()->clear();
        const std::size_t steps = session.history.undo_states.size();
        test::StatusMessages status(window.statusBar());
        test::DialogAnswerer answerer;
        answer_recognize_dialog(answerer, c.source, c.result, c.grouping);
        harness.trigger(QStringLiteral("type.recognize_text"));
        EXPECT_TRUE(answerer.all_answered());

        ASSERT_EQ(fake.engine()->calls().size(), 1U);
        const auto& call = fake.engine()->calls().front();
        if (std::string(c.source) == "selection") {
            EXPECT_EQ(call.width, 460);
            EXPECT_EQ(call.height, 110);
        } else if (std::string(c.source) == "image") {
            EXPECT_EQ(call.width, 600);
            EXPECT_EQ(call.height, 300);
        } else {
            EXPECT_LT(call.width, 600);  // the layer cut to its ink
        }
        const Document& document = session.document;
        // The clipboard result must add neither a layer nor an undo step; the remaining checks
        // need a group, hence the continue.
        if (c.text_layers == 0) {
            EXPECT_EQ(document.layers().size(), 2U);
            EXPECT_EQ(session.history.undo_states.size(), steps);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Velmor reads lines\nand a second one"));
            EXPECT_TRUE(status.taken().contains(QStringLiteral("Copied 2 line(s) of recognized text")));
            continue;
        }
        ASSERT_EQ(document.layers().size(), 3U);
        const Layer& group = document.layers()[c.group_index];
        EXPECT_EQ(group.name(), "Recognized Text");
        EXPECT_EQ(group.children().size(), c.text_layers);
        EXPECT_EQ(group.visible(), c.group_visible);
        EXPECT_EQ(document.active_layer_id(), group.id());
        EXPECT_EQ(top_level(document, kInkLayer)->visible(), c.ink_visible);
        EXPECT_EQ(document.layers().front().visible(), c.background_visible);
        EXPECT_TRUE(status.taken().contains(QStringLiteral("Recognized 2 line(s) of text")));
        EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

        // One undo step, which takes the group away and shows the layers again.
        ASSERT_EQ(session.history.undo_states.size(), steps + 1);
        EXPECT_EQ(session.history.current_label, QStringLiteral("Recognize Text"));
        harness.trigger(QStringLiteral("edit.undo"));
        // Both layers are checked because replace may have hidden one or both; a single undo has
        // to bring back visibility along with the layer count.
        ASSERT_EQ(window.session().document.layers().size(), 2U);
        EXPECT_TRUE(window.session().document.layers()[0].visible());
        EXPECT_TRUE(window.session().document.layers()[1].visible());
    }
}

// No answer is queued here: the command has to finish without a dialog, reading the active layer
// and replacing the clipboard text.
TEST(TextRecognitionCommands, CopyTextFromImageWithAUsableEngineAsksNothing) {
    const FakeOcr fake("0,0,300,34=Velmor reads lines");
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
    QGuiApplication::clipboard()->clear();
    const std::size_t steps = session.history.undo_states.size();
    test::StatusMessages status(harness.window().statusBar());
    harness.trigger(QStringLiteral("type.copy_text_from_image"));
    EXPECT_EQ(test::DialogAnswerer::find_visible("recognizeTextDialog"), nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Velmor reads lines"));
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Copied 1 line(s) of recognized text")));
    EXPECT_EQ(session.document.layers().size(), 2U);
    EXPECT_EQ(session.history.undo_states.size(), steps);
    // The active layer is read when there is no selection.
    ASSERT_EQ(fake.engine()->calls().size(), 1U);
    EXPECT_LT(fake.engine()->calls().front().width, 600);
}

TEST(TextRecognitionCommands, RefusalsAndFailuresChangeNothing) {
    struct Case {
        const char* name;
        const char* lines;
        std::string failure;
        bool quick_mask;
        const char* message;
    };
    // Empty lines make the engine find nothing, and a non-empty failure makes it throw; the status
    // bar must then carry the engine's own words after a fixed prefix.
    const Case cases[] = {
        {"no text", "", {}, false, "No text was recognized"},
        {"engine throws", kTwoLines, "the page is upside down", false,
         "Text recognition failed: the page is upside down"},
        {"quick mask", kTwoLines, {}, true, "Recognize Text is unavailable in Quick Mask mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeOcr fake(c.lines, "0", c.failure);
        test::WindowHarness harness;
        DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
        if (c.quick_mask) {
            session.canvas->set_quick_mask_active(true);
        }
        const std::size_t steps = session.history.undo_states.size();
        test::StatusMessages status(harness.window().statusBar());
        test::DialogAnswerer answerer;
        answer_recognize_dialog(answerer, "layer", "visible", "lines");
        // In Quick Mask mode the run is started directly with a default choice, past the dialog.
        // The queued answer then stays unused, so all_answered() isn't checked in this test.
        if (c.quick_mask) {
            run_recognize_text_choice(harness.window(), RecognizeTextChoice{});
        } else {
            harness.trigger(QStringLiteral("type.recognize_text"));
        }
        EXPECT_TRUE(status.taken().contains(QString::fromUtf8(c.message)));
        EXPECT_EQ(session.document.layers().size(), 2U);
        EXPECT_EQ(session.history.undo_states.size(), steps);
    }
}

TEST(TextRecognitionCommands, CancelDuringASlowRunShowsTheProgressAndChangesNothing) {
    // The minute of delay is far more than the test should take: the run has to end through the
    // cancel, not by finishing.
    const FakeOcr fake(kTwoLines, "60000");
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
    const std::size_t steps = session.history.undo_states.size();
    test::StatusMessages status(harness.window().statusBar());
    test::DialogAnswerer answerer;
    answer_recognize_dialog(answerer, "image", "visible", "blocks");
    answerer.expect(QStringLiteral("recognizeTextProgressDialog"), [](QWidget& dialog) {
        auto& progress = static_cast<QProgressDialog&>(dialog);
        EXPECT_EQ(progress.labelText(), QStringLiteral("Recognizing text..."));
        EXPECT_EQ(progress.windowTitle(), QStringLiteral("Recognize Text"));
        progress.cancel();
    });
    harness.trigger(QStringLiteral("type.recognize_text"));
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Text recognition cancelled")));
    EXPECT_EQ(session.document.layers().size(), 2U);
    EXPECT_EQ(session.history.undo_states.size(), steps);
}

TEST(TextRecognitionCommands, ADocumentClosedDuringTheRunIsLeftAlone) {
    // Long enough for the progress dialog to show, then the run ends by itself.
    const FakeOcr fake(kTwoLines, "2000");
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& other = harness.add_document(page_document(), QStringLiteral("Other"));
    // Ids are kept because the reference to the closed session is dead after the callback; later
    // checks look sessions up again by id.
    const std::int64_t other_id = other.id;
    DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
    const std::int64_t id = session.id;
    test::StatusMessages status(window.statusBar());
    test::DialogAnswerer answerer;
    answer_recognize_dialog(answerer, "image", "visible", "blocks");
    answerer.expect(QStringLiteral("recognizeTextProgressDialog"), [&window, id](QWidget&) {
        DocumentSession* closing = window.session_with_id(id);
        ASSERT_NE(closing, nullptr);
        // Closing happens while the progress dialog is up and the command is still in the middle
        // of its run, so the command must find out afterwards that its target is gone.
        window.close_document_session(*closing, MainWindow::CloseConfirmation::confirmed);
    });
    harness.trigger(QStringLiteral("type.recognize_text"));
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(window.session_with_id(id), nullptr);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("The document changed while its text was being recognized.")));
    ASSERT_NE(window.session_with_id(other_id), nullptr);
    EXPECT_EQ(window.session_with_id(other_id)->document.layers().size(), 2U);
}

TEST(TextRecognitionCommands, UnattendedTheCommandsOpenNothingAndChangeNothing) {
    const FakeOcr fake;
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
    // With nobody to answer a dialog, both commands must stop before the engine is asked, which
    // the empty call list confirms.
    harness.window().set_unattended_automation(true);
    QGuiApplication::clipboard()->clear();
    const std::size_t steps = session.history.undo_states.size();
    for (const char* id : {"type.recognize_text", "type.copy_text_from_image"}) {
        SCOPED_TRACE(id);
        harness.trigger(QString::fromLatin1(id));
        EXPECT_EQ(test::DialogAnswerer::find_visible("recognizeTextDialog"), nullptr);
    }
    EXPECT_TRUE(fake.engine()->calls().empty());
    EXPECT_EQ(session.document.layers().size(), 2U);
    EXPECT_EQ(session.history.undo_states.size(), steps);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(TextRecognitionCommands, TheSystemEngineReadsAPageImageMagickWrote) {
    // An empty provider ends any replacement, so the engines of the system are used.
    ocr::set_engines_for_testing({});
    const test::ScratchFolder folder("velmor-recognize-system");
    const std::filesystem::path png = folder.path() / "page.png";
    QProcess convert;
    // The page is drawn by another program with a fixed font file, so the expected text is known,
    // and the test depends on this program and font being installed. The two annotations have
    // baselines at y 90 and 190 on a page 260 pixels high.
    convert.start(QStringLiteral("/usr/bin/convert"),
                  {QStringLiteral("-size"), QStringLiteral("900x260"), QStringLiteral("xc:white"),
                   QStringLiteral("-font"),
                   QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"),
                   QStringLiteral("-pointsize"), QStringLiteral("56"), QStringLiteral("-fill"),
                   QStringLiteral("black"), QStringLiteral("-annotate"), QStringLiteral("+40+90"),
                   QStringLiteral("Quick brown foxes"), QStringLiteral("-annotate"), QStringLiteral("+40+190"),
                   QStringLiteral("jump over the dog"), QString::fromStdString(png.string())});
    // waitForFinished also returns false if the program could not be started, so the exit code is
    // read just for a finished process.
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();

    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("ocr/engine"), QStringLiteral("tesseract"));
    });
    MainWindow& window = harness.window();
    window.open_document_path(QString::fromStdString(png.string()), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    ASSERT_TRUE(window.has_active_document()) << window.last_open_failure().toStdString();
    DocumentSession& session = window.session();
    // Counted after opening, so the test assumes nothing about how many layers a PNG opens with.
    const std::size_t layers = session.document.layers().size();

    QGuiApplication::clipboard()->clear();
    harness.trigger(QStringLiteral("type.copy_text_from_image"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Quick brown foxes\njump over the dog"));

    test::DialogAnswerer answerer;
    answer_recognize_dialog(answerer, "image", "visible", "lines");
    harness.trigger(QStringLiteral("type.recognize_text"));
    ASSERT_EQ(session.document.layers().size(), layers + 1);
    // An image source has no anchor, so the group is the topmost layer, which is the last in the
    // list.
    const Layer& group = session.document.layers().back();
    ASSERT_EQ(group.children().size(), 2U);
    // rfind with position 0 can match at the start alone, so this is a prefix test: the metadata
    // names the engine, and whatever follows the space may vary.
    EXPECT_EQ(group.metadata().at("velmor.ocr.group").rfind("tesseract ", 0), 0U);
}

}  // namespace
}  // namespace velmor::ui

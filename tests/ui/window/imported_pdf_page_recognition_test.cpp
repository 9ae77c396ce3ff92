// Text recognition of imported PDF pages in the real window, with the
// scripted engine of "VELMOR_FAKE_OCR": which pages are read, the group each
// gets in every layer mode with what it does to the scan, the active layer
// and the PDF source record, the notes, the open progress's step texts and
// its Cancel, a missing engine, an engine failing on one page and a page
// without pixels.

#include "ui/window/ocr/imported_pdf_page_recognition.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QImage>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "ocr/fake_engine.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/render/image_conversion.h"
#include "ui/shell/named_descendant.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Runs the recognition of imported pages in a real window and judges it by the notes, the layers
// of each page and the number of engine calls. A test builds a wrapped fake engine, installs it
// with a scope object and then creates the window. It passes a first document plus a list of
// further pages, so list index 0 is page 2 in notes and step texts. The wrapper counts calls and
// runs a hook on the worker, which lets a test block or fail at a chosen page.
constexpr char kLine[] = "Scanned words on a page";
// Given to the progress and also used by the watcher to find the dialog, so both sides must use
// this one name.
constexpr char kProgressName[] = "pdfPageImagesProgressDialog";

// The scripted engine, with a hook that runs on the worker before each
// recognition (the call's number counts from 1).
class PagedEngine final : public ocr::Engine {
public:
    using Hook = std::function<void(int call, const ocr::Cancel* cancel)>;

    // `lines_` sets the environment variable in the initializer list, before the body reads the
    // configuration back from it. The text after the equals sign must stay the same as `kLine`,
    // which the tests expect in the layers.
    explicit PagedEngine(Hook hook = {})
        : lines_("VELMOR_FAKE_OCR", "20,30,300,34=Scanned words on a page"), hook_(std::move(hook)) {
        const std::optional<ocr::FakeEngineConfig> config = ocr::fake_engine_config_from_environment();
        // A constructor cannot use the ASSERT macros, so this records the failure and `value_or`
        // below keeps the access valid.
        EXPECT_TRUE(config.has_value());
        inner_ = ocr::make_fake_engine(config.value_or(ocr::FakeEngineConfig{}));
    }

    [[nodiscard]] std::string_view id() const override { return inner_->id(); }
    [[nodiscard]] std::string display_name() const override { return inner_->display_name(); }
    [[nodiscard]] std::vector<ocr::Language> languages() const override { return inner_->languages(); }
    [[nodiscard]] std::string default_language() const override { return inner_->default_language(); }
    [[nodiscard]] ocr::Unavailability unavailable() const override { return inner_->unavailable(); }
    [[nodiscard]] std::string unavailable_reason() const override { return inner_->unavailable_reason(); }
    // Wraps the fake engine's recognizer so that each read passes through the counter and the
    // hook. The wrapper refers back to this engine, which must outlive it.
    [[nodiscard]] std::unique_ptr<ocr::Recognizer> open(std::string_view language) const override {
        return std::make_unique<PagedRecognizer>(*this, inner_->open(language));
    }

    // May be called from the UI thread while the worker is reading, as the cancel test does.
    [[nodiscard]] int calls() const { return calls_.load(); }
    // Empties the script but leaves the engine available, so pages are still read and counted
    // without giving any text.
    void find_nothing() { inner_->set_lines({}); }

private:
    class PagedRecognizer final : public ocr::Recognizer {
    public:
        PagedRecognizer(const PagedEngine& engine, std::unique_ptr<ocr::Recognizer> inner)
            : engine_(engine), inner_(std::move(inner)) {}
        // Counts first, then runs the hook, then reads. A hook that throws is therefore counted,
        // but its page never reaches the fake engine.
        [[nodiscard]] ocr::Result recognize(const ocr::ImageView& image, const ocr::Cancel* cancel) override {
            // The increment returns this call's own number, so the hook sees 1 for the first page
            // read.
            const int call = ++engine_.calls_;
            if (engine_.hook_) {
                engine_.hook_(call, cancel);
            }
            return inner_->recognize(image, cancel);
        }

    private:
        const PagedEngine& engine_;
        std::unique_ptr<ocr::Recognizer> inner_;
    };

    test::ScopedEnv lines_;
    Hook hook_;
    std::shared_ptr<ocr::FakeEngine> inner_;
    // Mutable because `open` is const and the recognizers hold only a const reference; atomic
    // because the worker writes it while the test reads it.
    mutable std::atomic<int> calls_{0};
};

// Installs the engine (or none) for one test.
class EngineScope {
public:
    // The installed function keeps its own share of the engine. A null engine yields an empty
    // list, which stands for a system without any engine.
    explicit EngineScope(std::shared_ptr<PagedEngine> engine) {
        ocr::set_engines_for_testing([engine = std::move(engine)] {
            return engine ? ocr::EngineList{engine} : ocr::EngineList{};
        });
    }
    // Resets the process-wide choice. The tests declare the scope before the window harness, so
    // the window is gone by the time this runs.
    ~EngineScope() { ocr::set_engines_for_testing({}); }
    // A copy would reset the engines a second time, possibly while another scope is in use.
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;
};

// A scanned page: one pixel layer, active, and the record of the PDF page it
// came from. Without size it has no pixels at all.
Document scanned_page(int width = 400, int height = 200) {
    Document page(width, height, PixelFormat::rgba8());
    if (width > 0 && height > 0) {
        QImage scan(width, height, QImage::Format_RGBA8888);
        scan.fill(QColor(250, 248, 240));
        Layer layer(page.allocate_layer_id(), "Scan", pixels_from_image_rgba(scan));
        layer.set_bounds(Rect{0, 0, width, height});
        // Read before the move, since the layer must not be relied on afterwards.
        const std::uint64_t id = layer.id();
        page.add_layer(std::move(layer));
        // The mode test checks whether this selection stays or moves to the new group, so the scan
        // has to start out active.
        page.set_active_layer(id);
    }
    // An empty record is enough, because the tests only ask whether it is still there.
    page.metadata().pdf_source_page = std::make_shared<PdfSourcePage>();
    return page;
}

// Gives a page text of its own, marked by the metadata entry and not by the layer kind. Either way
// the page ends up with two top-level layers, the scan and the text or its group.
void add_text_layer(Document& page, bool inside_group) {
    Layer text(page.allocate_layer_id(), "Title", LayerKind::pixel);
    text.metadata()["velmor.text"] = "Already editable";
    if (!inside_group) {
        page.add_layer(std::move(text));
        return;
    }
    Layer group(page.allocate_layer_id(), "Heading", LayerKind::group);
    group.children().push_back(std::move(text));
    page.add_layer(std::move(group));
}

std::vector<PdfImportedDocument> more_pages(int count) {
    std::vector<PdfImportedDocument> pages;
    for (int i = 0; i < count; ++i) {
        // Numbering starts at 2 because the document passed separately is page 1.
        pages.push_back(PdfImportedDocument{scanned_page(), QStringLiteral("Page %1").arg(i + 2)});
    }
    return pages;
}

RecognizeTextChoice visible_choice() {
    RecognizeTextChoice choice;
    choice.layer_mode = OcrLayerMode::visible;
    choice.grouping = OcrGrouping::lines;
    return choice;
}

// The page's "Recognized Text" group on top, or null.
const Layer* recognized_group(const Document& page) {
    // Looks at the last top-level layer only, so a group placed anywhere else counts as absent and
    // fails the test.
    if (page.layers().empty() || !layer_is_recognized_text_group(page.layers().back())) {
        return nullptr;
    }
    return &page.layers().back();
}

// Reads the direct children in stack order and passes over those without a text entry.
std::vector<std::string> texts_in(const Layer& group) {
    std::vector<std::string> texts;
    for (const Layer& child : group.children()) {
        if (const auto found = child.metadata().find("velmor.text"); found != child.metadata().end()) {
            texts.push_back(found->second);
        }
    }
    return texts;
}

// The note for visible mode only; the other modes have wordings of their own.
QString visible_note(int pages) {
    return QStringLiteral("Text was recognized on %1 page(s) and added as text layers over each scan, in a "
                          "Recognized Text group.")
        .arg(pages);
}

TEST(ImportedPdfPageRecognition, PagesThatAllHaveTextAreNotRead) {
    const auto engine = std::make_shared<PagedEngine>();
    const EngineScope scope(engine);
    test::WindowHarness harness;
    Document document = scanned_page();
    add_text_layer(document, true);  // found inside a group too
    std::vector<PdfImportedDocument> pages = more_pages(1);
    add_text_layer(pages.front().document, false);
    // Starts with a note to show that the run appends to the list and does not replace it.
    QList<QString> notes{QStringLiteral("Earlier note")};

    recognize_imported_pdf_pages(harness.window(), document, pages, visible_choice(), notes);

    EXPECT_EQ(notes, (QList<QString>{QStringLiteral("Earlier note"),
                                     QStringLiteral("No text was recognized: every page already has editable text.")}));
    // The decision is taken from the layers alone, before the engine is asked for anything.
    EXPECT_EQ(engine->calls(), 0);
    EXPECT_EQ(document.layers().size(), 2U);
    EXPECT_EQ(pages.front().document.layers().size(), 2U);
    EXPECT_NE(document.metadata().pdf_source_page, nullptr);
}

TEST(ImportedPdfPageRecognition, EachModeGroupsEveryPageWithoutText) {
    struct Case {
        OcrLayerMode mode;
        bool group_visible;
        bool scan_visible;
        // One flag covers both effects because they go together: visible and replace move the
        // selection to the group and drop the record, hidden and none leave both.
        bool keeps_active_and_record;
        QString note;
    };
    const Case cases[] = {
        {OcrLayerMode::visible, true, true, false, visible_note(2)},
        {OcrLayerMode::replace, true, false, false,
         QStringLiteral("Text was recognized on 2 page(s). Each scan is hidden under its Recognized Text group; show "
                        "the scan layer to see it again.")},
        {OcrLayerMode::hidden, false, true, true,
         QStringLiteral("Text was recognized on 2 page(s). It is in each page's hidden Recognized Text group.")},
        // "none" has no meaning for pages: it reads as hidden.
        {OcrLayerMode::none, false, true, true,
         QStringLiteral("Text was recognized on 2 page(s). It is in each page's hidden Recognized Text group.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const auto engine = std::make_shared<PagedEngine>();
        const EngineScope scope(engine);
        test::WindowHarness harness;
        // Gives the window a session with a history, so an undo step recorded by mistake would
        // show up there.
        DocumentSession& open = harness.add_blank_document();
        const std::size_t undo_steps = open.history.undo_states.size();
        Document document = scanned_page();
        std::vector<PdfImportedDocument> pages = more_pages(2);
        add_text_layer(pages[0].document, false);  // skipped: it has text of its own
        RecognizeTextChoice choice = visible_choice();
        choice.layer_mode = c.mode;
        QList<QString> notes;

        recognize_imported_pdf_pages(harness.window(), document, pages, choice, notes);

        EXPECT_EQ(notes, QList<QString>{c.note});
        // Three pages, one with text of its own, leave two reads: the first document and
        // `pages[1]`.
        EXPECT_EQ(engine->calls(), 2);
        EXPECT_EQ(pages[0].document.layers().size(), 2U);
        EXPECT_NE(pages[0].document.metadata().pdf_source_page, nullptr);
        for (Document* page : {&document, &pages[1].document}) {
            // The scan was added first and stays at the bottom, with the group above it.
            const std::uint64_t scan = page->layers().front().id();
            const Layer* group = recognized_group(*page);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->name(), "Recognized Text");
            EXPECT_EQ(texts_in(*group), std::vector<std::string>{kLine});
            EXPECT_EQ(group->visible(), c.group_visible);
            EXPECT_EQ(page->layers().front().visible(), c.scan_visible);
            // Where the group is shown, it becomes the active layer; where it is hidden, the scan
            // stays active.
            EXPECT_EQ(page->active_layer_id(), c.keeps_active_and_record ? scan : group->id());
            EXPECT_EQ(page->metadata().pdf_source_page != nullptr, c.keeps_active_and_record);
        }
        // The pages are still being opened: nothing goes into any history.
        EXPECT_EQ(harness.window().session().history.undo_states.size(), undo_steps);
    }
}

TEST(ImportedPdfPageRecognition, UnmatchedTextTakesTheTypeToolsPointSizeOnEveryResolution) {
    const auto engine = std::make_shared<PagedEngine>();
    const EngineScope scope(engine);
    test::WindowHarness harness;
    auto* size_box = find_named_descendant<QDoubleSpinBox*>(harness.window(), QStringLiteral("textSizeSpin"));
    ASSERT_NE(size_box, nullptr);
    // The point size for unmatched text comes from this box, so it must be set before the run.
    size_box->setValue(12.0);
    Document document = scanned_page();
    document.print_settings().horizontal_resolution = 72.0;
    std::vector<PdfImportedDocument> pages = more_pages(1);
    // Twice the resolution of the first page. 12 points are 12 * 72 / 72 = 12 pixels there and 12
    // * 144 / 72 = 24 pixels here.
    pages[0].document.print_settings().horizontal_resolution = 144.0;
    RecognizeTextChoice choice = visible_choice();
    // Without style matching, the family comes from the choice and the size from the type tool.
    choice.match_style = false;
    choice.font_family = QStringLiteral("Liberation Serif");
    QList<QString> notes;

    recognize_imported_pdf_pages(harness.window(), document, pages, choice, notes);

    EXPECT_EQ(notes, QList<QString>{visible_note(2)});
    const std::pair<const Document*, int> expected[] = {{&document, 12}, {&pages[0].document, 24}};
    for (const auto& [page, pixels] : expected) {
        const Layer* group = recognized_group(*page);
        ASSERT_NE(group, nullptr);
        // The script holds one line and grouping is by lines, so exactly one text layer is
        // expected.
        ASSERT_EQ(group->children().size(), 1U);
        const std::optional<LayerTextRenderInputs> inputs = text_render_inputs_from_layer(group->children().front());
        ASSERT_TRUE(inputs.has_value());
        EXPECT_EQ(inputs->settings.size, pixels);
        EXPECT_EQ(inputs->settings.family, QStringLiteral("Liberation Serif"));
    }
}

TEST(ImportedPdfPageRecognition, CancelOnTheThirdOfFivePagesKeepsTheFirstTwo) {
    // The third page is read until the progress's Cancel stops it.
    const auto engine = std::make_shared<PagedEngine>([](int call, const ocr::Cancel* cancel) {
        if (call != 3) {
            return;
        }
        // A time limit, so that a click that never comes makes the test fail instead of hanging
        // it.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cancel->is_set() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Leaves by exception if Cancel was set. After a timeout it does nothing, the page is read
        // normally and the checks below fail.
        ocr::throw_if_cancelled(cancel);
    });
    const EngineScope scope(engine);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = scanned_page();
    std::vector<PdfImportedDocument> pages = more_pages(4);
    QList<QString> notes;
    // Turns null by itself when the dialog is deleted, so the later check cannot touch a dead
    // object.
    QPointer<QProgressDialog> seen;
    bool clicked = false;
    QTimer watcher;
    // Fires whenever the event loop has nothing else to do. The watcher thus works only because
    // the recognition call keeps handling events while the worker reads.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(test::DialogAnswerer::find_visible(kProgressName));
        if (dialog == nullptr) {
            return;
        }
        seen = dialog;
        // Once the third page is being read, so the Cancel lands during it.
        if (!clicked && engine->calls() == 3 &&
            dialog->labelText() == QStringLiteral("Recognizing text on page 3 of 5")) {
            if (auto* cancel = dialog->findChild<QPushButton*>(); cancel != nullptr) {
                EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
                // Two pages are finished while the third is being read, so the bar counts
                // completed pages and not the current one.
                EXPECT_EQ(dialog->value(), 2);
                EXPECT_EQ(dialog->maximum(), 5);
                // Set before the click, so another timer tick during it cannot click twice.
                clicked = true;
                cancel->click();
            }
        }
    });
    watcher.start();
    {
        // As the open road has it: a progress that would show only late.
        MainWindow::OpenProgress progress(window, QStringLiteral("Import PDF - %1"), QStringLiteral("scans.pdf"),
                                          QString::fromLatin1(kProgressName), 60'000);
        // Returns only when the run is over; the watcher's click happens inside this call. The
        // watcher finds visible dialogs only, so recognition must bring up the progress despite
        // its long delay.
        recognize_imported_pdf_pages(window, document, pages, visible_choice(), notes);
        watcher.stop();
        // Checked while the progress is still in scope, because the dialog has to exist for the
        // button test that follows.
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->findChild<QPushButton*>(), nullptr);  // no Cancel once recognition is over
    }

    EXPECT_TRUE(clicked);
    // The finished pages are reported first, then the stop. The cancelled third page counts in
    // neither number.
    EXPECT_EQ(notes, (QList<QString>{visible_note(2), QStringLiteral("Text recognition stopped after 2 of 5 pages.")}));
    EXPECT_EQ(engine->calls(), 3);
    EXPECT_NE(recognized_group(document), nullptr);
    EXPECT_NE(recognized_group(pages[0].document), nullptr);
    // Starts at 1 because `pages[0]` is page 2, which was finished; index 1 is the page that was
    // cancelled.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        EXPECT_EQ(recognized_group(pages[i].document), nullptr) << i;
        EXPECT_NE(pages[i].document.metadata().pdf_source_page, nullptr) << i;
    }
    // The step for page 3 is recorded although the page was not finished, and there is none for
    // page 4.
    const QList<QString>& steps = window.open_progress_stats().steps;
    EXPECT_EQ(steps, (QList<QString>{QStringLiteral("Recognizing text on page 1 of 5"),
                                     QStringLiteral("Recognizing text on page 2 of 5"),
                                     QStringLiteral("Recognizing text on page 3 of 5")}));
}

TEST(ImportedPdfPageRecognition, AFailingPageEndsTheRunWithItsReason) {
    // "%1" in the engine's text stays as it is.
    const auto engine = std::make_shared<PagedEngine>([](int call, const ocr::Cancel* /*cancel*/) {
        // The second call reads `pages[0]`, which is page 2 of 3.
        if (call == 2) {
            throw std::runtime_error("the scanner's %1 ink is unreadable");
        }
    });
    const EngineScope scope(engine);
    test::WindowHarness harness;
    Document document = scanned_page();
    std::vector<PdfImportedDocument> pages = more_pages(2);
    QList<QString> notes;

    recognize_imported_pdf_pages(harness.window(), document, pages, visible_choice(), notes);

    // `QString::arg` fills the lowest marker it finds, so a reason inserted before the page
    // numbers would have its "%1" replaced by one of them.
    EXPECT_EQ(notes, (QList<QString>{visible_note(1), QStringLiteral("Text recognition failed on page 2 of 3: the "
                                                                     "scanner's %1 ink is unreadable")}));
    EXPECT_EQ(engine->calls(), 2);  // the page after the failure is not read
    // The page completed before the failure keeps its group.
    EXPECT_NE(recognized_group(document), nullptr);
    EXPECT_EQ(recognized_group(pages[0].document), nullptr);
    EXPECT_EQ(recognized_group(pages[1].document), nullptr);
}

TEST(ImportedPdfPageRecognition, APageWithoutPixelsIsPassedOverAndStillCounted) {
    const auto engine = std::make_shared<PagedEngine>([](int call, const ocr::Cancel* /*cancel*/) {
        // The page without pixels never reaches the engine, so the second call belongs to the
        // third page.
        if (call == 2) {
            throw std::runtime_error("out of paper");
        }
    });
    const EngineScope scope(engine);
    test::WindowHarness harness;
    // Zero size gives a page without layers, though it still has a PDF record.
    Document document = scanned_page(0, 0);
    std::vector<PdfImportedDocument> pages = more_pages(2);
    QList<QString> notes;

    recognize_imported_pdf_pages(harness.window(), document, pages, visible_choice(), notes);

    // The empty page is the first of three processed: the failure is on page 3.
    EXPECT_EQ(notes, (QList<QString>{visible_note(1),
                                     QStringLiteral("Text recognition failed on page 3 of 3: out of paper")}));
    EXPECT_EQ(engine->calls(), 2);
    EXPECT_TRUE(document.layers().empty());
    EXPECT_NE(recognized_group(pages[0].document), nullptr);
}

TEST(ImportedPdfPageRecognition, NoEngineOrNoTextLeavesThePagesAsTheyWere) {
    struct Case {
        bool engine;
        QString note;
    };
    const Case cases[] = {
        {false, QStringLiteral("No text was recognized: No text recognition engine is available on this system.")},
        {true, QStringLiteral("No text was recognized on the pages without text of their own.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.toStdString());
        // Created in both cases so that `calls()` can be read even when the engine is not
        // installed.
        auto engine = std::make_shared<PagedEngine>();
        engine->find_nothing();
        const EngineScope scope(c.engine ? engine : nullptr);
        test::WindowHarness harness;
        Document document = scanned_page();
        std::vector<PdfImportedDocument> pages = more_pages(1);
        QList<QString> notes;

        recognize_imported_pdf_pages(harness.window(), document, pages, visible_choice(), notes);

        EXPECT_EQ(notes, QList<QString>{c.note});
        // With an engine both pages are read and found empty; without one nothing is read.
        EXPECT_EQ(engine->calls(), c.engine ? 2 : 0);
        for (const Document* page : {&document, &pages[0].document}) {
            EXPECT_EQ(page->layers().size(), 1U);
            // Visible mode would drop the record of a page that got text, so it must survive here
            // because no text was added.
            EXPECT_NE(page->metadata().pdf_source_page, nullptr);
        }
    }
}

}  // namespace
}  // namespace velmor::ui

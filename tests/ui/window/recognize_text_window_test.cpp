// The recognition worker on a real document in the window, with the scripted
// test engine configured by "VELMOR_FAKE_OCR", and its "Recognized Text"
// group inserted, saved as PSD (read by psd-tools) and exported as PDF (read
// by pdftotext).

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <QRegion>

#include <filesystem>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/write_options.h"
#include "ocr/fake_engine.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/pdf/pdf_export.h"
#include "ui/pdf/recognized_text_lines.h"
#include "ui/render/image_conversion.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/window/ocr/recognized_text_layers.h"
#include "ui/window/ocr/recognition_worker.h"

namespace velmor::ui {
namespace {

// page_document() allocates the background's id first and the ink's second, so the text layer is 2
// in a fresh document; allocating another layer ahead of it there would change this.
constexpr std::uint64_t kTextLayer = 2;

// A white page and, on a layer of its own, one line of text at (40, 60).
Document page_document() {
    Document document(600, 300, PixelFormat::rgba8());
    QImage paper(600, 300, QImage::Format_RGBA8888);
    paper.fill(Qt::white);
    Layer background(document.allocate_layer_id(), "Background", pixels_from_image_rgba(paper));
    background.set_bounds(Rect{0, 0, 600, 300});
    document.add_layer(std::move(background));
    QImage ink(600, 300, QImage::Format_RGBA8888);
    // A new QImage has undefined contents. Without this fill, stray pixels could count as ink and
    // spoil the cut to the text.
    ink.fill(Qt::transparent);
    {
        // The inner block ends the painter before ink is converted to layer pixels.
        QPainter painter(&ink);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(40);
        painter.setFont(font);
        painter.setPen(QColor(10, 10, 10));
        // The point gives the baseline, not the top: capitals of a 40 pixel font reach up to about
        // y 72, which the layer case below expects.
        painter.drawText(QPointF(40, 100), QStringLiteral("Velmor reads lines"));
    }
    Layer text(document.allocate_layer_id(), "Ink", pixels_from_image_rgba(ink));
    // The bounds span the page, so finding where the text lies has to go by the layer's
    // transparency.
    text.set_bounds(Rect{0, 0, 600, 300});
    document.add_layer(std::move(text));
    return document;
}

// The scripted engine as the environment configures it, registered alone.
class FakeOcr {
public:
    // The environment variables are members set in the initializer list, so they are in place when
    // the body reads the configuration. The script gives x, y, width and height, then the text
    // after the equals sign.
    explicit FakeOcr(const char* delay_ms = "0")
        : lines_("VELMOR_FAKE_OCR", "0,0,330,36=Velmor reads lines"), delay_("VELMOR_FAKE_OCR_DELAY_MS", delay_ms) {
        const std::optional<ocr::FakeEngineConfig> config = ocr::fake_engine_config_from_environment();
        // A constructor cannot use ASSERT, so a missing configuration is recorded as a failure and
        // value_or avoids reading an empty optional.
        EXPECT_TRUE(config.has_value());
        engine_ = ocr::make_fake_engine(config.value_or(ocr::FakeEngineConfig{}));
        ocr::set_engines_for_testing([engine = engine_] { return ocr::EngineList{engine}; });
    }
    ~FakeOcr() { ocr::set_engines_for_testing({}); }
    FakeOcr(const FakeOcr&) = delete;
    FakeOcr& operator=(const FakeOcr&) = delete;

    [[nodiscard]] const std::shared_ptr<ocr::FakeEngine>& engine() const { return engine_; }

private:
    test::ScopedEnv lines_;
    test::ScopedEnv delay_;
    std::shared_ptr<ocr::FakeEngine> engine_;
};

TEST(RecognizeTextWindow, TheWorkerReadsALayerASelectionAndTheWholeImage) {
    // Declared before the harness so that the window is destroyed first, while the engine is still
    // registered.
    const FakeOcr fake;
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
    const std::int64_t id = session.id;
    QString error;
    const OcrChoice choice = resolve_ocr_choice(QString(), QString(), &error);
    ASSERT_TRUE(choice.engine) << error.toStdString();
    EXPECT_EQ(choice.language, "en-US");

    ASSERT_NE(session.canvas, nullptr);
    session.canvas->select_region(QRegion(QRect(20, 50, 460, 90)));
    const std::optional<QRect> selected = session.canvas->selected_document_rect();
    ASSERT_TRUE(selected.has_value());

    struct Case {
        const char* name;
        std::optional<std::uint64_t> layer;
        std::optional<QRect> region;
        QPoint origin;
    };
    const std::vector<Case> cases{
        // The layer is cut to its ink.
        {"layer", kTextLayer, std::nullopt, QPoint(-1, -1)},
        {"selection", std::nullopt, selected, QPoint(20, 50)},
        {"whole image", std::nullopt, std::nullopt, QPoint(0, 0)},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        const SessionRecognition run =
            recognize_session_text(harness.window(), id, choice, item.layer, item.region, {});
        ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
        ASSERT_TRUE(run.source.has_value());
        ASSERT_EQ(run.result.lines.size(), 1U);
        EXPECT_EQ(run.result.lines.front().text, "Velmor reads lines");
        // A negative x marks the case whose origin depends on how the font is rendered, so it is
        // compared with a tolerance.
        if (item.origin.x() >= 0) {
            EXPECT_EQ(run.source->origin, item.origin);
        } else {
            // Text from x 40, its cap height below y 60.
            EXPECT_NEAR(run.source->origin.x(), 42, 4);
            EXPECT_NEAR(run.source->origin.y(), 72, 6);
            EXPECT_LT(run.source->image.width(), 400);
        }
        // The scripted box begins at x 0 of the picture the engine is given, so once moved it must
        // begin at that picture's origin.
        const ocr::Result placed = recognition_in_document(run.result, run.source->origin);
        EXPECT_DOUBLE_EQ(placed.lines.front().box.x, run.source->origin.x());
    }
    EXPECT_EQ(fake.engine()->calls().size(), 3U);

    // Nothing to read.
    const SessionRecognition empty =
        recognize_session_text(harness.window(), id, choice, kTextLayer, QRect(500, 200, 50, 50), {});
    EXPECT_EQ(empty.error, "There is nothing in that area to read text from.");
    // Still three calls: an area with no ink is turned down before the engine is run.
    EXPECT_EQ(fake.engine()->calls().size(), 3U);
}

TEST(RecognizeTextWindow, ADocumentClosedWhileItsTextIsReadChangesNothing) {
    // The delay keeps the engine working while the pump closes the document.
    const FakeOcr fake("400");
    test::WindowHarness harness;
    harness.add_document(page_document(), QStringLiteral("Other"));
    DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
    const std::int64_t id = session.id;
    const OcrChoice choice = resolve_ocr_choice(QString(), QString(), nullptr);
    ASSERT_TRUE(choice.engine);
    bool closed = false;
    int pumps = 0;
    const SessionRecognition run =
        recognize_session_text(harness.window(), id, choice, std::nullopt, std::nullopt, [&](ocr::Cancel&) {
            ++pumps;
            // Closes once, though the pump goes on being called. The session is looked up by id
            // because the earlier reference must not be relied on once the document is closed.
            // ASSERT_NE leaves just this lambda, not the test.
            if (!closed) {
                DocumentSession* open = harness.window().session_with_id(id);
                ASSERT_NE(open, nullptr);
                closed = harness.window().close_document_session(*open, MainWindow::CloseConfirmation::confirmed);
            }
        });
    EXPECT_TRUE(closed);
    // Two calls or more mean the wait went on after the first pump, the one that closes the
    // document.
    EXPECT_GE(pumps, 2);
    EXPECT_EQ(run.error, "The document changed while its text was being recognized.");
    EXPECT_TRUE(run.result.lines.empty());
    // Neither lines nor a source image are handed back, so a caller has no stale position to
    // insert text at.
    EXPECT_FALSE(run.source.has_value());
    EXPECT_EQ(harness.window().session_with_id(id), nullptr);
    // The other document is as it was.
    EXPECT_EQ(harness.window().session().document.layers().size(), 2U);

    // A cancel from the pump ends the run as cancelled.
    DocumentSession& other = harness.window().session();
    const SessionRecognition cancelled =
        recognize_session_text(harness.window(), other.id, choice, std::nullopt, std::nullopt,
                               [](ocr::Cancel& cancel) { cancel.requested = true; });
    // Cancelling is reported by its own flag with no error text, so a caller can tell it from a
    // failure.
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.error.isEmpty());
}

// PSD text separates lines with carriage returns, so they are printed as slashes and a trailing
// one is stripped; a one-line layer then gives type, name and text on one row. descendants() also
// visits the layers inside a group.
constexpr const char* kReadTypeLayers = R"(import sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.kind == 'group':
        print('group|%s|%s' % (layer.name, layer.visible))
    elif layer.kind == 'type':
        print('type|%s|%s' % (layer.name, layer.text.replace('\r', '/').rstrip('/')))
    else:
        print('%s|%s' % (layer.kind, layer.name))
)";

TEST(RecognizeTextWindow, TheGroupIsInsertedSavedAsPsdAndExportedAsPdf) {
    const FakeOcr fake;
    test::WindowHarness harness;
    DocumentSession& session = harness.add_document(page_document(), QStringLiteral("Page"));
    const OcrChoice choice = resolve_ocr_choice(QString(), QString(), nullptr);
    ASSERT_TRUE(choice.engine);
    // Replaces the line from the environment with two, split at the semicolon. The whole image is
    // read, so its origin is (0, 0) and the scripted positions are document positions: 42 comes
    // back as a corner's x near the end.
    fake.engine()->set_lines(ocr::parse_fake_lines("42,62,330,40=Velmor reads lines;40,180,300,40=A second block"));
    const SessionRecognition run =
        recognize_session_text(harness.window(), session.id, choice, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    ASSERT_EQ(run.result.lines.size(), 2U);

    OcrLayerOptions options;
    options.style.font_family = QStringLiteral("Liberation Sans");
    std::optional<Layer> group = make_recognized_text_group(session.document, run.result, *run.source, options,
                                                            choice.engine->id(), choice.language);
    ASSERT_TRUE(group.has_value());
    const std::uint64_t group_id = group->id();
    ASSERT_EQ(group->children().size(), 2U);
    // The snapshot comes before the insert so that it holds the document without the group.
    harness.window().push_undo_snapshot(QStringLiteral("Recognize Text"));
    insert_layer_after_anchor(session.document, std::move(*group), kTextLayer);
    ASSERT_EQ(session.document.layers().size(), 3U);
    // Ink was the topmost layer, so a group placed after it becomes the last of three.
    EXPECT_EQ(session.document.layers().back().id(), group_id);

    const test::ScratchFolder folder("velmor-recognized-text");
    const std::filesystem::path psd_path = folder.path() / "recognized.psd";
    psd::DocumentIo::write_layered_rgb8_file(session.document_for_write(), psd_path, psd::WriteOptions{});
    const psd::testing::ToolOutput read =
        psd::testing::run_python("read_recognized_type.py", kReadTypeLayers, psd::testing::shell_quoted(psd_path));
    // On a failed script the output is an error message, so the status is checked before any text
    // is looked for.
    ASSERT_EQ(read.status, 0) << read.text;
    EXPECT_NE(read.text.find("group|Recognized Text|True"), std::string::npos) << read.text;
    EXPECT_NE(read.text.find("type|Velmor reads lines|Velmor reads lines"), std::string::npos) << read.text;
    EXPECT_NE(read.text.find("type|A second block|A second block"), std::string::npos) << read.text;

    // Our own reader finds the group's engine and the lines' places again.
    const Document reopened = psd::DocumentIo::read_file(psd_path, psd::ReadOptions{});
    ASSERT_EQ(reopened.layers().size(), 3U);
    const Layer& group_back = reopened.layers().back();
    ASSERT_TRUE(group_back.metadata().contains("velmor.ocr.group")) << group_back.name();
    // The engine id and the language, joined by a space, as passed when the group was made;
    // finding them here shows they survive the PSD file.
    EXPECT_EQ(group_back.metadata().at("velmor.ocr.group"), "fake en-US");
    ASSERT_EQ(group_back.children().size(), 2U);
    // Layers are stored from the bottom up, so the first line read is the last child and the
    // second line the first.
    EXPECT_EQ(group_back.children().back().metadata().at("velmor.text"), "Velmor reads lines");
    EXPECT_EQ(group_back.children().front().metadata().at("velmor.text"), "A second block");
    // The line places the PDF export reads from the inserted layers.
    const Layer* first_line = session.document.find_layer(group_id);
    ASSERT_NE(first_line, nullptr);
    // The last child again stands for the first line, whose scripted x is 42; the second line
    // begins at 40 and would fail the check.
    const auto places = parse_recognized_line_places(first_line->children().back().metadata().at("velmor.ocr.line"));
    ASSERT_TRUE(places.has_value());
    EXPECT_NEAR(places->places.front().corners[0].x(), 42, 1e-6);
    EXPECT_TRUE(document_has_recognized_text(reopened));

    const QString pdf = QString::fromStdString((folder.path() / "recognized.pdf").string());
    write_pdf_document_file(session.document, pdf, PdfExportOptions{}, nullptr);
    const std::string text = test::tool_output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).toStdString();
    EXPECT_NE(text.find("Velmor reads lines"), std::string::npos) << text;
    EXPECT_NE(text.find("A second block"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmor::ui

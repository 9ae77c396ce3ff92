// Text layers opened again in the inline editor on the real canvas of the
// shown window: a Type click on the active text layer (or a call naming
// the layer) shows its text, formats and frame; typing and Ctrl+Return
// rewrite that same layer in one "Type" step that undo takes back; an
// untouched or unchanged commit only refreshes; Escape restores it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QFile>
#include <QTextEdit>

#include <cmath>
#include <optional>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_metadata_transforms.h"
#include "core/model/sample_access.h"
#include "core/vector/text_warp.h"
#include "core/vector/vector_path.h"
#include "formats/psd/document_reader.h"
#include "support/qt_print.h"
#include "support/type_tool_input.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_warp_render.h"

namespace velmor::ui {
namespace {

// Drives the inline text editor through canvas input and window calls, then checks the document,
// the undo history and the status bar. Each Editing owns one window with one document; make_text
// creates a layer by the ordinary typing path, a click or add_text_at opens it again, and a commit
// or Escape closes the editor. The state between steps lives in the window, so accessors look up
// the document, layer and editor anew at each call. Layer state meant for comparison has to be
// copied before reopening, because an open editor hides the layer and a commit rewrites it.
class Editing {
public:
    // With escape_commits false, Escape cancels the edit, which the restoring test needs. Without
    // an opened document a blank one of 1000 x 800 is made, large enough for the farthest point
    // the tests use, (900, 700).
    explicit Editing(bool escape_commits = true, std::optional<Document> opened = std::nullopt)
        : harness_([escape_commits](QSettings& settings) {
              settings.setValue(QStringLiteral("input/escapeCommitsText"), escape_commits);
          }) {
        if (opened) {
            harness_.add_document(std::move(*opened), QStringLiteral("text.psd"));
        } else {
            harness_.add_blank_document(1000, 800);
        }
        // The wait gives the window time to become active before keys are sent. Its result is
        // dropped, so a timeout alone does not fail a test.
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        window().activate_tool(CanvasTool::Type);
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return *canvas().document(); }

    // Zoom is set back to 1.0 before the drag, so one widget pixel is one document pixel. The
    // frame checks depend on this: a drag from x 100 to x 600 has to give a box of exactly that
    // extent.
    void drag(QPoint from, QPoint to) {
        canvas().set_zoom(1.0);
        test::drag_on_canvas(canvas(), from, to);
    }
    // A click is a drag of no length, so both kinds of text go through the same press and release
    // path.
    void click(QPoint at) { drag(at, at); }

    // Null while no editor is open, which is how the tests see that a commit or Escape closed it.
    // type and key pass the result on unchecked, so a test asserts that it is not null after
    // reopening a layer.
    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }
    void type(const QString& text) { test::type_characters(editor(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        test::press_key(editor(), key, modifiers);
    }
    void commit() { key(Qt::Key_Return, Qt::ControlModifier); }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }
    // Counts the whole undo stack, including the steps make_text left there. Tests therefore take
    // the count after their setup and compare differences.
    [[nodiscard]] int undo_steps() { return static_cast<int>(window().session().history.undo_states.size()); }

    // New text typed at a click (a null box) or in a dragged box, committed;
    // answers the new layer's id.
    std::uint64_t make_text(const QString& text, QPoint from, QPoint to) {
        drag(from, to);
        type(text);
        commit();
        // Relies on the new layer being last in the list. The id is handed out instead of a
        // reference, so that callers find the layer again after commits and undo.
        return document().layers().back().id();
    }
    // Dereferences the lookup at once, so the id must belong to a layer of the document. Where an
    // edit could have lost the layer, check find_layer for null first.
    [[nodiscard]] const Layer& layer(std::uint64_t id) { return *document().find_layer(id); }

private:
    test::WindowHarness harness_;
};

// A missing key and an empty value both give an empty string. A test that must tell them apart
// also has to ask metadata().contains.
[[nodiscard]] std::string meta(const Layer& layer, const char* key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? std::string() : it->second;
}

// Halves are rounded down: x 100 with width 41 gives 120. For bounds that are not empty the point
// lies inside them, so a click there hits the layer's rectangle.
[[nodiscard]] QPoint centre_of(const Layer& layer) {
    const Rect b = layer.bounds();
    return {b.x + b.width / 2, b.y + b.height / 2};
}

// Size and format are compared before the bytes, because a 2 x 8 and a 4 x 4 buffer of one format
// can hold the same run of bytes.
[[nodiscard]] bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           a.const_bytes() == b.const_bytes();
}

// One way of making text, run through the same test body as the other. The flow is both the value
// expected from the editor and the switch for checks that hold for one kind alone.
struct Kind {
    const char* name;
    QPoint from;
    QPoint to;  // == from: point text
    const char* flow;
};

const Kind kKinds[] = {
    {"point text", {100, 200}, {100, 200}, "point"},
    {"box text", {100, 100}, {600, 300}, "box"},
};

TEST(TextLayerOpen, ATypeClickOpensTheLayerWithItsTextFlowAndFrame) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Editing e;
        const std::uint64_t id = e.make_text(QStringLiteral("Hello"), kind.from, kind.to);
        // The live preview is itself a layer of the document, as the lookup further down shows, so
        // a plain count would rise while the editor is open. This count leaves it out, and a rise
        // means an unwanted new layer.
        const std::size_t layers = test::layers_without_text_preview(e.document());
        e.click(centre_of(e.layer(id)));
        QTextEdit* editor = e.editor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello"));
        EXPECT_EQ(editor->property("velmor.editingLayerId").toULongLong(), id);
        EXPECT_FALSE(editor->property("velmor.provisionalTextLayerId").isValid());
        EXPECT_EQ(text_editor_string(*editor, "velmor.documentTextFlow"), QString::fromLatin1(kind.flow));
        // The layer stores its size as text. A missing size reads as an empty string, on which
        // stoi throws, so that case fails the test as well.
        EXPECT_EQ(text_editor_text_size(*editor), std::stoi(meta(e.layer(id), "velmor.text.size")));
        EXPECT_EQ(test::layers_without_text_preview(e.document()), layers);  // no provisional layer
        // The frame comes from where the text was first made, not from the click that opened it
        // again: the click lands at the layer's centre, yet point text must report (100, 200).
        EXPECT_EQ(text_editor_document_x(*editor), kind.from.x());
        EXPECT_EQ(text_editor_document_y(*editor), kind.from.y());
        if (QString::fromLatin1(kind.flow) == QStringLiteral("box")) {
            // Both end pixels of the drag belong to the box: from x 100 to x 600 the width is 600
            // - 100 + 1 = 501.
            EXPECT_EQ(text_editor_box_width(*editor), kind.to.x() - kind.from.x() + 1);
        }
        // The live preview stands in for the hidden layer while the editor is open.
        EXPECT_FALSE(e.layer(id).visible());
        EXPECT_TRUE(editor->property("velmor.previewPaintsText").toBool());
        const QVariant preview = editor->property("velmor.textPreviewLayerId");
        ASSERT_TRUE(preview.isValid());
        EXPECT_NE(e.document().find_layer(preview.toULongLong()), nullptr);
        // Opening selects nothing, so the first typed character adds to the text and does not
        // replace it.
        EXPECT_FALSE(editor->textCursor().hasSelection());
    }
}

TEST(TextLayerOpen, TypingAndCtrlReturnRewriteTheSameLayerInOneTypeStepThatUndoTakesBack) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Editing e;
        const std::uint64_t id = e.make_text(QStringLiteral("Hello"), kind.from, kind.to);
        // A copy, not a reference: the commit rewrites this layer in place, and the old pixels,
        // bounds and metadata are needed afterwards.
        const Layer before = e.layer(id);
        const std::size_t layers = test::layers_without_text_preview(e.document());
        const int steps = e.undo_steps();
        e.click(centre_of(before));
        ASSERT_NE(e.editor(), nullptr);
        // Moves the caret to the end of the text wherever the click put it, so the typed
        // characters are appended.
        e.key(Qt::Key_End, Qt::ControlModifier);
        e.type(QStringLiteral(" world"));
        // The first change hides the layer; the editor paints the text.
        EXPECT_FALSE(e.layer(id).visible());
        e.commit();
        EXPECT_EQ(e.editor(), nullptr);
        ASSERT_NE(e.document().find_layer(id), nullptr);
        EXPECT_EQ(test::layers_without_text_preview(e.document()), layers);
        const Layer& after = e.layer(id);
        EXPECT_TRUE(after.visible());
        EXPECT_EQ(meta(after, "velmor.text"), "Hello world");
        EXPECT_EQ(after.name(), "Hello world");  // the name followed the text
        EXPECT_FALSE(same_pixels(after.pixels(), before.pixels()));
        // Both texts start with the same letter at the same anchor, so the left edge of the ink
        // must not move.
        EXPECT_EQ(after.bounds().x, before.bounds().x);
        // Point text has no frame to wrap in, so six more characters must widen it. Box text can
        // wrap, so its width is left open.
        if (QString::fromLatin1(kind.flow) == QStringLiteral("point")) {
            EXPECT_GT(after.bounds().width, before.bounds().width);
        }
        EXPECT_EQ(meta(after, "velmor.text.transform"), meta(before, "velmor.text.transform"));
        // Six typed characters and the commit make one history step together, not one for each
        // key.
        EXPECT_EQ(e.undo_steps(), steps + 1);
        EXPECT_EQ(e.window().session().history.current_label, QStringLiteral("Type"));
        EXPECT_EQ(e.status(), QStringLiteral("Created text layer"));

        e.window().undo();
        // The layer is looked up again by id, since undo may replace the layer that the earlier
        // reference named.
        const Layer& undone = e.layer(id);
        EXPECT_EQ(meta(undone, "velmor.text"), "Hello");
        EXPECT_EQ(undone.name(), "Hello");
        EXPECT_EQ(undone.bounds(), before.bounds());
        EXPECT_TRUE(same_pixels(undone.pixels(), before.pixels()));
        EXPECT_TRUE(undone.visible());
        e.window().redo();
        EXPECT_EQ(meta(e.layer(id), "velmor.text"), "Hello world");
    }
}

// A change taken back before the commit re-renders the text; that render
// is not byte-stable against the first one (see the note), so only the
// untouched commit is compared pixel for pixel.
TEST(TextLayerOpen, AnUntouchedCommitOnlyRefreshes) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Editing e;
        const std::uint64_t id = e.make_text(QStringLiteral("Same"), kind.from, kind.to);
        const Layer before = e.layer(id);
        const int steps = e.undo_steps();
        // Removes whatever make_text left in the status bar, so the empty status checked at the
        // end shows that the untouched commit itself reports nothing.
        e.window().statusBar()->clearMessage();
        e.click(centre_of(before));
        ASSERT_NE(e.editor(), nullptr);
        e.commit();
        EXPECT_EQ(e.editor(), nullptr);
        const Layer& after = e.layer(id);
        EXPECT_EQ(e.undo_steps(), steps);
        EXPECT_EQ(after.metadata(), before.metadata());
        EXPECT_EQ(after.bounds(), before.bounds());
        EXPECT_TRUE(same_pixels(after.pixels(), before.pixels()));
        EXPECT_TRUE(after.visible());
        EXPECT_EQ(e.status(), QString());
    }
}

// Escape has to put back the visibility the layer had, not simply show it. The hidden case catches
// that difference: an unconditional show would pass for the visible layer and fail here.
TEST(TextLayerOpen, EscapeThatCancelsRestoresTheLayerAndItsVisibility) {
    struct Case {
        const char* name;
        bool visible;
    };
    const Case cases[] = {{"visible layer", true}, {"hidden layer", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing e(false);
        const std::uint64_t id = e.make_text(QStringLiteral("Keep"), {100, 200}, {100, 200});
        e.document().find_layer(id)->set_visible(c.visible);
        const Layer before = e.layer(id);
        const int steps = e.undo_steps();
        // Naming the layer by id keeps the hidden case independent of whether a click can find a
        // layer that is not shown.
        e.window().add_text_at(centre_of(before), QRect(), true, std::nullopt, id, std::nullopt);
        ASSERT_NE(e.editor(), nullptr);
        e.type(QStringLiteral("zz"));
        EXPECT_FALSE(e.layer(id).visible());
        e.key(Qt::Key_Escape);
        EXPECT_EQ(e.editor(), nullptr);
        EXPECT_EQ(e.undo_steps(), steps);
        EXPECT_EQ(e.layer(id).metadata(), before.metadata());
        EXPECT_TRUE(same_pixels(e.layer(id).pixels(), before.pixels()));
        EXPECT_EQ(e.layer(id).visible(), c.visible);
        EXPECT_EQ(e.status(), QStringLiteral("Canceled text edit"));
    }
}

// The point (900, 700) is far from the text at (100, 200). With the id given, the layer opens all
// the same; without it the miss starts new text, although the text layer is the active one.
TEST(TextLayerOpen, ACallNamingTheLayerOpensItAnywhereAndAMissNamingNoneStartsNewText) {
    Editing e;
    const std::uint64_t id = e.make_text(QStringLiteral("Named"), {100, 200}, {100, 200});
    const std::size_t layers = test::layers_without_text_preview(e.document());
    e.window().add_text_at({900, 700}, QRect(), true, std::nullopt, id, std::nullopt);
    ASSERT_NE(e.editor(), nullptr);
    EXPECT_EQ(e.editor()->toPlainText(), QStringLiteral("Named"));
    EXPECT_EQ(test::layers_without_text_preview(e.document()), layers);
    e.key(Qt::Key_Escape);

    e.document().set_active_layer(id);
    e.window().add_text_at({900, 700}, QRect(), true, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_NE(e.editor(), nullptr);
    // An editor for new text starts with the placeholder "Type" and carries no editing id, which
    // is how it is told from a reopened layer.
    EXPECT_EQ(e.editor()->toPlainText(), QStringLiteral("Type"));
    EXPECT_FALSE(e.editor()->property("velmor.editingLayerId").isValid());
    EXPECT_EQ(test::layers_without_text_preview(e.document()), layers + 1);  // the provisional layer
    e.key(Qt::Key_Escape);
}

TEST(TextLayerOpen, ATypeClickOnATextLayerThatIsNotActiveMakesItActiveAndOpensIt) {
    Editing e;
    const std::uint64_t first = e.make_text(QStringLiteral("First"), {100, 200}, {100, 200});
    // Placed 300 pixels below the first text, so a click at the centre of one cannot land on the
    // other.
    const std::uint64_t second = e.make_text(QStringLiteral("Second"), {100, 500}, {100, 500});
    ASSERT_EQ(e.document().active_layer_id(), second);
    const std::size_t layers = test::layers_without_text_preview(e.document());
    e.click(centre_of(e.layer(first)));
    ASSERT_NE(e.editor(), nullptr);
    EXPECT_EQ(e.editor()->property("velmor.editingLayerId").toULongLong(), first);
    EXPECT_EQ(e.editor()->toPlainText(), QStringLiteral("First"));
    EXPECT_EQ(e.document().active_layer_id(), first);
    EXPECT_EQ(test::layers_without_text_preview(e.document()), layers);
    // Plain End goes to the end of the line, which for this single line is also the end of the
    // text.
    e.key(Qt::Key_End);
    e.type(QStringLiteral("!"));
    e.commit();
    EXPECT_EQ(meta(e.layer(first), "velmor.text"), "First!");
    EXPECT_EQ(meta(e.layer(second), "velmor.text"), "Second");
}

// A refused click must not fall back to starting new text either: no editor opens and the layer
// count stays the same. The two cases differ in what blocks the edit, a metadata key or a lock
// flag, and each has its own message.
TEST(TextLayerOpen, ProtectedAndLockedLayersAreRefusedWithTheirMessage) {
    struct Case {
        const char* name;
        bool protect;
        const char* message;
    };
    const Case cases[] = {
        {"protected geometry", true, "This text boundary is preserved but cannot be edited."},
        {"locked pixels", false, "Layer pixels are locked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing e;
        const std::uint64_t id = e.make_text(QStringLiteral("Fixed"), {100, 200}, {100, 200});
        Layer& layer = *e.document().find_layer(id);
        if (c.protect) {
            layer.metadata()["velmor.text.geometry_protected"] = "true";
        } else {
            layer.set_lock_flags(kLayerLockImagePixels);
        }
        const std::size_t layers = test::layers_without_text_preview(e.document());
        e.click(centre_of(layer));
        EXPECT_EQ(e.editor(), nullptr);
        EXPECT_EQ(e.status(), QString::fromLatin1(c.message));
        EXPECT_EQ(test::layers_without_text_preview(e.document()), layers);
    }
}

TEST(TextLayerOpen, FormatEditsSurviveTheCommitAndTheNextOpening) {
    Editing e;
    const std::uint64_t id = e.make_text(QStringLiteral("Wide"), {100, 100}, {600, 300});
    e.click(centre_of(e.layer(id)));
    ASSERT_NE(e.editor(), nullptr);
    // The tracking is meant for the whole word, so everything is selected before it is applied.
    e.editor()->selectAll();
    ASSERT_TRUE(e.window().apply_text_character_tracking_to_active_editor(200));
    // Read after the format change but before the commit. The comparison below thus also shows
    // that the layer's runs are rewritten by the commit and not while the editor is open.
    const std::string runs_before = meta(e.layer(id), "velmor.text.runs");
    e.commit();
    EXPECT_NE(meta(e.layer(id), "velmor.text.runs"), runs_before);
    e.click(centre_of(e.layer(id)));
    ASSERT_NE(e.editor(), nullptr);
    QTextCursor cursor(e.editor()->document());
    cursor.setPosition(2);
    // charFormat describes the character before the cursor, so position 2 reads the format of the
    // "i" in "Wide".
    EXPECT_EQ(cursor.charFormat().property(kTextTrackingProperty).toInt(), 200);
    e.key(Qt::Key_Escape);
}

// The emptied layer is kept, with a rectangle of 1 x 1 at its old top left corner, so it still has
// a place in the document. Deleting the text counts as an ordinary edit with one undo step.
TEST(TextLayerOpen, DeletingAllTextKeepsAnEmptyOnePixelLayerAtItsPlace) {
    Editing e;
    const std::uint64_t id = e.make_text(QStringLiteral("Gone"), {100, 200}, {100, 200});
    const Rect before = e.layer(id).bounds();
    const int steps = e.undo_steps();
    e.click(centre_of(e.layer(id)));
    ASSERT_NE(e.editor(), nullptr);
    e.editor()->selectAll();
    e.key(Qt::Key_Delete);
    e.commit();
    const Layer& after = e.layer(id);
    EXPECT_EQ(after.bounds(), (Rect{before.x, before.y, 1, 1}));
    EXPECT_EQ(meta(after, "velmor.text"), "");
    // Needed beside the check above, which would also pass if the key were gone.
    EXPECT_TRUE(after.metadata().contains("velmor.text"));
    EXPECT_EQ(e.undo_steps(), steps + 1);
    e.window().undo();
    EXPECT_EQ(meta(e.layer(id), "velmor.text"), "Gone");
}

// With the interactive argument false the editor exists but is not shown, and its caret stands at
// 0. The caller edits through a text cursor instead of key events and commits by a direct call.
TEST(TextLayerOpen, ANonInteractiveOpeningIsDrivenByItsCallerAndCommitsInPlace) {
    Editing e;
    const std::uint64_t id = e.make_text(QStringLiteral("Script"), {100, 200}, {100, 200});
    e.window().add_text_at({900, 700}, QRect(), false, std::nullopt, id, std::nullopt);
    QTextEdit* editor = e.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->textCursor().position(), 0);
    QTextCursor cursor = editor->textCursor();
    // Without this move the insertion would happen at position 0 and give "edScript".
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("ed"));
    EXPECT_TRUE(e.window().commit_active_text_editor());
    EXPECT_EQ(meta(e.layer(id), "velmor.text"), "Scripted");
    EXPECT_EQ(e.window().session().history.current_label, QStringLiteral("Type"));
}

TEST(TextLayerOpen, AChosenLayerNameStaysAndAnAutomaticOneFollowsTheText) {
    struct Case {
        const char* name;
        std::string layer_name;
        std::string expected;
    };
    // The layer's text is "Old". A name equal to it, the same name behind a "text:" prefix, or a
    // blank one counts as automatic and becomes the new text without any prefix. "Title" matches
    // none of these and stays.
    const Case cases[] = {
        {"automatic", "Old", "Old new"},
        {"prefixed in any case", "text: Old", "Old new"},
        {"blank", "  ", "Old new"},
        {"chosen", "Title", "Title"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing e;
        const std::uint64_t id = e.make_text(QStringLiteral("Old"), {100, 200}, {100, 200});
        e.document().find_layer(id)->set_name(c.layer_name);
        e.click(centre_of(e.layer(id)));
        ASSERT_NE(e.editor(), nullptr);
        e.key(Qt::Key_End, Qt::ControlModifier);
        e.type(QStringLiteral(" new"));
        e.commit();
        EXPECT_EQ(e.layer(id).name(), c.expected);
    }
}

[[nodiscard]] Document read_text_psd() {
    QFile file(QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/text.psd"));
    // EXPECT is used because gtest's ASSERT macros work only in functions that return void. After
    // a failed open the function goes on with empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The span only views the byte array, which therefore has to live until read returns.
    return psd::DocumentIo::read(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        psd::ReadOptions{});
}

// text.psd (written by ag-psd) holds two type layers without pixels; the
// reader keeps their text, runs and frame size as point text.
TEST(TextLayerOpen, AnImportedTextLayerOpensWithItsRunsAndAnUntouchedCommitKeepsItsFrame) {
    Editing e(true, read_text_psd());
    // Zero stands for "not found"; the assertion after the loop stops the test before the id is
    // used.
    std::uint64_t id = 0;
    for (const Layer& layer : e.document().layers()) {
        if (layer.name() == "Winter Sale -40%") {
            id = layer.id();
        }
    }
    ASSERT_NE(id, 0u);
    const Layer before = e.layer(id);
    const std::size_t layers = test::layers_without_text_preview(e.document());
    const int steps = e.undo_steps();
    e.document().set_active_layer(id);
    e.window().add_text_at(centre_of(before), QRect(), true, std::nullopt, id, std::nullopt);
    QTextEdit* editor = e.editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Winter Sale -40%"));
    EXPECT_EQ(text_editor_text_size(*editor), 6);
    EXPECT_EQ(text_editor_string(*editor, "velmor.textLayoutMode"), QStringLiteral("photoshop"));
    // The two runs keep their colours: blue, then red from "-40%".
    QTextCursor cursor(editor->document());
    // The format belongs to the character before the cursor: position 1 reads the "W", and
    // position 14 reads the "4", since "-40%" starts at index 12.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 255));
    cursor.setPosition(14);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
    e.commit();
    // The whole metadata map is compared, so an untouched commit may not add, drop or rewrite any
    // key of the imported layer.
    EXPECT_EQ(e.layer(id).metadata(), before.metadata());
    EXPECT_EQ(e.layer(id).bounds(), before.bounds());
    EXPECT_EQ(e.undo_steps(), steps);

    e.window().add_text_at(centre_of(before), QRect(), true, std::nullopt, id, std::nullopt);
    ASSERT_NE(e.editor(), nullptr);
    e.key(Qt::Key_End, Qt::ControlModifier);
    e.type(QStringLiteral("!"));
    e.commit();
    const Layer& after = e.layer(id);
    EXPECT_EQ(test::layers_without_text_preview(e.document()), layers);
    EXPECT_EQ(e.undo_steps(), steps + 1);
    EXPECT_EQ(meta(after, "velmor.text"), "Winter Sale -40%!");
    // After a real edit the pixels are drawn here, so the raster status says so and no source
    // block may remain beside the changed text. The layout mode, in contrast, stays as imported.
    EXPECT_EQ(meta(after, "velmor.text.raster_status"), "velmor_raster");
    EXPECT_FALSE(after.metadata().contains("velmor.text.source_block"));
    EXPECT_EQ(meta(after, "velmor.text.layout"), "photoshop");
    const std::string runs = meta(after, "velmor.text.runs");
    EXPECT_NE(runs.find("#0000ff"), std::string::npos);
    EXPECT_NE(runs.find("#ff0000"), std::string::npos);
    e.window().undo();
    EXPECT_EQ(e.layer(id).metadata(), before.metadata());
}

TEST(TextLayerOpen, ARotatedLayerKeepsItsTransformAndIsDrawnTurnedAfterAnEdit) {
    Editing e;
    const std::uint64_t id = e.make_text(QStringLiteral("Turned text"), {300, 300}, {300, 300});
    Layer& layer = *e.document().find_layer(id);
    // A quarter turn about the anchor, as a free transform composes it.
    layer.metadata()["velmor.text.transform"] = "0 1 -1 0 300 300";
    // The six numbers map (x, y) to (300 - y, 300 + x): a point 50 along the line and 10 below its
    // top lands at (290, 350). The layer's pixels are still the unturned ones here; the commit
    // after the edit draws it turned.
    e.window().add_text_at({300, 300}, QRect(), true, std::nullopt, id, std::nullopt);
    ASSERT_NE(e.editor(), nullptr);
    e.key(Qt::Key_End, Qt::ControlModifier);
    e.type(QStringLiteral(" more"));
    e.commit();
    const Layer& after = e.layer(id);
    EXPECT_EQ(meta(after, "velmor.text"), "Turned text more");
    EXPECT_EQ(meta(after, "velmor.text.transform"), "0 1 -1 0 300 300");
    // The line runs down from the anchor, to the left of it.
    EXPECT_GT(after.bounds().height, 3 * after.bounds().width);
    // Allows two pixels to the right of the anchor at 300 for the edges of the glyphs; the next
    // check allows ten above it.
    EXPECT_LE(after.bounds().x + after.bounds().width, 302);
    EXPECT_GE(after.bounds().y, 290);
}

TEST(TextLayerOpen, AWarpedLayerOpensAndAnUntouchedCommitKeepsItsWarp) {
    Editing e;
    const std::uint64_t id = e.make_text(QStringLiteral("Arc text"), {100, 200}, {100, 200});
    Layer& layer = *e.document().find_layer(id);
    ASSERT_TRUE(apply_text_warp_to_layer(layer, TextWarp{"warpArc", "Hrzn", 50, 0, 0, 0, 0, 0, 0, 0}));
    // Copied after the warp was applied, so the comparison is with the warped bounds and not with
    // the plain text.
    const Layer before = layer;
    const int steps = e.undo_steps();
    e.click(centre_of(layer));
    ASSERT_NE(e.editor(), nullptr);
    EXPECT_EQ(e.editor()->toPlainText(), QStringLiteral("Arc text"));
    e.commit();
    EXPECT_EQ(e.undo_steps(), steps);
    // at throws on a missing key, so a lost warp fails the test instead of comparing two empty
    // strings.
    EXPECT_EQ(e.layer(id).metadata().at("velmor.text.warp"), before.metadata().at("velmor.text.warp"));
    EXPECT_EQ(e.layer(id).bounds(), before.bounds());
}

TEST(TextLayerOpen, VerticalPointTextStaysWhereItsColumnStartsAcrossEdits) {
    Editing e;
    const std::uint64_t id = e.make_text(QStringLiteral("AB"), {400, 100}, {400, 100});
    Layer& layer = *e.document().find_layer(id);
    // Turned into vertical point text as the renderer draws it, its pixels
    // placed with the render's own origin.
    layer.metadata()["velmor.text.orientation"] = "vertical";
    layer.metadata().erase("velmor.text.transform");
    const std::optional<RenderedTextPixels> drawn = render_text_layer_from_metadata(layer);
    ASSERT_TRUE(drawn.has_value());
    layer.set_pixels(drawn->pixels);
    // The local origin can be negative, and floor keeps rounding to the left and up: -12.5 becomes
    // -13, while a bare cast would give -12 and shift the layer by a pixel.
    layer.set_bounds(Rect{400 + static_cast<int>(std::floor(drawn->local_rect.x())),
                          100 + static_cast<int>(std::floor(drawn->local_rect.y())), drawn->pixels.width(),
                          drawn->pixels.height()});
    const Rect start = layer.bounds();
    // Two edits in a row, each compared with the first bounds, so a small shift that adds up from
    // one opening to the next would show.
    for (const char* added : {"C", "D"}) {
        SCOPED_TRACE(added);
        e.window().add_text_at({400, 100}, QRect(), true, std::nullopt, id, std::nullopt);
        ASSERT_NE(e.editor(), nullptr);
        EXPECT_TRUE(text_editor_is_vertical(*e.editor()));
        EXPECT_TRUE(e.editor()->property("velmor.verticalAnchor").isValid());
        e.key(Qt::Key_End, Qt::ControlModifier);
        e.type(QString::fromLatin1(added));
        e.commit();
        const Rect now = e.layer(id).bounds();
        // The column grows downwards from the same top and keeps its place.
        EXPECT_EQ(now.y, start.y);
        EXPECT_EQ(now.x, start.x);
        EXPECT_GT(now.height, start.height);
    }
    EXPECT_EQ(meta(e.layer(id), "velmor.text"), "ABCD");
}

// The path runs from (100, 200) to (500, 200) in the document, longer than the short word on it.
// At x 450 there are no text pixels, so a hit can come only from the curve: 3 pixels away opens
// the layer, 12 pixels away does not.
TEST(TextLayerOpen, PathTextIsHitNearItsCurve) {
    struct Case {
        const char* name;
        QPoint at;
        bool opens;
    };
    const Case cases[] = {
        {"on the curve beyond the pixels", {450, 203}, true},
        {"12 pixels off the curve beyond the pixels", {450, 212}, false},
        {"inside the pixels", {130, 205}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editing e;
        const std::uint64_t id = e.make_text(QStringLiteral("Path"), {100, 200}, {100, 200});
        // A straight path from the anchor 400 pixels to the right.
        VectorPath line;
        PathSubpath subpath;
        subpath.closed = false;
        for (const double x : {0.0, 400.0}) {
            // The three points of each anchor coincide, so the segment between the two anchors is
            // straight.
            subpath.anchors.push_back(PathAnchor{x, 0, x, 0, x, 0, false});
        }
        line.subpaths.push_back(subpath);
        e.document().find_layer(id)->metadata()["velmor.text.path"] = serialize_vector_path(line);
        // Guards the setup: if the word reached x 450, the first two cases would test the pixels
        // and not the curve.
        ASSERT_LT(e.layer(id).bounds().x + e.layer(id).bounds().width, 440);
        e.click(c.at);
        ASSERT_NE(e.editor(), nullptr);
        // An editor opens in every case, since a miss starts new text. The editing id tells which
        // of the two happened.
        EXPECT_EQ(e.editor()->property("velmor.editingLayerId").isValid(), c.opens);
        e.key(Qt::Key_Escape);
    }
}

}  // namespace
}  // namespace velmor::ui

// The live preview of the inline text editor over the real canvas of the
// shown window: text typed with the Type tool, new or in opened layers with
// opacity, blend mode, a drop shadow, a rotation or a scale, under a turned
// view and as a type mask; then the preview layer's place, appearance and
// pixels against the committed layer's, the throttle of its renders, the
// caret bar drawn over it, the rules that decide whether it is needed, and
// long text drawn on the preview worker.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_metadata_transforms.h"
#include "support/qt_print.h"
#include "support/type_tool_input.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/text/inline_text_editor_geometry.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/inline_text_preview.h"
#include "ui/text/text_preview_worker.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

// Drives a shown window through mouse and key input and compares the text preview layer with the
// committed layer or with a raster drawn in place. Previewing owns the window and keeps no pointer
// to an editor or layer: both are looked up again on each call, the preview through an id stored
// as a property on the editor. A typical run creates or reopens text, types, waits in
// settled_preview() until throttle and worker are idle, copies pixels and bounds, then commits and
// compares. That copy has to come before the commit, which removes the preview layer. The two rule
// tests use no window and call the functions directly.
class Previewing {
public:
    // The document has to be added first, since the accessors below dereference the active canvas
    // and its document without a check. The tool is activated last, so a fresh fixture is ready
    // for a click that opens an editor.
    Previewing() {
        harness_.add_blank_document(600, 400);
        window().activateWindow();
        (void)QTest::qWaitForWindowActive(&window());
        window().activate_tool(CanvasTool::Type);
    }

    [[nodiscard]] MainWindow& window() { return harness_.window(); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return *canvas().document(); }
    // Null when no inline editor is open; tests use this both to assert that a click opened one
    // and that a commit closed it.
    [[nodiscard]] QTextEdit* editor() { return test::inline_text_editor(canvas()); }

    // A click is a drag that starts and ends at the same point. The zoom is reset to 1.0 first, so
    // that one document pixel is one view pixel whatever the zoom was before.
    void click(QPoint at) {
        canvas().set_zoom(1.0);
        test::drag_on_canvas(canvas(), at, at);
    }
    // The editor is fetched for each call, so typing goes to whichever editor is open now. One has
    // to be open: nothing here checks for null.
    void type(const QString& text) { test::type_characters(editor(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        test::press_key(editor(), key, modifiers);
    }
    // Ctrl+Return ends the edit and keeps the text; a plain Return would be ordinary typing.
    void commit() { key(Qt::Key_Return, Qt::ControlModifier); }
    [[nodiscard]] int undo_steps() { return static_cast<int>(window().session().history.undo_states.size()); }

    // New point text typed at a click, still open; its editor.
    QTextEdit* type_new_text(const QString& text) {
        click({100, 100});
        // Without an editor nothing is typed and null is returned, which the calling test catches
        // with its own assertion.
        if (editor() != nullptr) {
            type(text);
        }
        return editor();
    }
    // New point text typed at a click and committed; the new layer's id.
    std::uint64_t make_text(const QString& text, QPoint at) {
        // Assumes that the click opened an editor. The id is read after the commit, as the topmost
        // layer that is not a preview, so it names the text just made only while nothing else lies
        // above it.
        click(at);
        type(text);
        commit();
        return test::top_layer_without_text_preview(document()).id();
    }
    [[nodiscard]] Layer& layer(std::uint64_t id) { return *document().find_layer(id); }
    // New box text dragged out and committed; the new layer's id.
    std::uint64_t make_box_text(const QString& text, QPoint from, QPoint to) {
        canvas().set_zoom(1.0);
        test::drag_on_canvas(canvas(), from, to);
        // Returns 0 when the drag opened no editor; callers assert that the id is not 0 before
        // using it.
        if (editor() == nullptr) {
            return 0;
        }
        // Inserted as one change rather than key by key, because the callers pass texts longer
        // than the worker threshold.
        editor()->insertPlainText(text);
        commit();
        return test::top_layer_without_text_preview(document()).id();
    }
    // Opens the committed layer again with the caret at the end of its text.
    QTextEdit* reopen(std::uint64_t id) {
        // Ctrl+End goes to the end of the whole text, not just of the line, which matters for
        // wrapped box text: characters typed afterwards are appended, and tests check the
        // committed text by its ending.
        window().edit_text_layer(id);
        if (editor() != nullptr) {
            key(Qt::Key_End, Qt::ControlModifier);
        }
        return editor();
    }
    // Types a character and asks for the preview at once, as the throttle's
    // deadline would.
    void type_and_preview(QTextEdit* open, const QString& character) {
        // Typing by itself only schedules a render. The direct call spares the wait for the
        // deadline, so with long text the caller can look while the worker is still drawing.
        test::type_characters(open, character);
        window().update_text_editor_preview(open);
    }

    // Waits until no throttled render is pending; answers the preview layer.
    const Layer* settled_preview() {
        // Both conditions are needed: the pending flag covers the throttle's wait, the rendering
        // state covers a raster still being drawn on the worker. Null means no editor, a timeout,
        // or no preview layer once things were quiet. The captured editor pointer must stay valid
        // for the whole wait, so nothing may commit meanwhile.
        QTextEdit* open = editor();
        if (open == nullptr ||
            !test::wait_until([open] {
                return !text_editor_bool(*open, "velmor.textPreviewPending") && !text_editor_preview_rendering(*open);
            })) {
            return nullptr;
        }
        return preview();
    }
    // Null has three causes: no open editor, no id stored on it, or an id whose layer is no longer
    // in the document. The pointer should not be kept across an edit or commit; tests that need
    // the layer for longer keep its id.
    [[nodiscard]] const Layer* preview() {
        const QVariant id = editor() != nullptr ? editor()->property("velmor.textPreviewLayerId") : QVariant();
        return id.isValid() ? document().find_layer(id.toULongLong()) : nullptr;
    }

private:
    test::WindowHarness harness_;
};

// Size and format are compared as well as the bytes, because a 2 by 8 and a 4 by 4 image of one
// format hold equally many bytes.
[[nodiscard]] bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           a.const_bytes() == b.const_bytes();
}

// A missing layer yields the layer count. Tests compare the preview's index with the lower layer's
// index plus one; if the lower layer were gone that sum would exceed any result of this function,
// so the check fails instead of passing by chance.
[[nodiscard]] std::size_t index_of(const Document& document, std::uint64_t id) {
    const auto& layers = document.layers();
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].id() == id) {
            return i;
        }
    }
    return layers.size();
}

TEST(TextPreviewRules, ALayerNeedsAPreviewForItsAppearanceOrATurningTransform) {
    struct Case {
        const char* name;
        float opacity;
        float fill;
        BlendMode mode;
        bool shadow;
        bool effects_visible;
        const char* transform;  // null: none
        bool expected;
    };
    // Each row departs from the plain one in as little as possible. The opacity pair brackets a
    // tolerance: 0.9995 still counts as opaque, 0.998 does not. In the transforms the first four
    // numbers are the linear part and the last two the offset, so "1 0 0 1 40 50" only moves the
    // text and needs no preview, while "0 1 -1 0" is a quarter turn and "2 0 0 2" a doubling.
    const std::vector<Case> cases{
        {"plain", 1.0F, 1.0F, BlendMode::normal, false, true, nullptr, false},
        {"opacity 0.9995", 0.9995F, 1.0F, BlendMode::normal, false, true, nullptr, false},
        {"opacity 0.998", 0.998F, 1.0F, BlendMode::normal, false, true, nullptr, true},
        {"fill 0.5", 1.0F, 0.5F, BlendMode::normal, false, true, nullptr, true},
        {"multiply", 1.0F, 1.0F, BlendMode::multiply, false, true, nullptr, true},
        {"drop shadow", 1.0F, 1.0F, BlendMode::normal, true, true, nullptr, true},
        {"effects switched off", 1.0F, 1.0F, BlendMode::normal, true, false, nullptr, false},
        {"translation", 1.0F, 1.0F, BlendMode::normal, false, true, "1 0 0 1 40 50", false},
        {"rotation", 1.0F, 1.0F, BlendMode::normal, false, true, "0 1 -1 0 40 50", true},
        {"scale", 1.0F, 1.0F, BlendMode::normal, false, true, "2 0 0 2 0 0", true},
    };
    for (const Case& c : cases) {
        Layer layer(7, "Text", PixelBuffer(4, 4, PixelFormat::rgba8()));
        layer.metadata()["velmor.text"] = "Hi";
        layer.set_opacity(c.opacity);
        layer.set_fill_opacity(c.fill);
        layer.set_blend_mode(c.mode);
        // The shadow is enabled explicitly, so the rows do not depend on the default of a new
        // shadow.
        if (c.shadow) {
            LayerDropShadow shadow;
            shadow.enabled = true;
            layer.layer_style().drop_shadows.push_back(shadow);
        }
        // Set for every row, also those without effects. The "effects switched off" row has the
        // same enabled shadow as "drop shadow" and differs only here, which shows that a hidden
        // effect does not count.
        layer.layer_style().effects_visible = c.effects_visible;
        if (c.transform != nullptr) {
            layer.metadata()["velmor.text.transform"] = c.transform;
        }
        EXPECT_EQ(layer_requires_text_editor_preview(layer), c.expected) << c.name;
    }
}

TEST(TextPreviewRules, ResamplingPaintsIntoTheWholePixelBoxOfTheTransformedImage) {
    // Every byte is 255, so the square is opaque white and the alpha of a resampled pixel tells
    // directly whether the square covers it.
    PixelBuffer pixels(10, 10, PixelFormat::rgba8());
    for (std::uint8_t& byte : pixels.data()) {
        byte = 255;
    }
    struct Case {
        const char* name;
        QTransform transform;
        Rect expected;
    };
    // The expected box rounds outward to whole pixels. Turned by 45 degrees, the square's corners
    // span x from -7.07 to 7.07 and y from 0 to 14.14, giving -8 to 8 and 0 to 15, hence 16 by 15.
    // Shifted by 2.5 and -1.5, it spans 2.5 to 12.5 and -1.5 to 8.5, giving 2 to 13 and -2 to 9,
    // hence 11 by 11.
    const std::vector<Case> cases{
        {"identity", QTransform(), Rect{0, 0, 10, 10}},
        {"rotated 45 degrees", QTransform().rotate(45), Rect{-8, 0, 16, 15}},
        {"half-pixel shift", QTransform::fromTranslate(2.5, -1.5), Rect{2, -2, 11, 11}},
        {"doubled", QTransform::fromScale(2, 2), Rect{0, 0, 20, 20}},
    };
    for (const Case& c : cases) {
        const TransformedTextPixels out = apply_text_transform_to_pixels(pixels, c.transform);
        EXPECT_EQ(out.rect, c.expected) << c.name;
        EXPECT_EQ(out.pixels.width(), c.expected.width) << c.name;
        EXPECT_EQ(out.pixels.height(), c.expected.height) << c.name;
        EXPECT_FALSE(out.metrics.has_value()) << c.name;
    }
    // The identity must give back the bytes unchanged, with no softening from interpolation.
    EXPECT_TRUE(same_pixels(apply_text_transform_to_pixels(pixels, QTransform()).pixels, pixels));
    // The rotated square's centre is covered, its box corner is not.
    const TransformedTextPixels turned = apply_text_transform_to_pixels(pixels, QTransform().rotate(45));
    // The box starts at x = -8, so column 8 of row 7 is the pixel at (0, 7), next to the square's
    // centre at (0, 7.07). Four bytes make a pixel and offset 3 is its alpha. Row 0, column 0 lies
    // at (-8, 0), while the square touches that height only near x = 0.
    EXPECT_EQ(turned.pixels.row(7)[8 * 4 + 3], 255);
    EXPECT_EQ(turned.pixels.row(0)[0 * 4 + 3], 0);
}

TEST(TextPreview, NewTextIsPreviewedAboveItsProvisionalLayerAndLooksAsCommitted) {
    Previewing p;
    p.click({100, 120});
    QTextEdit* editor = p.editor();
    ASSERT_NE(editor, nullptr);
    // The click alone has already put a layer for the new text into the document. Its id is read
    // from the editor before typing, so the preview's place can be checked against it.
    const std::uint64_t provisional = editor->property("velmor.provisionalTextLayerId").toULongLong();
    p.type(QStringLiteral("Preview"));
    const Layer* preview = p.settled_preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->name(), "Text Preview");
    EXPECT_EQ(preview->metadata().at("velmor.internal.text_preview"), "true");
    // The next index means directly above the provisional layer, with nothing between. The active
    // layer stays the provisional one: the preview must not take over the selection.
    EXPECT_EQ(index_of(p.document(), preview->id()), index_of(p.document(), provisional) + 1);
    EXPECT_EQ(p.document().active_layer_id(), std::optional<std::uint64_t>(provisional));
    EXPECT_TRUE(text_editor_bool(*editor, "velmor.textPreviewEnabled"));
    EXPECT_TRUE(text_editor_bool(*editor, "velmor.previewPaintsText"));
    EXPECT_TRUE(editor->property("velmor.previewCaretRect").isValid());
    // Copied before the commit, because the preview layer is removed by it and the pointer must
    // not be used afterwards.
    const PixelBuffer shown = preview->pixels();
    const Rect shown_at = preview->bounds();
    // Counted after the typing and previewing, so the check below pins the commit alone to exactly
    // one undo step.
    const int steps = p.undo_steps();

    p.commit();
    EXPECT_EQ(p.editor(), nullptr);
    EXPECT_EQ(p.undo_steps(), steps + 1);
    const Layer& committed = test::top_layer_without_text_preview(p.document());
    EXPECT_EQ(committed.metadata().at("velmor.text"), "Preview");
    // The count without previews equals the full count only if no preview layer was left behind.
    EXPECT_EQ(test::layers_without_text_preview(p.document()), p.document().layers().size());
    EXPECT_EQ(committed.bounds(), shown_at);
    EXPECT_TRUE(same_pixels(committed.pixels(), shown));
}

TEST(TextPreview, AnOpenedLayerLendsItsAppearanceAndStaysHiddenUnderThePreview) {
    struct Case {
        const char* name;
        const char* transform;  // null: the committed translation stays
    };
    // The second row's numbers are the cosine and sine of 30 degrees, 0.866 and 0.5, so it turns
    // without scaling. The last two numbers place the text at the point where it was clicked.
    const std::vector<Case> cases{
        {"upright with a drop shadow", nullptr},
        {"rotated 30 degrees", "0.8660254037844387 0.5 -0.5 0.8660254037844387 120 140"},
        {"scaled twice", "2 0 0 2 120 140"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Previewing p;
        const std::uint64_t id = p.make_text(QStringLiteral("Shade"), {120, 140});
        // The appearance is changed on the layer itself while no editor is open, so the editor
        // finds it when the layer is opened. After that the test looks the layer up by id again
        // instead of using this reference.
        Layer& layer = p.layer(id);
        layer.set_opacity(0.6F);
        layer.set_blend_mode(BlendMode::multiply);
        LayerDropShadow shadow;
        shadow.enabled = true;
        layer.layer_style().drop_shadows.push_back(shadow);
        if (c.transform != nullptr) {
            layer.metadata()["velmor.text.transform"] = c.transform;
        }
        p.window().add_text_at({130, 150}, QRect(), true, std::nullopt, id, std::nullopt);
        QTextEdit* editor = p.editor();
        ASSERT_NE(editor, nullptr);
        // End puts the caret behind "Shade", wherever opening left it, so that the typed "d" makes
        // the "Shaded" expected after the commit.
        p.key(Qt::Key_End);
        p.type(QStringLiteral("d"));
        const Layer* preview = p.settled_preview();
        ASSERT_NE(preview, nullptr);
        // With the source still visible, the old text would be drawn beneath the half-transparent
        // preview.
        EXPECT_FALSE(p.layer(id).visible());
        // Turned or scaled text is edited on the transformed overlay.
        EXPECT_EQ(text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive"), c.transform != nullptr);
        EXPECT_FLOAT_EQ(preview->opacity(), 0.6F);
        EXPECT_EQ(preview->blend_mode(), BlendMode::multiply);
        // Asserted, not merely expected, because the next line reads the first shadow and an empty
        // list has none.
        ASSERT_EQ(preview->layer_style().drop_shadows.size(), 1u);
        EXPECT_TRUE(preview->layer_style().drop_shadows.front().enabled);
        EXPECT_EQ(index_of(p.document(), preview->id()), index_of(p.document(), id) + 1);
        const PixelBuffer shown = preview->pixels();
        const Rect shown_at = preview->bounds();

        p.commit();
        const Layer& committed = p.layer(id);
        // The commit has to undo the hiding that the edit began with, or the finished text would
        // vanish along with the preview.
        EXPECT_TRUE(committed.visible());
        EXPECT_EQ(committed.metadata().at("velmor.text"), "Shaded");
        EXPECT_EQ(p.document().layers().size(), test::layers_without_text_preview(p.document()));
        EXPECT_EQ(committed.bounds(), shown_at);
        EXPECT_TRUE(same_pixels(committed.pixels(), shown));
    }
}

TEST(TextPreview, ATurnedViewAloneEnablesThePreviewAndAnUprightOneHandsTheTextBack) {
    Previewing p;
    const std::uint64_t id = p.make_text(QStringLiteral("Plain"), {100, 100});
    p.window().add_text_at({110, 110}, QRect(), true, std::nullopt, id, std::nullopt);
    QTextEdit* editor = p.editor();
    ASSERT_NE(editor, nullptr);
    // A preview stands at first although the layer is plain and the view upright. The flag cleared
    // below is what keeps it on: the next update without it switches the preview off.
    ASSERT_NE(p.settled_preview(), nullptr);
    // The layer itself needs no preview: only the view decides now.
    editor->setProperty("velmor.forceBakedPreview", false);
    p.window().update_text_editor_preview(editor);
    EXPECT_FALSE(text_editor_bool(*editor, "velmor.textPreviewEnabled"));
    EXPECT_EQ(p.preview(), nullptr);

    // Only the view changes here; the layer and the flag stay as they were, so the preview's
    // return can be put down to the turn alone.
    p.canvas().set_view_rotation(15.0);
    p.window().update_text_editor_preview(editor);
    EXPECT_TRUE(text_editor_bool(*editor, "velmor.textPreviewEnabled"));
    EXPECT_TRUE(text_editor_bool(*editor, "velmor.previewPaintsText"));
    EXPECT_NE(p.preview(), nullptr);

    p.canvas().set_view_rotation(0.0);
    p.window().update_text_editor_preview(editor);
    EXPECT_FALSE(text_editor_bool(*editor, "velmor.textPreviewEnabled"));
    EXPECT_FALSE(text_editor_bool(*editor, "velmor.previewPaintsText"));
    // The stored caret rectangle goes together with the painting flag, so that no caret bar
    // remains from a preview that no longer stands.
    EXPECT_FALSE(editor->property("velmor.previewCaretRect").isValid());
    EXPECT_EQ(p.preview(), nullptr);
    // The source stays hidden even without a preview, since the open editor now shows the text
    // itself.
    EXPECT_FALSE(p.layer(id).visible());
    // Scheduling with the preview off keeps the widget painting.
    p.type(QStringLiteral("!"));
    EXPECT_FALSE(text_editor_bool(*editor, "velmor.textPreviewPending"));
    EXPECT_EQ(p.preview(), nullptr);
}

TEST(TextPreview, DeletingAllTextRemovesThePreviewAndKeepsTheSourceHidden) {
    Previewing p;
    const std::uint64_t id = p.make_text(QStringLiteral("Gone"), {100, 100});
    p.window().add_text_at({110, 110}, QRect(), true, std::nullopt, id, std::nullopt);
    ASSERT_NE(p.settled_preview(), nullptr);
    p.key(Qt::Key_A, Qt::ControlModifier);
    p.key(Qt::Key_Delete);
    // Qt treats an empty and a null QString as equal, so this holds for any empty text.
    ASSERT_EQ(p.editor()->toPlainText(), QString());
    p.window().update_text_editor_preview(p.editor());
    EXPECT_EQ(p.preview(), nullptr);
    // The property itself must be cleared. The null from preview() above would also come from a
    // stale id whose layer is gone, so it does not prove this on its own.
    EXPECT_FALSE(p.editor()->property("velmor.textPreviewLayerId").isValid());
    EXPECT_FALSE(text_editor_bool(*p.editor(), "velmor.previewPaintsText"));
    EXPECT_FALSE(p.layer(id).visible());
    EXPECT_EQ(p.document().layers().size(), test::layers_without_text_preview(p.document()));
}

TEST(TextPreview, TypingRendersOncePerBurstAtTheThrottleDeadline) {
    Previewing p;
    QTextEdit* editor = p.type_new_text(QStringLiteral("Burst"));
    ASSERT_NE(editor, nullptr);
    const Layer* preview = p.settled_preview();
    ASSERT_NE(preview, nullptr);
    const std::uint64_t preview_id = preview->id();
    // Every render gives the preview layer its pixels once.
    const auto revision = [&p, preview_id] { return p.document().find_layer(preview_id)->pixel_revision(); };

    struct Case {
        const char* name;
        bool expensive;
        bool overlay_active;
        int at_least_ms;
    };
    // The rows give the shortest wait expected before a render. An expensive style stretches 33 ms
    // to 200 ms, but under the transformed overlay even an expensive style keeps the short wait.
    const std::vector<Case> cases{
        {"plain style", false, false, 33},
        {"expensive style", true, false, 200},
        {"expensive style under the overlay", true, true, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set by hand on the editor, which tests the choice of delay without building
        // a style that is really costly.
        editor->setProperty("velmor.expensiveTextStylePreview", c.expensive);
        // A turned view puts the edit under the overlay.
        p.canvas().set_view_rotation(c.overlay_active ? 15.0 : 0.0);
        // Lets anything queued by the turn of the view run out before the baseline is taken; a
        // late render would otherwise be counted as part of the burst.
        QCoreApplication::processEvents();
        ASSERT_TRUE(test::wait_until([editor] { return !text_editor_bool(*editor, "velmor.textPreviewPending"); }));
        ASSERT_EQ(text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive"), c.overlay_active);
        const std::uint64_t before = revision();
        const int generation = text_editor_int(*editor, "velmor.textPreviewGeneration").value_or(0);
        QElapsedTimer clock;
        // Started before the first change, so the elapsed time cannot come out shorter than the
        // throttle's own wait.
        clock.start();
        // Three changes of one burst: the deadline is the first one's.
        for (int i = 0; i < 3; ++i) {
            // The insertions run back to back without returning to the event loop, so no timer can
            // fire between them and all three belong to one burst.
            editor->textCursor().insertText(QStringLiteral("x"));
            if (i == 0) {
                EXPECT_TRUE(text_editor_bool(*editor, "velmor.textPreviewPending"));
            }
        }
        const qlonglong since = editor->property("velmor.textPreviewPendingSinceMs").toLongLong();
        // Each change raises the generation by one, even though the three share a deadline; the
        // number tells the newest timer from the older ones.
        EXPECT_EQ(text_editor_int(*editor, "velmor.textPreviewGeneration").value_or(0), generation + 3);
        // Nothing may be rendered while the changes are being made, only when a timer fires.
        EXPECT_EQ(revision(), before);
        ASSERT_TRUE(test::wait_until([editor] { return !text_editor_bool(*editor, "velmor.textPreviewPending"); }));
        // One millisecond is allowed for rounding, as the clock and the timer each count whole
        // milliseconds.
        EXPECT_GE(clock.elapsed(), c.at_least_ms - 1);
        // In the rows with the short wait the render must also come before 200 ms, which shows
        // that the long delay was not used.
        if (c.at_least_ms < 200) {
            EXPECT_LT(clock.elapsed(), 200);
        }
        // All timers of the burst share its deadline; only the newest rendered.
        const std::uint64_t rendered = revision();
        EXPECT_NE(rendered, before);
        // Gives the burst's remaining timers a chance to fire. An unchanged revision then shows
        // that they rendered nothing further.
        QCoreApplication::processEvents();
        EXPECT_EQ(revision(), rendered);
        // A change after the burst starts a new one.
        editor->textCursor().insertText(QStringLiteral("y"));
        // The start time must move on with the new burst. If the old one were kept, its deadline
        // would already have passed and the change would not be throttled.
        EXPECT_GT(editor->property("velmor.textPreviewPendingSinceMs").toLongLong(), since);
        EXPECT_EQ(revision(), rendered);
        ASSERT_TRUE(test::wait_until([editor] { return !text_editor_bool(*editor, "velmor.textPreviewPending"); }));
        EXPECT_NE(revision(), rendered);
    }
    // Back to an upright view and a cheap style, so the checks below start with nothing pending
    // and with the 33 ms wait.
    p.canvas().set_view_rotation(0.0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::wait_until([editor] { return !text_editor_bool(*editor, "velmor.textPreviewPending"); }));
    EXPECT_FALSE(text_editor_bool(*editor, "velmor.transformedPreviewOverlayActive"));
    editor->setProperty("velmor.expensiveTextStylePreview", false);

    // An auto-repeated key renders at once.
    const std::uint64_t before = revision();
    // The last argument marks the key as auto-repeated. sendEvent() delivers synchronously, so a
    // changed revision right after it means that the render took place within the key handling,
    // without a timer.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"), true);
    QCoreApplication::sendEvent(editor, &repeated);
    ASSERT_TRUE(editor->toPlainText().endsWith(QLatin1Char('z')));
    const std::uint64_t at_once = revision();
    EXPECT_NE(at_once, before);
    EXPECT_FALSE(text_editor_bool(*editor, "velmor.textPreviewPending"));

    // A timer of an older generation renders nothing; the newest one renders.
    editor->textCursor().insertText(QStringLiteral("w"));
    // The waiting timer belongs to this generation. Raising the editor's number by one makes that
    // timer stale, as a further change would, but without starting a newer timer.
    const int newest = text_editor_int(*editor, "velmor.textPreviewGeneration").value_or(0);
    editor->setProperty("velmor.textPreviewGeneration", newest + 1);
    QTest::qWait(80);  // well past the stale timer's 33 ms
    EXPECT_EQ(revision(), at_once);
    // The stale timer must leave the flag set: it stands for a render that is still owed.
    EXPECT_TRUE(text_editor_bool(*editor, "velmor.textPreviewPending"));
    // Scheduling again starts a timer for the current generation, and that one does render.
    p.window().schedule_text_editor_preview(editor);
    ASSERT_TRUE(test::wait_until([editor] { return !text_editor_bool(*editor, "velmor.textPreviewPending"); }));
    EXPECT_NE(revision(), at_once);
}

TEST(TextPreview, AFinishedEditorsTimerOnlyClearsThePendingFlag) {
    Previewing p;
    QTextEdit* editor = p.type_new_text(QStringLiteral("A"));
    ASSERT_NE(editor, nullptr);
    // The timer must still be waiting here; had it already fired, the rest of the test would show
    // nothing.
    ASSERT_TRUE(text_editor_bool(*editor, "velmor.textPreviewPending"));
    // The id may be unset at this point. Comparing it before and after covers that case too: the
    // timer must neither create a preview nor replace one.
    const QVariant preview_before = editor->property("velmor.textPreviewLayerId");
    editor->setProperty("velmor.textPreviewEnabled", false);
    ASSERT_TRUE(test::wait_until([editor] { return !text_editor_bool(*editor, "velmor.textPreviewPending"); }));
    EXPECT_EQ(editor->property("velmor.textPreviewLayerId"), preview_before);
}

TEST(TextPreview, ACanvasWaitingOnProcessingPostponesThePreview) {
    Previewing p;
    QTextEdit* editor = p.type_new_text(QStringLiteral("Wait"));
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(p.settled_preview(), nullptr);
    const std::uint64_t preview_id = p.preview()->id();
    const std::uint64_t before = p.document().find_layer(preview_id)->pixel_revision();
    bool asked = false;
    std::uint64_t during = 0;
    QElapsedTimer clock;
    clock.start();
    // The callback is polled until it returns true, here after 60 ms. The preview is requested
    // once from inside it, while the canvas is waiting, and the revision is read straight after
    // the request.
    p.canvas().wait_for_processing_operation(
        [&] {
            if (!asked) {
                asked = true;
                p.window().update_text_editor_preview(editor);
                during = p.document().find_layer(preview_id)->pixel_revision();
            }
            return clock.elapsed() >= 60;
        },
        false);
    EXPECT_TRUE(asked);
    EXPECT_EQ(during, before);
    // The request is postponed, not lost: the revision rises after the wait without the test
    // asking again.
    ASSERT_TRUE(test::wait_until([&] { return p.document().find_layer(preview_id)->pixel_revision() > before; }));
}

TEST(TextPreview, VerticalTextGetsAHorizontalCaretBarThreePixelsThick) {
    Previewing p;
    // The orientation is set before the click, so that the new editor opens vertical.
    p.window().apply_text_orientation(true, true);
    p.click({200, 60});
    QTextEdit* editor = p.editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(text_editor_is_vertical(*editor));
    p.type(QStringLiteral("Tall"));
    ASSERT_NE(p.settled_preview(), nullptr);
    // The widget's own cursor is made one pixel wide, which shows that the bar's three pixels are
    // not simply taken from it.
    editor->setCursorWidth(1);
    update_text_editor_preview_caret(*editor, 1.0);
    const QRect bar = editor->property("velmor.previewCaretRect").toRect();
    const QRect caret = text_editor_viewport_caret_rect(*editor);
    // The bar keeps the caret's left, top and width and replaces only the height. Vertical text
    // runs downwards, so its caret lies across the column.
    EXPECT_EQ(bar, QRect(caret.left(), caret.top(), caret.width(), 3));
    EXPECT_GT(bar.width(), bar.height());
    p.commit();
}

TEST(TextPreview, ATypeMaskTintNamesThePreviewLayer) {
    Previewing p;
    p.window().activate_tool(CanvasTool::TypeMask);
    p.click({100, 100});
    ASSERT_NE(p.editor(), nullptr);
    p.type(QStringLiteral("Mask"));
    const Layer* preview = p.settled_preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_FLOAT_EQ(preview->opacity(), 0.0F);  // the provisional mask layer's
    // Asserted because the next line dereferences the optional.
    ASSERT_TRUE(p.canvas().type_mask_overlay().has_value());
    // The tint has to follow the preview layer, not the provisional one, since the newest text is
    // in the preview.
    EXPECT_EQ(p.canvas().type_mask_overlay()->text_layer_id, std::optional<std::uint64_t>(preview->id()));
    // Escape abandons the edit, and the preview layer must go with it just as it does on a commit.
    p.key(Qt::Key_Escape);
    EXPECT_EQ(p.document().layers().size(), test::layers_without_text_preview(p.document()));
}

// Long enough to be drawn on the preview worker.
[[nodiscard]] QString long_text() {
    // Whole sentences of 45 characters are added, so the length ends between 100 and 144 above the
    // threshold. The few characters that tests type later cannot change which path is taken.
    QString text;
    while (text.size() < kTextPreviewOnWorkerCharacters + 100) {
        text += QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    }
    return text;
}

[[nodiscard]] bool workers_done() {
    // A count of zero is not enough by itself: what a finished worker queued for this thread is
    // run only by processEvents(). After true, a late raster has had its chance to land. False
    // means the wait timed out.
    if (!test::wait_until([] { return tracked_background_worker_count() == 0; })) {
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}

TEST(TextPreviewOnWorker, LongTextLandsExactlyAsItIsDrawnInPlace) {
    struct Case {
        const char* name;
        const char* transform;  // null: upright
        double view_rotation;
        // A turned box's preview is its upright raster resampled and has never
        // been the committed pixels: drawing in place is its reference.
        bool looks_as_committed;
    };
    // The rows cover an upright layer, a turned layer and a turned view. Only the turned layer is
    // left out of the comparison with the committed pixels.
    const std::vector<Case> cases{
        {"upright", nullptr, 0.0, true},
        {"rotated 30 degrees", "0.8660254037844387 0.5 -0.5 0.8660254037844387 200 40", 0.0, false},
        {"under a view turned 15 degrees", nullptr, 15.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Previewing p;
        const std::uint64_t id = p.make_box_text(long_text(), {30, 30}, {420, 330});
        ASSERT_NE(id, 0u);
        // Half opacity needs the preview in every case.
        p.layer(id).set_opacity(0.5F);
        if (c.transform != nullptr) {
            p.layer(id).metadata()["velmor.text.transform"] = c.transform;
        }
        // The view is turned only after the box has been dragged out, so the drag gives the same
        // box in every row.
        p.canvas().set_view_rotation(c.view_rotation);
        QTextEdit* editor = p.reopen(id);
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(p.settled_preview(), nullptr);
        const PixelBuffer before = p.preview()->pixels();

        // The second keystroke comes while the first one's raster is drawn:
        // the old preview stays until a raster lands, and the newest text wins.
        p.type_and_preview(editor, QStringLiteral("a"));
        // The update returns while the worker is still drawing. The result can land only once the
        // event loop runs, so the state seen here is that of a render under way.
        EXPECT_TRUE(text_editor_preview_rendering(*editor));
        ASSERT_NE(p.preview(), nullptr);
        EXPECT_TRUE(same_pixels(p.preview()->pixels(), before));
        // Asked for during the first render. No wait lies between the two, so settled_preview()
        // below has to see both through before the pixels are compared.
        p.type_and_preview(editor, QStringLiteral("b"));
        const Layer* preview = p.settled_preview();
        ASSERT_NE(preview, nullptr);
        EXPECT_FALSE(p.layer(id).visible());
        EXPECT_FLOAT_EQ(preview->opacity(), 0.5F);
        EXPECT_TRUE(text_editor_bool(*editor, "velmor.previewPaintsText"));
        EXPECT_TRUE(editor->property("velmor.previewCaretRect").isValid());
        const PixelBuffer shown = preview->pixels();
        const Rect shown_at = preview->bounds();

        // Without a thread the same text is drawn in place, to the same pixels.
        fail_tracked_worker_starts_for_testing(1);
        p.window().update_text_editor_preview(editor);
        // With the start of a thread made to fail, the update draws before it returns, so no
        // render is left under way.
        EXPECT_FALSE(text_editor_preview_rendering(*editor));
        ASSERT_NE(p.preview(), nullptr);
        // Equal pixels alone could not tell a fresh raster from the old one left standing, so the
        // storage address is compared as well.
        EXPECT_NE(p.preview()->pixels().const_bytes().data(), shown.const_bytes().data());
        EXPECT_EQ(p.preview()->bounds(), shown_at);
        EXPECT_TRUE(same_pixels(p.preview()->pixels(), shown));

        p.commit();
        ASSERT_EQ(p.editor(), nullptr);
        const Layer& committed = p.layer(id);
        // Both keystrokes must be in the committed text, in order, including the one typed while a
        // raster was being drawn.
        EXPECT_TRUE(QString::fromStdString(committed.metadata().at("velmor.text")).endsWith(QStringLiteral("ab")));
        if (c.looks_as_committed) {
            EXPECT_EQ(committed.bounds(), shown_at);
            EXPECT_TRUE(same_pixels(committed.pixels(), shown));
        }
    }
}

TEST(TextPreviewOnWorker, ACommitDuringARenderCommitsTheNewestTextAndTheRasterIsDropped) {
    Previewing p;
    const std::uint64_t id = p.make_box_text(long_text(), {30, 30}, {420, 330});
    ASSERT_NE(id, 0u);
    p.layer(id).set_opacity(0.5F);
    QTextEdit* editor = p.reopen(id);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(p.settled_preview(), nullptr);
    p.type_and_preview(editor, QStringLiteral("x"));
    p.type_and_preview(editor, QStringLiteral("y"));
    // The commit below must meet a render under way; without this the test would pass without
    // trying the case.
    ASSERT_TRUE(text_editor_preview_rendering(*editor));
    // The preview is left out of this count, so it is also the full number of layers expected once
    // the edit is over.
    const std::size_t layers = test::layers_without_text_preview(p.document());

    p.commit();
    ASSERT_EQ(p.editor(), nullptr);
    const Layer& committed = p.layer(id);
    EXPECT_TRUE(QString::fromStdString(committed.metadata().at("velmor.text")).endsWith(QStringLiteral("xy")));
    // Copied right after the commit and before the workers are waited for. Comparing again
    // afterwards shows that the late raster changed neither the pixels nor the bounds.
    const PixelBuffer at_commit = committed.pixels();
    const Rect at_commit_bounds = committed.bounds();
    ASSERT_TRUE(workers_done());
    EXPECT_EQ(p.document().layers().size(), layers);
    EXPECT_EQ(test::layers_without_text_preview(p.document()), layers);
    EXPECT_TRUE(p.layer(id).visible());
    EXPECT_EQ(p.layer(id).bounds(), at_commit_bounds);
    EXPECT_TRUE(same_pixels(p.layer(id).pixels(), at_commit));
}

TEST(TextPreviewOnWorker, ARasterLandingAfterALaterChangeLeavesThatChangeStanding) {
    Previewing p;
    const std::uint64_t id = p.make_box_text(long_text(), {30, 30}, {420, 330});
    ASSERT_NE(id, 0u);
    p.layer(id).set_opacity(0.5F);
    QTextEdit* editor = p.reopen(id);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(p.settled_preview(), nullptr);
    p.type_and_preview(editor, QStringLiteral("z"));
    ASSERT_TRUE(text_editor_preview_rendering(*editor));
    // All text deleted: the preview goes at once, before the raster lands.
    p.key(Qt::Key_A, Qt::ControlModifier);
    p.key(Qt::Key_Delete);
    // An update for empty text needs no raster, so it takes effect at once and overtakes the one
    // still being drawn.
    p.window().update_text_editor_preview(editor);
    EXPECT_EQ(p.preview(), nullptr);
    ASSERT_TRUE(workers_done());
    // Checked a second time, now that the raster has had its chance to land: it must not bring
    // back a preview of deleted text.
    EXPECT_EQ(p.preview(), nullptr);
    EXPECT_FALSE(text_editor_bool(*editor, "velmor.previewPaintsText"));
    EXPECT_EQ(p.document().layers().size(), test::layers_without_text_preview(p.document()));
    // The dropped raster must still end the rendering state, or settled_preview() would wait for
    // it until it timed out.
    EXPECT_FALSE(text_editor_preview_rendering(*editor));

    // With no preview standing, long text is drawn in place, so that the
    // layer is never shown beside the editor's own text.
    editor->insertPlainText(long_text());
    // The text is over the worker threshold again, yet the call returns with the preview in place
    // and no render under way. Length alone therefore does not choose the worker; a standing
    // preview is needed too.
    p.window().update_text_editor_preview(editor);
    EXPECT_FALSE(text_editor_preview_rendering(*editor));
    EXPECT_NE(p.preview(), nullptr);
    EXPECT_TRUE(text_editor_bool(*editor, "velmor.previewPaintsText"));
}

}  // namespace
}  // namespace velmor::ui

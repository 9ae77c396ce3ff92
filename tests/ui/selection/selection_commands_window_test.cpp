// The Magic Wand clicked on the real window's canvas, and the Select menu's
// Reselect, Inverse, Grow, Similar and Load Layer Transparency triggered in
// the window: the selection left behind, the status texts and the undo steps.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <cstdint>
#include <memory>
#include <utility>

#include "core/model/document.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_test_support.h"
#include "ui/session/document_session.h"
#include "ui/session/selection_snapshot.h"

namespace velmor::ui {

// Selection commands are run on small documents with known pixels, by clicking the canvas or
// triggering menu actions, and the resulting region, coverage, status text and undo label are
// checked. A test builds a Document and hands it to open(), which puts it in the harness window,
// sets the zoom and starts recording status messages; shown() then returns and empties that
// record. CanvasWidgetTestAccess serves one case, a stored selection larger than the present
// canvas, by writing the canvas's previous selection directly.
struct CanvasWidgetTestAccess {
    static void set_previous_selection(CanvasWidget& canvas, SelectionSnapshot snapshot) {
        canvas.previous_selection_ = std::move(snapshot);
    }
};

namespace {

constexpr int kSide = 24;

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Writes four bytes for each pixel at offset x * 4 and does not clip, so the rectangle must lie
// inside the buffer. QRect's right() and bottom() are the last column and row inside it, hence the
// <= in both loops.
void paint(PixelBuffer& pixels, const QRect& rect, Rgba c) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            std::uint8_t* p = pixels.row(y).data() + static_cast<std::size_t>(x) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}

// One pixel layer: grey (100, 100, 100) left of x = 8, 20 away in red from
// x = 8 to 15, 21 away from x = 16, and a patch of the grey at (20..23, 0..3)
// inside the last band.
[[nodiscard]] Document banded_document() {
    Document document(kSide, kSide, PixelFormat::rgba8());
    PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
    paint(pixels, QRect(0, 0, 8, kSide), {100, 100, 100, 255});
    paint(pixels, QRect(8, 0, 8, kSide), {120, 100, 100, 255});
    paint(pixels, QRect(16, 0, 8, kSide), {121, 100, 100, 255});
    // Painted last, because it overwrites a corner of the third band.
    paint(pixels, QRect(20, 0, 4, 4), {100, 100, 100, 255});
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().front().id());
    return document;
}

// Regions compare by area, whatever their bands.
[[nodiscard]] bool same_area(const QRegion& a, const QRegion& b) { return a.xored(b).isEmpty(); }

class SelectionCommandsWindow : public ::testing::Test {
protected:
    // Must be called before anything that uses session_ or shown(). The canvas returned belongs to
    // the session, which the harness keeps.
    CanvasWidget& open(Document document) {
        session_ = &harness_.add_document(std::move(document));
        CanvasWidget& canvas = *session_->canvas;
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        harness_.window().statusBar()->clearMessage();
        // Recording starts after the document is open, so messages from opening it are not mixed
        // with those of the command.
        watch_status();
        return canvas;
    }

    void click(CanvasWidget& canvas, int x, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // At zoom 4 a document pixel is four widget units wide, and adding 2 aims at its middle.
        QTest::mouseClick(&canvas, Qt::LeftButton, modifiers, canvas.widget_position(QPoint(x, y)) + QPoint(2, 2));
    }

    [[nodiscard]] QString status() { return harness_.window().statusBar()->currentMessage(); }
    // Every status text shown since the last call; a history step's label may follow the result text.
    [[nodiscard]] QStringList shown() {
        QStringList texts;
        for (const QList<QVariant>& call : *messages_) {
            // messageChanged carries one argument, the text. Qt also emits it with an empty text
            // when a message is cleared, so the list may hold empty strings.
            texts << call.front().toString();
        }
        // Emptying the record means that a text found by a later call was shown after this one.
        messages_->clear();
        return texts;
    }
    void watch_status() {
        messages_ = std::make_unique<QSignalSpy>(harness_.window().statusBar(), &QStatusBar::messageChanged);
    }

    // Declared first so that it is destroyed last, after the spy that watches its window's status
    // bar.
    test::WindowHarness harness_;
    // Null until open() sets it; the harness owns the session.
    DocumentSession* session_ = nullptr;
    std::unique_ptr<QSignalSpy> messages_;
};

TEST_F(SelectionCommandsWindow, WandToleranceTenAcceptsTwentyButNotTwentyOne) {
    CanvasWidget& canvas = open(banded_document());
    harness_.trigger(QStringLiteral("tools.magic_wand"));
    ASSERT_EQ(canvas.tool(), CanvasTool::MagicWand);
    canvas.set_wand_tolerance(10);
    click(canvas, 2, 2);
    // The second band differs by 20 and is taken at tolerance 10, the third differs by 21 and is
    // not, so the limit is twice the tolerance. The grey patch matches exactly but lies behind the
    // third band, out of reach of a contiguous selection.
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 16, kSide))));
    EXPECT_FALSE(canvas.selection_has_partial_alpha());
    EXPECT_TRUE(shown().contains(QStringLiteral("Magic Wand selected %1 px").arg(16 * kSide)));
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Magic Wand"));

    // Not contiguous: the grey patch beyond the far band joins.
    canvas.set_wand_contiguous(false);
    canvas.set_wand_tolerance(0);
    // Without a modifier the click replaces the earlier selection, so the second band is no longer
    // part of it.
    click(canvas, 2, 2);
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 8, kSide)).united(QRect(20, 0, 4, 4))));

    // Shift adds the clicked area.
    canvas.set_wand_contiguous(true);
    click(canvas, 18, 10, Qt::ShiftModifier);
    // The click takes the last band without its grey patch, whose colour differs by 21. The patch
    // is already selected from the click before, so together they fill the band.
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 8, kSide)).united(QRect(16, 0, 8, kSide))));

    // Each click is one step and the changes of wand settings in between are none, so two undos
    // lead back to the first click's result.
    harness_.window().undo();
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 8, kSide)).united(QRect(20, 0, 4, 4))));
    harness_.window().undo();
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 16, kSide))));
}

TEST_F(SelectionCommandsWindow, WandOnATransparentPixelSelectsTheTransparentArea) {
    Document document(kSide, kSide, PixelFormat::rgba8());
    PixelBuffer pixels = test::noise_rgba8(kSide, kSide, 3);
    // Covers the noise completely with opaque blue; the transparent rows are painted over that.
    paint(pixels, QRect(0, 0, kSide, kSide), {0, 0, 255, 255});
    // Transparent pixels whose colour bytes differ.
    for (int x = 0; x < kSide; ++x) {
        for (int y = 0; y < 5; ++y) {
            paint(pixels, QRect(x, y, 1, 1), {static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y), 7, 0});
        }
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().front().id());
    CanvasWidget& canvas = open(std::move(document));
    harness_.trigger(QStringLiteral("tools.magic_wand"));
    canvas.set_wand_tolerance(0);
    // The clicked pixel has the colour bytes (30, 1, 7) and the tolerance is 0, so a comparison by
    // colour would find hardly any neighbours. All five transparent rows are expected, because
    // colour does not count where alpha is 0.
    click(canvas, 3, 1);
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, kSide, 5))));
}

TEST_F(SelectionCommandsWindow, WandFeatherFivePadsByTenClippedAtTheCanvas) {
    Document document(60, 60, PixelFormat::rgba8());
    PixelBuffer pixels(60, 60, PixelFormat::rgba8());
    paint(pixels, QRect(0, 0, 60, 60), {0, 0, 0, 255});
    paint(pixels, QRect(15, 4, 30, 30), {255, 255, 255, 255});
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().front().id());
    CanvasWidget& canvas = open(std::move(document));
    harness_.trigger(QStringLiteral("tools.magic_wand"));
    canvas.set_selection_feather_radius(5);
    click(canvas, 20, 8);
    ASSERT_TRUE(canvas.selection_has_partial_alpha());
    // The mask covers the square padded by 10, its top cut at the canvas edge.
    EXPECT_EQ(canvas.capture_selection_snapshot().mask_rect, QRect(5, 0, 50, 44));
    // At least 14 pixels from each side of the square, farther in than the padding of 10, so the
    // feather does not reach it.
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(30, 18)), 255);
    // One pixel outside the square's left side, where the feathered edge must be neither empty nor
    // full.
    EXPECT_GT(canvas.selection_alpha_at(QPoint(14, 8)), 0);
    EXPECT_LT(canvas.selection_alpha_at(QPoint(14, 8)), 255);
    // The text gives the 30 × 30 area found by the wand, not the larger feathered one.
    EXPECT_TRUE(shown().contains(QStringLiteral("Magic Wand selected 900 px")));
}

TEST_F(SelectionCommandsWindow, WandWithoutAPixelLayerIsRefused) {
    // This document has no layer at all, so the wand has nothing to read.
    CanvasWidget& canvas = open(Document(kSide, kSide, PixelFormat::rgba8()));
    harness_.trigger(QStringLiteral("tools.magic_wand"));
    click(canvas, 2, 2);
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_TRUE(shown().contains(QStringLiteral("Select a pixel layer before using Magic Wand")));
}

TEST_F(SelectionCommandsWindow, InverseOfHardAndSoftSelections) {
    CanvasWidget& canvas = open(banded_document());
    harness_.trigger(QStringLiteral("select.inverse"));
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, kSide, kSide)))) << "nothing inverts to everything";
    canvas.select_region(QRegion(QRect(2, 2, 5, 5)));
    harness_.trigger(QStringLiteral("select.inverse"));
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, kSide, kSide)).subtracted(QRect(2, 2, 5, 5))));
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Inverse Selection"));
    EXPECT_TRUE(shown().contains(QStringLiteral("Inverted selection")));

    PixelBuffer coverage(kSide, kSide, PixelFormat::gray8());
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Gives values across the whole range, with 0 and many partial ones among them, so the
            // inverse is checked at soft pixels and not just at its extremes.
            coverage.row(y)[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((x * 11 + y * 3) % 256);
        }
    }
    canvas.apply_grayscale_to_selection(coverage);
    ASSERT_TRUE(canvas.selection_has_partial_alpha());
    harness_.trigger(QStringLiteral("select.inverse"));
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Inverting a soft selection turns each coverage c into 255 - c, including pixels at
            // 0, which become fully selected.
            ASSERT_EQ(canvas.selection_alpha_at(QPoint(x, y)), 255 - coverage.row(y)[static_cast<std::size_t>(x)])
                << x << "," << y;
        }
    }
    harness_.window().undo();
    // The coverage here is 5 * 11 + 3 = 58 and its inverse 197, so the check tells the restored
    // mask from the inverted one.
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(5, 1)), coverage.row(1)[5]);
}

TEST_F(SelectionCommandsWindow, ReselectBringsBackTheSoftMaskAndRepeats) {
    CanvasWidget& canvas = open(banded_document());
    PixelBuffer coverage(kSide, kSide, PixelFormat::gray8());
    coverage.clear(0);
    paint(coverage, QRect(0, 0, 1, 1), {0, 0, 0, 0});
    for (int y = 3; y < 9; ++y) {
        for (int x = 4; x < 12; ++x) {
            // From 80 at x = 4 to 220 at x = 11: partial throughout and different in each column,
            // so a lost or shifted mask would show.
            coverage.row(y)[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 20);
        }
    }
    canvas.apply_grayscale_to_selection(coverage);
    const QRegion region = canvas.selected_document_region();
    harness_.trigger(QStringLiteral("select.deselect"));
    ASSERT_FALSE(canvas.has_selection());
    // The second pass shows that reselecting does not use up the stored selection.
    for (int pass = 0; pass < 2; ++pass) {
        harness_.trigger(QStringLiteral("select.reselect"));
        EXPECT_TRUE(same_area(canvas.selected_document_region(), region)) << pass;
        // Column 6 was given 6 * 20 = 120; a region restored without its mask would give 255.
        EXPECT_EQ(canvas.selection_alpha_at(QPoint(6, 4)), 120) << pass;
        EXPECT_EQ(session_->history.current_label, QStringLiteral("Reselect"));
        EXPECT_TRUE(shown().contains(QStringLiteral("Reselected previous selection")));
        canvas.clear_selection();
    }
}

TEST_F(SelectionCommandsWindow, ReselectCutsAStoredMaskReachingPastACroppedCanvas) {
    CanvasWidget& canvas = open(banded_document());
    // A soft selection stored when the canvas was 40 wide: its mask reaches past the canvas now.
    const QRect stored(10, 4, 30, 6);
    QImage mask(stored.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            // Runs from 1 to 233 and is never 0, so each pixel of the stored rectangle counts as
            // selected and each column can be told apart.
            mask.scanLine(y)[x] = static_cast<std::uint8_t>(x * 8 + 1);
        }
    }
    SelectionSnapshot previous{QRegion(stored)};
    // The rectangle places the mask on the canvas, so it has to match the mask's size.
    previous.mask_rect = stored;
    previous.mask = mask;
    CanvasWidgetTestAccess::set_previous_selection(canvas, std::move(previous));
    harness_.trigger(QStringLiteral("select.reselect"));
    const SelectionSnapshot now = canvas.capture_selection_snapshot();
    // The stored rectangle runs from x = 10 to 39, and the canvas ends at 23, so 14 of its 30
    // columns remain.
    EXPECT_EQ(now.mask_rect, QRect(10, 4, kSide - 10, 6));
    EXPECT_EQ(now.mask.size(), now.mask_rect.size()) << "the mask is cut with its rectangle";
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(10, 4, kSide - 10, 6))));
    for (int x = 10; x < kSide; ++x) {
        // The first column must still be 1 and the last one kept 13 * 8 + 1 = 105: the mask is cut
        // on the right, not squeezed or shifted.
        EXPECT_EQ(canvas.selection_alpha_at(QPoint(x, 6)), (x - 10) * 8 + 1) << x;
    }
}

TEST_F(SelectionCommandsWindow, GrowAndSimilarUseTheSelectionsMeanColour) {
    CanvasWidget& canvas = open(banded_document());
    canvas.set_wand_tolerance(0);
    // With no selection there is no colour to start from, so both commands just report that.
    harness_.trigger(QStringLiteral("select.grow"));
    EXPECT_TRUE(shown().contains(QStringLiteral("Make a selection before growing")));
    harness_.trigger(QStringLiteral("select.similar"));
    EXPECT_TRUE(shown().contains(QStringLiteral("Make a selection before selecting similar pixels")));

    canvas.select_region(QRegion(QRect(2, 2, 2, 2)));
    harness_.trigger(QStringLiteral("select.grow"));
    // The 2 × 2 square lies in plain grey, so its mean is (100, 100, 100). At tolerance 0 growing
    // fills the first band and stops at the second.
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 8, kSide))));
    EXPECT_TRUE(shown().contains(QStringLiteral("Grew selection to %1 px").arg(8 * kSide)));
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Grow Selection"));

    // Back to the small square, so that Similar does not start from the grown selection.
    canvas.select_region(QRegion(QRect(2, 2, 2, 2)));
    harness_.trigger(QStringLiteral("select.similar"));
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(0, 0, 8, kSide)).united(QRect(20, 0, 4, 4))));
    // Similar pixels need not touch the selection, so the 4 × 4 patch joins: 192 + 16 = 208.
    EXPECT_TRUE(shown().contains(QStringLiteral("Selected %1 similar px").arg(8 * kSide + 16)));
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Select Similar"));
    harness_.window().undo();
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(2, 2, 2, 2))));
}

TEST_F(SelectionCommandsWindow, LoadLayerTransparencyGivesCoverageEqualToAlpha) {
    Document document(kSide, kSide, PixelFormat::rgba8());
    PixelBuffer pixels(10, 6, PixelFormat::rgba8());
    paint(pixels, QRect(0, 0, 10, 6), {9, 9, 9, 0});
    paint(pixels, QRect(0, 0, 5, 6), {9, 9, 9, 128});
    // Columns 7 to 9 keep alpha 0 from the first fill, which gives the layer a part that must stay
    // unselected.
    paint(pixels, QRect(5, 0, 2, 6), {9, 9, 9, 255});
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels), 3, 4));
    document.set_active_layer(document.layers().front().id());
    CanvasWidget& canvas = open(std::move(document));
    harness_.trigger(QStringLiteral("select.layer_transparency"));
    // The layer sits at (3, 4) and its first 7 columns have some alpha, so the region is 7 wide
    // and starts at the layer's offset.
    EXPECT_TRUE(same_area(canvas.selected_document_region(), QRegion(QRect(3, 4, 7, 6))));
    // Canvas point (4, 5) is layer pixel (1, 1), in the half-transparent columns; (8, 5) below is
    // layer pixel (5, 1), in the opaque ones.
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(4, 5)), 128);
    EXPECT_EQ(canvas.selection_alpha_at(QPoint(8, 5)), 255);
    EXPECT_TRUE(shown().contains(QStringLiteral("Selected layer opacity")));
    EXPECT_EQ(session_->history.current_label, QStringLiteral("Load Layer Transparency"));

    // A layer with no opaque pixel.
    session_->document.layers().front().pixels().clear(0);
    // The selection loaded above is removed first, so that a selection found afterwards could only
    // come from the command.
    canvas.clear_selection();
    harness_.trigger(QStringLiteral("select.layer_transparency"));
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_TRUE(shown().contains(QStringLiteral("Layer has no opaque pixels")));
}

}  // namespace
}  // namespace velmor::ui

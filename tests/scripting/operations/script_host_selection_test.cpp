/*
 * Drives the script host's palette and selection calls on a document opened by the fixture, with
 * no script running. The palette tests set a session's palette and read the result from the
 * document, its undo history and the queue of pending refreshes. The selection tests change the
 * canvas's selection through the host and read it back, then use it to limit pixel buffers. Both
 * groups also pass ids of sessions that are not open, which must be answered without touching the
 * open one.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QRegion>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "scripting/host/script_host_fixture.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;

struct PaletteCalls : HostFixture {
    PaletteCalls() { id = add_document(QStringLiteral("palette.png")); }

    // Looks the session up anew on each call and dereferences the result, so the id must belong to
    // an open session.
    [[nodiscard]] Document& document() { return window.session_with_id(id)->document; }
    [[nodiscard]] std::size_t undo_count() { return window.session_with_id(id)->history.undo_states.size(); }

    // Makes a palette of a given length from reds in steps of 10. The cast wraps at 256, so entry
    // 26 is 260 - 256 = 4, and entry 128 repeats entry 0. Long palettes therefore contain
    // duplicates.
    static std::vector<RgbColor> colors(std::size_t count) {
        std::vector<RgbColor> out;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(RgbColor{static_cast<std::uint8_t>(i * 10), 0, 0});
        }
        return out;
    }

    std::int64_t id = 0;
};

TEST_F(PaletteCalls, BitsPerIndexFollowTheColourCount) {
    struct Case {
        std::size_t count;
        std::uint16_t bits;
    };
    // Each pair of counts sits at the ends of a range: up to 4 colours take 2 bits, 5 to 16 take
    // 4, and 17 to 256 take 8. The count of 256 must also survive although its colours repeat.
    for (const Case c : {Case{1, 2}, Case{4, 2}, Case{5, 4}, Case{16, 4}, Case{17, 8}, Case{256, 8}}) {
        ASSERT_TRUE(host.set_session_palette(id, colors(c.count), false, 128, std::vector<std::string>{}));
        ASSERT_TRUE(document().indexed_palette().has_value());
        EXPECT_EQ(document().indexed_palette()->index_bits, c.bits) << c.count;
        EXPECT_EQ(document().indexed_palette()->colors.size(), c.count);
    }
}

TEST_F(PaletteCalls, TheSamePaletteTwiceAddsNoStep) {
    const std::vector<std::string> names{"dark", "light"};
    ASSERT_TRUE(host.set_session_palette(id, colors(2), false, 128, names));
    const std::size_t steps = undo_count();
    // Empties the queue left by the first call, so the last check sees just what the second call
    // adds.
    host.flush_pending_refresh();
    ASSERT_TRUE(host.set_session_palette(id, colors(2), false, 128, names));
    EXPECT_EQ(undo_count(), steps);
    EXPECT_TRUE(host.pending_refreshes().empty());
}

TEST_F(PaletteCalls, EditingOnThenOffRewritesTheIndexedPalette) {
    ASSERT_TRUE(host.set_session_palette(id, colors(3), true, 100, std::vector<std::string>{}));
    ASSERT_TRUE(document().palette_editing().has_value());
    // Kept as a number, since the editing state it comes from is gone once editing is turned off.
    const std::uint64_t revision = document().palette_editing()->revision;
    EXPECT_GT(revision, 0u);
    EXPECT_EQ(document().palette_editing()->alpha_threshold, 100);
    ASSERT_TRUE(document().indexed_palette().has_value());
    EXPECT_EQ(document().indexed_palette()->colors, colors(3));

    // Turning editing off with unchanged colours is still a change to the document, so it adds one
    // undo step, unlike the repeated palette in the test above.
    const std::size_t steps = undo_count();
    ASSERT_TRUE(host.set_session_palette(id, colors(3), false, 100, std::vector<std::string>{}));
    EXPECT_FALSE(document().palette_editing().has_value());
    EXPECT_EQ(document().indexed_palette()->colors, colors(3));
    EXPECT_EQ(undo_count(), steps + 1);

    ASSERT_TRUE(host.set_session_palette(id, colors(3), true, 100, std::vector<std::string>{}));
    // The revision goes on rising across off and on. If it restarted, a holder of the old number
    // could take the new palette for the one it knows.
    EXPECT_GT(document().palette_editing()->revision, revision);
}

TEST_F(PaletteCalls, MissingSessionsAreRefused) {
    EXPECT_FALSE(host.set_session_palette(id + 9, colors(2), false, 128, std::vector<std::string>{}));
}

TEST_F(PaletteCalls, SnappingFollowsTheEditingPaletteAndThreshold) {
    const QColor input(250, 10, 10, 100);
    EXPECT_EQ(host.palette_snap_color(id, input), input);  // not in palette editing

    const std::vector<RgbColor> palette{RgbColor{255, 0, 0}, RgbColor{0, 0, 255}};
    ASSERT_TRUE(host.set_session_palette(id, palette, true, 128, std::vector<std::string>{}));
    // Colour and alpha are settled separately: the nearest entry is red, and alpha 100 is below
    // the threshold of 128, so it becomes 0. The next line has alpha 128, which counts as reaching
    // the threshold and becomes 255.
    EXPECT_EQ(host.palette_snap_color(id, input), QColor(255, 0, 0, 0));
    EXPECT_EQ(host.palette_snap_color(id, QColor(10, 10, 240, 128)), QColor(0, 0, 255, 255));

    PixelBuffer buffer(2, 1, PixelFormat::rgba8());
    std::uint8_t* a = buffer.pixel(0, 0);
    a[0] = 240;
    a[1] = 5;
    a[2] = 5;
    a[3] = 200;
    std::uint8_t* b = buffer.pixel(1, 0);
    b[0] = 0;
    b[1] = 0;
    b[2] = 250;
    b[3] = 20;
    // Changes the buffer in place by the same rule: alpha 200 becomes 255 and alpha 20 becomes 0.
    host.palette_snap_buffer(id, buffer);
    EXPECT_EQ(buffer.pixel(0, 0)[0], 255);
    EXPECT_EQ(buffer.pixel(0, 0)[3], 255);
    EXPECT_EQ(buffer.pixel(1, 0)[3], 0);
}

struct SelectionCalls : HostFixture {
    SelectionCalls() { id = add_document(QStringLiteral("selection.png")); }
    std::int64_t id = 0;
};

TEST_F(SelectionCalls, RegionsAreClippedToTheCanvas) {
    // The canvas is 16 by 16, so a region from 10 to 29 keeps 10 to 15, six pixels each way.
    host.select_region(id, QRegion(10, 10, 20, 20));
    EXPECT_TRUE(host.has_selection(id));
    EXPECT_EQ(host.selection_region(id), QRegion(10, 10, 6, 6));
    // Lies wholly outside the canvas. The clipped region is empty and replaces the old selection,
    // which leaves none.
    host.select_region(id, QRegion(40, 40, 5, 5));
    EXPECT_FALSE(host.has_selection(id));
    EXPECT_TRUE(host.selection_region(id).isEmpty());
}

TEST_F(SelectionCalls, SelectAllDeselectSmoothAndFeather) {
    host.select_all(id);
    EXPECT_EQ(host.selection_region(id), QRegion(0, 0, 16, 16));
    EXPECT_FALSE(host.selection_has_soft_coverage(id));
    host.feather_selection(id, 2.0);
    EXPECT_TRUE(host.selection_has_soft_coverage(id));
    // Replaces the feathered selection with a hard square, so the smoothing has a sharp corner at
    // (2, 2) to round off.
    host.select_region(id, QRegion(2, 2, 10, 10));
    host.smooth_selection(id, 2);
    EXPECT_TRUE(host.has_selection(id));
    EXPECT_FALSE(host.selection_region(id).contains(QPoint(2, 2)));
    host.deselect(id);
    EXPECT_FALSE(host.has_selection(id));
}

TEST_F(SelectionCalls, ASessionWithoutCanvasHasNoSelection) {
    const std::int64_t gone = id + 3;
    host.select_all(gone);
    EXPECT_FALSE(host.has_selection(gone));
    EXPECT_TRUE(host.selection_region(gone).isEmpty());
    EXPECT_FALSE(host.selection_has_soft_coverage(gone));
    host.select_region(gone, QRegion(0, 0, 4, 4));
    // The select calls for the missing session must not fall through to the one that is open.
    EXPECT_FALSE(host.has_selection(id));
}

TEST_F(SelectionCalls, PixelsAreLimitedOnlyWithASelection) {
    PixelBuffer pixels(4, 4, PixelFormat::rgba8());
    pixels.clear(255);
    const PixelBuffer unlimited = host.pixels_scaled_by_selection_coverage(id, pixels, QRect(0, 0, 4, 4));
    // Equal data pointers show that without a selection the pixels come back without a copy being
    // made.
    EXPECT_EQ(unlimited.const_bytes().data(), pixels.const_bytes().data());  // shared storage

    host.select_region(id, QRegion(0, 0, 2, 4));
    const PixelBuffer limited = host.pixels_scaled_by_selection_coverage(id, pixels, QRect(0, 0, 4, 4));
    EXPECT_EQ(limited.pixel(1, 1)[3], 255);
    EXPECT_EQ(limited.pixel(2, 1)[3], 0);

    PixelBuffer filtered(4, 4, PixelFormat::rgba8());
    filtered.clear(9);
    // Keeps the filtered pixels inside the selection and brings back the originals outside it: x 1
    // stays 9, x 3 returns to 255.
    host.blend_by_selection_coverage(id, filtered, pixels, QRect(0, 0, 4, 4));
    EXPECT_EQ(filtered.pixel(1, 1)[0], 9);
    EXPECT_EQ(filtered.pixel(3, 1)[0], 255);

    host.deselect(id);
    PixelBuffer untouched(4, 4, PixelFormat::rgba8());
    untouched.clear(9);
    // Without a selection the filter applies everywhere, so the same pixel at x 3 keeps its 9.
    host.blend_by_selection_coverage(id, untouched, pixels, QRect(0, 0, 4, 4));
    EXPECT_EQ(untouched.pixel(3, 1)[0], 9);
}

}  // namespace
}  // namespace velmor::ui

/*
 * Captures a brush stroke by comparing a document with its earlier copy, then plays the patch back
 * in both directions. A patch starts with just the pixels from before the stroke; the first undo
 * adds those from after it, and redo depends on them. Capture refuses when the change does not fit
 * the named target, and apply refuses when the target no longer fits the patch. The last test
 * counts the pixel memory that snapshots hold beyond the live document, relying on copied
 * documents sharing blocks until one is painted.
 */
#include "core/model/stroke_patch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "core/model/document.h"
#include "layer_fixtures.h"

namespace velmor {
namespace {

constexpr std::uint64_t kLayer = 1;
constexpr std::uint64_t kOther = 2;

// Two pixel layers; the first placed at (10, 20) with 20 × 20 pixels.
Document two_layer_document() {
    Document document(64, 64, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kLayer, Rect{10, 20, 20, 20}));
    document.add_layer(test::pixel_layer(kOther, Rect{0, 0, 64, 64}));
    return document;
}

// Coordinates count from the layer's own buffer, not the document: (6, 6) on the first layer is
// document pixel (16, 26). Writing gives this document its own pixel block, so copies made earlier
// keep their old values.
void paint(Document& document, std::uint64_t id, int x, int y, std::uint8_t value) {
    std::uint8_t* pixel = document.find_layer(id)->pixels().pixel(x, y);
    pixel[0] = value;
    pixel[3] = 255;
}

std::uint8_t red_at(const Document& document, std::uint64_t id, int x, int y) {
    return document.find_layer(id)->pixels().pixel(x, y)[0];
}

TEST(StrokePatchCapture, KeepsTheChangedRectangleInBufferAndDocumentCoordinates) {
    const Document before = two_layer_document();
    Document after = before;
    paint(after, kLayer, 6, 6, 200);

    // The area is given in document pixels. Less the layer origin (10, 20), Rect{15, 25, 5, 5}
    // becomes buffer rectangle {5, 5, 5, 5}, which holds the painted pixel.
    const std::optional<StrokePatch> patch =
        capture_stroke_patch(before, after, StrokePatch::Target::layer_pixels, kLayer, 0, Rect{15, 25, 5, 5});
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->rect, (Rect{5, 5, 5, 5}));
    EXPECT_EQ(patch->document_rect, (Rect{15, 25, 5, 5}));
    EXPECT_EQ(patch->before.width(), 5);
    EXPECT_EQ(patch->before.height(), 5);
    // The after image stays empty at capture and is filled by the first undo.
    EXPECT_TRUE(patch->after.empty());
    // Buffer pixel (6, 6) lies at (1, 1) inside the patch. It reads 0, the value before the
    // stroke, not the painted 200.
    EXPECT_EQ(patch->before.pixel(1, 1)[0], 0);
}

TEST(StrokePatchCapture, RefusesWhenMoreThanTheTargetChanged) {
    const Document base = two_layer_document();
    struct Case {
        const char* name;
        void (*change)(Document&);
        Rect area;
    };
    // A refused capture returns no patch. The rows cover an unchanged target, changes beyond the
    // target, and an area at the document origin that misses a layer starting at (10, 20).
    const Case cases[] = {
        {"nothing changed", [](Document&) {}, Rect{15, 25, 5, 5}},
        {"a second layer changed too",
         [](Document& d) {
             // This change alone could be captured; the second paint is what makes the row fail.
             paint(d, kLayer, 6, 6, 1);
             paint(d, kOther, 1, 1, 1);
         },
         Rect{15, 25, 5, 5}},
        {"a layer was added",
         [](Document& d) {
             paint(d, kLayer, 6, 6, 1);
             d.add_layer(test::pixel_layer(3, Rect{0, 0, 4, 4}));
         },
         Rect{15, 25, 5, 5}},
        {"the area misses the buffer", [](Document& d) { paint(d, kLayer, 6, 6, 1); }, Rect{0, 0, 5, 5}},
        {"another layer was the one painted", [](Document& d) { paint(d, kOther, 1, 1, 1); }, Rect{0, 0, 5, 5}},
    };
    for (const Case& c : cases) {
        Document after = base;
        c.change(after);
        EXPECT_FALSE(capture_stroke_patch(base, after, StrokePatch::Target::layer_pixels, kLayer, 0, c.area))
            << c.name;
    }
}

TEST(StrokePatchCapture, ClipsAnAreaPartlyOutsideTheBuffer) {
    const Document before = two_layer_document();
    Document after = before;
    paint(after, kLayer, 0, 0, 9);
    // The area spans x 5 to 15 and y 15 to 25, while the layer starts at (10, 20). The 5 × 5
    // overlap remains, at the buffer's origin.
    const std::optional<StrokePatch> patch =
        capture_stroke_patch(before, after, StrokePatch::Target::layer_pixels, kLayer, 0, Rect{5, 15, 10, 10});
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->rect, (Rect{0, 0, 5, 5}));
    EXPECT_EQ(patch->document_rect, (Rect{10, 20, 5, 5}));
}

TEST(StrokePatchApply, UndoRedoAlternateAndTheAfterImageIsTakenOnce) {
    const Document before = two_layer_document();
    Document document = before;
    paint(document, kLayer, 6, 6, 200);
    // Document pixel (16, 26) is buffer pixel (6, 6), so the patch holds exactly the painted
    // pixel.
    std::optional<StrokePatch> patch =
        capture_stroke_patch(before, document, StrokePatch::Target::layer_pixels, kLayer, 0, Rect{16, 26, 1, 1});
    ASSERT_TRUE(patch.has_value());

    // Redo writes the after image, which does not exist before an undo, so the call must fail.
    EXPECT_FALSE(apply_stroke_patch(document, *patch, false)) << "a redo of a patch never undone";
    // Undo has to save the current pixels as the after image before it overwrites them, or the
    // redo below could not restore 200.
    ASSERT_TRUE(apply_stroke_patch(document, *patch, true));
    EXPECT_EQ(red_at(document, kLayer, 6, 6), 0);
    ASSERT_FALSE(patch->after.empty());
    ASSERT_TRUE(apply_stroke_patch(document, *patch, false));
    EXPECT_EQ(red_at(document, kLayer, 6, 6), 200);

    // The second undo writes the before image and keeps the first after image.
    const void* after_storage = patch->after.data().data();
    ASSERT_TRUE(apply_stroke_patch(document, *patch, true));
    EXPECT_EQ(red_at(document, kLayer, 6, 6), 0);
    // An equal address shows that the image was kept, not merely rebuilt with the same values.
    EXPECT_EQ(patch->after.data().data(), after_storage);
}

TEST(StrokePatchApply, RefusesABufferThatNoLongerFits) {
    const Document before = two_layer_document();
    Document document = before;
    paint(document, kLayer, 15, 15, 7);
    std::optional<StrokePatch> patch =
        capture_stroke_patch(before, document, StrokePatch::Target::layer_pixels, kLayer, 0, Rect{25, 35, 5, 5});
    ASSERT_TRUE(patch.has_value());
    // The patch covers buffer pixels 15 to 19 in both directions, which an 8 × 8 buffer does not
    // reach.
    document.find_layer(kLayer)->set_pixels(PixelBuffer(8, 8, PixelFormat::rgba8()));
    EXPECT_FALSE(apply_stroke_patch(document, *patch, true));
    // A refused undo must not leave an after image behind, or a later redo would have pixels to
    // write.
    EXPECT_TRUE(patch->after.empty());

    // The size fits again, but the format differs from the patch's rgba8 pixels. After that the
    // layer is removed, so there is no buffer to write to.
    document.find_layer(kLayer)->set_pixels(PixelBuffer(20, 20, PixelFormat::gray8()));
    EXPECT_FALSE(apply_stroke_patch(document, *patch, true));
    EXPECT_TRUE(document.remove_layer(kLayer));
    EXPECT_FALSE(apply_stroke_patch(document, *patch, true));
}

TEST(StrokePatchApply, PatchesADocumentChannel) {
    Document before(16, 16, PixelFormat::rgba8());
    before.add_channel(DocumentChannel(5, "Alpha 1", DocumentChannelKind::alpha, PixelBuffer(16, 16, PixelFormat::gray8())));
    Document after = before;
    after.find_channel(5)->pixels().pixel(3, 4)[0] = 99;
    // For a channel the layer id is 0 and the channel id comes next. The area {2, 2, 4, 4} holds
    // the changed pixel (3, 4).
    std::optional<StrokePatch> patch =
        capture_stroke_patch(before, after, StrokePatch::Target::channel, 0, 5, Rect{2, 2, 4, 4});
    ASSERT_TRUE(patch.has_value());
    ASSERT_TRUE(apply_stroke_patch(after, *patch, true));
    EXPECT_EQ(after.find_channel(5)->pixels().pixel(3, 4)[0], 0);
}

TEST(PixelStorageAccounting, CountsOnlyWhatTheLiveDocumentDoesNotShareAndEachBlockOnce) {
    const Document live_before = two_layer_document();
    Document live = live_before;
    PixelStorageSet excluded;
    collect_pixel_storage(live, excluded);
    PixelStorageSet counted;
    // The copy still shares its blocks with the live document, so the snapshot costs nothing
    // extra.
    EXPECT_EQ(accumulate_unique_pixel_bytes(live_before, excluded, counted), 0u);

    // The live document replaces one layer's block; two snapshots still share it.
    paint(live, kLayer, 0, 0, 1);
    // The set still holds the block the live document has just given up. Without collecting again,
    // that block would be left out of the count.
    excluded.clear();
    collect_pixel_storage(live, excluded);
    const Document second_snapshot = live_before;
    counted.clear();
    const std::uint64_t layer_bytes = live_before.find_layer(kLayer)->pixels().byte_size();
    // The other layer is still shared with the live document, so just the replaced block counts.
    EXPECT_EQ(accumulate_unique_pixel_bytes(live_before, excluded, counted), layer_bytes);
    // The counted set remembers blocks across calls, so a second snapshot of the same pixels adds
    // 0.
    EXPECT_EQ(accumulate_unique_pixel_bytes(second_snapshot, excluded, counted), 0u);
}

}  // namespace
}  // namespace velmor

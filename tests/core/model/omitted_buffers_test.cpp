/*
 * Checks how the differences between two pixel buffers are found as rectangles, and how a document
 * can leave out buffers that a neighbouring document holds with few changes. Omitting empties
 * those buffers and yields entries whose patches hold the differing pixels. Putting back rebuilds
 * the buffers from the neighbour and the patches. Exchanging completes one document while emptying
 * the other and updates the entries to match, so the same list serves undo and redo. The entries
 * depend on the neighbour keeping the buffers they were made against.
 */
#include "core/model/omitted_buffers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "document_compare.h"
#include "layer_fixtures.h"

namespace velmor {
namespace {

constexpr std::uint64_t kSmall = 1;    // changed in one corner
constexpr std::uint64_t kWhole = 2;    // changed everywhere
constexpr std::uint64_t kSame = 3;     // untouched
constexpr std::uint64_t kRemoved = 4;  // gone from the neighbour
constexpr std::uint64_t kAdded = 5;    // only in the neighbour
constexpr std::uint64_t kChannel = 7;
constexpr PixelFormat kRgba16{ColorMode::rgb, BitDepth::u16, 4};
constexpr PixelFormat kRgba32{ColorMode::rgb, BitDepth::f32, 4};

// Every byte of the pixel changes.
void flip(PixelBuffer& buffer, int x, int y) {
    std::uint8_t* pixel = buffer.pixel(x, y);
    for (std::size_t i = 0; i < bytes_per_pixel(buffer.format()); ++i) {
        // XOR with a non-zero mask alters a byte whatever it held. Flipping the same pixel twice
        // would restore it, so tests flip each pixel once.
        pixel[i] ^= 0x5a;
    }
}

// For each case: the flipped pixels are covered, the rectangles are disjoint
// and lie in the buffer.
void expect_cover(const PixelBuffer& a, const PixelBuffer& b, const std::vector<Rect>& rects, const char* name) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect r = rects[i];
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= a.width() && r.y + r.height <= a.height()) << name;
        // Starting at i + 1 compares each pair once and never a rectangle with itself.
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            EXPECT_TRUE(intersect_rect(r, rects[j]).empty()) << name << ": rectangles overlap";
        }
    }
    const std::size_t bpp = bytes_per_pixel(a.format());
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The comparison is on raw bytes, so it works for every format. Only changed pixels
            // must be covered; covering unchanged ones too is allowed here.
            if (std::memcmp(a.pixel(x, y), b.pixel(x, y), bpp) == 0) {
                continue;
            }
            bool covered = false;
            for (const Rect& r : rects) {
                covered = covered || r.contains(x, y);
            }
            EXPECT_TRUE(covered) << name << ": pixel " << x << "," << y << " is not covered";
        }
    }
}

TEST(ChangedPixelRects, CoversEveryChangedPixelTileByTile) {
    struct Case {
        const char* name;
        int width;
        int height;
        PixelFormat format;
        std::vector<std::pair<int, int>> flipped;
        std::vector<Rect> expected;  // checked when not empty
    };
    // The buffer is examined in tiles of 64 by 64. Changes at (3, 5) and (10, 9) share a tile and
    // give one rectangle, 10 - 3 + 1 = 8 wide and 9 - 5 + 1 = 5 high. Four changed pixels around
    // the corner at 64 lie in four tiles: neighbours in a row are joined, but the two rows stay
    // separate.
    const std::vector<Case> cases = {
        {"one pixel", 1, 1, PixelFormat::rgba8(), {{0, 0}}, {{0, 0, 1, 1}}},
        {"nothing changed", 65, 130, PixelFormat::rgba8(), {}, {}},
        {"last pixel of an odd size", 301, 17, kRgba16, {{300, 16}}, {{300, 16, 1, 1}}},
        {"opposite corners stay apart", 130, 130, PixelFormat::rgba8(), {{0, 0}, {129, 129}},
         {{0, 0, 1, 1}, {129, 129, 1, 1}}},
        {"two changes in one tile", 64, 64, PixelFormat::gray8(), {{3, 5}, {10, 9}}, {{3, 5, 8, 5}}},
        {"across four tiles", 130, 130, kRgba32, {{63, 63}, {64, 63}, {63, 64}, {64, 64}},
         {{63, 63, 2, 1}, {63, 64, 2, 1}}},
        {"a byte inside a deep pixel", 7, 3, PixelFormat::rgb16(), {{6, 2}}, {{6, 2, 1, 1}}},
    };
    for (const Case& c : cases) {
        const PixelBuffer a(c.width, c.height, c.format);
        PixelBuffer b = a;
        for (const auto& [x, y] : c.flipped) {
            flip(b, x, y);
        }
        const std::optional<std::vector<Rect>> rects = changed_pixel_rects(a, b, UINT64_MAX);
        ASSERT_TRUE(rects.has_value()) << c.name;
        expect_cover(a, b, *rects, c.name);
        // An empty expected list means that no exact check is made, so the row without changes
        // needs its own check for an empty result.
        if (c.flipped.empty()) {
            EXPECT_TRUE(rects->empty()) << c.name;
        }
        if (!c.expected.empty()) {
            EXPECT_EQ(*rects, c.expected) << c.name;
        }
    }
}

TEST(ChangedPixelRects, ScatteredChangesOnALargeBufferStaySmall) {
    const PixelBuffer a(1000, 700, PixelFormat::rgba8());
    PixelBuffer b = a;
    for (int i = 0; i < 40; ++i) {
        // 397 has no common factor with 1000, so the 40 columns all differ and no pixel is flipped
        // back by a second visit.
        flip(b, (i * 397) % 1000, (i * 211) % 700);
    }
    const std::optional<std::vector<Rect>> rects = changed_pixel_rects(a, b, UINT64_MAX);
    ASSERT_TRUE(rects.has_value());
    expect_cover(a, b, *rects, "scattered");
    std::uint64_t area = 0;
    for (const Rect& r : *rects) {
        area += static_cast<std::uint64_t>(r.width) * r.height;
    }
    // The bound is one full tile per changed pixel: 40 * 4096 = 163,840 of the buffer's 700,000
    // pixels.
    EXPECT_LE(area, 40u * 64u * 64u);
}

TEST(ChangedPixelRects, RefusesOtherShapesAndAreasOverTheLimit) {
    const PixelBuffer a(100, 100, PixelFormat::rgba8());
    PixelBuffer changed = a;
    for (int x = 0; x < 100; ++x) {
        flip(changed, x, 50);
    }
    EXPECT_FALSE(changed_pixel_rects(a, PixelBuffer(100, 99, PixelFormat::rgba8()), UINT64_MAX));
    EXPECT_FALSE(changed_pixel_rects(a, PixelBuffer(100, 100, kRgba16), UINT64_MAX));
    // The flipped row covers 100 pixels, so a limit of 99 refuses and a limit of 100 is still
    // accepted. Refusal is a missing value, not an empty list.
    EXPECT_FALSE(changed_pixel_rects(a, changed, 99));
    EXPECT_TRUE(changed_pixel_rects(a, changed, 100));
    // Shared storage is equal without a look.
    EXPECT_EQ(changed_pixel_rects(a, PixelBuffer(a), 0), std::vector<Rect>{});
}

// Layers at several depths, a mask and a channel.
Document sample_document() {
    Document document(96, 96, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kSmall, Rect{10, 20, 80, 70}));
    document.add_layer(test::pixel_layer(kWhole, Rect{0, 0, 96, 96}, kRgba16));
    Layer same = test::pixel_layer(kSame, Rect{0, 0, 96, 96}, kRgba32);
    LayerMask mask;
    mask.bounds = Rect{0, 0, 96, 96};
    mask.pixels = PixelBuffer(96, 96, PixelFormat::gray8());
    same.set_mask(std::move(mask));
    document.add_layer(std::move(same));
    document.add_layer(test::pixel_layer(kRemoved, Rect{0, 0, 8, 8}));
    document.add_channel(DocumentChannel(kChannel, "Alpha 1", DocumentChannelKind::alpha,
                                         PixelBuffer(96, 96, PixelFormat::gray8())));
    return document;
}

// What one scripted step might do: small and large pixel changes, a mask and
// a channel touched, a rename, a layer removed and another added.
Document edited(const Document& source) {
    Document document = source;
    // The coordinates count from the corner of the layer's own buffer. That buffer is 80 by 70, so
    // (70, 60) is inside it.
    flip(document.find_layer(kSmall)->pixels(), 3, 4);
    flip(document.find_layer(kSmall)->pixels(), 70, 60);
    // This changes the entire buffer, which makes it the case that is not worth replacing by
    // patches.
    document.find_layer(kWhole)->pixels().clear(9);
    flip(document.find_layer(kSame)->mask()->pixels, 50, 50);
    flip(document.find_channel(kChannel)->pixels(), 1, 1);
    document.find_layer(kSmall)->set_name("renamed");
    document.remove_layer(kRemoved);
    document.add_layer(test::pixel_layer(kAdded, Rect{0, 0, 16, 16}));
    return document;
}

std::set<std::pair<int, std::uint64_t>> omitted_targets(const std::vector<OmittedBuffer>& omitted) {
    std::set<std::pair<int, std::uint64_t>> targets;
    for (const OmittedBuffer& entry : omitted) {
        // The target becomes an int so that the pairs can be ordered in a set. Channel entries are
        // told apart by channel id, all others by layer id. In the expected sets 0 stands for
        // layer pixels, 1 for a mask and 2 for a channel.
        targets.insert({static_cast<int>(entry.target),
                        entry.target == StrokePatch::Target::channel ? entry.channel_id : entry.layer_id});
    }
    return targets;
}

TEST(OmittedBuffers, LeaveOutWhatTheNeighbourHoldsAndPutItBackExactly) {
    const Document original = test::deep_copy(sample_document());
    const Document neighbour = edited(original);

    Document kept = original;
    const std::vector<OmittedBuffer> omitted = omit_neighbour_buffers(kept, neighbour);
    const std::set<std::pair<int, std::uint64_t>> expected = {
        {0, kSmall}, {0, kSame}, {1, kSame}, {2, kChannel}};
    EXPECT_EQ(omitted_targets(omitted), expected) << "the whole change and the removed layer stay";
    // The untouched pixels of kSame are omitted without any patch, so they add nothing to these 10
    // bytes.
    EXPECT_EQ(omitted_patch_bytes(omitted), 4u * 2 + 1 + 1) << "two pixels, a mask pixel, a channel pixel";
    EXPECT_TRUE(std::as_const(kept).find_layer(kSmall)->pixels().empty());
    EXPECT_FALSE(std::as_const(kept).find_layer(kWhole)->pixels().empty());
    EXPECT_FALSE(std::as_const(kept).find_layer(kRemoved)->pixels().empty());

    Document work = kept;
    EXPECT_TRUE(put_back_omitted_buffers(work, neighbour, omitted));
    const Document& restored = work;
    EXPECT_EQ(test::document_difference(original, restored), "");
    // Equal addresses mean that the restored layer uses the neighbour's storage rather than a copy
    // of it.
    EXPECT_EQ(restored.find_layer(kSame)->pixels().data().data(), neighbour.find_layer(kSame)->pixels().data().data())
        << "an untouched buffer comes back shared";
    // Putting a buffer back returns the document to an earlier state and is not an edit, so the
    // revisions must match the original's.
    EXPECT_EQ(restored.find_layer(kSmall)->render_revision(), original.find_layer(kSmall)->render_revision());
    EXPECT_EQ(restored.find_layer(kSmall)->pixel_revision(), original.find_layer(kSmall)->pixel_revision());
    EXPECT_EQ(restored.find_channel(kChannel)->content_revision(),
              original.find_channel(kChannel)->content_revision());
}

TEST(OmittedBuffers, ExchangeMovesTheBuffersAndLeavesTheOtherDocumentOut) {
    const Document original = test::deep_copy(sample_document());
    const Document after = test::deep_copy(edited(original));

    Document kept = original;
    std::vector<OmittedBuffer> omitted = omit_neighbour_buffers(kept, after);
    Document live = after;
    // The address is noted before the exchange, because afterwards this buffer should belong to
    // the kept document.
    const void* moved_storage = std::as_const(live).find_layer(kSame)->pixels().data().data();

    // Undo: the kept document comes back, the live one is left out.
    ASSERT_TRUE(exchange_omitted_buffers(kept, live, omitted));
    EXPECT_EQ(test::document_difference(original, kept), "");
    EXPECT_EQ(std::as_const(kept).find_layer(kSame)->pixels().data().data(), moved_storage) << "moved, not copied";
    EXPECT_TRUE(std::as_const(live).find_layer(kSmall)->pixels().empty());
    EXPECT_EQ(omitted.size(), 4u);

    // Redo: the other way round.
    ASSERT_TRUE(exchange_omitted_buffers(live, kept, omitted));
    EXPECT_EQ(test::document_difference(after, live), "");
    Document again = kept;
    EXPECT_TRUE(put_back_omitted_buffers(again, live, omitted));
    EXPECT_EQ(test::document_difference(original, again), "");
}

TEST(OmittedBuffers, ACounterpartThatNoLongerFitsComesBackTransparentWithItsPatches) {
    Document painted = sample_document();
    // Filling with 7 makes patched pixels distinguishable from the zeros of a transparent buffer.
    painted.find_layer(kSmall)->pixels().clear(7);
    const Document original = test::deep_copy(painted);
    Document neighbour = edited(original);
    Document kept = original;
    std::vector<OmittedBuffer> omitted = omit_neighbour_buffers(kept, neighbour);
    // The replacement comes after the omission, so the entry still expects a buffer of 80 by 70
    // and the 4 by 4 one cannot serve as its source.
    neighbour.find_layer(kSmall)->set_pixels(PixelBuffer(4, 4, PixelFormat::rgba8()));

    // Working on a copy leaves the kept document with its buffers omitted, as the exchange further
    // down needs.
    Document restored = kept;
    // False reports that a counterpart did not fit, yet the buffer is still created at its old
    // size. Only the patched pixels, such as (3, 4), have their old value.
    EXPECT_FALSE(put_back_omitted_buffers(restored, neighbour, omitted));
    const PixelBuffer& pixels = std::as_const(restored).find_layer(kSmall)->pixels();
    ASSERT_EQ(pixels.width(), 80);
    ASSERT_EQ(pixels.height(), 70);
    EXPECT_EQ(pixels.pixel(3, 4)[0], 7) << "the patch";
    EXPECT_EQ(pixels.pixel(0, 0)[0], 0) << "transparent elsewhere";

    // The exchange reports the same failure but still carries out the rest: three of the four
    // entries remain, and kSmall in the kept document gets a buffer of the old width.
    EXPECT_FALSE(exchange_omitted_buffers(kept, neighbour, omitted));
    EXPECT_EQ(omitted.size(), 3u) << "the entry without a counterpart is dropped";
    EXPECT_EQ(std::as_const(kept).find_layer(kSmall)->pixels().width(), 80);
}

}  // namespace
}  // namespace velmor

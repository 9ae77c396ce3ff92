// Image > Shift Seams to Center on the real window: the forward shift by half
// the canvas matches ImageMagick's -roll of the flattened image, the shift
// back restores every layer byte for byte (also layers larger than the
// canvas) and uses the stored amount, and the refusals leave no step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/document_flatten.h"
#include "support/layer_fixtures.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Builds documents from seeded noise layers, triggers image.shift_seams and compares pixels,
// status messages and undo states. The text entry under this key carries the state from one run of
// the command to the next: with a readable "x,y" amount present the command shifts back by it and
// removes the entry, otherwise it shifts forward by half the canvas and stores the amount. The
// tests therefore steer the direction by writing the entry and learn the outcome by reading it.
constexpr char kKey[] = "velmor.tile.seamOffset";

// Noise makes a shift by even one pixel visible, which a flat colour would hide, and the fixed
// seed repeats the same content on each run. The buffer is created in the size of the bounds, so
// the two agree.
Layer noise_layer(std::uint64_t id, Rect bounds, std::uint32_t seed) {
    Layer layer(id, "Layer " + std::to_string(id), test::noise_rgba8(bounds.width, bounds.height, seed));
    layer.set_bounds(bounds);
    return layer;
}

Document tiles(int w, int h) {
    Document document(w, h, PixelFormat::rgba8());
    PixelBuffer opaque = test::noise_rgba8(w, h, 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // An opaque bottom layer over the full canvas keeps the flattened image free of
            // transparency, whatever the noise layers above it hold.
            opaque.pixel(x, y)[3] = 255;
        }
    }
    Layer base(1, "Background", std::move(opaque));
    base.set_bounds({0, 0, w, h});
    document.add_layer(std::move(base));
    document.add_layer(noise_layer(2, {-7, -5, w + 20, h + 11}, 2));  // larger than the canvas
    // For 1001 x 601 this is a 200 x 100 layer at (333, 150). Shifted by 500 it would span x from
    // 833 to 1033, past the right edge at 1001, so the forward shift also has to wrap a small
    // layer.
    document.add_layer(noise_layer(3, {w / 3, h / 4, w / 5, h / 6}, 3));
    document.set_active_layer(2);
    return document;
}

// Both sides of the comparisons are brought to the same 8-bit format, since the flattening works
// with 16 bits per channel.
QImage flattened(const Document& document) {
    return test::flatten_rgba64(document).convertToFormat(QImage::Format_RGBA8888);
}

TEST(ShiftSeamsWindow, ForwardMatchesImageMagickRollAndBackRestoresEveryLayer) {
    test::WindowHarness harness;
    harness.add_document(tiles(1001, 601));
    // A copy, because the command changes the window's own document and the original layers are
    // needed again after the shift back.
    const Document before = harness.window().document();
    const QImage before_image = flattened(before);
    // The recorder has to exist before the command is triggered, so that messages shown during the
    // command are caught.
    test::StatusMessages messages(harness.window().statusBar());
    harness.trigger(QStringLiteral("image.shift_seams"));
    QApplication::processEvents();
    const Document& shifted = harness.window().document();
    // The odd sizes show the rounding: 1001 / 2 is 500 and 601 / 2 is 300. Two forward shifts
    // would move by 1000 and 600, one pixel short of a full turn, so the second run really has to
    // go the other way.
    EXPECT_EQ(shifted.metadata().text_entries.at(kKey), "500,300");
    EXPECT_EQ(harness.window().session().history.current_label, QStringLiteral("Shift seams"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Shifted seams to the center")));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString in = folder.filePath(QStringLiteral("in.png"));
    const QString out = folder.filePath(QStringLiteral("out.png"));
    ASSERT_TRUE(before_image.save(in));
    QProcess roll;
    // The roll moves the image 500 right and 300 down and wraps what leaves the canvas. The test
    // needs ImageMagick's convert on the path; if it cannot be started, waitForFinished returns
    // false and the next assertion fails.
    roll.start(QStringLiteral("convert"), {in, QStringLiteral("-roll"), QStringLiteral("+500+300"), out});
    ASSERT_TRUE(roll.waitForFinished(60000));
    ASSERT_EQ(roll.exitCode(), 0) << roll.readAllStandardError().toStdString();
    const QImage expected = QImage(out).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(expected.isNull()) << roll.readAllStandardError().toStdString()
                                    << roll.readAllStandardOutput().toStdString();
    const QImage ours = flattened(shifted);
    ASSERT_EQ(ours.size(), expected.size());
    int differing = 0;
    // Remembers the first differing pixel for the failure message. It stays at (-1, -1) when the
    // images match, which does no harm because the streamed message is evaluated only on failure.
    QPoint first(-1, -1);
    for (int y = 0; y < ours.height(); ++y) {
        for (int x = 0; x < ours.width(); ++x) {
            if (ours.pixel(x, y) != expected.pixel(x, y)) {
                if (differing++ == 0) {
                    first = QPoint(x, y);
                }
            }
        }
    }
    EXPECT_EQ(differing, 0) << first.x() << "," << first.y() << " " << std::hex << ours.pixel(first) << " "
                            << expected.pixel(first) << " " << before_image.pixel(first);

    harness.trigger(QStringLiteral("image.shift_seams"));
    QApplication::processEvents();
    const Document& back = harness.window().document();
    EXPECT_EQ(back.metadata().text_entries.count(kKey), 0u);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Shifted seams back to the edges")));
    // The base and the oversized layer are compared byte for byte, bounds included; layer 3 is
    // covered by the flattened comparison after the loop.
    for (const std::uint64_t id : {1u, 2u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(back.find_layer(id)->bounds(), before.find_layer(id)->bounds());
        const PixelBuffer& now = back.find_layer(id)->pixels();
        const PixelBuffer& was = before.find_layer(id)->pixels();
        EXPECT_EQ(now.format(), was.format());
        EXPECT_TRUE(std::ranges::equal(now.data(), was.data()));
    }
    EXPECT_EQ(flattened(back), before_image);
}

TEST(ShiftSeamsWindow, TheBackShiftUsesTheStoredAmountAndAMalformedOneIsIgnored) {
    test::WindowHarness harness;
    Document document = tiles(40, 30);
    document.metadata().text_entries[kKey] = "7,3";
    harness.add_document(std::move(document));
    const PixelBuffer base = harness.window().document().find_layer(1)->pixels();
    harness.trigger(QStringLiteral("image.shift_seams"));
    const Document& back = harness.window().document();
    EXPECT_EQ(back.metadata().text_entries.count(kKey), 0u);
    // Shifting back by 7 and 3 moves the content left and up, so the four bytes now at (0, 0) are
    // those that were at (7, 3). Half the canvas would have brought the pixel from (20, 15).
    EXPECT_EQ(std::memcmp(back.find_layer(1)->pixels().pixel(0, 0), base.pixel(7, 3), 4), 0);

    // "12" lacks the second number and counts as no stored amount. The command then shifts forward
    // and overwrites it with half of 40 x 30, which is "20,15".
    harness.window().document().metadata().text_entries[kKey] = "12";
    harness.trigger(QStringLiteral("image.shift_seams"));
    EXPECT_EQ(harness.window().document().metadata().text_entries.at(kKey), "20,15");
}

TEST(ShiftSeamsWindow, TinyDocumentsAndSmartObjectsAreRefused) {
    test::WindowHarness harness;
    // Half of a single pixel rounds down to 0, so there is nothing to shift by.
    harness.add_document(tiles(1, 1));
    Document nested(8, 8, PixelFormat::rgba8());
    Layer group(1, "Group", LayerKind::group);
    // The smart object sits inside a group, so the refusal depends on a search that goes below the
    // top-level layers.
    group.children().push_back(Layer(2, "Smart", LayerKind::smart_object));
    nested.add_layer(std::move(group));
    test::StatusMessages messages(harness.window().statusBar());
    // Counted for the 1 x 1 document; it has to be compared before the second document is added,
    // because session() then returns another session.
    const std::size_t steps = harness.window().session().history.undo_states.size();
    harness.trigger(QStringLiteral("image.shift_seams"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Document too small to shift seams")));
    EXPECT_EQ(harness.window().session().history.undo_states.size(), steps);
    harness.add_document(std::move(nested));
    harness.trigger(QStringLiteral("image.shift_seams"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Rasterize Smart Objects before changing document geometry")));
    EXPECT_EQ(harness.window().document().metadata().text_entries.count(kKey), 0u);
}

}  // namespace
}  // namespace velmor::ui

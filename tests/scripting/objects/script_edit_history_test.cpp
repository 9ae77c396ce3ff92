// Undo and redo of scripted pixel edits restore exactly what a whole-document
// snapshot would, while the history keeps only the changed rectangles.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/model/document_compare.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

constexpr int kSide = 512;
// 65,536 bytes, against 512 × 512 × 4 = 1,048,576 for one full-canvas layer at 8 bits, so a step
// that kept such a layer whole would break the limit. The 64 × 64 layer takes 16,384 bytes at that
// depth and fits even when kept whole.
constexpr std::uint64_t kSmallStep = 64 * 1024;

// Bytes that differ from pixel to pixel, so that moves and blends show.
void pattern(PixelBuffer& buffer, std::uint8_t seed) {
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast keeps the low 8 bits of a value that rises by 3 or 4 per byte: with seed 1 the
        // first bytes are 0, 4, 7, 11 and 15.
        bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) >> 3);
    }
}

// Two full-canvas layers and a small one, at the given depth.
Document canvas_document(BitDepth depth) {
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(kSide, kSide, format);
    // The depth is held in the colour state as well as in the pixel format, so it is set here too
    // for the two to agree.
    document.color_state().depth = depth;
    for (const std::uint64_t id : {1, 2}) {
        Layer layer = test::filled_layer(id, id == 1 ? "Back" : "Front", Rect{0, 0, kSide, kSide}, format, 0);
        // Deeper layers keep the fill value 0: the pattern writes single bytes, and arbitrary
        // bytes read as 32-bit floats can form NaN or enormous values.
        if (depth == BitDepth::u8) {
            pattern(layer.pixels(), static_cast<std::uint8_t>(id));
        }
        document.add_layer(std::move(layer));
    }
    document.add_layer(test::filled_layer(3, "Small", Rect{100, 100, 64, 64}, format, 200));
    return document;
}

struct ScriptEditHistory : test::ScriptObjectsTest {
    std::uint64_t retained(std::int64_t id) { return session(id).history.retained_bytes(document(id)); }

    // Each undo or redo is a run of its own, as an agent sends them.
    void step(std::int64_t id, bool undo, std::size_t times) {
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its
        // own comparison with the document in whatever state the failed step left it.
        for (std::size_t i = 0; i < times; ++i) {
            ASSERT_EQ(text(id, undo ? "return doc.undo();" : "return doc.redo();"), QStringLiteral("true"));
        }
    }
};

TEST_F(ScriptEditHistory, UndoAndRedoOfEachEditRestoreTheDocumentExactly) {
    struct Case {
        const char* name;
        BitDepth depth;
        const char* edit;
        // Limit in bytes on what the history holds, checked three times: after the edit, after
        // undoing it and after redoing it.
        std::uint64_t max_retained;
    };
    const Case cases[] = {
        {"fillRect", BitDepth::u8, "doc.getLayer('1').fillRect(10, 10, 10, 10, 'red');", kSmallStep},
        {"fill through a selection", BitDepth::u8,
         "doc.selection.selectRect(40, 40, 30, 20); doc.getLayer('2').fill('#3366cc');", kSmallStep},
        {"fill through a feathered selection", BitDepth::u8,
         "doc.selection.selectEllipse(200, 200, 40, 30); doc.selection.feather(3); doc.getLayer('1').fill('#ff0');",
         kSmallStep},
        {"setPixels changing a few bytes", BitDepth::u8,
         "var l = doc.getLayer('2'); var b = l.getPixels(); var d = new Uint8Array(b.data);"
         "for (var i = 0; i < 40; ++i) { d[i] = 255 - d[i]; } l.setPixels(b);",
         kSmallStep},
        {"clearing strokes", BitDepth::u8,
         "doc.getLayer('1').drawStrokes([{size: 6, mode: 'clear', points: [{x: 30, y: 30}, {x: 60, y: 40}]}]);",
         kSmallStep},
        {"transform of a small layer", BitDepth::u8, "doc.getLayer('3').transform({matrix: [1, 0, 0, 1, 7, 3]});",
         kSmallStep},
        {"several rectangles of several layers", BitDepth::u8,
         "doc.getLayer('1').fillRect(0, 0, 4, 4, 'red'); doc.getLayer('2').fillRect(500, 500, 8, 8, 'lime');"
         "doc.getLayer('3').fillRect(100, 100, 2, 2, 'blue'); doc.getLayer('1').fillRect(400, 10, 4, 4, 'red');",
         kSmallStep},
        {"an edit with a layer added and one removed", BitDepth::u8,
         "doc.getLayer('1').fillRect(5, 5, 5, 5, 'red'); var n = doc.addLayer('New');"
         "n.fillRect(0, 0, 8, 8, 'red'); doc.getLayer('2').remove(); doc.getLayer('1').name = 'Renamed';",
         // The removed layer exists only in the step, which keeps it whole.
         static_cast<std::uint64_t>(kSide) * kSide * 4 + kSmallStep},
        {"16-bit fillRect and fill", BitDepth::u16,
         "doc.getLayer('1').fillRect(10, 10, 10, 10, 'red');"
         "doc.selection.selectRect(300, 300, 9, 9); doc.getLayer('2').fill('#123456');",
         kSmallStep},
        {"32-bit fillRect and fill", BitDepth::f32,
         "doc.getLayer('2').fillRect(10, 10, 10, 10, '#80ff8040');"
         "doc.selection.selectRect(300, 300, 9, 9); doc.getLayer('1').fill('#654321');",
         kSmallStep},
    };
    for (const Case& c : cases) {
        const std::int64_t id = add_document(canvas_document(c.depth), QString::fromUtf8(c.name));
        // Both snapshots have to be independent of the live document, which the edit, the undo and
        // the redo go on changing.
        const Document before = velmor::test::deep_copy(document(id));
        const std::size_t steps_before = undo_steps(id);
        ASSERT_EQ(text(id, QStringLiteral("%1 return 'done';").arg(QString::fromUtf8(c.edit))), QStringLiteral("done"))
            << c.name;
        const Document after = velmor::test::deep_copy(document(id));
        // An edit without effect would make the undo and redo comparisons below pass while proving
        // nothing.
        ASSERT_NE(velmor::test::document_difference(before, after), "") << c.name << ": the edit changed nothing";
        // The table does not fix how many steps a run leaves, only that there is at least one; the
        // same count is then undone and redone.
        const std::size_t steps = undo_steps(id) - steps_before;
        ASSERT_GE(steps, 1u) << c.name;
        EXPECT_LE(retained(id), c.max_retained) << c.name;

        step(id, true, steps);
        EXPECT_EQ(velmor::test::document_difference(before, document(id)), "") << c.name << ": undo";
        EXPECT_LE(retained(id), c.max_retained) << c.name << ": after undo";
        step(id, false, steps);
        EXPECT_EQ(velmor::test::document_difference(after, document(id)), "") << c.name << ": redo";
        EXPECT_LE(retained(id), c.max_retained) << c.name << ": after redo";
    }
}

TEST_F(ScriptEditHistory, ManyRunsKeepOnlyTheirRectanglesAndUndoOneByOne) {
    const std::int64_t id = add_document(canvas_document(BitDepth::u8));
    std::vector<Document> copies;
    constexpr int kRuns = 12;
    for (int i = 0; i < kRuns; ++i) {
        // copies[i] is the document before run i, and the copy taken after the loop is copies[12].
        // Undoing run i must therefore give copies[i], and the redo numbered i must give copies[i]
        // again.
        copies.push_back(velmor::test::deep_copy(document(id)));
        // Run 11, for example, fills layer 2 at (407, 83) with #c00000. The x positions lie at
        // least 37 pixels apart, so no two rectangles overlap, and the remainder by 500 leaves
        // room for 10 pixels on the 512-pixel canvas.
        ASSERT_EQ(text(id, QStringLiteral("doc.getLayer('%1').fillRect(%2, %3, 10, 10, '#%4'); return 'ok';")
                               .arg(i % 2 + 1)
                               .arg(i * 37 % 500)
                               .arg(i * 53 % 500)
                               .arg(QString::number(0x100000 * (i + 1), 16).rightJustified(6, '0'))),
                  QStringLiteral("ok"));
    }
    copies.push_back(velmor::test::deep_copy(document(id)));
    // 12 × 10 × 10 × 4 = 4,800 bytes, which is one RGBA version of each rectangle. Keeping both
    // the old and the new pixels would exceed it.
    EXPECT_LE(retained(id), kRuns * 10u * 10u * 4u) << "only the filled rectangles";
    // The test sees i before the decrement and the body after it, so the body runs from 11 down to
    // 0 without i going negative inside it.
    for (int i = kRuns; i-- > 0;) {
        step(id, true, 1);
        EXPECT_EQ(velmor::test::document_difference(copies[static_cast<std::size_t>(i)], document(id)), "") << "undo " << i;
    }
    for (int i = 1; i <= kRuns; ++i) {
        step(id, false, 1);
        EXPECT_EQ(velmor::test::document_difference(copies[static_cast<std::size_t>(i)], document(id)), "") << "redo " << i;
    }
    EXPECT_LE(retained(id), kRuns * 10u * 10u * 4u);
}

TEST_F(ScriptEditHistory, ARunWithUndoOffStillUndoesToTheEarlierStepsDocument) {
    const std::int64_t id = add_document(canvas_document(BitDepth::u8));
    const Document before = velmor::test::deep_copy(document(id));
    ASSERT_EQ(text(id, "doc.getLayer('1').fillRect(10, 10, 10, 10, 'red'); return 'ok';"), QStringLiteral("ok"));
    EXPECT_LE(retained(id), kSmallStep);
    // Changes that join no step: the earlier step must not replay over them.
    ASSERT_EQ(text(id, "app.undoEnabled = false; doc.getLayer('1').fillRect(300, 300, 10, 10, 'lime');"
                       "return 'ok';"),
              QStringLiteral("ok"));
    // A single undo has to take back both fills, the recorded red one and the unrecorded lime one
    // at (300, 300). Putting back only the red rectangle would leave the lime one in the document.
    step(id, true, 1);
    EXPECT_EQ(velmor::test::document_difference(before, document(id)), "");
}

}  // namespace
}  // namespace velmor::ui

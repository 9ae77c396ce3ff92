/*
 * Checks the artboard calls of the document and layer scripting objects on one small document
 * whose layer ids and positions the expected numbers rely on. The fixture adds that document to
 * the window and keeps its id; script() runs a body against it, while document(id) and
 * undo_steps(id) show what the run left behind on the C++ side. Scripts within a test build on
 * each other: a canvas grown by one call is the starting point of the next, so their order
 * matters.
 */
#include "scripting/objects/script_document_object.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QDir>
#include <QTemporaryDir>

#include "core/edit/artboards.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// 40 × 30: "Back" (1), "Dot" (2) at (5, 5), a group "Set" (3) holding
// "Inner" (4), and an artboard "Artboard 2" (10) at (0, 0, 20, 20) holding
// "On board" (11).
Document board_document() {
    Document document(40, 30, PixelFormat::rgba8());
    document.add_layer(filled_layer(1, "Back", Rect{0, 0, 40, 30}, PixelFormat::rgba8(), 255));
    document.add_layer(filled_layer(2, "Dot", Rect{5, 5, 4, 4}, PixelFormat::rgba8(), 255));
    std::vector<Layer> inside;
    // Lies outside the artboard's 20 × 20 area but inside the canvas, so turning its group into an
    // artboard later gives bounds that cannot be mistaken for the first board's.
    inside.push_back(filled_layer(4, "Inner", Rect{30, 20, 5, 5}, PixelFormat::rgba8(), 255));
    document.add_layer(group_layer(3, "Set", std::move(inside)));
    std::vector<Layer> on_board;
    on_board.push_back(filled_layer(11, "On board", Rect{2, 2, 3, 3}, PixelFormat::rgba8(), 255));
    Layer board = group_layer(10, "Artboard 2", std::move(on_board));
    LayerArtboard record;
    record.bounds = Rect{0, 0, 20, 20};
    record.background_color = RgbColor{255, 255, 255};
    board.set_artboard(record);
    // Artboards carry the normal blend mode; setArtboard on group 3 is expected to bring that
    // group to the same state.
    board.set_blend_mode(BlendMode::normal);
    document.add_layer(std::move(board));
    return document;
}

struct ArtboardScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    ArtboardScripts() { id = add_document(board_document()); }
    // Puts L(10) and the like at the script's disposal. Layer ids travel as text, hence the
    // String() around the number.
    QString script(const QString& body) {
        return text(id, QStringLiteral("function L(i) { return doc.getLayer(String(i)); }") + body);
    }
};

// The record comes out as JSON with its keys in alphabetical order, so the comparison can be made
// on the text. A layer that is no artboard answers null.
TEST_F(ArtboardScripts, QueriesAnswerTheRecordInSortedKeys) {
    EXPECT_EQ(script("return [L(10).isArtboard, L(3).isArtboard, L(1).artboard === null,"
                     " JSON.stringify(L(10).artboard), doc.artboards.map(function (b) { return b.name; }).join()]"
                     ".join('|');"),
              QStringLiteral("true|false|true|{\"background\":\"white\",\"color\":\"#ffffff\",\"height\":20,"
                             "\"width\":20,\"x\":0,\"y\":0}|Artboard 2"));
}

TEST_F(ArtboardScripts, RefusalsNameTheTargetAndLeaveNoUndoStep) {
    struct Case {
        const char* call;
        const char* name;
    };
    // The second column is the text the message must name. Values and keys are matched strictly:
    // 'White' and colour are refused. The limit applies to the canvas that would result: a board
    // at x -29990 would need 29990 + 40 = 30030 px of width, although the board itself is 5 wide.
    const Case cases[] = {
        {"L(1).setArtboard({})", "layer.group"},
        {"L(4).setArtboard({})", "layer.group"},
        {"L(10).setArtboard({width: 0})", "width"},
        {"L(10).setArtboard({x: 1.5})", "x"},
        {"L(10).setArtboard({background: 'White'})", "background"},
        {"L(10).setArtboard({color: 'nocolour'})", "color"},
        {"L(10).setArtboard({colour: 'red'})", "colour"},
        {"L(10).setArtboard(5)", "object"},
        {"L(10).setArtboard({x: 29990, width: 30000})", "the canvas would pass 30000 px"},
        {"doc.addArtboard('A', {x: 0, y: 0, width: 10})", "rect.height"},
        {"doc.addArtboard('A', {x: 0, width: 10, height: 3})", "rect.y"},
        {"doc.addArtboard('A', {x: 0, y: 0, width: 10, height: 3, z: 1})", "z"},
        {"doc.addArtboard('A', {x: 0, y: 0, width: 30001, height: 3})", "width"},
        {"doc.addArtboard('A', {x: 0, y: 0, width: 5, height: 3}, {x: 4})", "x"},
        {"doc.addArtboard('A', {x: -29990, y: 0, width: 5, height: 3})", "the canvas would pass 30000 px"},
        {"doc.artboardFromLayers([])", "layers"},
        {"doc.artboardFromLayers(L(2))", "layers"},
        {"doc.artboardFromLayers([L(11)])", "layers"},
        {"doc.artboardFromLayers([L(2), 'x'])", "layers"},
        {"doc.exportArtboards('  ')", "folder"},
        {"doc.exportArtboards('/tmp', [])", "options"},
        {"doc.exportArtboards('/tmp', {quality: 3})", "quality"},
        {"doc.exportArtboards('/tmp', {artboards: [L(3)]})", "artboards"},
        {"doc.exportArtboards('/tmp', {artboards: []})", "artboards.length"},
        {"doc.exportArtboards('/tmp', {prefix: 3})", "prefix"},
        {"gone.addArtboard('A', {x: 0, y: 0, width: 5, height: 3})", "document.id"},
        {"goneLayer.setArtboard(null)", "document.id"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(script(QStringLiteral("%1; return 'no error';").arg(QLatin1String(c.call))),
                  QStringLiteral("error: Invalid artboard option or target: %1.").arg(QLatin1String(c.name)))
            << c.call;
        // A refusal has to come before the document is touched, hence no undo step and the old
        // width of 40.
        EXPECT_EQ(undo_steps(id), 0u) << c.call;
        EXPECT_EQ(document(id).width(), 40) << c.call;
    }
}

TEST_F(ArtboardScripts, SettingARecordAndTheCanvasGrowsToHoldIt) {
    // The rectangle equals the one already there, so nothing changes and no undo step is taken.
    EXPECT_EQ(script("L(10).setArtboard({x: 0, y: 0, width: 20, height: 20}); return 1;"), QStringLiteral("1"));
    EXPECT_EQ(undo_steps(id), 0u);
    // A colour survives only with the background "color".
    EXPECT_EQ(script("L(10).setArtboard({color: '#ff8000', x: -10});"
                     "var a = L(10).artboard; return [a.background, a.color, a.x, doc.width].join();"),
              QStringLiteral("color,#ff8000,0,50"));
    const Document& grown = document(id);
    EXPECT_EQ(grown.find_layer(2)->bounds(), (Rect{15, 5, 4, 4}));
    EXPECT_TRUE(grown.metadata().artboard_settings.has_value());
    // The named background black wins, so red is not kept and the colour reads as #ffffff.
    EXPECT_EQ(script("L(10).setArtboard({color: 'red', background: 'black'}); return L(10).artboard.color;"),
              QStringLiteral("#ffffff"));
    // A pass-through group becomes a normal artboard around its contents.
    EXPECT_EQ(script("L(3).setArtboard({background: 'transparent'}); var a = L(3).artboard;"
                     "return [L(3).blendMode, a.x, a.y, a.width, a.height, a.background].join();"),
              QStringLiteral("normal,40,20,5,5,transparent"));
    // Dropping the record turns the board back into a plain group and leaves the canvas at its
    // grown size.
    EXPECT_EQ(script("L(3).setArtboard(null); return [L(3).isArtboard, doc.width].join();"),
              QStringLiteral("false,50"));
}

TEST_F(ArtboardScripts, NewArtboardsTakeTheNextNameAndGoOnTop) {
    EXPECT_EQ(script("var b = doc.addArtboard('', {x: 30, y: 0, width: 10, height: 10}); return b.name;"),
              QStringLiteral("Artboard 3"));
    // The next number follows the highest one in use, 9, and does not fill gaps; a name of blanks
    // counts as no name. The board at y 40 with height 5 makes the canvas 45 high. New boards go
    // on top, and the list starts from the top.
    EXPECT_EQ(script("doc.addArtboard('Artboard 9', {x: 0, y: 40, width: 5, height: 5}, {background: 'black'});"
                     "var b = doc.addArtboard('  ', {x: 0, y: 0, width: 5, height: 5});"
                     "return [b.name, doc.activeLayer.name, doc.height, doc.artboards[0].name].join();"),
              QStringLiteral("Artboard 10,Artboard 10,45,Artboard 10"));
    // The board takes the bounds of the layers put into it, here Dot's (5, 5, 4, 4), without
    // moving them, and the blanks around the name are trimmed.
    EXPECT_EQ(script("var b = doc.artboardFromLayers([L(2)], ' Cover '); var a = b.artboard;"
                     "return [b.name, a.x, a.y, a.width, a.height, L(2).bounds.x].join();"),
              QStringLiteral("Cover,5,5,4,4,5"));
    EXPECT_EQ(document(id).find_layer(2) != nullptr, true);
}

TEST_F(ArtboardScripts, FittingMovesTheContentAndAnExactFitTakesNoStep) {
    // The board now covers (10, 10, 20, 20), yet the canvas stays 40 × 30 with no shift: Back,
    // which lies outside the board, fills that whole area.
    EXPECT_EQ(script("L(10).setArtboard({x: 10, y: 10}); var r = doc.fitCanvasToArtboards();"
                     "return [r.x, r.y, doc.width, doc.height].join();"),
              QStringLiteral("0,0,40,30"));
    // Here the board is the sole content. Fitting cuts the 50 × 50 canvas to 15 × 12 and shifts by
    // (-10, -20), so the board lands at (0, 0).
    Document only_board(50, 50, PixelFormat::rgba8());
    Layer board = group_layer(5, "Artboard 1", {});
    LayerArtboard record;
    record.bounds = Rect{10, 20, 15, 12};
    board.set_artboard(record);
    only_board.add_layer(std::move(board));
    const std::int64_t other = add_document(std::move(only_board));
    EXPECT_EQ(text(other, "var r = doc.fitCanvasToArtboards(); return [r.x, r.y, doc.width, doc.height, "
                          "JSON.stringify(doc.artboards[0].artboard)].join();"),
              QStringLiteral("-10,-20,15,12,{\"background\":\"white\",\"color\":\"#ffffff\",\"height\":12,"
                             "\"width\":15,\"x\":0,\"y\":0}"));
    const std::size_t steps = undo_steps(other);
    EXPECT_EQ(text(other, "var r = doc.fitCanvasToArtboards(); return [r.x, r.y].join();"), QStringLiteral("0,0"));
    EXPECT_EQ(undo_steps(other), steps);
}

TEST_F(ArtboardScripts, ExportReachesTheHostAfterEveryCheck) {
    QTemporaryDir dir;
    // The options are valid, with the format in capitals and an empty prefix, so the refusal comes
    // from the export step itself. The folder must still be empty afterwards.
    EXPECT_EQ(script(QStringLiteral("doc.exportArtboards('%1', {format: 'SVG', prefix: '', overwrite: true}); "
                                    "return 1;")
                         .arg(dir.path())),
              QStringLiteral("error: exportArtboards cannot write .svg files."));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(undo_steps(id), 0u);
}

TEST_F(ArtboardScripts, TrimAndPerspectiveCropRefuseDocumentsWithArtboards) {
    EXPECT_EQ(script("doc.trim(); return 1;"),
              QStringLiteral("error: trim does not apply to a document with artboards."));
    EXPECT_EQ(undo_steps(id), 0u);
    // The corners form a convex square, so the artboard is what causes this refusal, although one
    // message covers both reasons.
    EXPECT_EQ(script("doc.perspectiveCrop([[0, 0], [10, 0], [10, 10], [0, 10]]); return 1;"),
              QStringLiteral("error: perspectiveCrop corners must form a convex shape, and documents with artboards "
                             "cannot be cropped."));
    EXPECT_EQ(document(id).width(), 40);
    // A canvas change with an anchor keeps every artboard on the canvas.
    EXPECT_EQ(script("doc.resizeCanvas(10, 10, {anchor: 'bottomRight'}); var a = L(10).artboard;"
                     "return [doc.width, doc.height, a.x, a.y].join();"),
              QStringLiteral("40,30,0,0"));
}

TEST_F(ArtboardScripts, MovingAnArtboardGrowsTheCanvasWithinTheLimit) {
    // Moving to x -5 widens the canvas by 5 to 45 and carries Dot from 5 to 10.
    EXPECT_EQ(script("L(10).moveTo(-5, 0); return [doc.width, L(10).artboard.x, L(2).bounds.x].join();"),
              QStringLiteral("45,0,10"));
    // The board would end at 29990 + 20 = 30010, past the limit, so the move is refused and the
    // width of 45 stays.
    EXPECT_EQ(script("L(10).moveTo(29990, 0); return 1;"),
              QStringLiteral("error: Artboards cannot make the canvas larger than 30000 x 30000 px."));
    EXPECT_EQ(document(id).width(), 45);
}

}  // namespace
}  // namespace velmor::ui

// Vector masks as scripts read, set, transform, remove and rasterize them,
// and the vector edit target the host reports and settles after vector
// changes: refusals name their key and take no undo step, calls that change
// nothing take none either, and the canvas never keeps a target its document
// lost.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

#include "core/model/document_path.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_mask_raster.h"
#include "scripting/objects/script_objects_fixture.h"
#include "scripting/vector/script_vector_geometry.h"
#include "ui/canvas/canvas_edit_target.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui::test {
namespace {

// Put in front of each snippet by value(). refusal() takes a function so that the throwing call
// happens inside its try block; passing the call's result instead would throw before refusal() is
// entered.
constexpr const char* kHelpers =
    "function refusal(f) { try { f(); return 'accepted'; } catch (e) { return e.message; } }"
    "function layer(i) { return doc.getLayer(i); }";

// Snippets use the same ids as strings, '1' to '4' for the layers and '50' for the path.
constexpr std::uint64_t kPaper = 1;
constexpr std::uint64_t kMasked = 2;
constexpr std::uint64_t kShape = 3;
constexpr std::uint64_t kLocked = 4;
constexpr std::uint64_t kOutlinePath = 50;

// Anchor and both handles share one point, so the edges between corners are straight.
PathAnchor corner(double x, double y) { return PathAnchor{x, y, x, y, x, y, false}; }

// The corners run from the top left by way of the top right to the bottom right, so anchors[0] is
// (left, top) and anchors[2] is (right, bottom). The tests read those two indexes from scripts,
// which makes this order part of their expectations.
VectorPath square(double left, double top, double right, double bottom) {
    VectorPath path;
    path.subpaths.push_back(PathSubpath{{corner(left, top), corner(right, top), corner(right, bottom),
                                         corner(left, bottom)}});
    return path;
}

// The four bytes are filler; the tests look at the key alone.
UnknownPsdBlock block(const char* key) { return UnknownPsdBlock{key, {1, 2, 3, 4}}; }

// Paper (pixels), Masked (pixels with the vector mask (8, 8)–(40, 40), its
// kept "vmsk" block between two others), Shape (a shape layer), Locked
// (pixels with a vector mask, position locked); the saved path "Outline".
Document masks_document() {
    Document document(64, 48, PixelFormat::rgba8());
    document.add_layer(filled_layer(kPaper, "Paper", Rect{0, 0, 64, 48}, PixelFormat::rgba8(), 255));
    Layer masked = filled_layer(kMasked, "Masked", Rect{0, 0, 64, 48}, PixelFormat::rgba8(), 200);
    LayerVectorMask mask;
    mask.path = square(8, 8, 40, 40);
    masked.set_vector_mask(mask);
    // The mask was set on the layer directly and not through a script call, so its raster has to
    // be rendered here by hand, over the canvas rectangle.
    update_vector_mask_raster(masked, Rect{0, 0, 64, 48});
    // With "vmsk" in the middle, the removal test can see that the neighbors on both sides stay
    // and keep their order.
    masked.unknown_psd_blocks() = {block("lyid"), block("vmsk"), block("luni")};
    document.add_layer(std::move(masked));
    Layer shape(kShape, "Shape", PixelBuffer());
    // Starts from the content a script-made shape gets by default, so just the path needs to be
    // filled in.
    VectorShapeContent content = script_vector::default_script_content();
    content.path = square(4, 4, 20, 20);
    shape.set_vector_shape(std::move(content));
    shape.metadata()["velmor.vector.shape"] = "1";
    document.add_layer(std::move(shape));
    Layer locked = filled_layer(kLocked, "Locked", Rect{0, 0, 8, 8}, PixelFormat::rgba8(), 9);
    locked.set_vector_mask(LayerVectorMask{});
    // Locking the position is enough for the layer.locked refusals, even for a call that would
    // change nothing but the density. The mask is set first, while the layer is still unlocked.
    locked.set_lock_flags(kLayerLockPosition);
    document.add_layer(std::move(locked));
    document.paths().emplace_back(kOutlinePath, "Outline", DocumentPathKind::saved, square(1, 1, 9, 9));
    return document;
}

// Renders a value for failure messages. A QJsonDocument holds an array or an object at its top
// level, so the value is wrapped in an array first: 5 is shown as [5].
QString shown(const QJsonValue& value) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

// Ties the snippets to one document: value() returns the raw answer, script() the answer as a
// string, refusal() the error message of a single call. layer() and canvas() reach the same
// document from the C++ side, so a test can compare what a script sees with what is stored.
struct VectorMasks : ScriptObjectsTest {
    std::int64_t id = add_document(masks_document());

    // The helpers come first in the text, so a body can call refusal() and layer() but also has to
    // avoid redefining them by accident.
    QJsonValue value(const QString& body) { return run(id, QStringLiteral("%1 %2").arg(kHelpers, body)); }
    QString refusal(const QString& call) {
        // The call becomes the body of a function and its result is dropped; the answer is the
        // message, or 'accepted' when nothing was thrown.
        return value(QStringLiteral("return refusal(function () { %1; });").arg(call)).toString();
    }
    // Going through QVariant turns numbers and booleans into text as well, where
    // QJsonValue::toString() would give an empty string for them.
    QString script(const QString& body) { return value(body).toVariant().toString(); }
    // Dereferences the lookup without a check, so the id must exist in the document. The tests ask
    // again after a script has run instead of relying on an older reference.
    Layer& layer(std::uint64_t layer_id) { return *document(id).find_layer(layer_id); }
    CanvasWidget& canvas() { return *session(id).canvas; }
};

TEST_F(VectorMasks, RefusalsNameTheirKeyAndLeaveNoUndoStep) {
    struct Case {
        const char* call;
        const char* message;  // nullptr: accepted; a leading '!' marks an unwrapped text
    };
    // Density is refused at 100.5 and -1, feather at 1000.01 and -0.5, and an unknown key is named
    // even when it sits inside path. The matrix [1, 2, 2, 4, 0, 0] has the determinant 1*4 - 2*2 =
    // 0. A shift by 99990 takes the right edge from 40 to 100030, and that refusal names the
    // coordinate x and not the matrix. Removing a mask that layer 1 does not have is accepted, yet
    // must leave no undo step either.
    const Case cases[] = {
        {"layer('1').setVectorMask()", "object"},
        {"layer('1').setVectorMask(5)", "object"},
        {"layer('1').setVectorMask({opacity: 1})", "opacity"},
        {"layer('1').setVectorMask({enabled: 1})", "enabled"},
        {"layer('1').setVectorMask({inverted: 'yes'})", "inverted"},
        {"layer('1').setVectorMask({linked: null})", "linked"},
        {"layer('1').setVectorMask({density: 100.5})", "density"},
        {"layer('1').setVectorMask({density: -1})", "density"},
        {"layer('1').setVectorMask({feather: 1000.01})", "feather"},
        {"layer('1').setVectorMask({feather: -0.5})", "feather"},
        {"layer('1').setVectorMask({path: 5})", "path"},
        {"layer('1').setVectorMask({path: {subpaths: [], extra: 1}})", "extra"},
        {"layer('3').setVectorMask({})", "!Put shape layers in a group and apply the vector mask to that group."},
        {"layer('4').setVectorMask({density: 50})", "layer.locked"},
        {"layer('4').removeVectorMask()", "layer.locked"},
        {"goneLayer.setVectorMask({})", "document.id"},
        {"goneLayer.getVectorMask()", "document.id"},
        {"layer('1').removeVectorMask()", nullptr},
        {"layer('2').transformVectorMask()", "matrix"},
        {"layer('2').transformVectorMask([1, 0, 0, 1, 0])", "matrix"},
        {"layer('2').transformVectorMask([1, 2, 2, 4, 0, 0])", "matrix.determinant"},
        {"layer('2').transformVectorMask([0, 0, 0, 0, 0, 0])", "matrix.determinant"},
        {"layer('2').transformVectorMask([1, 0, 0, 1, 99990, 0])", "x"},
        {"layer('1').transformVectorMask([1, 0, 0, 1, 1, 0])", "layer.vectorMask"},
        {"layer('1').rasterizeVectorMask()", "layer.vectorMask"},
        {"layer('4').rasterizeVectorMask()", "layer.locked"},
    };
    const std::size_t undo_before = undo_steps(id);
    // The revision would reveal a change to the layer that was made without recording an undo
    // step.
    const std::uint64_t masked_revision = layer(kMasked).content_revision();
    for (const Case& c : cases) {
        QString expected = QStringLiteral("accepted");
        // Texts marked with '!' are compared as they stand, without the mark; the others are just
        // the key and get the common sentence around them.
        if (c.message != nullptr && c.message[0] == '!') {
            expected = QString::fromUtf8(c.message + 1);
        } else if (c.message != nullptr) {
            expected = QStringLiteral("Invalid vector option or target: %1.").arg(QString::fromUtf8(c.message));
        }
        EXPECT_EQ(refusal(QString::fromUtf8(c.call)), expected) << c.call;
    }
    // Compared once after all the cases, so the accepted call is covered along with the refused
    // ones.
    EXPECT_EQ(undo_steps(id), undo_before);
    EXPECT_EQ(layer(kMasked).content_revision(), masked_revision);
    // Several refused calls were aimed at this layer, and a mask created before its options were
    // checked would still be here.
    EXPECT_EQ(layer(kPaper).vector_mask(), nullptr);
    EXPECT_EQ(layer(kShape).vector_mask(), nullptr);
}

TEST_F(VectorMasks, AnEmptyObjectMakesAFreshMaskInOneStepAndThenNothing) {
    const std::size_t undo_before = undo_steps(id);
    // Reads null before the first call and a complete set of defaults after it. The fresh mask has
    // a path with no subpaths.
    const QJsonValue made = value(
        "var l = layer('1'); var before = l.getVectorMask(); l.setVectorMask({}); var m = l.getVectorMask();"
        "return [before, Object.keys(m), m.density, m.enabled, m.feather, m.inverted, m.linked,"
        " m.path.subpaths.length];");
    EXPECT_EQ(made, QJsonDocument::fromJson(R"([null, ["density", "enabled", "feather", "inverted", "linked", "path"],
        100, true, 0, false, true, 0])")
                        .array())
        << shown(made).toStdString();
    EXPECT_EQ(undo_steps(id), undo_before + 1);
    ASSERT_NE(layer(kPaper).vector_mask(), nullptr);
    // Scripts see density as a percentage while the layer stores 0 to 255, so 100 is kept as 255.
    EXPECT_EQ(layer(kPaper).vector_mask()->density, 255);

    const std::uint64_t revision = layer(kPaper).content_revision();
    // Neither call alters a value: the empty object names none, and the mask read back must
    // survive the conversion to a percentage and back, 255 to 100 to 255. Such calls may not take
    // an undo step or raise the revision.
    EXPECT_EQ(script("var l = doc.getLayer('1'); l.setVectorMask({}); l.setVectorMask(l.getVectorMask());"
                       "return 'ok';"),
              QStringLiteral("ok"));
    EXPECT_EQ(undo_steps(id), undo_before + 1);
    EXPECT_EQ(layer(kPaper).content_revision(), revision);
    EXPECT_TRUE(host->pending_refreshes().empty());
}

TEST_F(VectorMasks, SetChangesOnlyWhatIsGivenAndRendersTheMaskOverTheCanvas) {
    // A density of 50 is 127.5 on the stored scale, kept as 128, and reads back as 128 / 255 * 100
    // = 50.196.... The path is not mentioned in the call, so anchors[2].x is still 40.
    const QJsonValue read = value(
        "var l = layer('2');"
        "l.setVectorMask({density: 50, feather: 2.5, inverted: true, linked: false, enabled: false});"
        "var m = l.getVectorMask();"
        "return [m.density, m.feather, m.inverted, m.linked, m.enabled, m.path.subpaths[0].anchors[2].x];");
    EXPECT_EQ(read, QJsonDocument::fromJson("[50.19607843137255, 2.5, true, false, false, 40]").array())
        << shown(read).toStdString();
    const LayerVectorMask& mask = *layer(kMasked).vector_mask();
    EXPECT_EQ(mask.density, 128);
    EXPECT_DOUBLE_EQ(mask.feather, 2.5);
    // The stored flags have the opposite sense of the script's names: enabled false is stored as
    // disabled true, and linked false as unlinked true.
    EXPECT_TRUE(mask.disabled);
    EXPECT_TRUE(mask.unlinked);

    // A new path is rendered at once, inverted: covered outside it only.
    ASSERT_EQ(script("layer('2').setVectorMask({path: {subpaths: [{anchors: ["
                       "{x: 0, y: 0}, {x: 32, y: 0}, {x: 32, y: 48}, {x: 0, y: 48}]}]}, feather: 0}); return 'ok';"),
              QStringLiteral("ok"));
    // Fetched again after the second script call. The earlier inverted, density and enabled
    // settings are still in force, since that call gave just a path and a feather.
    const LayerVectorMask& redrawn = *layer(kMasked).vector_mask();
    ASSERT_FALSE(redrawn.raster.empty());
    // Turns document coordinates into raster ones by subtracting the origin of the raster's
    // bounds, so the point asked for must lie within those bounds.
    const auto coverage = [&](int x, int y) {
        return redrawn.raster.row(y - redrawn.raster_bounds.y)[static_cast<std::size_t>(x - redrawn.raster_bounds.x)];
    };
    // The new path covers x from 0 to 32. Inverted, a point at x = 10 gets 0 and one at x = 50
    // gets 255. The full 255 also shows that the density of 128 is not worked into the raster, nor
    // does the disabled flag blank it.
    EXPECT_EQ(coverage(10, 10), 0);
    EXPECT_EQ(coverage(50, 10), 255);
}

TEST_F(VectorMasks, TransformMovesThePathKeepsTheRestAndIdentityChangesNothing) {
    const std::size_t undo_before = undo_steps(id);
    const std::uint64_t revision = layer(kMasked).content_revision();
    // The identity matrix is accepted but counts as no change, so neither the undo history nor the
    // revision moves.
    ASSERT_EQ(script("layer('2').transformVectorMask([1, 0, 0, 1, 0, 0]); return 'ok';"), QStringLiteral("ok"));
    EXPECT_EQ(undo_steps(id), undo_before);
    EXPECT_EQ(layer(kMasked).content_revision(), revision);

    const QJsonValue moved =
        value("var l = layer('2'); l.transformVectorMask([2, 0, 0, 1, 5, -3]); var a = l.getVectorMask();"
              "return [a.path.subpaths[0].anchors[0].x, a.path.subpaths[0].anchors[0].y,"
              " a.path.subpaths[0].anchors[2].x, a.density, a.enabled];");
    EXPECT_EQ(moved, QJsonDocument::fromJson("[21, 5, 85, 100, true]").array()) << shown(moved).toStdString();
    EXPECT_EQ(undo_steps(id), undo_before + 1);
    const LayerVectorMask& mask = *layer(kMasked).vector_mask();
    // The raster starts at the moved corner (21, 5), so it was rendered again together with the
    // path and does not keep its old origin at (8, 8).
    EXPECT_EQ(mask.raster_bounds.x, 21);
    EXPECT_EQ(mask.raster_bounds.y, 5);
}

TEST_F(VectorMasks, RemoveDropsTheMaskAndItsPsdBlocksOnly) {
    const std::size_t undo_before = undo_steps(id);
    // The second removal finds no mask and does nothing, which is why two calls add one undo step.
    ASSERT_EQ(script("var l = layer('2'); l.removeVectorMask(); l.removeVectorMask();"
                       "return String(l.getVectorMask());"),
              QStringLiteral("null"));
    EXPECT_EQ(undo_steps(id), undo_before + 1);
    EXPECT_EQ(layer(kMasked).vector_mask(), nullptr);
    std::vector<std::string> keys;
    for (const UnknownPsdBlock& kept : std::as_const(layer(kMasked)).unknown_psd_blocks()) {
        keys.push_back(kept.key);
    }
    // "vmsk" has gone with the mask, and the other two blocks remain in their old order.
    EXPECT_EQ(keys, (std::vector<std::string>{"lyid", "luni"}));
    ASSERT_EQ(script("return String(doc.undo());"), QStringLiteral("true"));
    // The layer is looked up again after the undo, and the mask is back on it.
    EXPECT_NE(layer(kMasked).vector_mask(), nullptr);
}

TEST_F(VectorMasks, RasterizeBakesTheMaskOrDropsADisabledOne) {
    // Enabled: the layer mask covers the canvas, shown inside the square only.
    ASSERT_EQ(script("layer('2').rasterizeVectorMask(); return String(layer('2').getVectorMask());"),
              QStringLiteral("null"));
    // This refers to the mask inside the layer and is not a copy, which matters further down when
    // the layer changes again.
    const std::optional<LayerMask>& baked = std::as_const(layer(kMasked)).mask();
    ASSERT_TRUE(baked.has_value());
    EXPECT_EQ(baked->bounds, (Rect{0, 0, 64, 48}));
    EXPECT_EQ(baked->default_color, 255);
    // Rows are picked by y and then indexed by x. (20, 20) lies inside the square from 8 to 40 and
    // is covered; (4, 4) and (50, 20) lie outside it and are 0.
    EXPECT_EQ(baked->pixels.row(20)[20], 255);
    EXPECT_EQ(baked->pixels.row(4)[4], 0);
    EXPECT_EQ(baked->pixels.row(20)[50], 0);

    // Disabled: the vector mask goes, the layer mask stays as it was.
    Layer& masked = layer(kMasked);
    LayerVectorMask disabled;
    // A different square from the baked one, so baking it by mistake would change the pixels: (20,
    // 20) would no longer be covered.
    disabled.path = square(0, 0, 10, 10);
    disabled.disabled = true;
    masked.set_vector_mask(disabled);
    // A copy taken before the script runs, because the reference above would follow whatever the
    // script does to the layer mask.
    const PixelBuffer kept_pixels = baked->pixels;
    const std::size_t undo_before = undo_steps(id);
    ASSERT_EQ(script("layer('2').rasterizeVectorMask(); return String(layer('2').getVectorMask());"),
              QStringLiteral("null"));
    // Dropping a disabled mask still changes the layer, so it takes an undo step although no layer
    // mask pixel changes.
    EXPECT_EQ(undo_steps(id), undo_before + 1);
    ASSERT_TRUE(std::as_const(layer(kMasked)).mask().has_value());
    EXPECT_EQ(std::as_const(layer(kMasked)).mask()->pixels.const_bytes(), kept_pixels.const_bytes());
}

TEST_F(VectorMasks, VectorTargetFollowsTheCanvasAndTheDocument) {
    // Builds the expected object. A kind without a key, such as "none", carries no further member,
    // and ids are strings as scripts see them.
    const auto target = [](const char* kind, const char* key = nullptr, const char* value = nullptr) {
        QJsonObject object{{"kind", kind}};
        if (key != nullptr) {
            object.insert(QLatin1String(key), value);
        }
        return object;
    };
    struct Case {
        std::uint64_t active_layer;
        LayerEditTarget edit_target;
        std::optional<std::uint64_t> active_path;
        QJsonObject expected;
    };
    // A vector mask target counts while the active layer has a mask: on Masked it beats the active
    // path, on Paper the path is used. Path 77 is not in the document and is passed over, so Shape
    // yields its shape and Paper yields none. Nothing here has Shape active together with an
    // existing path.
    const Case cases[] = {
        {kMasked, LayerEditTarget::VectorMask, kOutlinePath, target("vectorMask", "layerId", "2")},
        {kMasked, LayerEditTarget::Content, kOutlinePath, target("path", "pathId", "50")},
        {kPaper, LayerEditTarget::VectorMask, kOutlinePath, target("path", "pathId", "50")},
        {kShape, LayerEditTarget::VectorMask, std::nullopt, target("shape", "layerId", "3")},
        {kShape, LayerEditTarget::Content, 77, target("shape", "layerId", "3")},
        {kPaper, LayerEditTarget::Content, 77, target("none")},
        {kMasked, LayerEditTarget::Content, std::nullopt, target("none")},
    };
    for (const Case& c : cases) {
        // All three settings are written for each row, so no row inherits a layer, edit target or
        // path from the one before.
        document(id).set_active_layer(c.active_layer);
        canvas().set_layer_edit_target(c.edit_target);
        canvas().set_active_document_path(c.active_path);
        EXPECT_EQ(host->vector_target(id), c.expected)
            << c.active_layer << " " << static_cast<int>(c.edit_target) << " " << c.active_path.value_or(0);
    }
    // An id without an open document gives the same "none" and no error.
    EXPECT_EQ(host->vector_target(999999), target("none"));
}

TEST_F(VectorMasks, ARemovedMaskTakesTheCanvasBackToContentAndTheTargetFallsThrough) {
    struct Case {
        std::optional<std::uint64_t> active_path;
        const char* kind;
    };
    // The same removal with and without an active path: the target falls to the path if there is
    // one, otherwise to none.
    const Case cases[] = {{kOutlinePath, "path"}, {std::nullopt, "none"}};
    for (const Case& c : cases) {
        // The previous round removed the mask, so each round has to put one back before it can
        // target it.
        layer(kMasked).set_vector_mask(LayerVectorMask{});
        document(id).set_active_layer(kMasked);
        canvas().set_layer_edit_target(LayerEditTarget::VectorMask);
        canvas().set_active_document_path(c.active_path);
        // Without this check the test could pass on a canvas that had never targeted the mask.
        ASSERT_EQ(host->vector_target(id).value("kind").toString(), QStringLiteral("vectorMask"));
        ASSERT_EQ(script("layer('2').removeVectorMask(); return 'ok';"), QStringLiteral("ok"));
        EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content) << c.kind;
        EXPECT_EQ(host->vector_target(id).value("kind").toString(), QString::fromUtf8(c.kind));
    }
    // The mask still there after another vector change: the target stays on it.
    layer(kMasked).set_vector_mask(LayerVectorMask{});
    canvas().set_layer_edit_target(LayerEditTarget::VectorMask);
    // This also runs as a vector change, but the mask survives it, so settling the target must
    // leave the canvas alone.
    ASSERT_EQ(script("layer('2').setVectorMask({density: 40}); return 'ok';"), QStringLiteral("ok"));
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::VectorMask);
}

TEST_F(VectorMasks, ActivatingAPathTargetsItOnTheCanvasUntilTheDocumentLosesIt) {
    ASSERT_EQ(script("doc.getPath('50').activate(); return 'ok';"), QStringLiteral("ok"));
    // The canvas and the host are both asked, because the target has to be the same path on either
    // side.
    EXPECT_EQ(canvas().active_document_path(), std::optional<std::uint64_t>(kOutlinePath));
    EXPECT_EQ(host->targeted_document_path(id), std::optional<std::uint64_t>(kOutlinePath));
    EXPECT_EQ(host->vector_target(id), (QJsonObject{{"kind", "path"}, {"pathId", "50"}}));
    // p still refers to the removed path, and activating it must be refused with path.id instead
    // of bringing the lost target back.
    EXPECT_EQ(script("var p = doc.getPath('50'); p.remove(); try { p.activate(); }"
                       " catch (e) { return e.message; } return 'accepted';"),
              QStringLiteral("Invalid vector option or target: path.id."));
    // Removing the path has cleared the target on both sides, and the refused activate() after it
    // has set nothing.
    EXPECT_EQ(canvas().active_document_path(), std::nullopt);
    EXPECT_EQ(host->targeted_document_path(id), std::nullopt);
}

}  // namespace
}  // namespace velmor::ui::test

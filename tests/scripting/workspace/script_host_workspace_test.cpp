/*
 * Checks what the script host tells automation about the editor: the workspace as JSON, the same
 * state as ready-made text, a fingerprint of it, and whether automation may act right now. A
 * typical test builds a document, hands it to the fixture, which stores and activates a session
 * for it, then changes the model, canvas or window directly and asks the host again. The
 * fingerprint covers more than the JSON: some edits leave the state text unchanged and must still
 * move the fingerprint. Each test gets a fresh fixture, so no session carries over from one to the
 * next.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QToolButton>

#include <clocale>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document_channel.h"
#include "core/model/document_palette.h"
#include "core/model/document_path.h"
#include "core/model/layer.h"
#include "core/model/layer_fixtures.h"
#include "scripting/workspace/workspace_fixture.h"
#include "support/comma_decimal_locale.h"

namespace velmor::ui {
namespace {

using workspace_test::WorkspaceFixture;
using Canvas = CanvasWidgetTestAccess;

// These ids come back from the host as strings, so the expectations below compare against "1",
// "4", "7" and "8". A string keeps a 64-bit id exact, while a JSON number read as a double is
// exact only up to 2^53.
constexpr std::uint64_t kBackground = 1;
constexpr std::uint64_t kGroup = 2;
constexpr std::uint64_t kLower = 3;
constexpr std::uint64_t kUpper = 4;
constexpr std::uint64_t kSavedPath = 7;
constexpr std::uint64_t kWorkPath = 8;
constexpr std::uint64_t kChannel = 9;

// QJsonObject hands its keys out in sorted order, so the expected lists must be written
// alphabetically. Comparing the whole list also makes a test fail when a member is added, not just
// when one goes missing.
[[nodiscard]] QStringList keys_of(const QJsonObject& object) { return object.keys(); }

// Takes the list by value, so the caller's order survives for the comparison. The default sort is
// case-sensitive and goes by UTF-16 code units, not by the rules of a language.
[[nodiscard]] QStringList sorted(QStringList keys) {
    keys.sort();
    return keys;
}

// A background, then a group holding two shapes, two paths and an alpha channel.
Document layered_document() {
    Document document(40, 30, PixelFormat::rgba8());
    Layer background = test::pixel_layer(kBackground, Rect{0, 0, 40, 30});
    background.set_name("Background");
    // A position lock alone is enough for the host to report this layer as locked.
    background.set_lock_flags(kLayerLockPosition);
    LayerMask mask;
    // The mask gets values that differ from one another, so swapped members would show. The buffer
    // has to match the bounds: 4 wide and 5 high in both.
    mask.bounds = Rect{2, 3, 4, 5};
    mask.pixels = PixelBuffer(4, 5, PixelFormat::gray8());
    // Density is stored as 0 to 255 but reported in percent. 128 gives 128 / 255 * 100 = 50.196, a
    // value that also reveals rounding to a whole percent.
    mask.density = 128;
    mask.default_color = 0;
    mask.feather = 1.5;
    mask.disabled = true;
    background.set_mask(std::move(mask));
    document.add_layer(std::move(background));

    Layer lower = test::pixel_layer(kLower, Rect{1, 2, 10, 6});
    lower.set_name("Lower");
    lower.set_opacity(0.3f);
    lower.set_blend_mode(BlendMode::multiply);
    lower.metadata()["velmor.vector.shape"] = "1";
    // Unlike the background's mask, this one has full density: 255 is reported as 100 percent.
    lower.set_vector_mask(test::vector_mask(test::triangle(), Rect{0, 0, 10, 10},
                                            PixelBuffer(10, 10, PixelFormat::gray8()), 255, true));
    Layer upper = test::pixel_layer(kUpper, Rect{5, 5, 3, 3});
    // The two escaped bytes are the UTF-8 form of one accented letter, so the name also checks
    // that the host decodes layer names as UTF-8.
    upper.set_name("Upper \xC3\xA9");
    upper.set_visible(false);
    // An empty JSON object under this key is enough for the host to report the layer as text.
    upper.metadata()["velmor.text"] = "{}";
    document.add_layer(test::group_of(kGroup, {std::move(lower), std::move(upper)}));
    // The active layer sits inside the group, so the reported id "4" is that of a nested layer.
    // Being a text layer, it also accounts for the vector target of kind "none".
    document.set_active_layer(kUpper);

    DocumentPath saved(kSavedPath, "Outline", DocumentPathKind::saved, test::triangle());
    // Marked before the path is moved into the document. This flag is what makes the host name
    // path 7 as the clipping path.
    saved.set_clipping_path(true);
    document.add_path(std::move(saved));
    document.add_path(DocumentPath(kWorkPath, "Work Path", DocumentPathKind::work, test::triangle()));
    document.add_channel(DocumentChannel(kChannel, "Alpha 1", DocumentChannelKind::alpha,
                                         PixelBuffer(40, 30, PixelFormat::gray8())));
    return document;
}

// True when the canvas took the region as its selection.
template <typename C>
bool select_region(C& canvas, const QRegion& region) {
    // The check works only because the function is a template: in the branch not taken, a call
    // that depends on C is discarded. In an ordinary function a canvas without select_region would
    // fail to compile instead of answering false.
    if constexpr (requires { canvas.select_region(region); }) {
        canvas.select_region(region);
        return true;
    } else {
        return false;
    }
}

// One layer covering the whole canvas, for tests that need a session but don't care what it holds.
Document small_document() {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(test::pixel_layer(kBackground, Rect{0, 0, 8, 8}));
    return document;
}

TEST_F(WorkspaceFixture, AnEmptyWorkspaceHasNoDocumentsAndNoBrush) {
    const QJsonObject state = host.automation_state(true);
    EXPECT_EQ(keys_of(state), (QStringList{"activeDocumentId", "brushLibraryRevision", "currentBrush", "documents",
                                           "paused", "slowMode", "slowModeAvailable"}));
    // Without a document these two members stay in the object as null, so a reader can rely on the
    // keys being there. The brush library revision is a string even now, since it doesn't depend
    // on an open document.
    EXPECT_TRUE(state["activeDocumentId"].isNull());
    EXPECT_TRUE(state["currentBrush"].isNull());
    EXPECT_TRUE(state["brushLibraryRevision"].isString());
    EXPECT_EQ(state["documents"].toArray().size(), 0);
    EXPECT_FALSE(state["paused"].toBool());
    // A hidden window offers no slow mode.
    EXPECT_FALSE(state["slowMode"].toBool());
    EXPECT_FALSE(state["slowModeAvailable"].toBool());
}

TEST_F(WorkspaceFixture, ADocumentDescribesItsSessionPathsAndSelection) {
    DocumentSession& session = add(layered_document(), QStringLiteral("poster.psd"));
    const QJsonObject state = host.automation_state(false);
    ASSERT_EQ(state["documents"].toArray().size(), 1);
    const QJsonObject document = state["documents"].toArray()[0].toObject();
    EXPECT_EQ(keys_of(document),
              (QStringList{"activeLayerId", "canRedo", "canUndo", "clippingPathId", "height", "historyStateId", "id",
                           "layers", "modified", "name", "path", "paths", "revision", "selection", "vectorTarget",
                           "width", "workPathId"}));
    EXPECT_EQ(state["activeDocumentId"].toString(), QString::number(session.id));
    EXPECT_EQ(document["id"].toString(), QString::number(session.id));
    EXPECT_EQ(document["name"].toString(), "poster.psd");
    // The fixture adds sessions with an empty file path, and the title alone supplies the name. A
    // document that has no file is reported with an empty string, not null.
    EXPECT_EQ(document["path"].toString(), "");
    // Sizes are JSON numbers, unlike the ids around them, which are strings.
    EXPECT_TRUE(document["width"].isDouble());
    EXPECT_EQ(document["width"].toInteger(), 40);
    EXPECT_EQ(document["height"].toInteger(), 30);
    EXPECT_EQ(document["activeLayerId"].toString(), "4");
    EXPECT_EQ(document["historyStateId"].toString(), QString::number(session.history.current_id));
    EXPECT_EQ(document["revision"].toString(), QString::number(session.revision));
    EXPECT_FALSE(document["modified"].toBool());
    EXPECT_FALSE(document["canUndo"].toBool());
    EXPECT_FALSE(document["canRedo"].toBool());
    // Comparing the whole object proves that "bounds" is left out when nothing is selected, rather
    // than sent as an empty rectangle.
    EXPECT_EQ(document["selection"].toObject(), (QJsonObject{{"exists", false}}));

    EXPECT_EQ(document["clippingPathId"].toString(), "7");
    EXPECT_EQ(document["workPathId"].toString(), "8");
    const QJsonArray paths = document["paths"].toArray();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(keys_of(paths[0].toObject()), (QStringList{"id", "isClippingPath", "kind", "name", "revision"}));
    EXPECT_EQ(paths[0]["kind"].toString(), "saved");
    EXPECT_EQ(paths[0]["name"].toString(), "Outline");
    EXPECT_TRUE(paths[0]["isClippingPath"].toBool());
    // The expected value is read from the model, because the revision a new path starts with is
    // not something this test should fix.
    EXPECT_EQ(paths[0]["revision"].toString(),
              QString::number(session.document.find_path(kSavedPath)->content_revision()));
    EXPECT_EQ(paths[1]["kind"].toString(), "work");
    EXPECT_FALSE(paths[1]["isClippingPath"].toBool());
    // The active layer is a text layer without vector content.
    EXPECT_EQ(document["vectorTarget"].toObject(), (QJsonObject{{"kind", "none"}}));
}

TEST_F(WorkspaceFixture, LayersAreDescribedRecursivelyBottomFirst) {
    add(layered_document(), QStringLiteral("poster.psd"));
    const QJsonArray layers = host.automation_state(false)["documents"][0]["layers"].toArray();
    // Two, not four: the shapes inside the group are counted among its children and don't appear
    // at the top level.
    ASSERT_EQ(layers.size(), 2);
    const QJsonObject background = layers[0].toObject();
    EXPECT_EQ(keys_of(background),
              (QStringList{"artboard", "blendMode", "bounds", "children", "hasLayerMask", "hasVectorMask", "id",
                           "isArtboard", "isGroup", "isShape", "isText", "layerMask", "locked", "name", "opacity",
                           "renderRevision", "vectorEditable", "vectorLockReason", "vectorMask", "visible"}));
    EXPECT_EQ(background["id"].toString(), "1");
    EXPECT_EQ(background["name"].toString(), "Background");
    EXPECT_EQ(background["bounds"].toObject(), (QJsonObject{{"x", 0}, {"y", 0}, {"width", 40}, {"height", 30}}));
    // A plain layer still carries "children", as an empty array, so a recursive reader needs no
    // special case for it.
    EXPECT_TRUE(background["children"].toArray().isEmpty());
    EXPECT_TRUE(background["locked"].toBool());
    EXPECT_EQ(background["opacity"].toDouble(), 100.0);
    EXPECT_EQ(background["blendMode"].toString(), "normal");
    EXPECT_TRUE(background["artboard"].isNull());
    EXPECT_TRUE(background["vectorMask"].isNull());
    EXPECT_TRUE(background["hasLayerMask"].toBool());
    const QJsonObject mask = background["layerMask"].toObject();
    EXPECT_EQ(keys_of(mask), (QStringList{"bounds", "defaultColor", "density", "enabled", "feather"}));
    EXPECT_EQ(mask["bounds"].toObject(), (QJsonObject{{"x", 2}, {"y", 3}, {"width", 4}, {"height", 5}}));
    EXPECT_EQ(mask["defaultColor"].toInteger(), 0);
    // 128 of 255 is 50.19607..., hence the tolerance instead of an exact comparison.
    EXPECT_NEAR(mask["density"].toDouble(), 50.196, 0.001);
    // The model stores "disabled" and the state reports "enabled", so the true set in
    // layered_document arrives here as false.
    EXPECT_FALSE(mask["enabled"].toBool());
    EXPECT_EQ(mask["feather"].toDouble(), 1.5);

    const QJsonObject group = layers[1].toObject();
    EXPECT_TRUE(group["isGroup"].toBool());
    const QJsonArray children = group["children"].toArray();
    ASSERT_EQ(children.size(), 2);
    const QJsonObject lower = children[0].toObject();
    EXPECT_EQ(lower["name"].toString(), "Lower");
    EXPECT_EQ(lower["blendMode"].toString(), "multiply");
    // Whole percent, as the layer object reads it, not the stored 30.000001192092896.
    EXPECT_EQ(lower["opacity"].toDouble(), 30.0);  // 0.3f, answered as the decimal it names
    EXPECT_TRUE(lower["isShape"].toBool());
    EXPECT_TRUE(lower["vectorEditable"].toBool());
    // A full comparison, so an extra or missing member fails too. The set differs from that of a
    // layer mask: it has "inverted" and "linked" but no bounds or default color.
    EXPECT_EQ(lower["vectorMask"].toObject(), (QJsonObject{{"density", 100.0},
                                                           {"enabled", true},
                                                           {"feather", 0.0},
                                                           {"inverted", true},
                                                           {"linked", true}}));
    const QJsonObject upper = children[1].toObject();
    EXPECT_EQ(upper["name"].toString(), QString::fromUtf8("Upper \xC3\xA9"));
    EXPECT_FALSE(upper["visible"].toBool());
    EXPECT_TRUE(upper["isText"].toBool());
    EXPECT_FALSE(upper["vectorEditable"].toBool());
    // A layer without a mask reports null rather than an object full of defaults.
    EXPECT_TRUE(upper["layerMask"].isNull());
}

// A table of locks on a shape and on its parent group. A pixel or position lock on the group stops
// vector editing of the child, but a transparency lock does so only when it is the shape's own.
// The last case is the one that tells the two rules apart.
TEST_F(WorkspaceFixture, VectorEditingFollowsOwnAndInheritedLocks) {
    struct Case {
        const char* name;
        std::function<void(Layer& group, Layer& shape)> setup;
        bool editable;
    };
    const std::vector<Case> cases = {
        {"plain", [](Layer&, Layer&) {}, true},
        {"vector lock", [](Layer&, Layer& shape) { shape.metadata()["velmor.vector.lock"] = "linked"; }, false},
        {"own transparency lock", [](Layer&, Layer& shape) { shape.set_lock_flags(kLayerLockTransparentPixels); },
         false},
        {"group locks pixels", [](Layer& group, Layer&) { group.set_lock_flags(kLayerLockImagePixels); }, false},
        {"group locks position", [](Layer& group, Layer&) { group.set_lock_flags(kLayerLockPosition); }, false},
        {"group locks transparency", [](Layer& group, Layer&) { group.set_lock_flags(kLayerLockTransparentPixels); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document(20, 20, PixelFormat::rgba8());
        Layer shape = test::pixel_layer(kLower, Rect{0, 0, 20, 20});
        // This shape gets a vector mask but no shape metadata, so the "plain" case shows that the
        // mask by itself makes a layer vector editable.
        shape.set_vector_mask(
            test::vector_mask(test::triangle(), Rect{0, 0, 10, 10}, PixelBuffer(10, 10, PixelFormat::gray8())));
        Layer group = test::group_of(kGroup, {});
        // Runs while both layers are still local objects. After the moves below, these names no
        // longer refer to the layers in the document, so a lock set later would have no effect on
        // the result.
        c.setup(group, shape);
        group.add_child(std::move(shape));
        document.add_layer(std::move(group));
        add(std::move(document), QStringLiteral("case"));
        const QJsonArray documents = host.automation_state(false)["documents"].toArray();
        // Documents pile up in the one window, one per case, and are listed in the order they were
        // added. The last is therefore the current case; index 0 would test "plain" six times.
        const QJsonObject layer = documents.last()["layers"][0]["children"][0].toObject();
        EXPECT_EQ(layer["vectorEditable"].toBool(), c.editable);
        // "locked" reports the layer's own flags only: group locks and the vector lock leave it
        // false even where editing is refused. The std::string on the right makes this a
        // comparison of text, not of pointers.
        EXPECT_EQ(layer["locked"].toBool(), (c.name == std::string("own transparency lock")));
    }
}

TEST_F(WorkspaceFixture, TwoDocumentsFollowStoreOrderAndTheActiveCanvas) {
    DocumentSession& first = add(small_document(), QStringLiteral("first"));
    DocumentSession& second = add(small_document(), QStringLiteral("second"));
    QJsonObject state = host.automation_state(false);
    const QJsonArray documents = state["documents"].toArray();
    ASSERT_EQ(documents.size(), 2);
    EXPECT_EQ(documents[0]["name"].toString(), "first");
    EXPECT_EQ(documents[1]["name"].toString(), "second");
    // Adding a session also activates it, so the second document is the active one without a
    // further call.
    EXPECT_EQ(state["activeDocumentId"].toString(), QString::number(second.id));

    // Activation must change only the active id. "first" stays at index 0, since the list follows
    // the store and not recent use. The reference is used after a second add, so the test relies
    // on sessions staying at their address.
    window.activate_document_session(first);
    state = host.automation_state(false);
    EXPECT_EQ(state["activeDocumentId"].toString(), QString::number(first.id));
    EXPECT_EQ(state["documents"][0]["name"].toString(), "first");
}

TEST_F(WorkspaceFixture, UndoAndRedoAvailabilityFollowTheHistory) {
    DocumentSession& session = add(small_document(), QStringLiteral("doc"));
    const auto document = [this] { return host.automation_state(false)["documents"][0].toObject(); };
    // Kept to check that undo returns to this very history state and not to a new one with the
    // same content.
    const QString opened = document()["historyStateId"].toString();

    // The snapshot has to come before the pixel is written. It records the state that undo returns
    // to; taken afterwards, it would contain the edit.
    window.push_undo_snapshot(QStringLiteral("Brush"));
    session.document.find_layer(kBackground)->pixels().pixel(1, 1)[0] = 9;
    QJsonObject after = document();
    EXPECT_TRUE(after["canUndo"].toBool());
    EXPECT_FALSE(after["canRedo"].toBool());
    EXPECT_TRUE(after["modified"].toBool());
    EXPECT_NE(after["historyStateId"].toString(), opened);

    window.undo();
    after = document();
    EXPECT_FALSE(after["canUndo"].toBool());
    EXPECT_TRUE(after["canRedo"].toBool());
    // Back at the opened state the document counts as unmodified again, though a redo step exists.
    EXPECT_FALSE(after["modified"].toBool());
    EXPECT_EQ(after["historyStateId"].toString(), opened);
}

TEST_F(WorkspaceFixture, TheCurrentBrushNamesTheCanvasTool) {
    DocumentSession& session = add(small_document(), QStringLiteral("doc"));
    // The move tool is no brush, yet the host still answers "brush" for it. Code that reads this
    // member can't tell from it whether a painting tool is active.
    const std::vector<std::pair<CanvasTool, QString>> cases = {
        {CanvasTool::Brush, "brush"},
        {CanvasTool::Eraser, "eraser"},
        {CanvasTool::MixerBrush, "mixer"},
        {CanvasTool::Move, "brush"},
    };
    for (const auto& [tool, name] : cases) {
        Canvas::set_tool(*session.canvas, tool);
        const QJsonObject brush = host.automation_state(false)["currentBrush"].toObject();
        EXPECT_EQ(keys_of(brush), (QStringList{"presetId", "tipId", "tool"}));
        EXPECT_EQ(brush["tool"].toString(), name);
        // The ids must be strings even when the canvas has been given no preset, as here; their
        // content is left open.
        EXPECT_TRUE(brush["presetId"].isString());
        EXPECT_TRUE(brush["tipId"].isString());
    }
}

TEST_F(WorkspaceFixture, TheToolAPersonPicksFromThePaletteIsTheAgentsCurrentBrushTool) {
    add(small_document(), QStringLiteral("doc"));
    auto* eraser = window.findChild<QToolButton*>(QStringLiteral("eraserToolButton"));
    ASSERT_NE(eraser, nullptr);
    // A real click takes the route from button to canvas, which the previous test bypasses by
    // writing the field. The checked action and the host's answer must then agree on the tool.
    QTest::mouseClick(eraser, Qt::LeftButton);
    EXPECT_TRUE(window.registered_action(QStringLiteral("tools.eraser"))->isChecked());
    EXPECT_EQ(host.automation_state(false)["currentBrush"].toObject()["tool"].toString(), QStringLiteral("eraser"));
    window.activate_tool(CanvasTool::MixerBrush);
    EXPECT_TRUE(window.registered_action(QStringLiteral("tools.mixer_brush"))->isChecked());
    EXPECT_EQ(host.automation_state(false)["currentBrush"].toObject()["tool"].toString(), QStringLiteral("mixer"));
}

TEST_F(WorkspaceFixture, TheCompactTextKeepsKeysInCodeUnitOrder) {
    add(layered_document(), QStringLiteral("poster.psd"));
    const QByteArray text = QJsonDocument(host.automation_state(false)).toJson(QJsonDocument::Compact);
    // "activeDocumentId" sorts before the other top-level keys, so the text has to open with it.
    EXPECT_TRUE(text.startsWith("{\"activeDocumentId\":\""));
    // Integral percentages are written as integers, ids as strings.
    EXPECT_TRUE(text.contains("\"opacity\":100,"));
    EXPECT_TRUE(text.contains("\"id\":\"1\""));
    const QJsonObject state = host.automation_state(false);
    for (const QJsonValue& document : state["documents"].toArray()) {
        const QStringList keys = document.toObject().keys();
        EXPECT_EQ(keys, sorted(keys));
    }
}

// The text is written from cached runs of each layer's members; on every
// call, fresh or cached, it must be what Qt writes for the parsed state.
TEST_F(WorkspaceFixture, TheStateTextIsWhatTheCompactWriterGivesOnEveryCall) {
    DocumentSession& poster = add(layered_document(), QStringLiteral("poster.psd"));
    add(small_document(), QStringLiteral("other"));
    window.activate_document_session(poster);
    Document& document = poster.document;
    // Parses the text and writes it again with Qt's compact writer. Equality then covers key
    // order, spacing, escapes and number format together, which a comparison of parsed objects
    // would miss.
    const auto rewritten = [](const QByteArray& text) {
        return QJsonDocument(QJsonDocument::fromJson(text).object()).toJson(QJsonDocument::Compact).toStdString();
    };
    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    // The steps build on each other: each one changes the document the previous step left behind.
    // The second changes nothing on purpose, so that the text is also checked when it can come
    // from the cache.
    const std::vector<Step> steps = {
        {"the first call", [] {}},
        {"a cached call", [] {}},
        {"a name with escapes", [&] { document.find_layer(kLower)->set_name("q\"b\\t\t\x01 \xF0\x9F\x8E\xA8"); }},
        {"a hidden group", [&] { document.find_layer(kGroup)->set_visible(false); }},
        {"a fractional opacity", [&] { document.find_layer(kUpper)->set_opacity(0.337f); }},
        {"a removed layer", [&] { (void)document.remove_layer(kUpper); }},
    };
    QByteArray previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        const QByteArray text = host.automation_state_text(false);
        EXPECT_EQ(text.toStdString(), rewritten(text));
        EXPECT_EQ(QJsonDocument::fromJson(text).object(), host.automation_state(false));
        // A changed document must give a changed text, which catches a stale cached run. The first
        // call has nothing to compare with, and the cached call is expected to repeat the text.
        if (!previous.isEmpty() && std::string(step.name) != "a cached call") {
            EXPECT_NE(text, previous);
        }
        previous = text;
    }
    EXPECT_TRUE(previous.contains("\"name\":\"q\\\"b\\\\t\\t\\u0001 \xF0\x9F\x8E\xA8\""));
}

TEST_F(WorkspaceFixture, TheFingerprintIsStableWhileNothingChanges) {
    add(layered_document(), QStringLiteral("poster.psd"));
    const QString first = host.automation_fingerprint(false);
    // 64 lowercase hex digits, which is 256 bits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(first).hasMatch());
    EXPECT_EQ(host.automation_fingerprint(false), first);
    // The argument must not enter the fingerprint: both values give the same result for the same
    // workspace.
    EXPECT_EQ(host.automation_fingerprint(true), first);
}

TEST_F(WorkspaceFixture, EveryVisibleChangeMovesTheFingerprint) {
    DocumentSession& poster = add(layered_document(), QStringLiteral("poster.psd"));
    DocumentSession& other = add(small_document(), QStringLiteral("other"));
    window.activate_document_session(poster);
    Document& document = poster.document;

    // The last member says whether the change is also visible in the JSON state. Where it is
    // false, the fingerprint is the only sign that something changed.
    struct Change {
        const char* name;
        std::function<void()> apply;
        bool shows_in_state;
    };
    // The order matters, because each change applies to what the earlier ones left: "back again"
    // needs the switch before it, and "undo" needs the step pushed just before. The lambdas look
    // layers and paths up by id when they run, so no layer pointer is held across the undo.
    const std::vector<Change> changes = {
        {"a pixel", [&] { document.find_layer(kBackground)->pixels().pixel(3, 3)[1] = 77; }, true},
        {"a layer name", [&] { document.find_layer(kLower)->set_name("Renamed"); }, true},
        {"visibility", [&] { document.find_layer(kUpper)->set_visible(true); }, true},
        {"opacity", [&] { document.find_layer(kLower)->set_opacity(0.5f); }, true},
        {"locks", [&] { document.find_layer(kUpper)->set_lock_flags(kLayerLockImagePixels); }, true},
        {"a mask's density", [&] { document.find_layer(kBackground)->mask()->density = 200; }, true},
        {"a vector mask's feather", [&] {
             // The vector mask is copied, changed and set again as a whole, whereas the layer mask
             // above is edited in place.
             LayerVectorMask mask = *document.find_layer(kLower)->vector_mask();
             mask.feather = 2.0;
             document.find_layer(kLower)->set_vector_mask(std::move(mask));
         }, true},
        {"the active layer", [&] { document.set_active_layer(kLower); }, true},
        {"the active document", [&] { window.activate_document_session(other); }, true},
        {"back again", [&] { window.activate_document_session(poster); }, true},
        {"an undo step", [&] { window.push_undo_snapshot(QStringLiteral("Edit")); }, true},
        {"undo", [&] { window.undo(); }, true},
        {"an alpha channel", [&] { (void)document.find_channel(kChannel)->pixels(); }, false},
        {"a path's geometry", [&] { document.find_path(kWorkPath)->mark_changed(); }, true},
        {"palette editing", [&] { document.palette_editing() = DocumentPaletteEditing{{}, {}, 128, 42}; }, false},
        {"the edit target", [&] { Canvas::set_edit_target(*poster.canvas, LayerEditTarget::LayerMask); }, false},
        {"quick mask", [&] { Canvas::set_quick_mask(*poster.canvas, true); }, false},
        {"the brush size", [&] { Canvas::set_brush_size(*poster.canvas, 77); }, false},
        {"the tool", [&] { Canvas::set_tool(*poster.canvas, CanvasTool::Eraser); }, true},
    };
    QString fingerprint = host.automation_fingerprint(false);
    // Serialized to bytes so that two states can be compared directly and one can be kept for the
    // next round.
    QByteArray state = QJsonDocument(host.automation_state(false)).toJson(QJsonDocument::Compact);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        const QString next = host.automation_fingerprint(false);
        const QByteArray next_state = QJsonDocument(host.automation_state(false)).toJson(QJsonDocument::Compact);
        // Each result is compared with the one just before it, not with all earlier ones.
        // Returning to the poster must move the fingerprint, but the test doesn't ask whether it
        // equals an older value.
        EXPECT_NE(next, fingerprint);
        EXPECT_EQ(next_state != state, change.shows_in_state);
        // Asking again without a change must give the same value. Otherwise the difference found
        // above could come from the asking itself.
        EXPECT_EQ(host.automation_fingerprint(false), next);
        fingerprint = next;
        state = next_state;
    }
}

TEST_F(WorkspaceFixture, ASelectionShowsItsBoundsAndItsShapeMovesTheFingerprint) {
    DocumentSession& session = add(layered_document(), QStringLiteral("poster.psd"));
    // Two separate rectangles, so the bounds enclose more than is selected. They cover x 2 to 6
    // and 10 to 11, y 3 to 6 and 10 to 11, which gives a box at 2, 3 that is 10 wide and 9 high.
    const QRegion two = QRegion(2, 3, 5, 4) + QRegion(10, 10, 2, 2);
    if (!select_region(*session.canvas, two)) {
        GTEST_SKIP() << "the canvas has no selection yet";
    }
    const QJsonObject selection = host.automation_state(false)["documents"][0]["selection"].toObject();
    EXPECT_EQ(selection, (QJsonObject{{"exists", true},
                                      {"bounds", QJsonObject{{"x", 2}, {"y", 3}, {"width", 10}, {"height", 9}}}}));
    const QByteArray state = QJsonDocument(host.automation_state(false)).toJson(QJsonDocument::Compact);
    const QString fingerprint = host.automation_fingerprint(false);
    // Same bounds, another shape.
    ASSERT_TRUE(select_region(*session.canvas, two + QRegion(4, 8, 1, 1)));
    EXPECT_EQ(QJsonDocument(host.automation_state(false)).toJson(QJsonDocument::Compact), state);
    EXPECT_NE(host.automation_fingerprint(false), fingerprint);
}

TEST_F(WorkspaceFixture, NumbersDoNotFollowTheProcessLocale) {
    add(layered_document(), QStringLiteral("poster.psd"));
    const QByteArray text = QJsonDocument(host.automation_state(false)).toJson(QJsonDocument::Compact);
    const QString fingerprint = host.automation_fingerprint(false);
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_NUMERIC);
    const QByteArray localized = QJsonDocument(host.automation_state(false)).toJson(QJsonDocument::Compact);
    const QString localized_fingerprint = host.automation_fingerprint(false);
    // Restored before the expectations, so the comparisons and failure messages run under the
    // usual locale.
    comma.restore();
    EXPECT_EQ(localized, text);
    EXPECT_EQ(localized_fingerprint, fingerprint);
    // Guards against an empty proof: the text must contain a number with a fraction. Under a comma
    // locale, a writer that followed it would give 1,5 and break the JSON.
    EXPECT_TRUE(text.contains("\"feather\":1.5"));
}

TEST_F(WorkspaceFixture, ClosingADocumentMovesTheFingerprint) {
    add(small_document(), QStringLiteral("first"));
    DocumentSession& second = add(small_document(), QStringLiteral("second"));
    const QString before = host.automation_fingerprint(false);
    // Closes the active document while another remains open. An assertion, because the checks
    // below mean nothing if the close was refused.
    ASSERT_TRUE(host.close_session(second.id));
    EXPECT_NE(host.automation_fingerprint(false), before);
    EXPECT_EQ(host.automation_state(false)["documents"].toArray().size(), 1);
}

TEST_F(WorkspaceFixture, AutomationIsNotReadyDuringARun) {
    add(small_document(), QStringLiteral("doc"));
    EXPECT_TRUE(host.automation_ready());
    // Both start as true, the opposite of what is expected. If the script never reached the probe,
    // they would stay true and the test would fail.
    bool ready_inside = true;
    bool manual_inside = true;
    on_probe = [&] {
        ready_inside = host.automation_ready();
        manual_inside = host.manual_edit_in_progress();
    };
    ASSERT_TRUE(run(QStringLiteral("probe.trigger();")));
    EXPECT_FALSE(ready_inside);
    EXPECT_FALSE(manual_inside);
    // The fixture's run() processes events until the host has no run left, so readiness is checked
    // after the run has ended.
    EXPECT_TRUE(host.automation_ready());
}

TEST_F(WorkspaceFixture, APreviewDialogLockIsAManualEdit) {
    add(small_document(), QStringLiteral("doc"));
    window.begin_preview_dialog_edit_lock();
    EXPECT_FALSE(host.automation_ready());
    // The lock blocks automation and also counts as a person's edit. A script run and a modal
    // dialog block it too, but without reporting a manual edit.
    EXPECT_TRUE(host.manual_edit_in_progress());
    window.end_preview_dialog_edit_lock();
    EXPECT_TRUE(host.automation_ready());
    EXPECT_FALSE(host.manual_edit_in_progress());
}

TEST_F(WorkspaceFixture, AModalDialogBlocksAutomationButIsNoManualEdit) {
    QDialog dialog;
    // Set before show(), because Qt applies a change of modality only when the window is next
    // shown.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    EXPECT_FALSE(host.automation_ready());
    EXPECT_FALSE(host.manual_edit_in_progress());
    dialog.hide();
    EXPECT_TRUE(host.automation_ready());
}

TEST_F(WorkspaceFixture, ProcessingWaitsAreForwardedFromTheWindow) {
    EXPECT_FALSE(host.document_processing_wait_active());
    window.begin_document_processing();
    EXPECT_TRUE(host.document_processing_wait_active());
    // One end matches the one begin, and the host's answer must follow the window both ways.
    window.end_document_processing();
    EXPECT_FALSE(host.document_processing_wait_active());
}

}  // namespace
}  // namespace velmor::ui

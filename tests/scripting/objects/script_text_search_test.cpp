/*
 * Checks finding and replacing text in layers, both through the scripts' findText and replaceText
 * and through the window's replace_text_in_layers. One fixture builds text layers straight from
 * metadata and covers counting, refused arguments and replacements that touch nothing. The other
 * types its layers through the inline editor, so that successful replacements run on text the
 * application made itself. Script results come back as JSON text and are compared as whole
 * strings, so key order counts too. Undo step counts are checked along the way: one successful
 * script run adds one step, while a search, a refusal or a replacement without an editable match
 * adds none.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextEdit>

#include <map>
#include <string>
#include <utility>

#include "core/model/layer_locks.h"
#include "scripting/objects/script_objects_fixture.h"
#include "ui/text/text_find_replace.h"

namespace velmor::ui {
namespace {

using test::filled_layer;
using test::group_layer;

// The scripts below name layers by literal ids, such as doc.getLayer('6') for kGroup, so changing
// a value here means changing those strings as well.
constexpr std::uint64_t kPixels = 1;
constexpr std::uint64_t kTitle = 2;
constexpr std::uint64_t kLocked = 3;
constexpr std::uint64_t kProtected = 4;
constexpr std::uint64_t kInGroup = 5;
constexpr std::uint64_t kGroup = 6;
constexpr std::uint64_t kInLockedGroup = 7;
constexpr std::uint64_t kLockedGroup = 8;

// Makes an ordinary filled layer searchable by storing its text under the "velmor.text" metadata
// key. No run data is stored, so tests that compare formats need the typed layers of the second
// fixture.
Layer text_layer(std::uint64_t id, const char* text) {
    Layer layer = filled_layer(id, "text", Rect{0, 0, 20, 10}, PixelFormat::rgba8(), 0);
    layer.metadata()["velmor.text"] = text;
    return layer;
}

// Holds ten matches of "cat" when case is ignored. Six are editable: four in the title ("Cat", the
// end of "concat", "cat_x", "(cat)") and two in the grouped layer. Four are locked: two in kLocked
// and one each in kProtected and kInLockedGroup. The expected counts rest on these exact texts, so
// changing a word shifts several of them.
Document search_document() {
    Document document(60, 40, PixelFormat::rgba8());
    Layer pixels = filled_layer(kPixels, "Pixels", Rect{0, 0, 4, 4}, PixelFormat::rgba8(), 0);
    // Metadata under another key must not be searched. If it were, this "cat" would raise the
    // plain count from 6 to 7.
    pixels.metadata()["note"] = "cat";
    document.add_layer(std::move(pixels));
    document.add_layer(text_layer(kTitle, "Cat concat cat_x (cat)"));
    Layer locked = text_layer(kLocked, "cat and CAT");
    set_layer_locks_image_pixels(locked, true);
    document.add_layer(std::move(locked));
    Layer protected_layer = text_layer(kProtected, "a cat");
    // The value is "false", yet the layer is expected among the locked ones, so it is the presence
    // of the key that protects it and not what it says.
    protected_layer.metadata()["velmor.text.geometry_protected"] = "false";
    document.add_layer(std::move(protected_layer));
    document.add_layer(group_layer(kGroup, "Group", {}));
    // The child is added after the group has joined the document, so the group is looked up again
    // there. Its text spans two lines, which the search for a line break needs.
    document.find_layer(kGroup)->add_child(text_layer(kInGroup, "cats\ncat"));
    Layer locked_group = group_layer(kLockedGroup, "Locked group", {});
    locked_group.add_child(text_layer(kInLockedGroup, "cat"));
    // The lock is set on the group alone. Its text layer carries none of its own and still has to
    // count as locked, which shows that a lock reaches down from the parent.
    set_layer_locks_image_pixels(locked_group, true);
    document.add_layer(std::move(locked_group));
    return document;
}

// Opens the same content twice. The second document supplies a layer with the same id but a
// different owner, so a check that compared ids alone would let it through.
struct TextSearchScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    std::int64_t other = 0;
    TextSearchScripts() {
        id = add_document(search_document());
        other = add_document(search_document(), QStringLiteral("other"));
    }
    // Wraps the body in a function of its own, so the body has to use return to hand back a value.
    // The result is turned into text inside the script, which lets a whole object be compared with
    // one string.
    QString json(const QString& body) {
        return run(id, QStringLiteral("return JSON.stringify((function () { %1 })());").arg(body)).toString();
    }
};

// Each row changes one part of the search. Matching case drops "Cat" and "CAT", giving 5 and 3.
// Whole words drop "concat", "cat_x" and "cats", since an underscore counts as part of a word,
// giving 3 and 4. Option values follow script truthiness, so 1 and 'yes' both switch an option on.
// A search text with \r\n still finds the plain \n stored in the layer.
TEST_F(TextSearchScripts, CountsFollowTheOptionsAndKeepLockedLayersApart) {
    struct Case {
        const char* call;
        const char* expected;
    } const cases[] = {
        {"doc.findText('cat')",
         R"({"matches":6,"layers":2,"lockedMatches":4,"lockedLayers":3})"},
        {"doc.findText('cat', {matchCase: true})",
         R"({"matches":5,"layers":2,"lockedMatches":3,"lockedLayers":3})"},
        {"doc.findText('cat', {wholeWords: 1})",
         R"({"matches":3,"layers":2,"lockedMatches":4,"lockedLayers":3})"},
        {"doc.findText('cat', {matchCase: 'yes', wholeWords: true})",
         R"({"matches":2,"layers":2,"lockedMatches":3,"lockedLayers":3})"},
        {"doc.findText('dog')", R"({"matches":0,"layers":0,"lockedMatches":0,"lockedLayers":0})"},
        {"doc.findText('s\\r\\nc')", R"({"matches":1,"layers":1,"lockedMatches":0,"lockedLayers":0})"},
        // A listed group stands for its text layers; a pixel layer brings nothing; doubles count once.
        {"doc.findText('cat', {layers: [doc.getLayer('6')]})",
         R"({"matches":2,"layers":1,"lockedMatches":0,"lockedLayers":0})"},
        {"doc.findText('cat', {layers: [doc.getLayer('2'), doc.getLayer('2'), doc.getLayer('1')]})",
         R"({"matches":4,"layers":1,"lockedMatches":0,"lockedLayers":0})"},
        {"doc.findText('cat', {layers: [doc.getLayer('8')], wholeWords: true})",
         R"({"matches":0,"layers":0,"lockedMatches":1,"lockedLayers":1})"},
        {"doc.findText('cat', null)", R"({"matches":6,"layers":2,"lockedMatches":4,"lockedLayers":3})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json(QStringLiteral("return %1;").arg(QLatin1String(c.call))), QLatin1String(c.expected))
            << c.call;
    }
    // Searching is a pure read: after ten calls the history is still empty and the document does
    // not count as modified.
    EXPECT_EQ(undo_steps(id), 0u);
    EXPECT_FALSE(session_is_modified(session(id)));
}

// Pins the exact message for each refusal, beginning with the name of the called method where an
// argument is at fault. Misspelled option names are refused and not ignored, since a script that
// wrote "layer" for "layers" would otherwise search the whole document. The foreign layer is
// fetched by picking the key of docs that differs from doc.id.
TEST_F(TextSearchScripts, BadArgumentsAreRefusedWithoutAnUndoStep) {
    struct Case {
        const char* call;
        const char* message;
    } const cases[] = {
        {"doc.findText('')", "findText: the text to find must not be empty."},
        {"doc.replaceText('', 'x')", "replaceText: the text to find must not be empty."},
        {"doc.findText('cat', [])", "findText: options must be an object."},
        {"doc.findText('cat', 5)", "findText: options must be an object."},
        {"doc.replaceText('cat', 'x', function () {})", "replaceText: options must be an object."},
        {"doc.findText('cat', {layer: []})", "findText: unknown option layer."},
        {"doc.replaceText('cat', 'x', {matchCase: true, whole: true})", "replaceText: unknown option whole."},
        {"doc.findText('cat', {layers: []})", "findText: layers must be a nonempty array of layers of this document."},
        {"doc.findText('cat', {layers: doc.getLayer('2')})",
         "findText: layers must be a nonempty array of layers of this document."},
        {"doc.replaceText('cat', 'x', {layers: [docs[Object.keys(docs).filter(function (k) {"
         " return k !== doc.id; })[0]].getLayer('2')]})",
         "replaceText: layers must be a nonempty array of layers of this document."},
        {"doc.findText('cat', {layers: [doc.getLayer('2'), 'x']})",
         "findText: layers must be a nonempty array of layers of this document."},
        {"doc.findText('cat', {layers: [goneLayer]})",
         "findText: layers must be a nonempty array of layers of this document."},
        {"gone.findText('cat')", "The document is no longer open."},
        {"gone.replaceText('cat', 'x')", "The document is no longer open."},
    };
    for (const Case& c : cases) {
        // The script catches the exception and returns its message. A call that wrongly succeeds
        // yields 'no error', so the comparison fails and prints the call.
        EXPECT_EQ(text(id, QStringLiteral("try { %1; return 'no error'; } catch (e) { return e.message; }")
                               .arg(QLatin1String(c.call))),
                  QLatin1String(c.message))
            << c.call;
    }
    EXPECT_EQ(undo_steps(id), 0u);
}

TEST_F(TextSearchScripts, ReplacingWithoutAnEditableMatchChangesNothing) {
    // Lists the three ways a layer can be closed to editing: its own lock, the protection key and
    // a locked parent group. Each holds a match, so lockedLayers is 3. In the next call the same
    // layers hold no "zebra", and the count is 0, because a locked layer is reported only when it
    // has a match.
    EXPECT_EQ(json("return doc.replaceText('cat', 'dog', {layers: [doc.getLayer('3'), doc.getLayer('4'),"
                   " doc.getLayer('8')]});"),
              QStringLiteral(R"({"replaced":0,"layers":0,"lockedLayers":3})"));
    EXPECT_EQ(json("return doc.replaceText('zebra', 'dog');"),
              QStringLiteral(R"({"replaced":0,"layers":0,"lockedLayers":0})"));
    EXPECT_EQ(undo_steps(id), 0u);
    EXPECT_FALSE(session_is_modified(session(id)));
    EXPECT_EQ(document(id).find_layer(kLocked)->metadata().at("velmor.text"), "cat and CAT");
}

// Text layers typed into the window's inline editor, then replaced by
// scripts and by the window's Replace All.
struct TypedTextScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    TypedTextScripts() {
        Document document(320, 200, PixelFormat::rgba8());
        document.add_layer(filled_layer(1, "Background", Rect{0, 0, 320, 200}, PixelFormat::rgba8(), 255));
        id = add_document(std::move(document));
    }
    QString json(const QString& body) {
        return run(id, QStringLiteral("return JSON.stringify((function () { %1 })());").arg(body)).toString();
    }
    // Types the text as new point text at the point; the new layer's id.
    std::uint64_t type(QPoint at, const QString& text) {
        // Each call starts from the background layer, so the layer typed before is not the active
        // one when the next text is added.
        document(id).set_active_layer(1);
        window.add_text_at(at, QRect(), true);
        auto* editor = session(id).canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
        EXPECT_NE(editor, nullptr);
        // A function that returns a value cannot use ASSERT_NE, so the missing editor is reported
        // first and then handled by returning 0, which keeps the null pointer from being used.
        if (editor == nullptr) {
            return 0;
        }
        editor->insertPlainText(text);
        window.commit_active_text_editor();
        QCoreApplication::processEvents();
        // The new layer is taken to be the last at the top level. Comparing its stored text with
        // the typed text confirms that before its id is handed out.
        const std::vector<Layer>& layers = document(id).layers();
        EXPECT_EQ(stored_layer_text(layers.back()), text);
        return layers.back().id();
    }
    // The layer is used without a null check, so the id must belong to a layer that is still in
    // the document.
    QString layer_text(std::uint64_t layer) { return stored_layer_text(*document(id).find_layer(layer)); }
};

TEST_F(TypedTextScripts, ReplaceAllIsOneRunStepAndLeavesLockedLayersAlone) {
    const std::uint64_t a = type({10, 40}, QStringLiteral("Cat concat cat"));
    const std::uint64_t b = type({10, 90}, QStringLiteral("the cat sat"));
    const std::uint64_t c = type({10, 140}, QStringLiteral("cat"));
    // The lock goes on after typing and before the step count is read, so neither the typing nor
    // the lock enters the differences checked below.
    set_layer_locks_image_pixels(*document(id).find_layer(c), true);
    const std::size_t steps_before = undo_steps(id);
    const std::string runs_before = document(id).find_layer(a)->metadata().at("velmor.text.runs");

    // Whole words with case ignored give two replacements in the first layer, where "concat"
    // stays, and one in the second: 3 in 2 layers. The third layer has a match but is locked, so
    // it appears only in lockedLayers.
    EXPECT_EQ(json("return doc.replaceText('cat', 'dog', {wholeWords: true});"),
              QStringLiteral(R"({"replaced":3,"layers":2,"lockedLayers":1})"));
    EXPECT_EQ(layer_text(a), QStringLiteral("dog concat dog"));
    EXPECT_EQ(layer_text(b), QStringLiteral("the dog sat"));
    EXPECT_EQ(layer_text(c), QStringLiteral("cat"));
    EXPECT_EQ(undo_steps(id), steps_before + 1);
    EXPECT_EQ(session(id).history.current_label, QStringLiteral("Script: test"));
    // The typed format carries over to the new words.
    const QString runs = QString::fromStdString(document(id).find_layer(a)->metadata().at("velmor.text.runs"));
    // Compares five tab-separated fields, at indexes 2 to 6, with those saved before the
    // replacement. The first two fields are left out of the comparison.
    EXPECT_EQ(runs.split('\t').mid(2, 5), QString::fromStdString(runs_before).split('\t').mid(2, 5));

    // Narrows the replacement to the second layer. The first still holds "dog" twice and must keep
    // both, which shows that the layers option limits writing as well as counting.
    EXPECT_EQ(json(QStringLiteral("return doc.replaceText('dog', 'cat', {matchCase: true, layers: [doc.getLayer('%1')]});")
                       .arg(b)),
              QStringLiteral(R"({"replaced":1,"layers":1,"lockedLayers":0})"));
    EXPECT_EQ(layer_text(a), QStringLiteral("dog concat dog"));
    EXPECT_EQ(layer_text(b), QStringLiteral("the cat sat"));
    EXPECT_EQ(undo_steps(id), steps_before + 2);

    // One undo takes back a whole Replace All.
    EXPECT_EQ(json("return [doc.undo(), doc.undo()];"), QStringLiteral("[true,true]"));
    EXPECT_EQ(layer_text(a), QStringLiteral("Cat concat cat"));
    EXPECT_EQ(layer_text(b), QStringLiteral("the cat sat"));
}

TEST_F(TypedTextScripts, TheWindowsReplaceAllRecordsOneReplaceTextStep) {
    // Braced initialisers are evaluated from left to right, so layers[0] is the text typed first.
    // The final argument of replace_text_in_layers decides whether the call records an undo step
    // of its own.
    const std::vector<std::uint64_t> layers{type({10, 40}, QStringLiteral("one two one")),
                                            type({10, 90}, QStringLiteral("two one"))};
    const std::size_t steps_before = undo_steps(id);
    const TextFindOptions options;
    const TextReplaceCounts counts =
        window.replace_text_in_layers(QStringLiteral("one"), QStringLiteral("three"), options, layers, true);
    EXPECT_EQ(counts.replaced, 3);
    EXPECT_EQ(counts.layers, 2);
    EXPECT_EQ(undo_steps(id), steps_before + 1);
    EXPECT_EQ(session(id).history.current_label, QStringLiteral("Replace Text"));
    EXPECT_EQ(layer_text(layers[0]), QStringLiteral("three two three"));
    EXPECT_EQ(layer_text(layers[1]), QStringLiteral("two three"));
    const TextReplaceCounts none =
        window.replace_text_in_layers(QStringLiteral("zebra"), QStringLiteral("x"), options, layers, true);
    // With no match the three counts add up to 0, and no step is recorded even though the call
    // asked for one.
    EXPECT_EQ(none.replaced + none.layers + none.locked_layers, 0);
    EXPECT_EQ(undo_steps(id), steps_before + 1);
    // Without its own step the batch records none.
    window.replace_text_in_layers(QStringLiteral("two"), QStringLiteral("four"), options, layers, false);
    EXPECT_EQ(layer_text(layers[1]), QStringLiteral("four three"));
    EXPECT_EQ(undo_steps(id), steps_before + 1);
}

}  // namespace
}  // namespace velmor::ui

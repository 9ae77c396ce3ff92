// The document's paths as scripts see them: path objects, the work path and
// the clipping path, with the undo steps their changes take and the ones
// refused calls and unchanged values do not.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>
#include <vector>

#include "core/model/document_path.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui::test {
namespace {

// square(5) gives the anchors (5,0), (15,0) and (15,10). refusal() turns a thrown error into its
// message and a call that goes through into 'accepted', so one script can test a failing call and
// still return normally.
constexpr const char* kHelpers =
    "function square(x) { return {subpaths: [{anchors: [{x: x, y: 0}, {x: x + 10, y: 0}, {x: x + 10, y: 10}]}]}; }"
    "function refusal(f) { try { f(); return 'accepted'; } catch (e) { return e.message; } }";

// The C++ counterpart of the script's square(), kept in step with it so that stored geometry can
// be compared with ==. The point is repeated three times in each anchor because that is what an
// anchor given as plain x and y has to be stored as.
VectorPath square_path(double x) {
    PathSubpath subpath;
    for (const auto& [px, py] : {std::pair{x, 0.0}, std::pair{x + 10, 0.0}, std::pair{x + 10, 10.0}}) {
        subpath.anchors.push_back(PathAnchor{px, py, px, py, px, py, false});
    }
    return VectorPath{{subpath}};
}

// Builds the text that refusal() returns. A null name stands for a call that went through and
// gives the same 'accepted' as the script helper.
QString message_for(const char* name) {
    return name == nullptr ? QStringLiteral("accepted")
                           : QStringLiteral("Invalid vector option or target: %1.").arg(QString::fromUtf8(name));
}

// Two open documents: scripts run against the first, and the second supplies paths and an active
// session that do not belong to it. The base class is constructed before these initializers run,
// so add_document() can be used in them.
struct DocumentPaths : ScriptObjectsTest {
    std::int64_t id = add_document(Document(100, 80, PixelFormat::rgba8()), QStringLiteral("first"));
    std::int64_t other = add_document(Document(50, 50, PixelFormat::rgba8()), QStringLiteral("second"));

    // The arg() call with two values fills both places in one pass, so a %1 that happens to be in
    // the body is left as it is.
    QString script(const QString& body) { return text(id, QStringLiteral("%1 %2").arg(kHelpers, body)); }
    QJsonValue value(const QString& body) { return run(id, QStringLiteral("%1 %2").arg(kHelpers, body)); }

    // Saved A, the work path, saved B and C, in that list order.
    void add_four_paths() {
        // A new document hands out path ids from 1, so A is 1, the work path 2, B 3 and C 4. The
        // tests below use these numbers directly, and the geometry differs per path, which shows
        // whether the right one was copied or changed.
        Document& doc = document(id);
        doc.add_path(DocumentPath(doc.allocate_path_id(), "A", DocumentPathKind::saved, square_path(0)));
        doc.add_path(DocumentPath(doc.allocate_path_id(), "Work Path", DocumentPathKind::work, square_path(1)));
        doc.add_path(DocumentPath(doc.allocate_path_id(), "B", DocumentPathKind::saved, square_path(2)));
        doc.add_path(DocumentPath(doc.allocate_path_id(), "C", DocumentPathKind::saved, square_path(3)));
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const DocumentPath& path : document(id).paths()) {
            out.push_back(path.name());
        }
        return out;
    }
};

TEST_F(DocumentPaths, ADocumentWithoutPathsAnswersEmpty) {
    // Compared as JSON so that null is told apart from an empty string, which a joined text could
    // not do.
    EXPECT_EQ(value("return [doc.paths.length, doc.workPath, doc.clippingPath];"),
              (QJsonArray{0, QJsonValue::Null, QJsonValue::Null}));
}

TEST_F(DocumentPaths, SetWorkPathAddsOneWorkPathAndTheSameGeometryTakesNoStep) {
    add_four_paths();
    // Takes the work path out, so the first setWorkPath() has to create one. It is then expected
    // at the end of the list and not at its former second place.
    document(id).remove_path(2);
    const std::size_t before = undo_steps(id);
    EXPECT_EQ(script("var a = doc.setWorkPath(square(5)); var b = doc.setWorkPath(square(5));"
                     "return [a.id === b.id, a.kind, a.name, doc.workPath.id === a.id].join();"),
              QStringLiteral("true,work,Work Path,true"));
    // The first call creates the path and the second finds equal geometry, so the run as a whole
    // takes one step.
    EXPECT_EQ(undo_steps(id), before + 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "Work Path"}));
    const std::uint64_t work_id = document(id).work_path()->id();

    // In a later run the same geometry takes no step; another keeps id, name and place.
    EXPECT_EQ(script("doc.setWorkPath(square(5)); return 'same';"), QStringLiteral("same"));
    EXPECT_EQ(undo_steps(id), before + 1);
    EXPECT_EQ(script("return doc.setWorkPath(square(9)).id;"), QString::number(work_id));
    EXPECT_EQ(undo_steps(id), before + 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "Work Path"}));
    EXPECT_EQ(document(id).work_path()->path(), square_path(9));
    EXPECT_TRUE(document(id).work_path()->dirty());
}

TEST_F(DocumentPaths, AddPathAppendsSavedPathsAndAcceptsAnyName) {
    // A name need not be unique or filled, and a path without subpaths is accepted. Paths are told
    // apart by id, which is why the two called Same must differ there.
    EXPECT_EQ(script("var a = doc.addPath('Same', square(0)); var b = doc.addPath('Same', {subpaths: []});"
                     "var c = doc.addPath('', square(1));"
                     "return [a.kind, b.kind, a.id !== b.id, b.getPath().subpaths.length, c.name === ''].join();"),
              QStringLiteral("saved,saved,true,0,true"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Same", "Same", ""}));
    EXPECT_TRUE(document(id).paths()[0].dirty());
    EXPECT_EQ(document(id).paths()[0].path(), square_path(0));
}

TEST_F(DocumentPaths, GetPathFindsByDecimalIdOnly) {
    add_four_paths();
    // The number 3 works as well as the text '3'.
    EXPECT_EQ(script("return doc.getPath('3').name + doc.getPath(3).name;"), QStringLiteral("BB"));
    // Most of these are not plain decimal digits. '0' and '999' are, but no path has such an id,
    // and 18446744073709551616 is 2^64, one more than an unsigned 64-bit number holds. All of them
    // give the same path.id refusal.
    for (const char* id_text : {"'abc'", "''", "'-1'", "'+1'", "' 1'", "'1 '", "'0x1'", "'1.0'", "'999'", "'0'",
                                "'18446744073709551616'", "undefined", "{}"}) {
        EXPECT_EQ(script(QStringLiteral("return refusal(function () { doc.getPath(%1); });").arg(id_text)),
                  message_for("path.id"))
            << id_text;
    }
}

TEST_F(DocumentPaths, TheClippingPathIsASingleSavedPath) {
    add_four_paths();
    const std::size_t before = undo_steps(id);
    // There is no clipping path yet, so setting null changes nothing and takes no step.
    EXPECT_EQ(script("doc.clippingPath = null; return 'none';"), QStringLiteral("none"));
    EXPECT_EQ(undo_steps(id), before);

    // Choosing path 4 has to take the mark from path 3, as at most one path may carry it. The loop
    // below checks the flags in the document itself, beyond what the script reads back.
    EXPECT_EQ(script("doc.clippingPath = doc.getPath('3'); doc.clippingPath = doc.getPath('4');"
                     "doc.clippingPath = doc.getPath('4'); return doc.clippingPath.id;"),
              QStringLiteral("4"));
    EXPECT_EQ(undo_steps(id), before + 1);
    for (const DocumentPath& path : document(id).paths()) {
        EXPECT_EQ(path.is_clipping_path(), path.id() == 4) << path.id();
    }
    EXPECT_EQ(script("doc.clippingPath = doc.getPath('4'); return 'same';"), QStringLiteral("same"));
    EXPECT_EQ(undo_steps(id), before + 1);

    // The value has to be a saved path object of this very document or null; an id as text,
    // undefined or another object is refused as clippingPath. A path object that was removed fails
    // earlier in meaning, as path.id, since it no longer refers to a path.
    const struct {
        const char* value;
        const char* name;
    } refusals[] = {
        {"doc.workPath", "clippingPath"},
        {"docs['%1'].addPath('x', square(0))", "clippingPath"},
        {"undefined", "clippingPath"},
        {"doc.getPath('1').id", "clippingPath"},
        {"{}", "clippingPath"},
        {"doc", "clippingPath"},
        {"doc.layers", "clippingPath"},
        {"(function () { var p = doc.addPath('gone', square(0)); p.remove(); return p; })()", "path.id"},
    };
    for (const auto& r : refusals) {
        // The session id goes in before arg() below, because arg() fills the outer %1 and would
        // leave one inside the inserted text as it is.
        const QString assigned = QString::fromLatin1(r.value).replace("%1", QString::number(other));
        // The value is computed outside refusal(), so an error while building it cannot be taken
        // for the refusal of the assignment.
        EXPECT_EQ(script(QStringLiteral("var v = %1; return refusal(function () { doc.clippingPath = v; });")
                             .arg(assigned)),
                  message_for(r.name))
            << r.value;
    }
    EXPECT_EQ(script("doc.clippingPath = null; return String(doc.clippingPath);"), QStringLiteral("null"));
    for (const DocumentPath& path : document(id).paths()) {
        EXPECT_FALSE(path.is_clipping_path()) << path.id();
    }
}

TEST_F(DocumentPaths, RenamingAndUnchangedEditsTakeNoStep) {
    add_four_paths();
    const std::size_t before = undo_steps(id);
    // The characters U+2067 and U+2069 control text direction and are dropped from names, so the
    // second assignment comes down to 'A' again. The matrix is the identity and setPath() gets the
    // path's own geometry, so nothing here is a change.
    EXPECT_EQ(script("var a = doc.getPath('1'); a.name = 'A'; a.name = 'A\u2067\u2069';"
                     "a.transform([1, 0, 0, 1, 0, 0]); a.setPath(a.getPath()); return a.name;"),
              QStringLiteral("A"));
    EXPECT_EQ(undo_steps(id), before);
    // The last two matrix numbers are the shift, so the first anchor goes from x 0 to 5. The
    // rename and the shift share one step.
    EXPECT_EQ(script("var a = doc.getPath('1'); a.name = 'Renamed \u2066x\u2069'; a.transform([1, 0, 0, 1, 5, 0]);"
                     "return a.name + '|' + a.getPath().subpaths[0].anchors[0].x;"),
              QStringLiteral("Renamed x|5"));
    EXPECT_EQ(undo_steps(id), before + 1);
    EXPECT_EQ(document(id).find_path(1)->path(), square_path(5));
}

TEST_F(DocumentPaths, SetPathKeepsTheHeaderNumbersAndAcceptsAnEmptyPath) {
    add_four_paths();
    // Gives path 1 fill rule numbers that a script's square() does not mention. setPath() must
    // keep the stored numbers when it compares, or the same geometry would count as a change and
    // take a step.
    VectorPath with_rules = square_path(0);
    with_rules.path_fill_rule = 1;
    with_rules.initial_fill_rule = 1;
    document(id).find_path(1)->set_path(with_rules);
    const std::size_t before = undo_steps(id);
    EXPECT_EQ(script("doc.getPath('1').setPath(square(0)); return 'same';"), QStringLiteral("same"));
    EXPECT_EQ(undo_steps(id), before);
    EXPECT_EQ(script("var w = doc.workPath; w.setPath({subpaths: []}); return w.getPath().subpaths.length;"),
              QStringLiteral("0"));
    EXPECT_TRUE(document(id).work_path()->path().subpaths.empty());
}

TEST_F(DocumentPaths, DuplicateMakesALastSavedCopyThatIsNotTheClippingPath) {
    add_four_paths();
    document(id).find_path(1)->set_clipping_path(true);
    // A missing name and an empty one both fall back to the name of the source. With four paths to
    // start from, the copies land at indexes 4, 5 and 6, and the copy of the work path is a saved
    // one.
    EXPECT_EQ(script("var c = doc.getPath('1').duplicate(); var d = doc.getPath('1').duplicate('');"
                     "var e = doc.workPath.duplicate('Copy');"
                     "return [c.name, d.name, e.name, e.kind, doc.paths.length, doc.paths[6].id === e.id].join();"),
              QStringLiteral("A,A,Copy,saved,7,true"));
    const auto& paths = document(id).paths();
    EXPECT_FALSE(paths[4].is_clipping_path());
    EXPECT_EQ(paths[4].path(), square_path(0));
    EXPECT_EQ(paths[6].path(), square_path(1));
    EXPECT_EQ(paths[6].kind(), DocumentPathKind::saved);
    EXPECT_NE(paths[4].id(), paths[5].id());
}

TEST_F(DocumentPaths, MoveToReordersSavedPathsAroundTheWorkPath) {
    add_four_paths();
    // The index counts saved paths and skips the work path, which keeps its second place. Moving C
    // to 0 turns the saved order A B C into C A B, which fills the places around the work path;
    // moving it to 2 restores A B C.
    EXPECT_EQ(script("doc.getPath('4').moveTo(0); return doc.paths.map(function (p) { return p.name; }).join();"),
              QStringLiteral("C,Work Path,A,B"));
    const std::size_t before = undo_steps(id);
    EXPECT_EQ(script("doc.getPath('4').moveTo(0); return 'same';"), QStringLiteral("same"));
    EXPECT_EQ(undo_steps(id), before);
    EXPECT_EQ(script("doc.getPath('4').moveTo(2); return doc.paths.map(function (p) { return p.name; }).join();"),
              QStringLiteral("A,Work Path,B,C"));
}

TEST_F(DocumentPaths, SavingTheWorkPathKeepsItsIdAndLeavesNoWorkPath) {
    add_four_paths();
    // The path keeps id 2 but moves behind the saved ones, to index 3. workPath is then null,
    // which join() writes as nothing, hence the two commas in a row.
    EXPECT_EQ(script("var w = doc.workPath; w.save('Kept'); return [w.id, w.kind, w.name, doc.workPath,"
                     " doc.paths[3].id].join();"),
              QStringLiteral("2,saved,Kept,,2"));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C", "Kept"}));
    EXPECT_EQ(document(id).work_path(), nullptr);
    // On a path that is already saved, save() amounts to a rename.
    EXPECT_EQ(script("doc.getPath('1').save('A2'); return doc.getPath('1').name;"), QStringLiteral("A2"));
    // With no work path left a new one is created. It gets 5, the next unused id, although no more
    // than four paths existed before.
    EXPECT_EQ(script("return doc.setWorkPath(square(0)).id;"), QStringLiteral("5"));
}

TEST_F(DocumentPaths, ActivateMakesTheDocumentActiveAndTargetsThePath) {
    add_four_paths();
    // Makes the other document active first, so that activate() has a switch to perform; the
    // ASSERT stops the test if that did not happen.
    window.activate_document_session(session(other));
    ASSERT_EQ(host->active_session_id(), other);
    const std::size_t before = undo_steps(id);
    EXPECT_EQ(script("doc.getPath('3').activate(); return 'done';"), QStringLiteral("done"));
    EXPECT_EQ(host->active_session_id(), id);
    EXPECT_EQ(host->targeted_document_path(id), 3U);
    EXPECT_EQ(undo_steps(id), before);
    // Removing the targeted path has to clear the target as well, or the host would go on pointing
    // at an id that finds nothing.
    EXPECT_EQ(script("doc.getPath('3').remove(); return 'gone';"), QStringLiteral("gone"));
    EXPECT_EQ(host->targeted_document_path(id), std::nullopt);
    try {
        host->activate_document_path(id, 3);
        // Reports the case where nothing is thrown, which would otherwise pass unnoticed. The
        // exception carries the bare key, without the sentence that scripts see around it.
        ADD_FAILURE() << "a removed path was targeted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "path.id");
    }
}

TEST_F(DocumentPaths, EveryMemberOfARemovedPathOrAClosedDocumentFails) {
    add_four_paths();
    const char* calls[] = {"p.id", "p.name", "p.kind", "p.getPath()", "p.setPath(square(0))",
                           "p.transform([1, 0, 0, 1, 1, 0])", "p.duplicate()", "p.remove()", "p.moveTo(0)",
                           "p.activate()", "p.save('x')", "p.name = 'x'"};
    QString list;
    QStringList expected;
    for (const char* call : calls) {
        // Wrapping each call in a function delays it until refusal() runs it, after p has been
        // removed. The comma left after the last function adds no element to a script array, so
        // the number of answers matches the number of calls.
        list += QStringLiteral("function () { return %1; },").arg(call);
        expected << message_for("path.id");
    }
    EXPECT_EQ(script(QStringLiteral("var p = doc.getPath('4'); p.remove(); return [%1].map(refusal).join('|');")
                         .arg(list)),
              expected.join('|'));
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Work Path", "B"}));

    QStringList gone_expected;
    // One message for each of the six functions in the script below; the count has to follow that
    // list.
    for (int i = 0; i < 6; ++i) {
        gone_expected << message_for("document.id");
    }
    EXPECT_EQ(script("return [function () { return gone.paths; }, function () { return gone.workPath; },"
                     " function () { return gone.clippingPath; }, function () { gone.clippingPath = null; },"
                     " function () { gone.addPath('x', square(0)); }, function () { gone.getPath('1'); }]"
                     ".map(refusal).join('|');"),
              gone_expected.join('|'));
}

TEST_F(DocumentPaths, RefusalsOfEachMemberNameTheirReasonAndLeaveNoStep) {
    add_four_paths();
    // moveTo() has two limits with different names. A value that is not a whole number from 0 to
    // 100000 fails as index, while one that is but lies beyond the saved paths fails as
    // path.index: three saved paths allow 0 to 2, so 3 and 100000 both fail that way.
    const struct {
        const char* call;
        const char* name;
    } cases[] = {
        {"doc.workPath.name = 'x'", "path.kind"},
        {"doc.workPath.moveTo(0)", "path.kind"},
        {"doc.getPath('1').moveTo(1.5)", "index"},
        {"doc.getPath('1').moveTo('1')", "index"},
        {"doc.getPath('1').moveTo(-1)", "index"},
        {"doc.getPath('1').moveTo(100001)", "index"},
        {"doc.getPath('1').moveTo(NaN)", "index"},
        {"doc.getPath('1').moveTo()", "index"},
        {"doc.getPath('1').moveTo(3)", "path.index"},
        {"doc.getPath('1').moveTo(100000)", "path.index"},
        {"doc.getPath('1').setPath(5)", "object"},
        {"doc.getPath('1').setPath()", "object"},
        {"doc.getPath('1').transform([1, 0, 0, 1, 0])", "matrix"},
        {"doc.addPath('x', 5)", "object"},
        {"doc.addPath('x')", "object"},
        {"doc.setWorkPath(null)", "object"},
        {"doc.setWorkPath({subpaths: [{anchors: [{x: 0, y: 0}]}]})", "anchors.length"},
        {"doc.addPath(nestArray(20000), square(0))", "name"},
        {"doc.getPath('1').duplicate(nestArray(20000))", "name"},
        {"doc.getPath('1').name = nestArray(20000)", "name"},
    };
    const std::size_t before = undo_steps(id);
    for (const auto& c : cases) {
        // nestArray(n) builds n arrays, one inside the other, with top as the first, so the loop
        // starts at 1. Turning such a value into text means going down through all levels, and at
        // 20000 this has to end as an ordinary refusal of the name.
        EXPECT_EQ(script(QStringLiteral("function nestArray(n) { var top = [], o = top;"
                                        " for (var i = 1; i < n; ++i) { var x = []; o.push(x); o = x; } return top; }"
                                        "return refusal(function () { %1; });")
                             .arg(c.call)),
                  message_for(c.name))
            << c.call;
    }
    EXPECT_EQ(undo_steps(id), before);
    // The cases share one document, so this also covers calls that could have added, renamed or
    // moved a path before failing.
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Work Path", "B", "C"}));
}

TEST_F(DocumentPaths, AnInterruptedRunChangesNoPathAndTakesNoStep) {
    const std::size_t before = undo_steps(id);
    host->set_connector_automation(true);
    // The callback asks for an interrupt while the run is under way, and the result of the script
    // is ignored because the state of the document is what counts: neither the work path nor the
    // added path may remain.
    host->set_connector_progress_callback([this] { host->interrupt_from_any_thread(); });
    script("doc.setWorkPath(square(0)); doc.addPath('x', square(1));");
    // The callback captures this, so it is removed before the fixture goes away. Clearing the
    // interrupt request as well keeps it from reaching a later run.
    host->set_connector_progress_callback({});
    host->set_connector_automation(false);
    host->clear_external_interrupt();
    EXPECT_EQ(undo_steps(id), before);
    EXPECT_TRUE(document(id).paths().empty());
}

}  // namespace
}  // namespace velmor::ui::test

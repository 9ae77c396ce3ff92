// The conversion of script values and the path and matrix forms, as scripts
// meet them through the path members: every refusal names its key, nothing
// refused leaves an undo step, and what is read comes back with every
// default filled in.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "scripting/objects/script_objects_fixture.h"
#include "scripting/vector/script_vector_path.h"

namespace velmor::ui::test {
namespace {

// Helpers every run sees: nest(n) is n levels of objects in all, line(...)
// a subpath through the points, many(n, k) n subpaths of k anchors.
constexpr const char* kHelpers =
    "function nest(n) { var top = {}, o = top; for (var i = 1; i < n; ++i) { o.a = {}; o = o.a; } return top; }"
    "function pts(k) { var a = []; for (var i = 0; i < k; ++i) a.push({x: i % 100, y: 1}); return a; }"
    "function many(n, k) { var s = []; for (var i = 0; i < n; ++i) s.push({anchors: pts(k)}); return {subpaths: s}; }"
    "function two(extra) { var a = {x: 0, y: 0}; for (var k in extra) a[k] = extra[k];"
    "  return {subpaths: [{anchors: [a, {x: 10, y: 10}]}]}; }"
    "function sub(extra) { var s = {anchors: [{x: 0, y: 0}, {x: 10, y: 10}]}; for (var k in extra) s[k] = extra[k];"
    "  return {subpaths: [s]}; }"
    "function refusal(f) { try { f(); return 'accepted'; } catch (e) { return e.message; } }";

struct FormCase {
    const char* data;
    const char* name;  // nullptr: accepted
};

QString message_for(const char* name) {
    return name == nullptr ? QStringLiteral("accepted")
                           : QStringLiteral("Invalid vector option or target: %1.").arg(QString::fromUtf8(name));
}

struct VectorForms : ScriptObjectsTest {
    std::int64_t id = add_document(Document(100, 80, PixelFormat::rgba8()));

    QString refusal(const QString& call) {
        return text(id, QStringLiteral("%1 return refusal(function () { %2; });").arg(kHelpers, call));
    }
};

TEST_F(VectorForms, ConversionLimitsAndValueKinds) {
    const FormCase cases[] = {
        {"(function () { var o = {subpaths: []}; o.self = o; return o; })()", "data.length"},
        // The top value and 32 levels below it convert (the unknown key then
        // fails); one level more does not.
        {"{subpaths: [], deep: nest(32)}", "deep"},
        {"{subpaths: [], deep: nest(33)}", "data.length"},
        {"{subpaths: new Array(100001)}", "array.length"},
        {"{subpaths: [{anchors: [{x: 0, y: 0}, , {x: 1, y: 1}]}]}", "object"},
        {"two({x: NaN})", "number"},
        {"{subpaths: [], other: [Infinity]}", "number"},
        {"{subpaths: [], other: -Infinity}", "number"},
        {"two({smooth: function () {}})", "object"},
        {"two({smooth: undefined})", "object"},
        {"two({x: null})", "x"},
        {"{subpaths: null}", "subpaths"},
        {"5", "object"},
        {"'text'", "object"},
        {"null", "object"},
        {"undefined", "object"},
        {"[]", "object"},
        {"doc", "object"},
        {"{zeta: 1, alpha: 2, subpaths: []}", "alpha"},
        {"{subpaths: [{anchors: [{y: 0, x: 0, zz: 1, ab: 2}, {x: 1, y: 1}]}]}", "ab"},
        {"two({x: '5'})", "x"},
        {"sub({group: 2.5})", "group"},
        {"sub({group: 3.0})", nullptr},
        {"sub({operation: 'Unite'})", "operation"},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(refusal(QStringLiteral("doc.addPath('t', %1)").arg(QString::fromUtf8(c.data))), message_for(c.name))
            << c.data;
    }
}

TEST_F(VectorForms, PathFormLimitsAndKeys) {
    const FormCase cases[] = {
        {"{subpaths: []}", nullptr},
        {"{}", "subpaths"},
        {"{subpaths: {}}", "subpaths"},
        {"{subpaths: 'none'}", "subpaths"},
        {"many(4096, 2)", nullptr},
        {"many(4097, 2)", "subpaths.length"},
        {"{subpaths: [5]}", "subpath"},
        {"{subpaths: [{closed: true}]}", "anchors"},
        {"{subpaths: [{anchors: {}}]}", "anchors"},
        {"{subpaths: [{anchors: [{x: 0, y: 0}]}]}", "anchors.length"},
        {"{subpaths: [{anchors: []}]}", "anchors.length"},
        {"many(2, 60000)", "anchors.length"},
        {"many(2, 50000)", nullptr},
        {"{subpaths: [{anchors: [{x: 0, y: 0}, 7]}]}", "anchor"},
        {"sub({group: 1.5})", "group"},
        {"sub({group: -1})", "group"},
        {"sub({group: 2147483647})", "group"},
        {"sub({group: 2147483646})", nullptr},
        {"sub({group: '1'})", "group"},
        {"{subpaths: [sub({group: 0, operation: 'unite'}).subpaths[0],"
         " sub({group: 0, operation: 'subtract'}).subpaths[0]]}",
         "group.operation"},
        {"{subpaths: [sub({group: 0}).subpaths[0], sub({group: 0}).subpaths[0]]}", nullptr},
        {"{subpaths: [sub({}).subpaths[0], sub({group: 0, operation: 'exclude'}).subpaths[0]]}", "group.operation"},
        {"sub({operation: 'bogus'})", "operation"},
        {"sub({operation: 1})", "operation"},
        {"sub({closed: 1})", "closed"},
        {"sub({closed: false})", nullptr},
        {"sub({shape: 1})", "shape"},
        {"two({x: 100000, y: -100000, inX: 100000, outY: -100000})", nullptr},
        {"two({x: 100000.5})", "x"},
        {"two({y: -100000.5})", "y"},
        {"two({inX: 1e6})", "inX"},
        {"two({inY: '3'})", "inY"},
        {"two({outX: true})", "outX"},
        {"two({outY: -100001})", "outY"},
        {"two({smooth: 1})", "smooth"},
        // The unknown key is named before any coordinate of its anchor is read.
        {"two({x: 'bad', ouX: 1})", "ouX"},
    };
    for (const FormCase& c : cases) {
        EXPECT_EQ(refusal(QStringLiteral("doc.addPath('t', %1)").arg(QString::fromUtf8(c.data))), message_for(c.name))
            << c.data;
    }
}

TEST_F(VectorForms, RefusedCallsLeaveNoUndoStepAndNoPath) {
    const std::size_t before = undo_steps(id);
    EXPECT_EQ(refusal("doc.addPath('a', {subpaths: [5]})"), message_for("subpath"));
    EXPECT_EQ(refusal("doc.setWorkPath(two({x: 1e9}))"), message_for("x"));
    EXPECT_EQ(undo_steps(id), before);
    EXPECT_TRUE(document(id).paths().empty());
}

TEST_F(VectorForms, AReadPathComesBackWithEveryDefaultFilledIn) {
    const QJsonValue form = run(id, QStringLiteral("%1 return doc.addPath('p', {subpaths: ["
                                                   "{anchors: [{x: 1, y: 2}, {x: 3, y: 4, inX: 5, smooth: true}]},"
                                                   "{anchors: [{x: 0, y: 0}, {x: 1, y: 1}], closed: false,"
                                                   " operation: 'subtract', group: 7}]}).getPath();")
                                        .arg(kHelpers));
    const QJsonObject expected = QJsonDocument::fromJson(R"({"subpaths": [
        {"anchors": [{"x": 1, "y": 2, "inX": 1, "inY": 2, "outX": 1, "outY": 2, "smooth": false},
                     {"x": 3, "y": 4, "inX": 5, "inY": 4, "outX": 3, "outY": 4, "smooth": true}],
         "closed": true, "operation": "unite", "group": 0},
        {"anchors": [{"x": 0, "y": 0, "inX": 0, "inY": 0, "outX": 0, "outY": 0, "smooth": false},
                     {"x": 1, "y": 1, "inX": 1, "inY": 1, "outX": 1, "outY": 1, "smooth": false}],
         "closed": false, "operation": "subtract", "group": 7}]})")
                                     .object();
    EXPECT_EQ(form.toObject(), expected) << QJsonDocument(form.toObject()).toJson().toStdString();
    // Properties come in ascending key order, whatever order the script wrote.
    EXPECT_EQ(text(id, "var a = doc.paths[0].getPath().subpaths[0]; "
                       "return Object.keys(a).join(',') + ' ' + Object.keys(a.anchors[0]).join(',');"),
              QStringLiteral("anchors,closed,group,operation inX,inY,outX,outY,smooth,x,y"));
}

TEST_F(VectorForms, EveryOperationIsWrittenAsItsTokenAndReadsBackEqual) {
    VectorPath path;
    for (int op = 0; op < 4; ++op) {
        PathSubpath subpath;
        subpath.operation = static_cast<PathCombineOp>(op);
        subpath.shape_group = op;
        subpath.anchors = {PathAnchor{1.5, 2, 1.5, 2, 3, 4, true}, PathAnchor{-7, 8, -6, 8, -7, 8, false}};
        path.subpaths.push_back(subpath);
    }
    const QJsonObject form = script_vector::path_json(path);
    QStringList tokens;
    for (const QJsonValue& subpath : form.value("subpaths").toArray()) {
        tokens << subpath.toObject().value("operation").toString();
    }
    EXPECT_EQ(tokens, (QStringList{"exclude", "unite", "subtract", "intersect"}));
    EXPECT_EQ(script_vector::parse_path(form, false), path);

    PathSubpath odd = path.subpaths[0];
    odd.operation = static_cast<PathCombineOp>(9);
    EXPECT_EQ(script_vector::path_json(VectorPath{{odd}}).value("subpaths")[0].toObject().value("operation"),
              QString());
}

TEST_F(VectorForms, AnEmptyPathIsRefusedWhereTheCallerAsksForOne) {
    const QJsonObject empty{{"subpaths", QJsonArray{}}};
    EXPECT_TRUE(script_vector::parse_path(empty, true).subpaths.empty());
    try {
        static_cast<void>(script_vector::parse_path(empty, false));
        ADD_FAILURE() << "an empty path was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "subpaths.length");
    }
}

TEST_F(VectorForms, MatrixFormAndTransformedBounds) {
    const FormCase cases[] = {
        {"[2, 0, 0, 2, 10, 10]", nullptr},
        {"[1, 0, 0, 1, 0, 0, 0]", "matrix"},
        {"[1, 0, 0, 1, 0]", "matrix"},
        {"[1, 0, 0, 1, 0, '0']", "matrix"},
        {"[100001, 0, 0, 1, 0, 0]", "matrix"},
        {"[1, 0, 0, 1, -100000, NaN]", "matrix"},
        {"[1, 0, 0, 1, Infinity, 0]", "matrix"},
        {"{0: 1, 1: 0, 2: 0, 3: 1, 4: 0, 5: 0, length: 6}", "matrix"},
        {"'1,0,0,1,0,0'", "matrix"},
        {"undefined", "matrix"},
        {"[1, 2, 2, 4, 0, 0]", "matrix.determinant"},
        {"[0, 0, 0, 0, 0, 0]", "matrix.determinant"},
        {"[1e-7, 0, 0, 1e-6, 0, 0]", "matrix.determinant"},
        // The path: (10, 10) with its outgoing control point at (45000, 10),
        // then (40000, 30).
        {"[2, 0, 0, 1, 0, 0]", nullptr},
        {"[2.5, 0, 0, 1, 0, 0]", "outX"},
        {"[1, 0, 0, 1, 100000, 0]", "x"},
        {"[1, 0, 0, 1, 0, 99995]", "y"},
        {"[1, 0, -10000, 1, 0, 0]", "x"},
    };
    const char* base = "{subpaths: [{anchors: [{x: 10, y: 10, outX: 45000}, {x: 40000, y: 30}]}]}";
    ASSERT_EQ(text(id, QStringLiteral("doc.addPath('m', %1); return 'ok';").arg(base)), QStringLiteral("ok"));
    for (const FormCase& c : cases) {
        EXPECT_EQ(refusal(QStringLiteral("var p = doc.paths[0]; p.setPath(%1); p.transform(%2)")
                              .arg(base, QString::fromUtf8(c.data))),
                  message_for(c.name))
            << c.data;
    }
}

}  // namespace
}  // namespace velmor::ui::test

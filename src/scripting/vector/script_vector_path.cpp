/*
 * Converts between the JSON path form and VectorPath. parse_path walks the subpaths in order,
 * hands each anchor to parse_anchor and lets the readers of script_vector_values throw at the
 * first bad key, so a caller gets a complete path or an exception. path_json writes the same form
 * back without checking anything. Because the two use the same keys and the same kOperations
 * table, the output of path_json can be fed to parse_path to test an existing path against the
 * limits.
 */
#include "scripting/vector/script_vector_path.h"

#include <map>

#include <QJsonArray>

#include "scripting/vector/script_vector_values.h"

namespace velmor::ui::script_vector {

namespace {

// In the order of PathCombineOp's values.
const std::initializer_list<QLatin1String> kOperations = {QLatin1String("exclude"), QLatin1String("unite"),
                                                          QLatin1String("subtract"), QLatin1String("intersect")};
// Position of "unite" in kOperations, answered by choice when the key is absent; it must move with
// that list.
constexpr int kUniteIndex = 1;
// One below the largest 32-bit int, so a group number plus one still fits an int.
constexpr int kMaxGroup = 2147483646;

// An absent key reads as undefined and fails like a wrong type, so `subpaths` and `anchors` are
// both mandatory.
QJsonArray array_under(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray()) {
        invalid(key);
    }
    return value.toArray();
}

double coordinate(const QJsonObject& anchor, QLatin1String key, double fallback) {
    return number(anchor, key, fallback, -kPathCoordinateLimit, kPathCoordinateLimit);
}

// x and y are read first because they are the fallbacks for the control points. Each control
// coordinate falls back separately: {x: 10, y: 20, outX: 15} gives in (10, 20) and out (15, 20).
PathAnchor parse_anchor(const QJsonValue& value) {
    if (!value.isObject()) {
        invalid("anchor");
    }
    const QJsonObject anchor = value.toObject();
    keys(anchor, {QLatin1String("x"), QLatin1String("y"), QLatin1String("inX"), QLatin1String("inY"),
                  QLatin1String("outX"), QLatin1String("outY"), QLatin1String("smooth")});
    PathAnchor out;
    out.x = required_number(anchor, QLatin1String("x"), -kPathCoordinateLimit, kPathCoordinateLimit);
    out.y = required_number(anchor, QLatin1String("y"), -kPathCoordinateLimit, kPathCoordinateLimit);
    out.in_x = coordinate(anchor, QLatin1String("inX"), out.x);
    out.in_y = coordinate(anchor, QLatin1String("inY"), out.y);
    out.out_x = coordinate(anchor, QLatin1String("outX"), out.x);
    out.out_y = coordinate(anchor, QLatin1String("outY"), out.y);
    out.smooth = boolean(anchor, QLatin1String("smooth"), false);
    return out;
}

QString operation_token(PathCombineOp operation) {
    const auto index = static_cast<std::size_t>(operation);
    // A negative value would become a huge index, so this one comparison covers both ends.
    if (index >= kOperations.size()) {
        return QString();
    }
    return QString(*(kOperations.begin() + index));
}

}  // namespace

VectorPath parse_path(const QJsonObject& form, bool allow_empty) {
    keys(form, {QLatin1String("subpaths")});
    const QJsonArray subpaths = array_under(form, QLatin1String("subpaths"));
    if (subpaths.size() > kPathMaxSubpaths || (subpaths.isEmpty() && !allow_empty)) {
        invalid("subpaths.length");
    }
    VectorPath path;
    path.subpaths.reserve(static_cast<std::size_t>(subpaths.size()));
    // The operation of the first subpath seen in each group, against which later members are
    // compared.
    std::map<int, PathCombineOp> group_operations;
    qsizetype anchor_count = 0;
    for (const QJsonValue& element : subpaths) {
        if (!element.isObject()) {
            invalid("subpath");
        }
        const QJsonObject subpath = element.toObject();
        keys(subpath, {QLatin1String("anchors"), QLatin1String("closed"), QLatin1String("operation"),
                       QLatin1String("group")});
        PathSubpath out;
        out.closed = boolean(subpath, QLatin1String("closed"), true);
        // The default is the number of subpaths stored so far, so this must run before the
        // push_back below. It can meet an explicit number: if the first subpath says group 1 and
        // the second says nothing, both are in group 1 and must agree on the operation.
        out.shape_group =
            integer(subpath, QLatin1String("group"), static_cast<int>(path.subpaths.size()), 0, kMaxGroup);
        out.operation =
            static_cast<PathCombineOp>(choice(subpath, QLatin1String("operation"), kOperations, kUniteIndex));
        // emplace leaves an existing entry alone, so `first` still holds the group's earlier
        // operation when `inserted` is false.
        const auto [first, inserted] = group_operations.emplace(out.shape_group, out.operation);
        if (!inserted && first->second != out.operation) {
            invalid("group.operation");
        }
        const QJsonArray anchors = array_under(subpath, QLatin1String("anchors"));
        // Compares with what is left of the path's total, before reserving or reading any anchor.
        // After 99,999 anchors only 1 is left, so a further subpath fails whatever its size.
        if (anchors.size() < 2 || anchors.size() > kPathMaxAnchors - anchor_count) {
            invalid("anchors.length");
        }
        anchor_count += anchors.size();
        out.anchors.reserve(static_cast<std::size_t>(anchors.size()));
        for (const QJsonValue& anchor : anchors) {
            out.anchors.push_back(parse_anchor(anchor));
        }
        path.subpaths.push_back(std::move(out));
    }
    return path;
}

QJsonObject path_json(const VectorPath& path) {
    QJsonArray subpaths;
    for (const PathSubpath& subpath : path.subpaths) {
        QJsonArray anchors;
        for (const PathAnchor& anchor : subpath.anchors) {
            anchors.append(QJsonObject{
                {QLatin1String("x"), anchor.x},
                {QLatin1String("y"), anchor.y},
                {QLatin1String("inX"), anchor.in_x},
                {QLatin1String("inY"), anchor.in_y},
                {QLatin1String("outX"), anchor.out_x},
                {QLatin1String("outY"), anchor.out_y},
                {QLatin1String("smooth"), anchor.smooth},
            });
        }
        subpaths.append(QJsonObject{
            {QLatin1String("anchors"), anchors},
            {QLatin1String("closed"), subpath.closed},
            {QLatin1String("operation"), operation_token(subpath.operation)},
            {QLatin1String("group"), subpath.shape_group},
        });
    }
    return QJsonObject{{QLatin1String("subpaths"), subpaths}};
}

}  // namespace velmor::ui::script_vector

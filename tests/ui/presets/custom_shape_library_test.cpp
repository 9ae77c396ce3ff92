// The custom shape library's sidecars in a temporary folder (reload, add,
// rename, refile, move, remove, duplicate and what each writes and
// signals), the unit-box normalisation and display names, and the 17
// built-in shapes' table.

#include "ui/presets/custom_shape_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <set>
#include <string>

#include "ui/presets/builtin_custom_shapes.h"

namespace velmor::ui {
namespace {

// Each anchor repeats one point three times, so the edges are straight. The outline already spans
// 0 to 1 in x and y, so scaling it to the unit box would leave it alone, and the tests can compare
// a stored path with a fresh triangle() directly.
[[nodiscard]] VectorPath triangle() {
    VectorPath path;
    path.subpaths.push_back(
        PathSubpath{{PathAnchor{0.5, 0, 0.5, 0, 0.5, 0}, PathAnchor{1, 1, 1, 1, 1, 1}, PathAnchor{0, 1, 0, 1, 0, 1}}});
    return path;
}

// The temporary folder is a member, so each test starts with an empty one, and it is deleted
// together with the fixture.
struct ShapeLibraryFolder : testing::Test {
    QTemporaryDir folder;

    [[nodiscard]] QString file(const QString& name) const { return folder.filePath(name); }
    // The ASSERT leaves only this helper and not the calling test, which goes on with the failure
    // recorded. The file is closed when `out` goes out of scope, so its bytes are on disk before a
    // library reads the folder.
    void write(const QString& name, const QByteArray& bytes) const {
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // Builds the JSON that a stored shape has, with the outline as text under "path". The id in it
    // is the shape id; the file name is chosen separately in write(), and that lets a test make
    // the two differ.
    [[nodiscard]] static QByteArray sidecar(const QString& id, const QString& name, const QString& folder = {}) {
        return QJsonDocument(QJsonObject{{"id", id},
                                         {"name", name},
                                         {"folder", folder},
                                         {"path", QString::fromStdString(serialize_vector_path(triangle()))}})
            .toJson();
    }
    // EXPECT is used because gtest's fatal assertions need a function that returns void. If the
    // file is missing the failure is recorded and an empty object comes back, so the later value
    // checks fail too.
    [[nodiscard]] QJsonObject read(const QString& name) const {
        QFile in(file(name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name.toStdString();
        return QJsonDocument::fromJson(in.readAll()).object();
    }
    [[nodiscard]] QDateTime written(const QString& name) const { return QFileInfo(file(name)).lastModified(); }
};

// Four of the files are usable. Those at the top level come first, ordered by name without regard
// to case (beta, Gamma, Named by file), and Alpha comes last because it lies in a folder.
TEST_F(ShapeLibraryFolder, ReloadSkipsWhatItCannotUseAndSortsTheRest) {
    write("b.json", sidecar("shape.user.b", "beta"));
    write("a.json", sidecar("shape.user.a", "Alpha", "Folder"));
    write("c.json", sidecar("shape.user.c", "Gamma"));
    // The entry id comes from the file name without its suffix, while the shape id comes from the
    // JSON. Here both are set and differ, so mixing them up would show in the expected list.
    write("shape.builtin.star.json", sidecar("shape.user.inside", "Named by file"));
    // The content is valid, so only the capital letters in the suffix can keep this file out of
    // the result.
    write("upper.JSON", sidecar("shape.user.upper", "Upper"));
    write("noname.json", sidecar("shape.user.noname", ""));
    write("noid.json", sidecar("", "No id"));
    write("broken.json", "{not json");
    // The id and name are fine here and in empty.json, so it is the path text alone that makes the
    // reader skip them.
    write("nopath.json", R"({"id":"shape.user.x","name":"X","path":"v1 junk"})");
    write("empty.json", R"({"id":"shape.user.e","name":"E","path":"v1 0 0 0"})");
    write("notes.txt", sidecar("shape.user.t", "Text"));
    // A folder whose name ends in .json must not be taken for a sidecar.
    QDir(folder.path()).mkdir("sub.json");
    {
        // resize() makes a file of 9 MiB without the test having to build that much data. The
        // inner scope closes it before the library is created.
        QFile big(file("big.json"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(9 * 1024 * 1024));
    }
    const CustomShapeLibrary library(folder.path());
    // Joining the entry id and the shape id in one string lets a single comparison check both the
    // order and which file each shape came from.
    QStringList order;
    for (const CustomShapeLibraryEntry& entry : library.entries()) {
        order.append(entry.id + "=" + entry.shape_id);
    }
    EXPECT_EQ(order, (QStringList{"b=shape.user.b", "c=shape.user.c", "shape.builtin.star=shape.user.inside",
                                  "a=shape.user.a"}));
    // Entries read from sidecars have their thumbnail ready after loading, unlike the ones that
    // come straight from the pack reader.
    EXPECT_EQ(library.entries().front().thumbnail.size(), QSize(40, 40));
    EXPECT_FALSE(library.pack_loaded());
}

TEST_F(ShapeLibraryFolder, AddingWritesFirstAndPicksFreshIds) {
    CustomShapeLibrary library(folder.path());
    // The count is never reset, so the numbers below add up: one for the first shape, two after
    // the second, and still two after the refused ones.
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // U+2067 and U+2069 are invisible marks for text direction. They are dropped from the name
    // before it is stored, so the sidecar holds plain "Wedge".
    const QString first = library.add_shape("\u2067Wedge\u2069", triangle(), "Mine", "fixed", "shape.user.wedge");
    EXPECT_EQ(first, "fixed");
    EXPECT_EQ(changed.count(), 1);
    const QJsonObject stored = read("fixed.json");
    EXPECT_EQ(stored.value("id").toString(), "shape.user.wedge");
    EXPECT_EQ(stored.value("name").toString(), "Wedge");
    EXPECT_EQ(stored.value("folder").toString(), "Mine");
    // The four keys are id, name, folder and path. The entry id "fixed" is not among them, as the
    // file name already carries it.
    EXPECT_EQ(stored.keys().size(), 4);

    // The requested id is in use: a fresh UUID; no shape id asks for a user one.
    const QString second = library.add_shape("Other", triangle(), {}, "fixed");
    EXPECT_NE(second, "fixed");
    EXPECT_FALSE(QUuid::fromString(second).isNull()) << second.toStdString();
    // A UUID written without braces has 32 hex digits and 4 hyphens, which makes 36 characters.
    EXPECT_EQ(second.size(), 36);
    const CustomShapeLibraryEntry* other = library.find_entry(second);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->shape_id.startsWith("shape.user.")) << other->shape_id.toStdString();
    // "shape.user." has 11 characters and the UUID after it 36, so the whole id has 47.
    EXPECT_EQ(other->shape_id.size(), 11 + 36);
    EXPECT_EQ(changed.count(), 2);

    // Nothing for an empty path or an empty name.
    EXPECT_TRUE(library.add_shape("Nothing", VectorPath{}, {}).isEmpty());
    // The name looks non-empty to a plain length check, but nothing is left once the direction
    // marks are dropped, so it is refused like an empty one.
    EXPECT_TRUE(library.add_shape("\u2067\u2069", triangle(), {}).isEmpty());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(library.entries().size(), 2u);

    // A folder that cannot be made: nothing in memory either.
    write("blocker", "x");
    // "blocker" is a plain file, so no folder can be created below it, whatever rights the test
    // runs with. The entry must not stay in memory when its sidecar could not be written.
    CustomShapeLibrary blocked(file("blocker/shapes"));
    EXPECT_TRUE(blocked.add_shape("Blocked", triangle(), {}).isEmpty());
    EXPECT_TRUE(blocked.entries().empty());

    // A second library on the same folder sees only what reached the disk. The file "blocker" has
    // no .json suffix and does not count, which leaves two entries.
    CustomShapeLibrary again(folder.path());
    EXPECT_EQ(again.entries().size(), 2u);
    ASSERT_NE(again.find_entry_by_shape_id("shape.user.wedge"), nullptr);
    EXPECT_EQ(again.find_entry_by_shape_id("shape.user.wedge")->path, triangle());
}

TEST_F(ShapeLibraryFolder, RenamesAndFoldersChangeOnlyWhatDiffers) {
    CustomShapeLibrary library(folder.path());
    const QString id = library.add_shape("Wedge", triangle(), "Mine", "w", "shape.user.w");
    // Despite the variable's name this is an ordinary stored shape with a user id, not one from
    // the shape pack.
    const QString pack = library.add_shape("Second", triangle(), "Mine", "s", "shape.user.s");
    // The spy is created after both shapes were added, so its count starts at zero for the changes
    // below.
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // With the sidecar gone, any write shows at once, because w.json would exist again. The real
    // rename further down does bring it back.
    QFile::remove(file("w.json"));
    // The same name, even with spaces around it, writes nothing.
    EXPECT_TRUE(library.rename_shape(id, "  Wedge "));
    EXPECT_FALSE(QFileInfo::exists(file("w.json")));
    EXPECT_EQ(changed.count(), 0);
    // A name of spaces alone is empty after trimming and is refused, and so is an unknown entry
    // id. Neither writes a file or signals.
    EXPECT_FALSE(library.rename_shape(id, "   "));
    EXPECT_FALSE(library.rename_shape("missing", "X"));
    EXPECT_TRUE(library.rename_shape(id, " Blade "));
    EXPECT_EQ(read("w.json").value("name").toString(), "Blade");
    EXPECT_EQ(changed.count(), 1);

    // A folder name of spaces is trimmed to nothing, which means the top level.
    EXPECT_TRUE(library.set_shape_folder(id, "  "));
    EXPECT_EQ(library.find_entry(id)->folder, QString());
    EXPECT_EQ(library.entries().front().id, id);  // the top level comes first
    EXPECT_EQ(changed.count(), 2);

    // Only `id` moves: `pack` is already in "Mine" and "missing" is not in the library. The result
    // counts the entries that really changed, and the call signals once.
    EXPECT_EQ(library.move_shapes_to_folder({id, pack, "missing"}, " Mine "), 1);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(library.move_shapes_to_folder({id}, "Mine"), 0);
    EXPECT_EQ(changed.count(), 3);
    // The old folder name is compared as given, so " Mine" with its space matches no folder. The
    // new name is trimmed, as " Other " shows two lines below.
    EXPECT_EQ(library.rename_folder(" Mine", "Other"), 0);
    EXPECT_EQ(library.rename_folder("Mine", "Mine"), 0);
    EXPECT_EQ(library.rename_folder("Mine", " Other "), 2);
    EXPECT_EQ(read("s.json").value("folder").toString(), "Other");
    // The four signals are one each for the rename, the move to the top level, the move into
    // "Mine" and the folder rename, although the last changed two entries.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ShapeLibraryFolder, RemovingAndDuplicating) {
    CustomShapeLibrary library(folder.path());
    // The entry is given a built-in shape id on purpose: the copy's id must then start with
    // "shape.user.", which shows that it was newly made and not taken over from the source.
    const QString a = library.add_shape("Star", builtin_custom_shapes()[8].path, "Symbols", "a", "shape.builtin.star");
    const QString b = library.add_shape("B", triangle(), {}, "b", "shape.user.b");
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    const QString copy = library.duplicate_shape(a);
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(library.find_entry(copy)->name, "Star Copy");
    EXPECT_EQ(library.find_entry(copy)->folder, "Symbols");
    EXPECT_TRUE(library.find_entry(copy)->shape_id.startsWith("shape.user."));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(library.duplicate_shape("missing").isEmpty());

    // An id given twice removes the entry once; a missing file counts as removed.
    QFile::remove(file("b.json"));
    // `a` counts once although it is listed twice, `b` counts although its file is gone, and
    // "missing" does not count, which gives 2. The whole batch sends one signal.
    EXPECT_EQ(library.remove_shapes({a, a, b, "missing"}), 2);
    EXPECT_FALSE(QFileInfo::exists(file("a.json")));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(library.remove_shapes({"missing"}), 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(library.remove_shape(copy));
    EXPECT_TRUE(library.entries().empty());
}

// Where file names are case-sensitive, kept.JSON and kept.json are two files. The library must use
// only the second, both when it reads the folder and when it deletes a shape.
TEST_F(ShapeLibraryFolder, AnUpperCaseSidecarIsNeitherLoadedNorRemoved) {
    write("kept.JSON", sidecar("shape.user.kept", "Kept"));
    CustomShapeLibrary library(folder.path());
    EXPECT_TRUE(library.entries().empty());
    const QString id = library.add_shape("Kept", triangle(), {}, "kept", "shape.user.kept");
    EXPECT_EQ(id, "kept");
    // Reading the folder again with both files present must still give one entry; a match that
    // ignored case would find two.
    library.reload();
    EXPECT_EQ(library.entries().size(), 1u);
    EXPECT_TRUE(library.remove_shape(id));
    EXPECT_TRUE(QFileInfo::exists(file("kept.JSON")));
}

// Three cases matter: a built-in id with its original name, the same id after a rename, and a user
// shape that merely happens to be called like a built-in one. Without a loaded translation each
// shows its stored name.
TEST(CustomShapeNames, BuiltInNamesTranslateUntilRenamed) {
    CustomShapeLibraryEntry entry;
    entry.shape_id = "shape.builtin.heart";
    entry.name = "Heart";
    EXPECT_EQ(custom_shape_display_name(entry), "Heart");
    entry.name = "My heart";
    EXPECT_EQ(custom_shape_display_name(entry), "My heart");
    entry.shape_id = "shape.user.x";
    entry.name = "Heart";
    EXPECT_EQ(custom_shape_display_name(entry), "Heart");
}

// The outline spans x 10 to 50 and y 20 to 40, so it is 40 by 20. It is moved to the origin and
// divided by the longer side: 40/40 = 1 wide and 20/40 = 0.5 high, which keeps the proportions.
TEST(CustomShapeNormalisation, TheLongerSideBecomesOne) {
    VectorPath path;
    path.subpaths.push_back(PathSubpath{{PathAnchor{10, 20, 10, 20, 10, 20}, PathAnchor{50, 40, 50, 40, 50, 40}}});
    ASSERT_TRUE(normalize_custom_shape_path(path));
    const VectorPathBounds bounds = *path.bounds();
    EXPECT_EQ(bounds, (VectorPathBounds{0, 0, 1, 0.5}));
    VectorPath flat;
    // Both anchors have y = 5, so the height is zero. Such a path is refused and left exactly as
    // it was, which the copy in `before` proves.
    flat.subpaths.push_back(PathSubpath{{PathAnchor{0, 5, 0, 5, 0, 5}, PathAnchor{9, 5, 9, 5, 9, 5}}});
    const VectorPath before = flat;
    EXPECT_FALSE(normalize_custom_shape_path(flat));
    EXPECT_EQ(flat, before);
    VectorPath none;
    EXPECT_FALSE(normalize_custom_shape_path(none));
    // The flat outline's thumbnail is only its frame.
    const QImage thumbnail = custom_shape_thumbnail(before, 40).toImage();
    // The centre and a point near the left edge of the same row have the same colour, so no line
    // was drawn across the middle.
    EXPECT_EQ(thumbnail.pixelColor(20, 20), thumbnail.pixelColor(5, 20));
}

TEST(BuiltinCustomShapes, SeventeenDistinctShapesInTheUnitSquare) {
    const std::vector<BuiltinCustomShape>& table = builtin_custom_shapes();
    // Both calls return the same object, so the table is not rebuilt on each call and pointers to
    // its shapes can be kept.
    EXPECT_EQ(&table, &builtin_custom_shapes());
    ASSERT_EQ(table.size(), 17u);
    // Gathers the ids so that the size check after the loop fails if two shapes share one.
    std::set<std::string> ids;
    for (const BuiltinCustomShape& shape : table) {
        ids.insert(shape.id);
        EXPECT_TRUE(std::string(shape.id).starts_with("shape.builtin.")) << shape.id;
        EXPECT_EQ(shape.version, 1);
        EXPECT_TRUE(std::string(shape.folder) == "Arrows" || std::string(shape.folder) == "Symbols") << shape.id;
        const std::optional<VectorPathBounds> bounds = shape.path.bounds();
        ASSERT_TRUE(bounds.has_value()) << shape.id;
        // The small tolerance allows for rounding in computed coordinates; the shapes need not
        // fill the square, as the star's box shows below.
        EXPECT_GE(bounds->min_x, -1e-12) << shape.id;
        EXPECT_GE(bounds->min_y, -1e-12) << shape.id;
        EXPECT_LE(bounds->max_x, 1 + 1e-12) << shape.id;
        EXPECT_LE(bounds->max_y, 1 + 1e-12) << shape.id;
        for (const PathSubpath& subpath : shape.path.subpaths) {
            EXPECT_TRUE(subpath.closed) << shape.id;
            EXPECT_EQ(subpath.operation, PathCombineOp::unite) << shape.id;
            EXPECT_EQ(subpath.shape_group, 0) << shape.id;
        }
    }
    EXPECT_EQ(ids.size(), 17u);

    const BuiltinCustomShape* star = find_builtin_custom_shape("shape.builtin.star");
    ASSERT_NE(star, nullptr);
    // Tips and inner corners alternate. Anchor 0 is the top tip, and anchor 5, half way round, is
    // the inner corner straight below the centre.
    const std::vector<PathAnchor>& points = star->path.subpaths.at(0).anchors;
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points[0].x, 0.5);
    EXPECT_EQ(points[0].y, 0.0);
    EXPECT_EQ(points[5].x, 0.5);
    EXPECT_DOUBLE_EQ(points[5].y, 0.69);
    const VectorPathBounds star_bounds = *star->path.bounds();
    // The tips lie on a circle of radius 0.5 around (0.5, 0.5). The side tips reach 0.5 ± 0.5·cos
    // 18°, about 0.0245 and 0.9755, and the lower ones 0.5 + 0.5·cos 36°, about 0.9045. The star
    // is therefore not stretched to the bottom edge.
    EXPECT_NEAR(star_bounds.min_x, 0.0245, 0.001);
    EXPECT_NEAR(star_bounds.max_x, 0.9755, 0.001);
    EXPECT_NEAR(star_bounds.max_y, 0.9045, 0.001);

    const BuiltinCustomShape* arrow = find_builtin_custom_shape("shape.builtin.arrow-curved");
    ASSERT_NE(arrow, nullptr);
    const std::vector<PathAnchor>& curve = arrow->path.subpaths.at(0).anchors;
    ASSERT_EQ(curve.size(), 7u);
    EXPECT_NEAR(curve[0].x, 0.0, 1e-12);
    EXPECT_NEAR(curve[0].y, 1.0, 1e-12);
    EXPECT_NEAR(curve[3].x, 1.0, 1e-12);
    EXPECT_NEAR(curve[3].y, 0.272, 0.001);
    EXPECT_NEAR(curve[6].x, 0.231, 0.001);

    // The ring's two circles run the same way and show a hole when filled odd-even.
    const BuiltinCustomShape* ring = find_builtin_custom_shape("shape.builtin.ring");
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->path.subpaths.size(), 2u);
    // In the 40 pixel thumbnail (20, 20) is the centre, (20, 6) lies on the band and (2, 2)
    // outside the ring. Comparing pixels with each other keeps the test free of fixed colours.
    const QImage thumbnail = custom_shape_thumbnail(ring->path, 40).toImage();
    EXPECT_NE(thumbnail.pixelColor(20, 20), thumbnail.pixelColor(20, 6));
    EXPECT_EQ(thumbnail.pixelColor(20, 20), thumbnail.pixelColor(2, 2));
    EXPECT_EQ(find_builtin_custom_shape("shape.builtin.none"), nullptr);
}

}  // namespace
}  // namespace velmor::ui

// The shape pack (its reader, the shipped resource and loading it into a
// library once), CSH import into the library, the default shapes' restore
// and factory reset, and the outline an SVG file gives as a custom shape.

#include "ui/presets/custom_shape_library.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QDir>

#include <set>

#include "ui/presets/builtin_custom_shapes.h"

#include "formats/svg/svg_path_data.h"
#include "support/csh_fixture.h"

namespace velmor::ui {
namespace {

// Despite its name the outline is 512 wide and 256 high, so it becomes 1 by 0.5 after normalising.
// The control points lie on the ends of each curve, which makes the edges straight.
constexpr const char* kSquare = "M0 0 C0 0 512 0 512 0 C512 0 512 256 512 256 C512 256 0 256 0 256 Z";

// The default author is a key into the "authors" table that pack() writes, not a name to display.
[[nodiscard]] QJsonObject pack_shape(const QString& id, const QString& name, const QString& d,
                                     const QString& author = QStringLiteral("me")) {
    return QJsonObject{{"id", id}, {"name", name}, {"folder", "Animals"}, {"author", author}, {"d", d}};
}

// Wraps shapes in a pack that is valid by default. The version is a QJsonValue so that a test can
// also pass null, and the format can be replaced to check how strictly it is compared.
[[nodiscard]] QByteArray pack(const QJsonArray& shapes, const QJsonValue& version = 1,
                              const QString& format = QStringLiteral("velmor-shape-pack")) {
    return QJsonDocument(QJsonObject{{"format", format},
                                     {"version", version},
                                     {"authors", QJsonObject{{"me", "Me Myself"}}},
                                     {"shapes", shapes}})
        .toJson();
}

// Only the first and the seventh item are usable. The others fail for one reason each: an id
// outside the family, no name, a single point, no height, path data that breaks off, and a number
// in place of an object.
TEST(CustomShapePack, ReadsUsableShapesInOrderAndSkipsTheRest) {
    const QByteArray bytes = pack(QJsonArray{
        pack_shape("shape.iconpack.me.wide", "Wide", kSquare),
        pack_shape("shape.user.outside", "Outside the family", kSquare),
        pack_shape("shape.iconpack.me.nameless", "", kSquare),
        pack_shape("shape.iconpack.me.dot", "Dot", "M10 10"),
        pack_shape("shape.iconpack.me.flat", "Flat", "M0 0 C0 0 100 0 100 0 Z"),
        pack_shape("shape.iconpack.me.broken", "Broken", "M0 0 Q"),
        pack_shape("shape.iconpack.stranger.open", "Open", "M0 0 C0 0 0 100 0 100 C0 100 50 50 50 50", "stranger"),
        QJsonValue(7),
    });
    QString error;
    const std::vector<CustomShapeLibraryEntry> entries = read_bundled_custom_shapes(bytes, &error);
    // Six of the eight items were skipped, yet there is no error: that is kept for a pack that
    // cannot be used at all.
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(entries.size(), 2u);
    const CustomShapeLibraryEntry& wide = entries[0];
    EXPECT_EQ(wide.id, "shape.iconpack.me.wide");
    EXPECT_EQ(wide.shape_id, wide.id);
    EXPECT_EQ(wide.folder, "Animals");
    // The key "me" was looked up in the pack's authors table.
    EXPECT_EQ(wide.author, "Me Myself");
    EXPECT_TRUE(wide.from_pack);
    // The reader leaves the thumbnail empty, unlike sidecar entries, which have theirs after
    // loading.
    EXPECT_TRUE(wide.thumbnail.isNull());
    const VectorPathBounds box = *wide.path.bounds();
    // The outline is 512 by 256, and dividing by the longer side gives 512/512 = 1 and 256/512 =
    // 0.5.
    EXPECT_DOUBLE_EQ(box.min_x, 0.0);
    EXPECT_DOUBLE_EQ(box.max_x, 1.0);
    EXPECT_DOUBLE_EQ(box.max_y, 0.5);
    // An open outline is closed and put in the one unite group; an unknown author key shows itself.
    const CustomShapeLibraryEntry& open = entries[1];
    EXPECT_EQ(open.author, "stranger");
    ASSERT_EQ(open.path.subpaths.size(), 1u);
    EXPECT_TRUE(open.path.subpaths[0].closed);
    EXPECT_EQ(open.path.subpaths[0].shape_group, 0);
    EXPECT_EQ(open.path.subpaths[0].operation, PathCombineOp::unite);
}

// The shape in these packs is a good one, so an empty result can only come from the header or from
// text that is not JSON. Each case gives the same error text.
TEST(CustomShapePack, AnotherFormatOrVersionGivesNothing) {
    const QJsonArray shapes{pack_shape("shape.iconpack.me.wide", "Wide", kSquare)};
    const struct {
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {pack(shapes, 2), "version 2"},
        {pack(shapes, QJsonValue()), "no version"},
        {pack(shapes, 1, QStringLiteral("Velmor-Shape-Pack")), "format in other case"},
        {QByteArray("not json"), "no JSON"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_TRUE(read_bundled_custom_shapes(c.bytes, &error).empty()) << c.why;
        EXPECT_EQ(error, "not a version 1 shape pack") << c.why;
    }
    // The error argument may be left out.
    EXPECT_TRUE(read_bundled_custom_shapes(pack(shapes, 2)).empty());
}

TEST(CustomShapePack, TheShippedPackFilesItsShapesInKnownFolders) {
    QTemporaryDir folder;
    CustomShapeLibrary library(folder.path());
    QSignalSpy changed(&library, &CustomShapeLibrary::changed);
    ASSERT_TRUE(library.ensure_bundled_shapes_loaded(QStringLiteral(":/shapes/icon-pack.json")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(library.pack_loaded());
    // A pack shape may lie in one of the pack's own folders or in one of the two folders that the
    // built-in shapes use.
    QStringList known = bundled_custom_shape_folders();
    known << "Arrows"
          << "Symbols";
    std::set<QString> ids;
    for (const CustomShapeLibraryEntry& entry : library.entries()) {
        EXPECT_TRUE(entry.from_pack);
        EXPECT_TRUE(is_bundled_custom_shape_id(entry.shape_id)) << entry.shape_id.toStdString();
        EXPECT_TRUE(known.contains(entry.folder)) << entry.folder.toStdString();
        EXPECT_FALSE(entry.author.isEmpty());
        ids.insert(entry.shape_id);
    }
    EXPECT_GE(ids.size(), 8u);
    // Equal sizes mean that no shape id occurs twice in the library.
    EXPECT_EQ(ids.size(), library.entries().size());
    // Pack shapes are never written and cannot be renamed or removed.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    const QString first = library.entries().front().id;
    EXPECT_FALSE(library.rename_shape(first, "Other"));
    EXPECT_FALSE(library.remove_shape(first));
    // A second call changes nothing.
    const std::size_t count = library.entries().size();
    // False here means that nothing was loaded, not that something failed; the entries and the
    // signal count stay as they were.
    EXPECT_FALSE(library.ensure_bundled_shapes_loaded(QStringLiteral(":/shapes/icon-pack.json")));
    EXPECT_EQ(library.entries().size(), count);
    EXPECT_EQ(changed.count(), 1);
}

// A stored shape has precedence over a pack shape with the same shape id. Otherwise loading the
// pack would give two entries for one id, and lookups by shape id could find either.
TEST(CustomShapePack, AStoredShapeWithAPackIdKeepsItsPlace) {
    QTemporaryDir folder;
    CustomShapeLibrary library(folder.path());
    VectorPath path = svg::parse_svg_path_data(kSquare);
    ASSERT_TRUE(normalize_custom_shape_path(path));
    const QString mine =
        library.add_shape("Mine", path, {}, QString(), QStringLiteral("shape.iconpack.velmor.heart-plain"));
    ASSERT_FALSE(mine.isEmpty());
    ASSERT_TRUE(library.ensure_bundled_shapes_loaded(QStringLiteral(":/shapes/icon-pack.json")));
    // Counts the matches, since a lookup alone would return one entry and hide a second.
    int with_id = 0;
    for (const CustomShapeLibraryEntry& entry : library.entries()) {
        with_id += entry.shape_id == "shape.iconpack.velmor.heart-plain" ? 1 : 0;
    }
    EXPECT_EQ(with_id, 1);
    const CustomShapeLibraryEntry* kept = library.find_entry_by_shape_id("shape.iconpack.velmor.heart-plain");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id, mine);
    EXPECT_FALSE(kept->from_pack);
}

// The first attempt counts even when it fails, so the second call returns false although its path
// is the one that loads in the tests above. With nothing added there is no signal either.
TEST(CustomShapePack, AMissingResourceIsNotTriedAgain) {
    QTemporaryDir folder;
    CustomShapeLibrary library(folder.path());
    QSignalSpy changed(&library, &CustomShapeLibrary::changed);
    EXPECT_FALSE(library.ensure_bundled_shapes_loaded(QStringLiteral(":/shapes/missing.json")));
    EXPECT_FALSE(library.ensure_bundled_shapes_loaded(QStringLiteral(":/shapes/icon-pack.json")));
    EXPECT_TRUE(library.entries().empty());
    EXPECT_EQ(changed.count(), 0);
}

TEST(CustomShapePack, OnlyTheIconPackFamilyIsBundled) {
    // Only the start of the id is compared, and case matters: the bare prefix "shape.iconpack."
    // passes, while "Shape.IconPack.a.b" does not.
    const struct {
        const char* id;
        bool bundled;
    } cases[] = {{"shape.iconpack.a.b", true},   {"shape.iconpack.", true}, {"Shape.IconPack.a.b", false},
                 {"shape.builtin.heart", false}, {"shape.user.x", false},   {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(is_bundled_custom_shape_id(QString::fromLatin1(c.id)), c.bundled) << c.id;
    }
    // The size with the first and last name notices a folder that is added, dropped or moved to
    // either end of the list.
    EXPECT_EQ(bundled_custom_shape_folders().size(), 16);
    EXPECT_EQ(bundled_custom_shape_folders().front(), "Hearts and Stars");
    EXPECT_EQ(bundled_custom_shape_folders().back(), "Abstract and Ornaments");
}

struct SvgShapeFile : testing::Test {
    QTemporaryDir folder;

    // Returns the full path, ready for the reader. It uses EXPECT because it returns a value, and
    // `out` closes the file on leaving, so the caller finds it complete.
    [[nodiscard]] QString write(const QString& name, const QByteArray& bytes) const {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
};

// Each of the two path elements holds two separate outlines. The groups of the second continue
// after those of the first, giving 0 to 3; starting again at 0 would join outlines that do not
// belong together.
TEST_F(SvgShapeFile, LayersMergeWithTheirGroupsKeptApart) {
    const QString file = write("two.svg",
                               "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='400'>"
                               "<path d='M10 20 L266 20 L266 120 Z M300 20 L522 20 L522 120 Z'/>"
                               "<path d='M10 200 L100 200 L100 320 Z M200 200 L300 200 L300 300 Z'/>"
                               "</svg>");
    QString error;
    const std::optional<VectorPath> path = custom_shape_path_from_svg_file(file, error);
    ASSERT_TRUE(path.has_value()) << error.toStdString();
    std::vector<std::int32_t> groups;
    for (const PathSubpath& subpath : path->subpaths) {
        groups.push_back(subpath.shape_group);
    }
    EXPECT_EQ(groups, (std::vector<std::int32_t>{0, 1, 2, 3}));
    const VectorPathBounds box = *path->bounds();
    EXPECT_NEAR(box.min_x, 0.0, 1e-9);
    EXPECT_NEAR(box.min_y, 0.0, 1e-9);
    EXPECT_NEAR(box.max_x, 1.0, 1e-9);
    // Together the outlines span x 10 to 522 and y 20 to 320, so 512 by 300. Divided by 512 the
    // width is 1 and the height about 0.586.
    EXPECT_NEAR(box.max_y, 300.0 / 512.0, 1e-9);
}

TEST_F(SvgShapeFile, FilesWithoutOutlinesOrUnreadableAreRefused) {
    // Text gives no outline, and a horizontal line has no height, so both count as having no
    // geometry. For the broken file only the start of the message is fixed, because the reader's
    // own detail follows.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"text.svg",
         "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><text x='10' y='50'>Hi</text></svg>",
         "The SVG has no shape geometry to define"},
        {"line.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><path d='M0 50 L100 50'/></svg>",
         "The SVG has no shape geometry to define"},
        {"broken.svg", "<svg xmlns='http://www.w3.org/2000/svg'", "Could not read the SVG: "},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(custom_shape_path_from_svg_file(write(c.name, c.bytes), error).has_value()) << c.name;
        EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << c.name << ": " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(custom_shape_path_from_svg_file(folder.filePath("gone.svg"), error).has_value());
    // The message names the file without its folder.
    EXPECT_EQ(error, "Could not read gone.svg");
}

// The base class is constructed first, so `folder` exists when the library's path is built from
// it. The library has its own subfolder, which keeps its sidecars apart from the CSH files written
// beside it.
struct CshImport : SvgShapeFile {
    CustomShapeLibrary library{folder.filePath("library")};

    [[nodiscard]] QString write_csh(const QString& name, const test::CshFixture& csh) const {
        const auto& bytes = csh.bytes();
        return write(name,
                     QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    }
    // Keeps the order of `ids`, so a test can compare the order of import. Each id has to be in
    // the library, as its entry is read directly.
    [[nodiscard]] QStringList names(const QStringList& ids) const {
        QStringList out;
        for (const QString& id : ids) {
            out << library.find_entry(id)->name;
        }
        return out;
    }
};

TEST_F(CshImport, ShapesLandInAFolderNamedAfterTheFile) {
    // Only the last suffix is cut off, so my.lib.v2.csh gives the folder my.lib.v2. The blank name
    // becomes "Shape 2" after its place in the file, and the box without width is left out with a
    // note.
    const QString file = write_csh("my.lib.v2.csh", test::CshFixture(4)
                                                        .add(test::csh_box("Flag", 200, 100))
                                                        .add(test::csh_box("  ", 10, 10))
                                                        .add(test::csh_box("Flat", 0, 10))
                                                        .add(test::csh_box("Tower", 10, 40)));
    QSignalSpy changed(&library, &CustomShapeLibrary::changed);
    // The two outputs start with old content on purpose: a successful import clears the error but
    // adds its notes behind those already there.
    QString error = QStringLiteral("stale");
    QStringList notes{"earlier"};
    const QStringList ids = library.import_csh(file, error, notes);
    EXPECT_TRUE(error.isEmpty());
    // Three shapes were stored, but the import signals once for the whole file.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(names(ids), (QStringList{"Flag", "Shape 2", "Tower"}));
    EXPECT_EQ(notes, (QStringList{"earlier", "Skipped a shape with damaged or empty geometry"}));
    for (const QString& id : ids) {
        EXPECT_EQ(library.find_entry(id)->folder, "my.lib.v2");
        EXPECT_TRUE(library.find_entry(id)->shape_id.startsWith("shape.user."));
    }
    // "Flag" is 200 by 100, so its height becomes 100/200 = 0.5.
    EXPECT_NEAR(library.find_entry(ids[0])->path.bounds()->max_y, 0.5, 1e-6);
    EXPECT_EQ(QDir(library.storage_dir()).entryList({"*.json"}, QDir::Files).size(), 3);
    // A second import is a second, independent set.
    const QStringList again = library.import_csh(file, error, notes);
    ASSERT_EQ(again.size(), 3);
    for (const QString& id : again) {
        EXPECT_FALSE(ids.contains(id));
    }
    EXPECT_EQ(library.entries().size(), 6u);
}

TEST_F(CshImport, RefusedFilesStoreNothing) {
    const QString big = folder.filePath("big.csh");
    {
        QFile out(big);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // One byte above 64 MiB, so the file lies just past the limit. It is closed at the end of
        // the scope, before the import looks at it.
        ASSERT_TRUE(out.resize(64 * 1024 * 1024 + 1));
    }
    // The files are written while the table is being built, so they exist before the loop starts.
    // The last one is a proper CSH file with zero shapes and therefore gets another message than
    // the plain text.
    const struct {
        QString file;
        QString error;
    } cases[] = {
        {folder.filePath("gone.csh"), "Could not read gone.csh"},
        {big, "big.csh is larger than 64 MiB and was not imported"},
        {write("text.csh", "not a shape library"), "Not a Photoshop custom shapes file"},
        {write_csh("empty.csh", test::CshFixture(0)), "The file holds no usable shapes"},
    };
    QSignalSpy changed(&library, &CustomShapeLibrary::changed);
    for (const auto& c : cases) {
        QString error;
        QStringList notes;
        EXPECT_TRUE(library.import_csh(c.file, error, notes).isEmpty());
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(notes.isEmpty());
    }
    EXPECT_TRUE(library.entries().empty());
    EXPECT_EQ(changed.count(), 0);
}

// The file holds one shape more than is accepted. The first 10,000 are kept, the last is dropped
// with a note, and the error stays empty because the import as a whole succeeded.
TEST_F(CshImport, AnImportStopsAtTenThousandShapes) {
    test::CshFixture csh(10001);
    for (int i = 0; i < 10001; ++i) {
        csh.add(test::csh_box("s", 4, 2));
    }
    QString error;
    QStringList notes;
    const QStringList ids = library.import_csh(write_csh("many.csh", csh), error, notes);
    EXPECT_EQ(ids.size(), 10000);
    EXPECT_EQ(notes, QStringList{"Only the first 10,000 shapes of the file were imported"});
    EXPECT_TRUE(error.isEmpty());
}

struct DefaultShapes : testing::Test {
    QTemporaryDir folder;

    // Counts the files on disk, independently of what a library holds in memory.
    [[nodiscard]] int sidecars() const { return QDir(folder.path()).entryList({"*.json"}, QDir::Files).size(); }
};

TEST_F(DefaultShapes, AFirstStartWritesThemAndDeletionsStayUntilRestored) {
    {
        CustomShapeLibrary library(folder.path());
        QSignalSpy changed(&library, &CustomShapeLibrary::changed);
        // The argument is a version, and the built-in shapes all have version 1. After 0 therefore
        // means all 17, which are still missing, and after 1 means none, so the answer is true
        // even for an empty library.
        EXPECT_FALSE(library.has_all_default_shapes_introduced_after(0));
        EXPECT_TRUE(library.has_all_default_shapes_introduced_after(1));
        // Starts at -1 so that the later 0 must have been written by the call.
        int failed = -1;
        EXPECT_EQ(library.restore_default_shapes(0, &failed), 17);
        EXPECT_EQ(failed, 0);
        // One refill for the whole restore, none when nothing comes back.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(library.restore_default_shapes(0), 0);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(sidecars(), 17);
        // A default shape's entry id is its shape id, which gives the file its name.
        EXPECT_TRUE(QFileInfo::exists(folder.filePath("shape.builtin.heart.json")));
        EXPECT_TRUE(library.default_shapes_match_factory());
        ASSERT_TRUE(library.remove_shape("shape.builtin.heart"));
    }
    CustomShapeLibrary library(folder.path());
    // A new library on the same folder acts as the next start. No shape is newer than version 1,
    // so the deleted heart is not brought back; the call with 0 below does restore it, and only
    // it.
    EXPECT_EQ(library.restore_default_shapes(1), 0);
    EXPECT_EQ(library.find_entry_by_shape_id("shape.builtin.heart"), nullptr);
    EXPECT_FALSE(library.default_shapes_match_factory());
    EXPECT_EQ(library.restore_default_shapes(0), 1);
    EXPECT_NE(library.find_entry_by_shape_id("shape.builtin.heart"), nullptr);
}

TEST_F(DefaultShapes, RenamesSurviveStartsAndTheFactoryResetUndoesThem) {
    CustomShapeLibrary library(folder.path());
    library.restore_default_shapes(0);
    const BuiltinCustomShape& first = builtin_custom_shapes().front();
    const QString id = QLatin1String(first.id);
    ASSERT_TRUE(library.rename_shape(id, "Mine"));
    ASSERT_TRUE(library.set_shape_folder(id, "Elsewhere"));
    // The regular restore leaves a changed name and folder alone, because the shape itself is
    // present.
    EXPECT_EQ(library.restore_default_shapes(1), 0);
    EXPECT_EQ(library.find_entry(id)->name, "Mine");
    QSignalSpy changed(&library, &CustomShapeLibrary::changed);
    // The reset returns the number of shapes it changed. Name and folder both differed, but for
    // one shape, so the result is 1; a second reset finds nothing to do and returns 0.
    EXPECT_EQ(library.reset_default_shapes_to_factory(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(library.find_entry(id)->name, QLatin1String(first.name));
    EXPECT_EQ(library.find_entry(id)->folder, QLatin1String(first.folder));
    EXPECT_TRUE(library.default_shapes_match_factory());
    EXPECT_EQ(library.reset_default_shapes_to_factory(), 0);
}

TEST_F(DefaultShapes, AnEditedOutlineReturnsOnlyWithItsFile) {
    {
        CustomShapeLibrary library(folder.path());
        library.restore_default_shapes(0);
    }
    // Another outline in the heart's file.
    QFile file(folder.filePath("shape.builtin.heart.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    VectorPath square = svg::parse_svg_path_data(kSquare);
    // The outline is stored without being normalised, 512 by 256. The library reads it unchanged,
    // which is why the entry can be compared with `square` below.
    object["path"] = QString::fromStdString(serialize_vector_path(square));
    // Truncate removes the old content first, so no tail of it is left if the new text is shorter.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(object).toJson());
    file.close();

    CustomShapeLibrary library(folder.path());
    const BuiltinCustomShape* heart = find_builtin_custom_shape("shape.builtin.heart");
    ASSERT_EQ(library.find_entry_by_shape_id("shape.builtin.heart")->path, square);
    // A file that cannot be written keeps memory on the old outline, with no signal.
    ASSERT_TRUE(QFile::remove(file.fileName()));
    // A folder under the sidecar's name blocks the write, whatever rights the test runs with.
    ASSERT_TRUE(QDir().mkdir(file.fileName()));
    QSignalSpy changed(&library, &CustomShapeLibrary::changed);
    int failed = 0;
    // The return value counts shapes that were added, and the heart is already there. The failed
    // write therefore shows only in `failed`, while memory and disk must not drift apart.
    EXPECT_EQ(library.restore_default_shapes(1, &failed), 0);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(library.find_entry_by_shape_id("shape.builtin.heart")->path, square);
    ASSERT_TRUE(QDir().rmdir(file.fileName()));
    // The result is still 0 although the outline was put right this time. The success shows in
    // `failed`, in the one signal and in the path.
    EXPECT_EQ(library.restore_default_shapes(1, &failed), 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(library.find_entry_by_shape_id("shape.builtin.heart")->path, heart->path);
    EXPECT_TRUE(QFileInfo(file.fileName()).isFile());
}

TEST_F(DefaultShapes, AnUnwritableFolderAddsNothing) {
    // The library's folder path is occupied by a plain file, so not one sidecar can be written.
    // All 17 shapes count as failed, and none may stay in memory without a file.
    const QString blocked = folder.filePath("blocked");
    QFile plain(blocked);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    CustomShapeLibrary library(blocked);
    int failed = 0;
    EXPECT_EQ(library.restore_default_shapes(0, &failed), 0);
    EXPECT_EQ(failed, 17);
    EXPECT_TRUE(library.entries().empty());
    EXPECT_FALSE(library.has_all_default_shapes_introduced_after(0));
}

}  // namespace
}  // namespace velmor::ui

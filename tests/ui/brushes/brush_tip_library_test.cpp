/*
 * Runs the brush tip library on real temporary folders, where a tip is a PNG with its pixels and,
 * optionally, a JSON sidecar of the same base name with its settings. Some tests lay out files and
 * check the entries loaded from them; others edit through the library and read the files back.
 * Edits are judged by their return value, the entry list and the number of changed signals
 * together. Pixels come through a small cache of shared tips, apart from the entries. The last
 * tests cover coverage taken from coloured images, the thumbnail badge and a load prepared for
 * later adoption.
 */
#include "ui/brushes/brush_tip_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/comma_decimal_locale.h"
#include "ui/brushes/brush_dynamics_json.h"
#include "ui/brushes/brush_tip_images.h"

namespace velmor::ui {
namespace {

// The file is closed when the function returns, so a library built next reads all the bytes. A
// failed assertion ends this helper, not the test that called it.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the test.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A gray image whose every pixel has this value.
QImage gray(int w, int h, int value) {
    QImage image(w, h, QImage::Format_Grayscale8);
    // For an 8-bit format fill uses the lowest eight bits of the number. Those are the blue part,
    // which equals the value for 0 to 255.
    image.fill(qRgb(value, value, value));
    return image;
}

void write_png(const QString& path, const QImage& image) { ASSERT_TRUE(image.save(path, "PNG")); }

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder of its
// own. The folder is deleted with the fixture, after the libraries local to the test body are
// gone.
struct BrushTipLibraryTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(BrushTipLibraryTest, ABarePngReadsWithDefaults) {
    write_png(path("a.png"), gray(3, 2, 200));
    const BrushTipLibrary library(dir.path());
    ASSERT_EQ(library.entries().size(), 1u);
    const BrushTipEntry& entry = library.entries().front();
    // Without a sidecar, both id and name come from the base name of the file.
    EXPECT_EQ(entry.id, "a");
    EXPECT_EQ(entry.name, "a");
    EXPECT_EQ(entry.folder, "");
    EXPECT_EQ(entry.spacing, 0.25);
    EXPECT_EQ(entry.base_angle, 0.0);
    EXPECT_EQ(entry.base_roundness, 100.0);
    EXPECT_TRUE(brush_dynamics_is_default(entry.dynamics));
    EXPECT_FALSE(entry.tool_flow.has_value());
    EXPECT_FALSE(entry.tool_airbrush.has_value());
    EXPECT_EQ(entry.image_size, QSize(3, 2));
    EXPECT_EQ(entry.thumbnail.size(), QSize(48, 48));
    const QJsonObject dynamics = brush_dynamics_to_json(entry.dynamics);
    // The JSON form holds all 52 fields even when they have their default values. Adding or
    // dropping a field there breaks this count.
    EXPECT_EQ(dynamics.size(), 52);
    EXPECT_EQ(dynamics.value("sizeControl"), "global");
    EXPECT_EQ(dynamics.value("textureSeed"), 1511508451.0);
    EXPECT_EQ(dynamics.value("textureStyle"), "fineGrain");
}

TEST_F(BrushTipLibraryTest, SidecarsAreReadWithTheirRepairs) {
    struct Case {
        const char* json;
        QString name;
        double spacing;
        QString folder;
        double angle;
        double roundness;
        // Unset means that the sidecar has no such key, which is different from a stored 0 or
        // false.
        std::optional<std::int32_t> flow;
        std::optional<bool> airbrush;
    };
    // Numbers out of range go to the nearest bound: spacing 50 to 10, angle -500 to -180,
    // roundness 0 to 1, flow 150 to 100 and flow -3 to 0. A name or spacing of the wrong type
    // gives the default. A flow of 12.5 gives 100, not 12, and an airbrush value of "yes" gives
    // false, not unset. Text that is no JSON object still leaves the tip loaded, with its
    // defaults.
    const Case cases[] = {
        {R"({"name": "", "spacing": 0})", "t", 0.01, "", 0.0, 100.0, {}, {}},
        {R"({"name": 5, "spacing": "wide"})", "t", 0.25, "", 0.0, 100.0, {}, {}},
        {R"({"name": "Ink", "spacing": 50, "folder": "  Inks ", "baseAngle": -500, "baseRoundness": 0})", "Ink", 10.0,
         "Inks", -180.0, 1.0, {}, {}},
        {R"({"toolFlow": 150, "toolAirbrush": true})", "t", 0.25, "", 0.0, 100.0, 100, true},
        {R"({"toolFlow": 12.5, "toolAirbrush": "yes"})", "t", 0.25, "", 0.0, 100.0, 100, false},
        {R"({"toolFlow": -3})", "t", 0.25, "", 0.0, 100.0, 0, {}},
        {R"({"baseAngle": 45, "baseRoundness": 30, "folder": "   "})", "t", 0.25, "", 45.0, 30.0, {}, {}},
        {"not json", "t", 0.25, "", 0.0, 100.0, {}, {}},
        {"[1, 2]", "t", 0.25, "", 0.0, 100.0, {}, {}},
    };
    write_png(path("t.png"), gray(2, 2, 255));
    for (const Case& c : cases) {
        // Each round overwrites the same sidecar and builds a new library, so nothing carries over
        // from the case before.
        write_file(path("t.json"), c.json);
        const BrushTipLibrary library(dir.path());
        ASSERT_EQ(library.entries().size(), 1u) << c.json;
        const BrushTipEntry& e = library.entries().front();
        EXPECT_EQ(e.name, c.name) << c.json;
        EXPECT_EQ(e.spacing, c.spacing) << c.json;
        EXPECT_EQ(e.folder, c.folder) << c.json;
        EXPECT_EQ(e.base_angle, c.angle) << c.json;
        EXPECT_EQ(e.base_roundness, c.roundness) << c.json;
        EXPECT_EQ(e.tool_flow, c.flow) << c.json;
        EXPECT_EQ(e.tool_airbrush, c.airbrush) << c.json;
    }
}

TEST_F(BrushTipLibraryTest, ARepairSidecarReadsItsDynamicsClamped) {
    write_png(path("a.png"), gray(2, 2, 255));
    // Numbers are clamped: count 40 to 16, fade steps 0 to 1, scatter 25 to 10 and purity -3 to
    // -1. The seed 12.9 loses its fraction. The size control "direction" falls back to global, and
    // "Canvas" to the fine grain.
    write_file(path("a.json"), R"({"name": "", "spacing": 0.001, "dynamics": {"count": 40, "sizeFadeSteps": 0,
        "sizeControl": "direction", "textureSeed": 12.9, "scatter": 25, "purity": -3, "textureStyle": "Canvas"}})");
    const BrushTipLibrary library(dir.path());
    ASSERT_EQ(library.entries().size(), 1u);
    const BrushTipEntry& e = library.entries().front();
    EXPECT_EQ(e.name, "a");
    EXPECT_EQ(e.spacing, 0.01);
    EXPECT_EQ(e.dynamics.count, 16);
    EXPECT_EQ(e.dynamics.size_fade_steps, 1);
    EXPECT_EQ(e.dynamics.size_control, BrushDynamicControl::global);
    EXPECT_EQ(e.dynamics.texture_seed, 12u);
    EXPECT_EQ(e.dynamics.scatter, 10.0);
    EXPECT_EQ(e.dynamics.purity, -1.0);
    EXPECT_EQ(e.dynamics.texture_style, brush_texture_fine_grain);
    EXPECT_TRUE(brush_tip_entry_has_dynamics(e));
}

TEST_F(BrushTipLibraryTest, SidecarsWriteOnlyWhatDiffersFromTheDefaults) {
    BrushTipLibrary library(dir.path());
    BrushTipEntry entry;
    entry.id = "w";
    entry.name = "W";
    // There is no w.png here: write_sidecar takes the entry as given, needs no image for it and
    // does not add it to the list, which is still empty at the end.
    ASSERT_TRUE(library.write_sidecar(entry));
    // Name and spacing are written even when the spacing is the default. The comparison is by
    // bytes, so it also fixes the indentation and the final newline.
    EXPECT_EQ(read_file(path("w.json")), QByteArray("{\n    \"name\": \"W\",\n    \"spacing\": 0.25\n}\n"));
    // A folder of blanks trims to nothing and gets no key, and the spacing of 40 is written as 10.
    // Comparing whole objects shows that no other key slipped in.
    entry.folder = "   ";
    entry.spacing = 40.0;
    ASSERT_TRUE(library.write_sidecar(entry));
    EXPECT_EQ(QJsonDocument::fromJson(read_file(path("w.json"))).object(),
              (QJsonObject{{"name", "W"}, {"spacing", 10.0}}));
    entry.folder = " F ";
    entry.base_angle = 10.0;
    entry.base_roundness = 50.0;
    entry.dynamics.wet_edges = true;
    entry.tool_flow = 300;
    entry.tool_airbrush = false;
    ASSERT_TRUE(library.write_sidecar(entry));
    const QJsonObject written = QJsonDocument::fromJson(read_file(path("w.json"))).object();
    EXPECT_EQ(written.value("folder"), "F");
    EXPECT_EQ(written.value("baseAngle"), 10.0);
    EXPECT_EQ(written.value("baseRoundness"), 50.0);
    // One changed field, wet_edges, brings in the complete object rather than that field alone.
    EXPECT_EQ(written.value("dynamics").toObject().size(), 52);
    EXPECT_EQ(written.value("toolFlow"), 100);
    // A missing key would give an undefined value, which does not equal false. So this shows that
    // a set optional is written even when it holds false.
    EXPECT_EQ(written.value("toolAirbrush"), false);
    EXPECT_TRUE(library.entries().empty());
}

TEST_F(BrushTipLibraryTest, SidecarNumbersIgnoreACommaDecimalLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    write_png(path("n.png"), gray(1, 1, 255));
    BrushTipLibrary library(dir.path());
    // This is a copy, so the changes below reach the library only through the sidecar and the
    // refresh.
    BrushTipEntry entry = *library.find_entry("n");
    // 0.5, 12.75 and 0.125 have exact binary forms, so they can be compared without a tolerance
    // after the round trip.
    entry.spacing = 0.5;
    entry.base_angle = 12.75;
    entry.dynamics.size_jitter = 0.125;
    ASSERT_TRUE(library.write_sidecar(entry));
    const QByteArray text = read_file(path("n.json"));
    // The text itself is checked, because a writer and a reader that both used the comma would
    // still agree with each other.
    EXPECT_TRUE(text.contains("\"spacing\": 0.5")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"baseAngle\": 12.75")) << text.toStdString();
    library.refresh_from_disk();
    EXPECT_EQ(library.find_entry("n")->spacing, 0.5);
    EXPECT_EQ(library.find_entry("n")->base_angle, 12.75);
    EXPECT_EQ(library.find_entry("n")->dynamics.size_jitter, 0.125);
}

TEST_F(BrushTipLibraryTest, EntriesSortByFolderNameAndId) {
    const struct {
        const char* id;
        const char* json;
    } files[] = {{"z", R"({"name": "b", "folder": "beta"})"},  {"y", R"({"name": "b", "folder": "Alpha"})"},
                 {"x", R"({"name": "a", "folder": "alpha"})"}, {"w", R"({"name": "n"})"},
                 {"B", R"({"name": "b", "folder": "alpha"})"}, {"a", R"({"name": "b", "folder": "alpha"})"}};
    for (const auto& f : files) {
        write_png(path(QString::fromLatin1(f.id) + ".png"), gray(1, 1, 255));
        write_file(path(QString::fromLatin1(f.id) + ".json"), f.json);
    }
    const BrushTipLibrary library(dir.path());
    QStringList order;
    for (const BrushTipEntry& e : library.entries()) {
        order << e.id;
    }
    // w has no folder and comes first. x leads the next group by its name "a", although its id is
    // the last there but for y. B, a and y share the name "b", and B goes before a because
    // capitals have the lower code points. A plain comparison of folder names would have put y, in
    // "Alpha", ahead of x.
    EXPECT_EQ(order, (QStringList{"w", "x", "B", "a", "y", "z"}));
    // Names that differ only in case stay separate folders.
    EXPECT_EQ(library.folders(), (QStringList{"alpha", "Alpha", "beta"}));
}

TEST_F(BrushTipLibraryTest, LoadingSkipsWhatIsNotATip) {
    write_file(path("broken.png"), "not an image");
    // A sidecar does not rescue a PNG that cannot be decoded, and one without a PNG makes no
    // entry. The file is left on disk all the same, as checked below.
    write_file(path("broken.json"), R"({"name": "Broken"})");
    write_file(path("lonely.json"), R"({"name": "Lonely"})");
    write_png(path(".hidden.png"), gray(1, 1, 255));
    // The two names differ only in case and must give two tips, which takes a file system that
    // respects case.
    write_png(path("Case.png"), gray(1, 1, 255));
    write_png(path("case.png"), gray(1, 1, 255));
    // Over the side cap: refused before it is decoded.
    write_png(path("huge.png"), gray(kMaxBrushTipSide + 1, 1, 255));
    // A chunk that claims 2 GB past the end of the file: refused before libpng allocates it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/images/png-text-chunk-past-end.png"),
                            path("damaged.png")));
    const BrushTipLibrary library(dir.path());
    QStringList ids;
    for (const BrushTipEntry& e : library.entries()) {
        ids << e.id;
    }
    // Sorted here because this test is about which tips load, not about their order.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"Case", "case"}));
    EXPECT_TRUE(QFile::exists(path("broken.json")));
    EXPECT_EQ(library.tip("huge"), nullptr);

    const BrushTipLibrary missing(dir.filePath("nowhere"));
    EXPECT_TRUE(missing.entries().empty());
    EXPECT_TRUE(missing.disk_signature().isEmpty());
}

TEST_F(BrushTipLibraryTest, TipsResolveThroughABoundedCache) {
    // t0 and sixteen more: reading the sixteen pushes t0 out of the cache. The gray of tip i is 10
    // + i, so a mixed-up tip would show in its mask.
    for (int i = 0; i < 17; ++i) {
        write_png(path(QStringLiteral("t%1.png").arg(i)), gray(2, 1, 10 + i));
        write_file(path(QStringLiteral("t%1.json").arg(i)), R"({"spacing": 0.5})");
    }
    const BrushTipLibrary library(dir.path());
    // An empty, a built-in and an unknown id all give null, so a caller has to handle the built-in
    // tips itself.
    EXPECT_EQ(library.tip(""), nullptr);
    EXPECT_EQ(library.tip("builtin.round"), nullptr);
    EXPECT_EQ(library.tip("unknown"), nullptr);
    const std::shared_ptr<const BrushTip> first = library.tip("t0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->spacing, 0.5);
    EXPECT_EQ(first->mask, (std::vector<std::uint8_t>{10, 10}));
    // Compares pointers: the second call hands out the same object instead of decoding the file
    // again.
    EXPECT_EQ(library.tip("t0"), first);
    // A cached tip outlives its file.
    ASSERT_TRUE(QFile::remove(path("t0.png")));
    EXPECT_EQ(library.tip("t0"), first);
    for (int i = 1; i < 17; ++i) {
        EXPECT_NE(library.tip(QStringLiteral("t%1").arg(i)), nullptr);
    }
    // t0 fell out of the cache: its missing file now gives null, every time,
    // until the file is back.
    EXPECT_EQ(library.tip("t0"), nullptr);
    // The failure is not remembered. Once the file is back, the next call finds it without a
    // refresh.
    EXPECT_EQ(library.tip("t0"), nullptr);
    write_png(path("t0.png"), gray(2, 1, 99));
    const std::shared_ptr<const BrushTip> again = library.tip("t0");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->mask, (std::vector<std::uint8_t>{99, 99}));
    // The pointer held since the start keeps its own pixels. Neither the eviction nor the new file
    // changes them.
    EXPECT_EQ(first->mask, (std::vector<std::uint8_t>{10, 10}));
}

TEST_F(BrushTipLibraryTest, AnotherProcessEditingASidecarIsNoticedByTheNextRefresh) {
    write_png(path("a.png"), gray(2, 2, 255));
    BrushTipLibrary library(dir.path());
    ASSERT_NE(library.tip("a"), nullptr);
    const QByteArray before = library.disk_signature();
    EXPECT_EQ(preset_storage_signature(dir.path()), before);
    QProcess writer;
    // A separate process does the writing, so the library can learn of it only from the disk. The
    // path stands between single quotes and so must not contain one.
    writer.start("sh", {"-c", QStringLiteral("printf '{\"name\": \"Edited\", \"spacing\": 2}' > '%1'")
                                  .arg(path("a.json"))});
    ASSERT_TRUE(writer.waitForFinished());
    ASSERT_EQ(writer.exitCode(), 0);
    // The library still holds the signature of its last load. The difference between the two is
    // how an outside change is noticed.
    EXPECT_NE(preset_storage_signature(dir.path()), library.disk_signature());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    library.refresh_from_disk();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(library.entries().front().name, "Edited");
    // The tip was cached before the edit, so the refresh must not leave the old spacing in use.
    EXPECT_EQ(library.tip("a")->spacing, 2.0);
    // The refresh also takes over the new signature; otherwise the same change would be found
    // again each time.
    EXPECT_EQ(library.disk_signature(), preset_storage_signature(dir.path()));
}

TEST_F(BrushTipLibraryTest, AddingCropsToThePaintedPixelsAndStoresGray8) {
    // Neither level of this folder exists yet; adding the first tip creates both.
    BrushTipLibrary library(dir.filePath("new/brushes"));
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    QImage image = gray(2, 2, 0);
    // One painted pixel in a 2 × 2 image, so the crop leaves 1 × 1.
    image.setPixel(1, 0, qRgb(255, 255, 255));
    const QString id = library.add_tip("T", image, 0.25, QString());
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(changed.count(), 1);
    const QByteArray png = read_file(library.png_path(id));
    // Makes sure that the offsets up to 25 used below exist.
    ASSERT_GE(png.size(), 26);
    EXPECT_EQ(png.mid(12, 4), "IHDR");
    // Width and height, four bytes each with the high byte first: both are 1. The two bytes after
    // them are the bit depth, 8, and the colour type, 0 for gray.
    EXPECT_EQ(png.mid(16, 8), QByteArray::fromHex("0000000100000001"));
    EXPECT_EQ(static_cast<int>(png[24]), 8);
    EXPECT_EQ(static_cast<int>(png[25]), 0);
    EXPECT_EQ(read_file(library.json_path(id)), QByteArray("{\n    \"name\": \"T\",\n    \"spacing\": 0.25\n}\n"));
    EXPECT_EQ(library.find_entry(id)->image_size, QSize(1, 1));
    EXPECT_EQ(library.tip(id)->mask, (std::vector<std::uint8_t>{255}));

    // Same name twice: two tips.
    const QString second = library.add_tip(QStringLiteral("\u2067T\u2069"), image, 0.25, "  Inks  ");
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, id);
    EXPECT_EQ(library.find_entry(second)->name, "T");
    EXPECT_EQ(library.find_entry(second)->folder, "Inks");
}

TEST_F(BrushTipLibraryTest, AddingRefusesEmptyAndOversizedTips) {
    const QString folder = dir.filePath("brushes");
    BrushTipLibrary library(folder);
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    EXPECT_TRUE(library.add_tip("black", gray(8, 8, 0), 0.25, {}).isEmpty());
    EXPECT_TRUE(library.add_tip("null", QImage(), 0.25, {}).isEmpty());
    // The refusal comes before the folder is created, so a failed first add leaves nothing behind.
    EXPECT_FALSE(QDir(folder).exists());
    // Wider than a tip may be, yet accepted: only columns 300 to 399 are painted, and the size is
    // judged after cropping to 100 × 20.
    QImage wide = gray(5000, 20, 0);
    for (int y = 0; y < 20; ++y) {
        for (int x = 300; x < 400; ++x) {
            wide.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    const QString id = library.add_tip("wide", wide, 0.25, {});
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(QImage(library.png_path(id)).size(), QSize(100, 20));
    QImage too_wide = gray(5000, 2, 0);
    too_wide.setPixel(10, 0, qRgb(255, 255, 255));
    // The painted pixels span columns 10 to 4106, which is 4097 columns, so cropping does not
    // bring this one within the limit.
    too_wide.setPixel(10 + 4096, 1, qRgb(255, 255, 255));
    EXPECT_TRUE(library.add_tip("too wide", too_wide, 0.25, {}).isEmpty());
    EXPECT_EQ(changed.count(), 1);
    // Two files, the PNG and the sidecar of the one accepted tip.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

TEST_F(BrushTipLibraryTest, EditsWriteTheSidecarBeforeTheList) {
    BrushTipLibrary library(dir.path());
    const QString id = library.add_tip("one", gray(2, 2, 255), 0.25, {});
    ASSERT_FALSE(id.isEmpty());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);

    // A blank name and an unknown id are both refused without a signal; the count of 1 below
    // belongs to the rename that worked.
    EXPECT_FALSE(library.rename_tip(id, "   "));
    EXPECT_FALSE(library.rename_tip("nobody", "x"));
    EXPECT_TRUE(library.rename_tip(id, " Two "));
    EXPECT_EQ(library.find_entry(id)->name, "Two");
    EXPECT_EQ(changed.count(), 1);

    EXPECT_TRUE(library.set_tip_folder(id, "Inks"));
    EXPECT_EQ(changed.count(), 2);
    // After trimming this is the folder already set. The call succeeds but sends no signal, while
    // a change of case alone, as below, counts as a change.
    EXPECT_TRUE(library.set_tip_folder(id, " Inks "));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(library.set_tip_folder(id, "inks"));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(library.find_entry(id)->folder, "inks");

    const std::shared_ptr<const BrushTip> cached = library.tip(id);
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(library.set_tip_spacing(id, 0.0));
    EXPECT_EQ(library.find_entry(id)->spacing, 0.01);
    EXPECT_EQ(library.tip(id)->spacing, 0.01);
    // A spacing edit gives the library another tip object. A holder of the old pointer, such as a
    // stroke under way, keeps 0.25.
    EXPECT_EQ(cached->spacing, 0.25);

    BrushDynamics dynamics;
    dynamics.scatter = 2.0;
    // The angle of 400 stops at 360 and the roundness of 0 at 1, the same lower bound as when a
    // sidecar is read.
    EXPECT_TRUE(library.set_tip_dynamics(id, dynamics, 400.0, 0.0));
    const BrushTipEntry* entry = library.find_entry(id);
    EXPECT_EQ(entry->base_angle, 360.0);
    EXPECT_EQ(entry->base_roundness, 1.0);
    EXPECT_EQ(entry->dynamics.scatter, 2.0);

    // A second library knows only the files, so it shows that the edits reached the disk and not
    // just the list in memory.
    const BrushTipLibrary reread(dir.path());
    const BrushTipEntry* stored = reread.find_entry(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name, "Two");
    EXPECT_EQ(stored->folder, "inks");
    EXPECT_EQ(stored->spacing, 0.01);
    EXPECT_EQ(stored->base_angle, 360.0);
    EXPECT_TRUE(persisted_dynamics_equal(stored->dynamics, dynamics));

    // A failed write (a folder stands where the sidecar goes) leaves the
    // entry as it was.
    ASSERT_TRUE(QFile::remove(library.json_path(id)));
    // A folder in the way makes the write fail for any user, while file permissions would not stop
    // an administrator.
    ASSERT_TRUE(QDir().mkdir(library.json_path(id)));
    changed.clear();
    EXPECT_FALSE(library.rename_tip(id, "Three"));
    EXPECT_FALSE(library.set_tip_spacing(id, 3.0));
    EXPECT_EQ(library.find_entry(id)->name, "Two");
    EXPECT_EQ(library.find_entry(id)->spacing, 0.01);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(BrushTipLibraryTest, RemovingDeletesFilesOnce) {
    BrushTipLibrary library(dir.path());
    const QString a = library.add_tip("a", gray(1, 1, 255), 0.25, {});
    const QString b = library.add_tip("b", gray(1, 1, 255), 0.25, {});
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    EXPECT_FALSE(library.remove_tip("nobody"));
    // The repeated id counts once and the unknown one not at all. The whole batch sends one
    // signal, and a batch that removes nothing sends none.
    EXPECT_EQ(library.remove_tips({a, a, "nobody"}), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(QFile::exists(library.png_path(a)));
    EXPECT_FALSE(QFile::exists(library.json_path(a)));
    EXPECT_EQ(library.remove_tips({"nobody"}), 0);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(library.remove_tip(b));
    EXPECT_TRUE(library.entries().empty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(BrushTipLibraryTest, AbrImportReportsItsFailures) {
    BrushTipLibrary library(dir.path());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    // Both out parameters start filled, to show what a failed import does to them: the error is
    // replaced, and the notes stay as they were.
    QString error = "stale";
    QList<QString> notes{"kept"};
    EXPECT_TRUE(library.import_abr(dir.filePath("sub/missing.abr"), error, notes).isEmpty());
    // The message names the file without its folder.
    EXPECT_EQ(error, "Could not open \"missing.abr\".");
    // This file opens but holds only four bytes, so the import gets past the opening and fails for
    // want of brushes.
    write_file(path("brushes.abr"), QByteArray::fromHex("000a0002"));
    EXPECT_TRUE(library.import_abr(path("brushes.abr"), error, notes).isEmpty());
    EXPECT_EQ(error, "The file contains no sampled (bitmap) brushes");
    EXPECT_EQ(notes, QList<QString>{"kept"});
    EXPECT_EQ(changed.count(), 0);
}

TEST(BrushCoverage, DarkPaintCoversAndAlphaAndMaskScaleIt) {
    // Coverage is the darkness, 255 minus the gray value, scaled by alpha and then by the mask.
    // Gray 128 gives 127, and black with an alpha or a mask of 128 gives 128. Mask values are
    // clamped first: 300 acts as 255 and -5 as 0.
    const struct {
        QRgb pixel;
        int mask;  // -1: none
        int expected;
    } cases[] = {{qRgba(0, 0, 0, 255), -1, 255},   {qRgba(255, 255, 255, 255), -1, 0}, {qRgba(0, 0, 0, 128), -1, 128},
                 {qRgba(128, 128, 128, 255), -1, 127}, {qRgba(0, 0, 0, 255), 128, 128},  {qRgba(0, 0, 0, 255), 300, 255},
                 {qRgba(0, 0, 0, 255), -5, 0}};
    for (const auto& c : cases) {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, c.pixel);
        // Left empty, the function stands for no mask. The marker -1 is taken for that, so the
        // negative case uses -5.
        std::function<int(int, int)> mask;
        if (c.mask != -1) {
            mask = [m = c.mask](int, int) { return m; };
        }
        const QImage coverage = brush_coverage_from_image(image, mask);
        ASSERT_EQ(coverage.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(coverage.constScanLine(0)[0], c.expected) << std::hex << c.pixel << " " << c.mask;
    }
    EXPECT_TRUE(brush_coverage_from_image(QImage(), {}).isNull());
}

TEST(BrushTipBadge, SitsTwoPixelsInsideTheCorner) {
    BrushTipEntry entry;
    QImage white(48, 48, QImage::Format_ARGB32);
    white.fill(Qt::white);
    // QPixmap needs a QGuiApplication, so the test program must have created one before this runs.
    entry.thumbnail = QPixmap::fromImage(white);
    // An entry with default settings gets no badge, and its thumbnail comes back unchanged.
    EXPECT_EQ(brush_tip_thumbnail_with_badge(entry).toImage(), entry.thumbnail.toImage());
    entry.base_roundness = 50.0;
    const QImage badge = brush_tip_thumbnail_with_badge(entry).toImage();
    // Diameter 12 from (34, 34): its centre is blue, outside it stays white.
    EXPECT_EQ(badge.pixel(40, 40), qRgb(47, 117, 189));
    // The badge covers 34 up to but not including 46 on both axes. Column 33 is the last one
    // before it, and 47 lies in the two-pixel gap at the edge.
    EXPECT_EQ(badge.pixel(33, 40), qRgb(255, 255, 255));
    EXPECT_EQ(badge.pixel(47, 47), qRgb(255, 255, 255));
    // The badge is painted on a copy; the thumbnail in the entry stays clean for later use.
    EXPECT_EQ(entry.thumbnail.toImage().pixel(40, 40), qRgb(255, 255, 255));
}

TEST_F(BrushTipLibraryTest, AnOffThreadLoadIsAdoptedWithItsThumbnails) {
    write_png(path("a.png"), gray(4, 4, 255));
    write_png(path("b.png"), gray(4, 4, 128));
    bool prepared = false;
    // The callback gets the library before the result is put together, so the tip it adds is among
    // the entries: two files on disk, three entries in the load.
    BrushTipLibraryLoad load = BrushTipLibrary::load_off_gui_thread(dir.path(), [&](BrushTipLibrary& library) {
        prepared = true;
        EXPECT_FALSE(library.add_tip_internal("c", gray(2, 2, 255), 0.25, {}, BrushDynamics{}, 0, 100, {}, {}, "c")
                         .isEmpty());
    });
    EXPECT_TRUE(prepared);
    ASSERT_EQ(load.entries.size(), 3u);
    ASSERT_EQ(load.thumbnails.size(), 3u);
    // QPixmap belongs to the GUI thread, so the entries come without thumbnails, and the images
    // travel in a second list with the same order.
    EXPECT_TRUE(load.entries[0].thumbnail.isNull());
    EXPECT_FALSE(load.thumbnails[0].isNull());
    // The preparation's writes are not an outside change.
    EXPECT_EQ(load.disk_signature, preset_storage_signature(dir.path()));
    // Leaves one thumbnail fewer than entries. Adoption pairs them by index, so the third entry
    // must end up without one rather than read past the end of the list.
    load.thumbnails.pop_back();
    // The load is moved from here and must not be used afterwards. The caller owns the returned
    // library.
    std::unique_ptr<BrushTipLibrary> adopted(BrushTipLibrary::from_load(std::move(load), nullptr));
    ASSERT_EQ(adopted->entries().size(), 3u);
    EXPECT_EQ(adopted->entries()[0].thumbnail.size(), QSize(48, 48));
    EXPECT_TRUE(adopted->entries()[2].thumbnail.isNull());
    EXPECT_EQ(adopted->storage_dir(), dir.path());
}

}  // namespace
}  // namespace velmor::ui

// The factory pattern set: the photo textures decoded from the resources, the
// roster restored by version, duplicates of factory files removed, and the
// comparison with and reset to the factory state.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <string>

#include "core/model/builtin_pattern_presets.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/presets/preset_helpers.h"

namespace velmor::ui {
namespace {

// Checks the factory patterns first through the lookup functions and then through PatternLibrary
// on temporary folders. The library tests start from restore_default_patterns, which writes a PNG
// and a JSON sidecar per pattern, and then change the files or the library and look at what a
// reset or duplicate removal does. Where the state on disk matters, a second library is opened on
// the same folder or the first one is reloaded. The changed signal is counted along the way,
// because a batch must announce itself once and a run without effect not at all.
const QString kBurlap = QStringLiteral("f0705a00-0010-4c8b-9e3d-2a5b6c77e010");
const QString kCheckerboard = QStringLiteral("c4a11e00-0001-4b1d-9c3e-7a7c9e55b001");
const QString kPolkaDots = QStringLiteral("c4a11e00-0003-4b1d-9c3e-7a7c9e55b003");

// The library takes ids as QString and the lookup functions as std::string, so ids cross over
// here.
std::string utf8(const QString& text) { return text.toStdString(); }

// The file is closed when it goes out of scope, so the bytes are on disk once this returns. A
// failed ASSERT ends only this function and the calling test goes on.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PhotoTexturePatterns, EveryTextureDecodesAsAnOpaque512Tile) {
    for (const PhotoPatternPreset& preset : photo_pattern_presets()) {
        const std::optional<PatternResource> resource = photo_pattern_resource(preset.id);
        // Has to stop the test, as the resource is dereferenced from here on.
        ASSERT_TRUE(resource.has_value()) << preset.resource_file;
        EXPECT_EQ(resource->id, preset.id);
        EXPECT_EQ(resource->name, preset.name);
        EXPECT_EQ(resource->origin, 1);
        // The size is asserted before the pixel at (511, 511) is read, which would lie outside a
        // smaller tile.
        ASSERT_EQ(resource->pixels.width(), 512);
        ASSERT_EQ(resource->pixels.height(), 512);
        EXPECT_EQ(resource->pixels.format(), PixelFormat::rgba8());
        EXPECT_EQ(resource->pixels.pixel(511, 511)[3], 255);
        EXPECT_FALSE(pattern_tile_is_unrenderable(resource->pixels));
    }
    // The image in the resources has no alpha channel of its own, while the decoded tile is RGBA.
    // The alpha of 255 checked above therefore comes from the conversion.
    const QImage file(QStringLiteral(":/velmor/textures/hessian_230.png"));
    EXPECT_EQ(file.format(), QImage::Format_RGB32);
    EXPECT_FALSE(file.hasAlphaChannel());
}

// Ids match by case and full length: the same id in upper case, cut from 36 to 35 characters or
// lengthened to 37 finds nothing. The checkerboard id counts as bundled but not as a photo
// texture, so the bundled lookup covers both families and the photo lookup just its own.
TEST(PhotoTexturePatterns, IdsAreExactAndTheFamiliesResolveApart) {
    const struct {
        std::string id;
        bool photo;
        bool bundled;
    } cases[] = {
        {utf8(kBurlap), true, true},
        {utf8(kBurlap.toUpper()), false, false},
        {utf8(kBurlap.left(35)), false, false},
        {utf8(kBurlap + QLatin1Char('0')), false, false},
        {utf8(kCheckerboard), false, true},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(photo_pattern_resource(c.id).has_value(), c.photo) << c.id;
        EXPECT_EQ(is_bundled_pattern_id(c.id), c.bundled) << c.id;
        // The yes-or-no test and the lookup must agree, so that an id reported as bundled can also
        // be loaded.
        EXPECT_EQ(bundled_pattern_resource(c.id).has_value(), c.bundled) << c.id;
    }
    const std::optional<PatternResource> checkerboard = bundled_pattern_resource(utf8(kCheckerboard));
    ASSERT_TRUE(checkerboard.has_value());
    EXPECT_EQ(checkerboard->name, "Checkerboard");
    EXPECT_EQ(checkerboard->pixels.width(), 16);
}

// GoogleTest builds a new fixture for each test, so each starts with an empty folder, which is
// removed with the fixture.
struct FactoryPatternsTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

// Version 0 restores all 32 patterns and version 1 restores 20, so 12 belong to version 1 and 20
// to version 2. Nothing is newer than version 2.
TEST_F(FactoryPatternsTest, RestoreAddsWhatIsNewerThanTheVersion) {
    const struct {
        int version;
        std::size_t added;
    } cases[] = {{0, 32}, {1, 20}, {2, 0}};
    for (const auto& c : cases) {
        // Each case needs its own folder, since patterns restored by an earlier case would be
        // found and not added again.
        QTemporaryDir folder;
        PatternLibrary library(folder.path());
        QSignalSpy changed(&library, &PatternLibrary::changed);
        EXPECT_EQ(library.restore_default_patterns(c.version), static_cast<int>(c.added)) << c.version;
        EXPECT_EQ(library.entries().size(), c.added);
        // One signal for the whole batch, however many patterns were added, and none when the run
        // added nothing.
        EXPECT_EQ(changed.count(), c.added > 0 ? 1 : 0);
        EXPECT_TRUE(library.has_all_default_patterns_introduced_after(c.version));
        // A second run finds them all and adds nothing.
        EXPECT_EQ(library.restore_default_patterns(c.version), 0);
    }
}

TEST_F(FactoryPatternsTest, RestoredPatternsKeepTheirIdsPixelsAndFolders) {
    PatternLibrary library(dir.path());
    ASSERT_EQ(library.restore_default_patterns(0), 32);
    const PatternLibraryEntry* burlap = library.find_entry_by_pattern_id(kBurlap);
    ASSERT_NE(burlap, nullptr);
    // A restored pattern's entry id equals its pattern id, which is why find_entry, png_path and
    // json_path can be called with the factory ids in these tests.
    EXPECT_EQ(burlap->id, kBurlap);
    EXPECT_EQ(burlap->name, u"Burlap");
    EXPECT_EQ(burlap->folder, photo_patterns_folder_name());
    EXPECT_EQ(burlap->size, QSize(512, 512));
    // The lambda returns a value, so it has to use EXPECT: an ASSERT compiles only in a function
    // returning void.
    const QJsonObject sidecar = [&] {
        QFile file(library.json_path(kBurlap));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    EXPECT_EQ(sidecar.value("id").toString(), kBurlap);
    // The file is already named after the pattern id, and the sidecar carries no separate source
    // id.
    EXPECT_FALSE(sidecar.contains("sourceId"));
    const PatternLibraryEntry* dots = library.find_entry_by_pattern_id(kPolkaDots);
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->folder, default_patterns_folder_name());
    EXPECT_EQ(default_patterns_folder_name(), u"Velmor Defaults");
    EXPECT_EQ(photo_patterns_folder_name(), u"Textures");
    // A fresh library reads back the factory pixels.
    PatternLibrary reread(dir.path());
    const std::optional<PatternResource> resource = reread.resource(kPolkaDots);
    ASSERT_TRUE(resource.has_value());
    EXPECT_TRUE(presets::pattern_tiles_equal(resource->pixels, generate_builtin_pattern_tile(utf8(kPolkaDots))));
    // A fixed value next to the comparison with the generator: if the generator itself changed,
    // stored and generated tiles would still agree and this line would fail.
    EXPECT_EQ(resource->pixels.pixel(8, 8)[0], 60);
    EXPECT_TRUE(reread.default_patterns_match_factory());
}

TEST_F(FactoryPatternsTest, AStopTestEndsTheRunAndKeepsWhatWasAdded) {
    PatternLibrary library(dir.path());
    // The stop test is asked before the first pattern is added, so one that is true at once leaves
    // the library empty.
    EXPECT_EQ(library.restore_default_patterns(0, [] { return true; }), 0);
    EXPECT_TRUE(library.entries().empty());
    int asked = 0;
    QSignalSpy changed(&library, &PatternLibrary::changed);
    // The first three calls return false and let one pattern through each; the fourth sees 4 > 3
    // and stops the run, so three are kept.
    EXPECT_EQ(library.restore_default_patterns(0, [&] { return ++asked > 3; }), 3);
    EXPECT_EQ(library.entries().size(), 3U);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(library.has_all_default_patterns_introduced_after(0));
    // Nothing is newer than version 2, so this holds even with 29 of the 32 patterns absent.
    EXPECT_TRUE(library.has_all_default_patterns_introduced_after(2));
}

// The trap the version key must avoid: when factory tiles cannot be stored
// the library does not claim to hold them.
TEST_F(FactoryPatternsTest, FactoryPatternsThatCannotBeStoredAreNotClaimed) {
    write_file(path("file"), "in the way");
    // The parent of the library's folder is a regular file, so the folder cannot be created and
    // each write fails.
    PatternLibrary library(path("file") + QStringLiteral("/patterns"));
    // The count covers what was stored, not what was tried.
    EXPECT_EQ(library.restore_default_patterns(0), 0);
    EXPECT_FALSE(library.has_all_default_patterns_introduced_after(0));
    EXPECT_FALSE(library.has_all_default_patterns_introduced_after(1));
    EXPECT_FALSE(library.default_patterns_match_factory());
}

TEST_F(FactoryPatternsTest, ResetRewritesOnlyWhatDiffers) {
    PatternLibrary library(dir.path());
    ASSERT_EQ(library.restore_default_patterns(0), 32);
    ASSERT_TRUE(library.default_patterns_match_factory());
    // With all patterns as delivered the reset has nothing to write and returns 0.
    EXPECT_EQ(library.reset_default_patterns_to_factory(), 0);

    // A renamed factory pattern: only its sidecar is written.
    ASSERT_TRUE(library.rename_pattern(kCheckerboard, QStringLiteral("Mine")));
    // Taken after the rename and before the reset, so it shows whether the reset itself touched
    // the PNG.
    const QDateTime png_time = QFileInfo(library.png_path(kCheckerboard)).lastModified();
    EXPECT_FALSE(library.default_patterns_match_factory());
    QSignalSpy changed(&library, &PatternLibrary::changed);
    EXPECT_EQ(library.reset_default_patterns_to_factory(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(library.find_entry(kCheckerboard)->name, u"Checkerboard");
    EXPECT_EQ(QFileInfo(library.png_path(kCheckerboard)).lastModified(), png_time);
    EXPECT_TRUE(library.default_patterns_match_factory());

    // Other pixels in the PNG: only the PNG is written, size and cache follow.
    QImage other(3, 5, QImage::Format_RGBA8888);
    other.fill(Qt::red);
    ASSERT_TRUE(other.save(library.png_path(kPolkaDots)));
    // The PNG was replaced behind the library's back, so the library must read the folder again
    // before it can see the difference.
    library.reload();
    ASSERT_EQ(library.find_entry(kPolkaDots)->size, QSize(3, 5));
    const QByteArray sidecar_before = [&] {
        QFile file(library.json_path(kPolkaDots));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    EXPECT_FALSE(library.default_patterns_match_factory());
    EXPECT_EQ(library.reset_default_patterns_to_factory(), 1);
    EXPECT_EQ(library.find_entry(kPolkaDots)->size, QSize(32, 32));
    EXPECT_TRUE(library.default_patterns_match_factory());
    QFile sidecar(library.json_path(kPolkaDots));
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    // The sidecar is compared byte for byte, so even a rewrite with the same values in another
    // layout would be noticed.
    EXPECT_EQ(sidecar.readAll(), sidecar_before);

    // A deleted factory pattern does not come back through a reset.
    ASSERT_TRUE(library.remove_pattern(kBurlap));
    EXPECT_EQ(library.reset_default_patterns_to_factory(), 0);
    EXPECT_EQ(library.find_entry_by_pattern_id(kBurlap), nullptr);
    // The reset leaves the missing pattern alone, yet the comparison counts it as a difference.
    // After a reset the library can therefore still fail to match the factory state.
    EXPECT_FALSE(library.default_patterns_match_factory());
}

// A file is a duplicate only if pattern id, name, folder and pixels all agree with the factory
// pattern. Both copies have the same PNG and id, but the one named "Other" counts as the user's
// own and stays.
TEST_F(FactoryPatternsTest, DuplicateRemovalKeepsTheFileNamedAfterTheId) {
    {
        // The block ends this library before files are added by hand; the one opened later reads
        // the finished folder.
        PatternLibrary library(dir.path());
        ASSERT_EQ(library.restore_default_patterns(0), 32);
    }
    const auto copy_files = [&](const QString& stem, const QByteArray& sidecar) {
        ASSERT_TRUE(QFile::copy(path(kCheckerboard + ".png"), path(stem + ".png")));
        write_file(path(stem + ".json"), sidecar);
    };
    const QByteArray same = QJsonDocument(QJsonObject{{"id", kCheckerboard},
                                                      {"name", "Checkerboard"},
                                                      {"folder", default_patterns_folder_name()}})
                                .toJson();
    const QByteArray renamed = QJsonDocument(QJsonObject{{"id", kCheckerboard},
                                                         {"name", "Other"},
                                                         {"folder", default_patterns_folder_name()}})
                                   .toJson();
    copy_files(QStringLiteral("old-copy"), same);
    copy_files(QStringLiteral("renamed-copy"), renamed);
    PatternLibrary library(dir.path());
    QSignalSpy changed(&library, &PatternLibrary::changed);
    // The count is in patterns and not in files: the PNG and the sidecar of "old-copy" go together
    // and count as 1.
    EXPECT_EQ(library.remove_duplicate_default_pattern_files(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(QFile::exists(path("old-copy.png")));
    EXPECT_FALSE(QFile::exists(path("old-copy.json")));
    EXPECT_TRUE(QFile::exists(path(kCheckerboard + ".png")));
    EXPECT_TRUE(QFile::exists(path("renamed-copy.png")));
    // The renamed copy still shares the pattern id, and the lookup must settle on the entry whose
    // file bears that id.
    EXPECT_EQ(library.find_entry_by_pattern_id(kCheckerboard)->id, kCheckerboard);
    // A second run finds nothing more, so the renamed copy is not taken for a duplicate later
    // either.
    EXPECT_EQ(library.remove_duplicate_default_pattern_files(), 0);
}

}  // namespace
}  // namespace velmor::ui

// The asset library on temporary folders: the index, the rebuild from the
// PSD files, edits that save before they stay, names, thumbnails, payloads,
// the background load, check and adds, the thumbnail cache, and the PSD files it keeps read back
// with psd-tools.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QCoreApplication>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/write_options.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "ui/presets/asset_library.h"
#include "ui/presets/asset_thumbnail_cache.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Layers are added from the bottom up, so the last name is the top layer. Every byte is 180, alpha
// included, so each layer leaves something visible in a thumbnail.
Document layered(int width, int height, std::initializer_list<const char*> names) {
    Document document(width, height, PixelFormat::rgba8());
    for (const char* name : names) {
        PixelBuffer pixels(width, height, PixelFormat::rgba8());
        std::fill(pixels.data().begin(), pixels.data().end(), 180);
        document.add_pixel_layer(name, pixels);
    }
    return document;
}

std::vector<std::uint8_t> psd_bytes(const Document& document) {
    return psd::DocumentIo::write_layered_rgb8(document, psd::WriteOptions{});
}

// What a background add's encoder returns: the PSD bytes, the thumbnail and an error text. With an
// error given, the other two stay empty, which plays a failed encode.
AssetLibrary::EncodedAsset encoded(const Document& document, const QString& error = {}) {
    if (!error.isEmpty()) {
        return {{}, {}, error};
    }
    return {psd_bytes(document), render_asset_thumbnail(document), {}};
}

// An id is 32 characters long. With a lower-case hexadecimal digit the result is a valid one;
// tests pass 'A' or 'E' to get an id of the right length that is refused.
QString id_of(char digit) { return QString(32, QLatin1Char(digit)); }

// Each test works in a subfolder of its own temporary folder. The subfolder does not exist until
// write or the library creates it, so the tests also cover a first run.
struct AssetLibraryTest : ::testing::Test {
    QTemporaryDir dir;
    QString folder() const { return dir.filePath("assets"); }
    void write(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(folder());
        QFile file(folder() + "/" + name);
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void write_index(const QJsonObject& root) { write("index.json", QJsonDocument(root).toJson()); }
};

TEST_F(AssetLibraryTest, WithoutAnIndexTheSignedPsdFilesFormDefaultOldestFirst) {
    // The signature and 20 zero bytes, 24 in all. This is no complete PSD, but the rebuild looks
    // only at the signature and the file name.
    const QByteArray psd = QByteArray("8BPS") + QByteArray(20, '\0');
    write(id_of('b') + ".psd", psd);
    write(id_of('a') + ".psd", psd);
    // Three files that must be left out: a valid id with another signature, the right signature
    // under a name that is not an id, and an id in upper case.
    write(id_of('c') + ".psd", "GIF89a");
    write("notes.psd", psd);
    write(id_of('A') + ".psd", psd);
    const QDateTime now = QDateTime::currentDateTime();
    // File b is made 30 seconds old and a 10, so the order by age, b then a, is the reverse of the
    // order by name.
    for (const auto& [digit, age] : {std::pair{'b', 30}, std::pair{'a', 10}}) {
        QFile file(folder() + "/" + id_of(digit) + ".psd");
        // A file time can be set only on an open file. ReadWrite keeps the content, while
        // WriteOnly alone would truncate the file and lose the signature the rebuild needs.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
    }
    AssetLibrary library(folder(), nullptr);
    QSignalSpy changed(&library, &AssetLibrary::changed);
    library.load();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(library.categories().size(), 1);
    const AssetCategory& category = library.categories().front();
    EXPECT_EQ(category.id, "default");
    // The default category and a recovered asset have no stored name unless a provider gives one.
    EXPECT_TRUE(category.name.isEmpty());
    ASSERT_EQ(category.assets.size(), 2);
    EXPECT_EQ(category.assets[0].id, id_of('b'));
    EXPECT_EQ(category.assets[1].id, id_of('a'));
    EXPECT_TRUE(category.assets[0].name.isEmpty());

    AssetLibrary named(folder(), nullptr);
    // For the file starting "bbb" this returns spaces, "From", a tab and "bbb". The expected "From
    // bbb" shows that recovered names are cleaned like typed ones.
    named.set_recovered_name_provider([](const QString& path) { return "  From\t" + QFileInfo(path).fileName().left(3); });
    named.load();
    EXPECT_EQ(named.categories().front().assets[0].name, "From bbb");
}

TEST_F(AssetLibraryTest, TheIndexIsReadOnlyWithItsFormat) {
    const QByteArray psd = QByteArray("8BPS") + QByteArray(20, '\0');
    write(id_of('1') + ".psd", psd);
    write(id_of('2') + ".psd", psd);
    // An index with faults in it: an asset listed twice, an id in upper case, a category id used
    // twice, a value that is no object, and an asset whose file does not exist.
    const QJsonArray categories{
        QJsonObject{{"id", "c1"}, {"name", "Icons"},
                    {"assets", QJsonArray{QJsonObject{{"id", id_of('1')}, {"name", "One"}},
                                          QJsonObject{{"id", id_of('1')}, {"name", "Again"}},
                                          QJsonObject{{"id", id_of('E')}, {"name", "Upper"}}}}},
        QJsonObject{{"id", "c1"}, {"name", "Copy"}, {"assets", QJsonArray{QJsonObject{{"id", id_of('2')}, {"name", "Two"}}}}},
        QJsonValue(7),
        QJsonObject{{"id", "c3"}, {"name", "Missing"}, {"assets", QJsonArray{QJsonObject{{"id", id_of('3')}}}}},
    };
    write_index({{"format", "velmor-assets"}, {"version", 2}, {"categories", categories}});
    AssetLibrary library(folder(), nullptr);
    library.load();
    // All four places are kept, even the plain number. Damage inside the index costs single
    // entries, not the whole list.
    ASSERT_EQ(library.categories().size(), 4);
    EXPECT_EQ(library.categories()[0].id, "c1");
    // Of the three entries, the repeat of the first id and the upper-case id are dropped, and the
    // first name given stays.
    ASSERT_EQ(library.categories()[0].assets.size(), 1);
    EXPECT_EQ(library.categories()[0].assets[0].name, "One");
    // The second category may not share the id "c1", so it gets a new one in the same form as an
    // asset id and keeps its assets.
    EXPECT_TRUE(AssetLibrary::is_asset_id(library.categories()[1].id));
    EXPECT_EQ(library.categories()[1].assets[0].id, id_of('2'));
    EXPECT_TRUE(AssetLibrary::is_asset_id(library.categories()[2].id));
    EXPECT_TRUE(library.categories()[2].name.isEmpty());
    // Verification drops the entry whose file is missing, in memory only.
    EXPECT_TRUE(library.categories()[3].assets.isEmpty());

    // The categories stay the same here and only the format text is wrong, by one letter, by being
    // empty or by case. Each time the index is ignored and the list rebuilt from the files, so
    // both PSD files land in the default category.
    for (const char* format : {"velmor-asset", "", "VELMOR-ASSETS"}) {
        write_index({{"format", format}, {"version", 1}, {"categories", categories}});
        AssetLibrary other(folder(), nullptr);
        other.load();
        ASSERT_EQ(other.categories().size(), 1) << format;
        EXPECT_EQ(other.categories()[0].id, "default");
        EXPECT_EQ(other.categories()[0].assets.size(), 2);
    }
}

TEST_F(AssetLibraryTest, NamesAreCleanedAndCut) {
    // Names are cut at 120 characters. The fourth case shows that trimming also follows the cut:
    // 119 letters, a space and an x are cut after the space, which then goes too and leaves 119.
    // Runs of white space become one space, and invisible direction marks vanish.
    const struct {
        QString given;
        QString stored;
    } cases[] = {
        {QString(130, QLatin1Char('n')), QString(120, QLatin1Char('n'))},
        {"Red\tBlue\n Green", "Red Blue Green"},
        {QString("  ") + QChar(0x2067) + "Ink" + QChar(0x2069) + "  ", "Ink"},
        {QString(119, QLatin1Char('n')) + " x", QString(119, QLatin1Char('n'))},
        {"\r\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AssetLibrary::cleaned_name(c.given), c.stored) << c.given.toStdString();
    }
}

// One library taken through the edits in sequence; later steps depend on the categories and assets
// that earlier ones left behind.
TEST_F(AssetLibraryTest, EditsSaveTheIndexAndDeleteFilesOnlyAfterwards) {
    AssetLibrary library(folder(), nullptr);
    QSignalSpy removed(&library, &AssetLibrary::assets_removed);
    const Document document = layered(400, 100, {"Back", "Top Layer"});
    const std::vector<std::uint8_t> bytes = psd_bytes(document);
    const QImage thumbnail = render_asset_thumbnail(document);
    // The longer side is brought down to 192, a factor of 0.48, so 100 becomes 48.
    EXPECT_EQ(thumbnail.size(), QSize(192, 48));
    QString error;
    const std::optional<QString> first = library.add_asset("default", " Wide ", bytes, thumbnail, &error);
    ASSERT_TRUE(first.has_value()) << error.toStdString();
    EXPECT_TRUE(AssetLibrary::is_asset_id(*first));
    EXPECT_TRUE(QFile::exists(library.asset_path(*first)));
    EXPECT_EQ(library.thumbnail(*first).size(), QSize(192, 48));
    EXPECT_EQ(library.find_asset(*first)->name, "Wide");
    // The name comes from the PSD file itself, from its top layer, and has nothing to do with the
    // name given in the library.
    EXPECT_EQ(asset_file_layer_name(library.asset_path(*first)), "Top Layer");

    const std::optional<QString> icons = library.add_category("Icons", &error);
    ASSERT_TRUE(icons.has_value());
    // Only white space was given. Cleaning leaves nothing, and a category without a name cannot be
    // added.
    EXPECT_FALSE(library.add_category("  \t ", &error).has_value());
    // A null thumbnail is accepted. The names are chosen for the sort below: without regard to
    // case, plain text order puts b10 before B9, while number order puts 9 before 10.
    const std::optional<QString> second = library.add_asset(*icons, "b10", bytes, {}, &error);
    const std::optional<QString> third = library.add_asset(*icons, "B9", bytes, {}, &error);
    ASSERT_TRUE(second && third);
    EXPECT_TRUE(library.sort_category_by_name(*icons, &error));
    EXPECT_EQ(library.find_category(*icons)->assets[0].name, "B9");

    EXPECT_TRUE(library.move_asset(*second, *icons, &error));  // already there: nothing saved
    EXPECT_TRUE(library.move_asset(*first, *icons, &error));
    EXPECT_EQ(library.category_of(*first), *icons);
    EXPECT_TRUE(library.rename_asset(*first, "Renamed", &error));

    // Another library on the same folder reads the same list.
    AssetLibrary again(folder(), nullptr);
    // Reading through a second object shows that the edits reached the index on disk and not just
    // the first library's memory.
    again.load();
    ASSERT_EQ(again.categories().size(), 2);
    EXPECT_EQ(again.find_asset(*first)->name, "Renamed");
    EXPECT_EQ(again.category_of(*first), *icons);

    EXPECT_FALSE(library.remove_category("nobody", &error));
    // The default category has no special protection. It can go because Icons remains, and it is
    // empty since its asset was moved, so no asset is reported as removed.
    EXPECT_TRUE(library.remove_category("default", &error));
    EXPECT_FALSE(library.remove_category(*icons, &error));  // the only one left
    EXPECT_TRUE(library.remove_asset(*third, &error));
    EXPECT_FALSE(QFile::exists(library.asset_path(*third)));
    // Of all the edits so far, only the removal of the third asset may announce removed ids.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).value<QList<QString>>(), QList<QString>{*third});

    // A failed save keeps the old state and names the file.
    QFile::remove(library.index_path());
    // A directory at the index path makes the save fail whatever rights the test runs with.
    ASSERT_TRUE(QDir().mkpath(library.index_path()));  // a folder where the index goes
    EXPECT_FALSE(library.rename_asset(*first, "Lost", &error));
    // The system's own explanation follows the colon and differs between platforms, so only the
    // beginning is compared.
    EXPECT_TRUE(error.startsWith("Could not write " + QDir::toNativeSeparators(library.index_path()) + ": "))
        << error.toStdString();
    // The rename was taken back in memory after the failed save, so the list still agrees with
    // what was last stored.
    EXPECT_EQ(library.find_asset(*first)->name, "Renamed");
}

// An empty path means there is nowhere to store. Loading still gives the default category, so the
// list can be shown, but every write reports the same error.
TEST_F(AssetLibraryTest, WithoutAFolderEveryWriteFails) {
    AssetLibrary library(QString(), nullptr);
    library.load();
    EXPECT_EQ(library.categories().size(), 1);
    QString error;
    EXPECT_FALSE(library.save_index(&error));
    EXPECT_EQ(error, "There is no folder to keep assets in");
    // Cleared so that the text checked below can only come from add_asset.
    error.clear();
    EXPECT_FALSE(library.add_asset("default", "x", std::vector<std::uint8_t>{1, 2}, {}, &error).has_value());
    EXPECT_EQ(error, "There is no folder to keep assets in");
    EXPECT_TRUE(library.asset_path(id_of('a')).isEmpty());
    AssetLibrary other(folder(), nullptr);
    // A path is made only from text that is a valid asset id; anything else gives an empty string,
    // even when the library has a folder.
    EXPECT_TRUE(other.asset_path("../../etc/passwd").isEmpty());
    // The folder is fine here. The add is refused because there are no bytes to store.
    EXPECT_FALSE(other.add_asset("default", "x", std::vector<std::uint8_t>{}, {}, &error).has_value());
}

TEST_F(AssetLibraryTest, ThumbnailsFitIn192AndShowHiddenTopLayers) {
    Document small = layered(100, 50, {"Only"});
    // The only layer is hidden, so a plain composite would be empty. The alpha check shows that
    // the layer was drawn all the same. The size stays 100 by 50, as small documents are not
    // enlarged.
    small.layers().back().set_visible(false);
    const QImage image = render_asset_thumbnail(small);
    EXPECT_EQ(image.size(), QSize(100, 50));
    EXPECT_GT(qAlpha(image.pixel(10, 10)), 0);
    // With no layers there is nothing to draw, and the result is a null image, not a transparent
    // one.
    EXPECT_TRUE(render_asset_thumbnail(Document(10, 10, PixelFormat::rgba8())).isNull());
}

TEST_F(AssetLibraryTest, DragPayloadsKeepEachAssetIdOnce) {
    QMimeData data;
    const QString a = id_of('a');
    const QString b = id_of('b');
    // Five lines with content or without: a, an empty one, a again, a word that is no id, and b.
    // Empty and foreign lines are skipped, and each id keeps the place of its first appearance.
    data.setData(kAssetIdsMimeType, (a + "\n\n" + a + "\nword\n" + b).toUtf8());
    EXPECT_EQ(asset_ids_from_mime_data(&data), (QList<QString>{a, b}));
    EXPECT_TRUE(asset_ids_from_mime_data(nullptr).isEmpty());
    // Without the source entry a drag counts as foreign, and so does a source text that is not
    // entirely a number, such as "1x" below. Only this process's own id is accepted.
    EXPECT_FALSE(asset_drag_is_from_this_process(&data));
    data.setData(kAssetSourceMimeType, QByteArray::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(asset_drag_is_from_this_process(&data));
    data.setData(kAssetSourceMimeType, "1x");
    EXPECT_FALSE(asset_drag_is_from_this_process(&data));
}

TEST_F(AssetLibraryTest, TheFolderFollowsTheRunsSettingsRoot) {
    {
        // The named byte array has to live as long as the pointer taken from it. The path holds
        // ".." and a trailing slash, and the result must come back in its short form.
        const QByteArray value = (dir.path() + "/own/../kept/").toUtf8();
        test::ScopedEnv assets("VELMOR_ASSETS_DIR", value.constData());
        EXPECT_EQ(asset_library_directory(), dir.path() + "/kept");
    }
    // The override is taken away for the rest of the test, even if the run had set it, since it
    // would win over the settings root tried next.
    test::ScopedEnv no_assets("VELMOR_ASSETS_DIR", nullptr);
    const QByteArray root = dir.path().toUtf8();
    test::ScopedEnv settings("VELMOR_SETTINGS_DIR", root.constData());
    set_app_settings_root(dir.path());
    EXPECT_EQ(asset_library_directory(), QFileInfo(app_settings_file_path()).absolutePath() + "/assets");
    EXPECT_TRUE(asset_library_directory().startsWith(dir.path()));
    // The settings root is shared by the whole process, so it is put back for the tests that
    // follow.
    set_app_settings_root(QString());
}

TEST_F(AssetLibraryTest, PsdToolsReadsTheStoredAssets) {
    AssetLibrary library(folder(), nullptr);
    QString error;
    const std::optional<QString> id =
        library.add_asset("default", "Pair", psd_bytes(layered(40, 30, {"Lower", "Upper"})), {}, &error);
    ASSERT_TRUE(id.has_value()) << error.toStdString();
    // The stored file is read by an independent reader, so an error made the same way in this
    // program's writer and reader would still show. The layers come out from the bottom up, in the
    // order they were added.
    const psd::testing::ToolOutput output = psd::testing::run_python(
        "asset_layers.py",
        "import sys\nfrom psd_tools import PSDImage\np = PSDImage.open(sys.argv[1])\nprint(p.width, p.height)\n"
        "for layer in p:\n    print(layer.name, layer.width, layer.height)\n",
        psd::testing::shell_quoted(library.asset_path(*id).toStdString()));
    ASSERT_EQ(output.status, 0) << output.text;
    EXPECT_EQ(output.text, "40 30\nLower 40 30\nUpper 40 30\n");

    QSignalSpy added(&library, &AssetLibrary::asset_added);
    const Document document = layered(12, 9, {"Ground", "Mid", "Sky"});
    library.add_asset_in_background("default", "Three", [document] { return encoded(document); });
    // This blocks until the running adds are done and entered, so the signal can be counted at
    // once, without an event loop.
    library.finish_pending_adds();
    ASSERT_EQ(added.count(), 1);
    const psd::testing::ToolOutput background = psd::testing::run_python(
        "asset_layers_background.py",
        "import sys\nfrom psd_tools import PSDImage\np = PSDImage.open(sys.argv[1])\nprint(p.width, p.height)\n"
        "print(' '.join(layer.name for layer in p))\n",
        psd::testing::shell_quoted(library.asset_path(added.at(0).at(0).toString()).toStdString()));
    ASSERT_EQ(background.status, 0) << background.text;
    EXPECT_EQ(background.text, "12 9\nGround Mid Sky\n");
}

TEST_F(AssetLibraryTest, BackgroundAddsReportEachBatchOnceWithTheLastFailure) {
    // Each case gets a new folder and library, so the counts of one batch do not carry over to the
    // next.
    struct Case {
        std::vector<QString> errors;  // one add per entry; empty means it encodes
        int added;
        QString failure;
    };
    // A failed add does not stop the others: with one failure among three, two are added and its
    // text is reported. With two failures the later text is the one kept.
    const Case cases[] = {
        {{"", ""}, 2, ""},
        {{"", "The layer is too large", ""}, 2, "The layer is too large"},
        {{"First", "Second"}, 0, "Second"},
    };
    for (const Case& c : cases) {
        QTemporaryDir own;
        AssetLibrary library(own.filePath("assets"), nullptr);
        QSignalSpy added(&library, &AssetLibrary::asset_added);
        QSignalSpy finished(&library, &AssetLibrary::background_adds_finished);
        const Document document = layered(30, 20, {"Only"});
        for (const QString& error : c.errors) {
            // The work runs away from this thread, so the lambda holds copies of the document and
            // the error text, not references to the loop's variables.
            library.add_asset_in_background("default", " Piece ",
                                            [document, error] { return encoded(document, error); });
        }
        EXPECT_TRUE(library.busy());
        // Results are entered from the event loop, which starts only here, so the signal cannot
        // have been missed between queueing and waiting.
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_FALSE(library.busy());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.added);
        EXPECT_EQ(finished.at(0).at(1).toString(), c.failure);
        ASSERT_EQ(added.count(), c.added);
        ASSERT_EQ(library.asset_count(), c.added);
        // Entered in queueing order, with their files and the saved index.
        AssetLibrary again(own.filePath("assets"), nullptr);
        again.load();
        // Ids must agree in three places, the signals, this library and a second one read from
        // disk, and in the same order.
        for (int i = 0; i < c.added; ++i) {
            const QString id = added.at(i).at(0).toString();
            EXPECT_EQ(library.categories().front().assets[i].id, id);
            EXPECT_EQ(again.categories().front().assets[i].id, id);
            EXPECT_EQ(again.find_asset(id)->name, "Piece");
            EXPECT_EQ(added.at(i).at(1).value<QImage>().size(), QSize(30, 20));
            EXPECT_EQ(library.thumbnail(id).size(), QSize(30, 20));
            EXPECT_EQ(asset_file_layer_name(library.asset_path(id)), "Only");
        }
        // Failed adds leave no PSD file behind; the folder holds exactly as many as were added.
        EXPECT_EQ(QDir(own.filePath("assets")).entryList({"*.psd"}).size(), c.added);
    }
}

TEST_F(AssetLibraryTest, BackgroundAddsWithoutAFolderOrBytesFail) {
    AssetLibrary none(QString(), nullptr);
    QSignalSpy finished(&none, &AssetLibrary::background_adds_finished);
    none.add_asset_in_background("default", "x", [] { return AssetLibrary::EncodedAsset{}; });
    // With no folder the failure is reported inside the call itself, so the spy had to be
    // connected first and no waiting is needed.
    ASSERT_EQ(finished.count(), 1);  // before returning
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_EQ(finished.at(0).at(1).toString(), "There is no folder to keep assets in");

    AssetLibrary library(folder(), nullptr);
    QSignalSpy later(&library, &AssetLibrary::background_adds_finished);
    // The encoder gives neither bytes nor an error text. With a folder set, the failure arrives
    // later through the event loop and carries a message naming the folder.
    library.add_asset_in_background("default", "x", [] { return AssetLibrary::EncodedAsset{}; });
    ASSERT_TRUE(later.wait(10000));
    EXPECT_EQ(later.at(0).at(1).toString(), "Could not create " + QDir::toNativeSeparators(folder()));
    EXPECT_EQ(library.asset_count(), 0);
}

TEST_F(AssetLibraryTest, AnAddWhoseCategoryWentLandsInTheFirst) {
    AssetLibrary library(folder(), nullptr);
    QString error;
    const std::optional<QString> icons = library.add_category("Icons", &error);
    ASSERT_TRUE(icons.has_value());
    // The promise holds the encoder back until the category is gone, so the order of events is
    // fixed and not left to timing. A shared future is used because the lambda needs a copy of its
    // own.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const Document document = layered(8, 8, {"Dot"});
    library.add_asset_in_background(*icons, "Dot", [document, released] {
        released.wait();
        return encoded(document);
    });
    ASSERT_TRUE(library.remove_category(*icons, &error));
    // This must come before finish_pending_adds, which waits for the encoder; the other way round
    // the test would never end.
    release.set_value();
    library.finish_pending_adds();
    EXPECT_FALSE(library.busy());
    ASSERT_EQ(library.categories().size(), 1);
    EXPECT_EQ(library.categories().front().id, "default");
    ASSERT_EQ(library.categories().front().assets.size(), 1);
    EXPECT_EQ(library.categories().front().assets[0].name, "Dot");
}

// Closing the library while an add is still being encoded must not lose the asset: the destructor
// waits for it and enters it.
TEST_F(AssetLibraryTest, DestroyingTheLibraryEntersTheRunningAdd) {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const Document document = layered(8, 8, {"Late"});
    // Declared outside the block, because it can be joined only after the library's destructor has
    // returned.
    std::thread releaser;
    {
        AssetLibrary library(folder(), nullptr);
        QSignalSpy added(&library, &AssetLibrary::asset_added);
        library.add_asset_in_background("default", "Late", [&started, document, released] {
            started.set_value();
            released.wait();
            return encoded(document);
        });
        // Waiting for the start makes sure that the destructor meets an add that is really
        // running, not one still in the queue.
        started.get_future().wait();
        // The destructor at the end of this block waits for the encoder, so this thread could not
        // release it afterwards. A second thread does that while the destructor waits.
        releaser = std::thread([&release] { release.set_value(); });
    }
    releaser.join();
    AssetLibrary again(folder(), nullptr);
    again.load();
    // The signal can no longer be checked, so a new library reads the index to see that the late
    // asset was stored.
    ASSERT_EQ(again.asset_count(), 1);
    EXPECT_EQ(again.categories().front().assets[0].name, "Late");
}

TEST_F(AssetLibraryTest, BackgroundLoadsAdoptOnceAndCheckTheFiles) {
    QString first;
    QString second;
    {
        AssetLibrary writer(folder(), nullptr);
        QString error;
        // A failed add becomes an empty id here, which the assertion below catches for the second
        // asset.
        first = writer.add_asset("default", "Kept", psd_bytes(layered(8, 8, {"A"})), {}, &error).value_or("");
        second = writer.add_asset("default", "Gone", psd_bytes(layered(8, 8, {"B"})), {}, &error).value_or("");
        ASSERT_FALSE(second.isEmpty()) << error.toStdString();
    }
    {
        // Waiting for the load adopts it; the posted adoption then does nothing.
        AssetLibrary library(folder(), nullptr);
        QSignalSpy changed(&library, &AssetLibrary::changed);
        library.load_in_background();
        EXPECT_TRUE(library.busy());
        // This waits for the running load and takes over its result itself. The event the load
        // posted is still in the queue and is delivered by the two processEvents calls below,
        // where it must not announce a second change.
        library.ensure_loaded();
        EXPECT_TRUE(library.is_loaded());
        EXPECT_EQ(library.asset_count(), 2);
        EXPECT_EQ(changed.count(), 1);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.count(), 1);
    }
    // The index still lists this asset, so the next load shows it first and the file check then
    // takes it out.
    ASSERT_TRUE(QFile::remove(folder() + "/" + second + ".psd"));
    {
        AssetLibrary library(folder(), nullptr);
        QSignalSpy changed(&library, &AssetLibrary::changed);
        QSignalSpy removed(&library, &AssetLibrary::assets_removed);
        library.load_in_background();
        library.load_in_background();  // one load only
        ASSERT_TRUE(removed.wait(10000));
        EXPECT_EQ(removed.at(0).at(0).value<QList<QString>>(), QList<QString>{second});
        EXPECT_EQ(changed.count(), 2);  // the adoption, then the check
        EXPECT_EQ(library.asset_count(), 1);
        EXPECT_FALSE(library.busy());
        QFile index(library.index_path());
        ASSERT_TRUE(index.open(QIODevice::ReadOnly));
        // The check changes only the list in memory. The index on disk keeps the entry of the
        // missing file until something else is saved.
        EXPECT_TRUE(index.readAll().contains(second.toLatin1()));  // until the next save
    }
    // Without an index the list is rebuilt from the files and not checked again.
    ASSERT_TRUE(QFile::remove(folder() + "/index.json"));
    // The rebuild starts from files that exist, so one change signal is enough and the library is
    // idle right after it.
    AssetLibrary library(folder(), nullptr);
    QSignalSpy changed(&library, &AssetLibrary::changed);
    library.load_in_background();
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(library.busy());
    ASSERT_EQ(library.asset_count(), 1);
    EXPECT_EQ(library.categories().front().assets[0].id, first);
}

TEST_F(AssetLibraryTest, TheThumbnailCacheScalesReadsRendersAndFails) {
    QImage wide(300, 150, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QDir().mkpath(folder());
    ASSERT_TRUE(wide.save(folder() + "/" + id_of('a') + ".png", "PNG"));
    const std::vector<std::uint8_t> psd = psd_bytes(layered(400, 100, {"L"}));
    write(id_of('b') + ".psd",
          QByteArray(reinterpret_cast<const char*>(psd.data()), static_cast<qsizetype>(psd.size())));
    write(id_of('c') + ".psd", "not a psd");

    struct Case {
        int side;
        QString id;
        AssetThumbnailCache::State state;
        QSize size;
    };
    // A stored 300 by 150 image is scaled to 64 by 32 for a side of 64, but not enlarged for 400.
    // Asset b has only a PSD, so its thumbnail is rendered at 192 by 48. Asset c cannot be read
    // and ends as failed.
    const Case cases[] = {
        {64, id_of('a'), AssetThumbnailCache::State::ready, {64, 32}},
        {400, id_of('a'), AssetThumbnailCache::State::ready, {300, 150}},
        {400, id_of('b'), AssetThumbnailCache::State::ready, {192, 48}},
        {64, id_of('c'), AssetThumbnailCache::State::failed, {}},
    };
    for (const Case& c : cases) {
        AssetThumbnailCache cache(folder(), nullptr);
        QSignalSpy changed(&cache, &AssetThumbnailCache::thumbnail_changed);
        cache.set_display_side(c.side);
        cache.request(c.id);
        cache.request(c.id);  // one job only
        // The result is delivered by the event loop, so the state must still be loading here,
        // however quick the job was.
        EXPECT_EQ(cache.state(c.id), AssetThumbnailCache::State::loading);
        ASSERT_TRUE(changed.wait(10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(cache.state(c.id), c.state);
        const QImage* image = cache.image(c.id);
        EXPECT_EQ(image != nullptr ? image->size() : QSize(), c.size);
        if (image != nullptr) {
            // The first file was saved from a plain ARGB32 image; the cache hands images out
            // premultiplied wherever they came from.
            EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
        }
        cache.request(c.id);  // nothing more for a ready or failed entry
        EXPECT_TRUE(test::wait_until([&cache] { return !cache.busy(); }));
        EXPECT_EQ(changed.count(), 1);
    }
    // The rendered thumbnail was written for the next time.
    EXPECT_EQ(QImage(folder() + "/" + id_of('b') + ".png").size(), QSize(192, 48));

    AssetThumbnailCache none(QString(), nullptr);
    QSignalSpy quiet(&none, &AssetThumbnailCache::thumbnail_changed);
    none.request(id_of('a'));
    AssetThumbnailCache cache(folder(), nullptr);
    // An upper-case letter makes the id invalid, so the request is dropped and no entry is made,
    // just as for a cache without a folder.
    cache.request("A" + id_of('a').mid(1));
    EXPECT_EQ(cache.state("A" + id_of('a').mid(1)), AssetThumbnailCache::State::none);
    EXPECT_EQ(none.state(id_of('a')), AssetThumbnailCache::State::none);
    EXPECT_EQ(quiet.count(), 0);
}

TEST_F(AssetLibraryTest, TheThumbnailCacheKeepsInsertsAndDropsTheLeastRecentlyShown) {
    AssetThumbnailCache cache(folder(), nullptr);
    cache.set_display_side(2000);
    // 1500 by 1500 pixels of 4 bytes are 9,000,000 bytes. The display side of 2000 is larger, so
    // inserts are not scaled down. Three such images fit the limit and the fourth does not.
    QImage big(1500, 1500, QImage::Format_ARGB32_Premultiplied);  // 9 MB each
    big.fill(Qt::blue);
    const QString ids[] = {id_of('1'), id_of('2'), id_of('3'), id_of('4')};
    for (const QString& id : ids) {
        cache.insert(id, big);
        if (id == ids[1]) {
            // Asking for the image counts as showing it and puts the first id ahead of the second.
            // When the fourth insert passes the limit, the second is the oldest and is the one
            // dropped.
            EXPECT_NE(cache.image(ids[0]), nullptr);  // shown: the most recent now
        }
    }
    EXPECT_LE(cache.kept_bytes(), AssetThumbnailCache::kMaxBytes);
    EXPECT_EQ(cache.state(ids[1]), AssetThumbnailCache::State::none);
    EXPECT_EQ(cache.image(ids[1]), nullptr);
    for (const QString& id : {ids[0], ids[2], ids[3]}) {
        EXPECT_EQ(cache.state(id), AssetThumbnailCache::State::ready);
    }
    // Forgetting also gives back the bytes counted for each image, so the total returns to exactly
    // zero.
    cache.forget({ids[0], ids[2], ids[3]});
    EXPECT_EQ(cache.kept_bytes(), 0);
    EXPECT_EQ(cache.state(ids[0]), AssetThumbnailCache::State::none);

    // An insert beats the queued job; its late result is ignored.
    const std::vector<std::uint8_t> psd = psd_bytes(layered(50, 50, {"L"}));
    write(id_of('9') + ".psd",
          QByteArray(reinterpret_cast<const char*>(psd.data()), static_cast<qsizetype>(psd.size())));
    // Connected after the inserts above, so only the signals of this last part are counted.
    QSignalSpy changed(&cache, &AssetThumbnailCache::thumbnail_changed);
    cache.request(id_of('9'));
    QImage small(10, 10, QImage::Format_ARGB32);
    small.fill(Qt::green);
    // The insert comes while the job for the same id is still open. The single signal belongs to
    // it, and the size of 10 by 10, not 50 by 50, shows that the job's result did not replace it.
    cache.insert(id_of('9'), small);
    ASSERT_TRUE(test::wait_until([&] { return !cache.busy(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_NE(cache.image(id_of('9')), nullptr);
    EXPECT_EQ(cache.image(id_of('9'))->size(), QSize(10, 10));
}

}  // namespace
}  // namespace velmor::ui

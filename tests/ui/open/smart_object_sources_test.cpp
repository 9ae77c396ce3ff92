// The smart object toolkit: share paths and the allowed link servers, content
// classes and resolutions, link resolution over a temporary folder tree, link
// stamps and paths, and the contents a file probe accepts.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "core/process/path_location.h"
#include "ui/open/network_link_servers.h"
#include "ui/open/smart_object_sources.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A preferences folder of the test's own, so the allowed list is written there.
class PreferencesScope {
public:
    PreferencesScope() { set_app_settings_root(folder_.path()); }
    // The list is cleared while the settings root still points at the test's folder; in the other
    // order the clearing would act on a different root. folder_ is destroyed after this body, so
    // the folder still exists for both calls.
    ~PreferencesScope() {
        set_allowed_network_link_servers({});
        set_app_settings_root(QString());
    }
    // The destructor resets settings shared by the whole process, so a second owner would reset
    // them while the first is still in use.
    PreferencesScope(const PreferencesScope&) = delete;
    PreferencesScope& operator=(const PreferencesScope&) = delete;

private:
    QTemporaryDir folder_;
};

// Encodes a plain red PNG in memory. A value sets the same density on both axes; nullopt gives a
// file with no density at all, which a QImage save cannot produce by itself.
Bytes png_bytes(int width, int height, std::optional<int> dots_per_metre) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    if (dots_per_metre) {
        image.setDotsPerMeterX(*dots_per_metre);
        image.setDotsPerMeterY(*dots_per_metre);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Bytes bytes(data.begin(), data.end());
    if (!dots_per_metre) {
        // Qt always writes its default density; a file without one has no pHYs chunk.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (const std::size_t at = text.find("pHYs"); at != std::string_view::npos) {
            // The match is at the chunk's type, which follows a 4-byte length. The cut therefore
            // starts 4 bytes earlier and takes 4 of type, 9 of data and 4 of checksum after it, 21
            // bytes in all. Removing the whole chunk leaves the rest of the PNG valid.
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at - 4),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + 9 + 4));
        }
    }
    return bytes;
}

// Empty bytes still give a non-null pointer to an empty vector, which differs from a source whose
// bytes were never set. ClassesFollowTheBytesAndTheStoredName tests both.
SmartObjectSource embedded(std::string name, Bytes bytes) {
    SmartObjectSource source;
    source.name = std::move(name);
    source.bytes = std::make_shared<const Bytes>(std::move(bytes));
    return source;
}

void write_file(const QString& path, const QByteArray& bytes) {
    // The parent folders are made first, because QFile does not create them when it opens a file
    // for writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(NetworkLinkServers, ClassifiesSharePathsByTheirServer) {
    struct Case {
        const char* path;
        PathLocationKind kind;
        const char* server;
    };
    const Case cases[] = {
        {"/", PathLocationKind::local, ""},
        {"/Users/me/a.psd", PathLocationKind::local, ""},
        {"C:\\\\art\\\\a.psd", PathLocationKind::local, ""},
        {"file://host/share", PathLocationKind::local, ""},
        {"//Server/share/a.psd", PathLocationKind::network_server, "server"},
        {"\\\\Server\\share\\a.psd", PathLocationKind::network_server, "server"},
        {"\\\\?\\C:\\art", PathLocationKind::local, ""},
        {"\\\\.\\C:\\art", PathLocationKind::local, ""},
        {"\\\\?\\UNC\\Host\\share", PathLocationKind::network_server, "host"},
        {"\\\\?\\unc\\", PathLocationKind::network_unnamed, ""},
        {"\\\\.\\pipe", PathLocationKind::network_unnamed, ""},
        {"///x", PathLocationKind::network_unnamed, ""},
        {"//", PathLocationKind::network_unnamed, ""},
    };
    for (const Case& c : cases) {
        const PathLocation location = classify_path_location(c.path);
        EXPECT_EQ(location.kind, c.kind) << c.path;
        EXPECT_EQ(location.server, c.server) << c.path;
        bool unnamed = false;
        // The Qt wrapper must agree with classify_path_location on each path. An empty server name
        // alone cannot tell a local path from an unnamed share, which is why it also reports the
        // flag.
        EXPECT_EQ(network_link_server(QString::fromUtf8(c.path), &unnamed), QString::fromUtf8(c.server)) << c.path;
        EXPECT_EQ(unnamed, c.kind == PathLocationKind::network_unnamed) << c.path;
    }
}

TEST(NetworkLinkServers, AllowsTheDocumentsOwnServerAndListedServersOnly) {
    // Must stay alive for the whole test: the list is written to the settings, and without it the
    // entries would land outside the test's folder.
    const PreferencesScope preferences;
    set_allowed_network_link_servers({});
    QString blocked;
    EXPECT_TRUE(network_link_path_allowed("/local/a.png", "", &blocked));
    EXPECT_FALSE(network_link_path_allowed("///x/a.png", "", &blocked));
    EXPECT_TRUE(blocked.isEmpty()) << "an unnamed path names no server";
    // The document lies on the same server, written as "Files" here and "files" in the link, so no
    // listing is needed and case does not matter.
    EXPECT_TRUE(network_link_path_allowed("//files/art/a.png", "//Files/docs", &blocked));
    EXPECT_FALSE(network_link_path_allowed("//other/art/a.png", "//files/docs", &blocked));
    EXPECT_EQ(blocked, "other");

    // Four calls leave two entries. The first is trimmed and put in lower case, the local path
    // adds nothing, the share path gives its server, and the last repeats the first.
    allow_network_link_server("  My Host ");
    allow_network_link_server("/local/folder/file.png");
    allow_network_link_server("//Other/share/a.png");
    allow_network_link_server("my host");
    EXPECT_EQ(allowed_network_link_servers(), (QStringList{"my host", "other"}));
    EXPECT_EQ(app_settings().value("imports/allowedLinkServers").toStringList(), (QStringList{"my host", "other"}));
    // This server was refused above; being listed now admits it even without a document folder.
    EXPECT_TRUE(network_link_path_allowed("//OTHER/art/a.png", ""));

    // The whole-list setter tidies as well: " A " and "a" fall together and the blank entry is
    // dropped.
    set_allowed_network_link_servers({" A ", "a", ""});
    EXPECT_EQ(allowed_network_link_servers(), QStringList{"a"});
    set_allowed_network_link_servers({});
    EXPECT_FALSE(app_settings().contains("imports/allowedLinkServers")) << "an empty list removes the key";
    EXPECT_EQ(QDir::fromNativeSeparators(network_link_server_display_name("host")), "//host");
}

TEST(SmartObjectSources, ClassesFollowTheBytesAndTheStoredName) {
    const Bytes png = png_bytes(4, 4, std::nullopt);
    struct Case {
        SmartObjectSource source;
        SmartObjectContentClass expected;
    };
    // Kind 1 marks a linked source. Its bytes are a good PNG, so the kind alone makes it
    // unsupported.
    SmartObjectSource linked = embedded("a.png", png);
    linked.kind = 1;
    SmartObjectSource without;
    without.name = "a.png";
    // The same PNG bytes give different classes by name: .PNG and .webp are editable, while .gif
    // or no extension is view only. The reverse holds too: a .png name does not help 64 bytes that
    // are no image. Six bytes starting with 8BPS are enough for a document.
    const Case cases[] = {
        {linked, SmartObjectContentClass::unsupported},
        {without, SmartObjectContentClass::unsupported},
        {embedded("a.png", {}), SmartObjectContentClass::unsupported},
        {embedded("scan.PNG", png), SmartObjectContentClass::editable_raster},
        {embedded("scan.webp", png), SmartObjectContentClass::editable_raster},
        {embedded("scan", png), SmartObjectContentClass::view_only},
        {embedded("scan.gif", png), SmartObjectContentClass::view_only},
        {embedded("a.psd", {'8', 'B', 'P', 'S', 0, 1}), SmartObjectContentClass::document},
        {embedded("noise.png", Bytes(64, 0x5A)), SmartObjectContentClass::unsupported},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_smart_object_contents(c.source), c.expected) << c.source.name;
    }
    EXPECT_FALSE(decode_smart_object_source_image(linked));
    // View only limits editing, not decoding: the contents without an extension still give an
    // image.
    EXPECT_TRUE(decode_smart_object_source_image(embedded("scan", png)));
}

TEST(SmartObjectSources, ResolutionComesFromTheStoredDensity) {
    struct Case {
        std::optional<int> dots_per_metre;
        double expected;
    };
    // Dots per inch are dots per metre times 0.0254: 2835 gives 72.009 and 11811 gives 299.9994.
    // 39 would give 0.9906, and the result is 72 instead, the same as for a file without a
    // density.
    const Case cases[] = {{2835, 72.009}, {11811, 299.9994}, {std::nullopt, 72.0}, {39, 72.0}};
    for (const Case& c : cases) {
        // The tolerance of 0.001 is finer than the 0.009 between 72.009 and 72, so a density that
        // was ignored would still be caught.
        EXPECT_NEAR(smart_object_source_dpi(embedded("a.png", png_bytes(2, 2, c.dots_per_metre))), c.expected, 1e-3)
            << c.dots_per_metre.value_or(-1);
    }
    EXPECT_EQ(smart_object_source_dpi(embedded("a.png", {})), 72.0);
}

TEST(SmartObjectSources, FileTypesFollowTheExtension) {
    // The types are four characters long, so "BMP ", "SVG " and "png " end in a space that is part
    // of the value. Extensions without a type of their own here, and an empty one, fall back to
    // "png ".
    const std::pair<const char*, const char*> cases[] = {
        {"psd", "8BPS"}, {"psdt", "8BPS"}, {"psb", "8BPB"}, {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"tif", "TIFF"},
        {"tiff", "TIFF"}, {"bmp", "BMP "}, {"svg", "SVG "}, {"svgz", "SVG "}, {"webp", "png "}, {"gif", "png "},
        {"", "png "},
    };
    for (const auto& [extension, type] : cases) {
        EXPECT_EQ(smart_object_filetype_for_extension(extension), type) << extension;
    }
}

TEST(SmartObjectSources, VectorContentsRenderAtThePlacedSize) {
    const QByteArray svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' "
        "fill='blue'/></svg>";
    const SmartObjectSource source = embedded("logo.svg", Bytes(svg.begin(), svg.end()));
    ASSERT_TRUE(smart_object_contents_are_vector(source));
    struct Case {
        double width;
        int expected;
    };
    // A tiny excess over 100 is dropped, but 100.2 rounds up to 101 so that no part is cut off.
    // 40000 is capped at 16384. A width of 0.4 gives no usable image and is not rounded up to 1.
    const Case cases[] = {{100.0000004, 100}, {100.2, 101}, {40000, 16384}, {0.4, 0}};
    for (const Case& c : cases) {
        SmartObjectPlacement placement;
        // Four corners as x and y pairs, clockwise from the top left: (0, 0), (width, 0), (width,
        // 10) and (0, 10).
        placement.transform = {0, 0, c.width, 0, c.width, 10, 0, 10};
        const std::optional<QImage> image = render_smart_object_vector_contents(source, placement);
        EXPECT_EQ(image ? image->width() : 0, c.expected) << c.width;
    }
    EXPECT_FALSE(smart_object_contents_are_vector(embedded("a.png", png_bytes(2, 2, std::nullopt))));
}

TEST(SmartObjectSources, ProbesOnlyRegularFilesWithContents) {
    const QTemporaryDir folder;
    const QString png = folder.filePath("a.png");
    const Bytes bytes = png_bytes(3, 2, std::nullopt);
    write_file(png, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    write_file(folder.filePath("empty.png"), {});
    const QString fifo = folder.filePath("pipe.png");
    // Opening a FIFO to read normally waits for a writer, and none exists here, so a probe that
    // opened it before checking the file's kind could hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const std::optional<SmartObjectSource> probe = load_smart_object_file_probe(png);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->kind, 0u);
    EXPECT_EQ(probe->uuid, "");
    EXPECT_EQ(probe->name, "a.png");
    EXPECT_EQ(probe->file_type, "png ");
    EXPECT_EQ(probe->creator, "8BIM");
    EXPECT_EQ(*probe->bytes, bytes);
    // /dev/zero opens and reads without error but never ends, so a successful open does not prove
    // that a path can be loaded.
    for (const QString& path : {folder.filePath("empty.png"), fifo, QStringLiteral("/dev/zero"), folder.path(),
                                folder.filePath("missing.png")}) {
        EXPECT_FALSE(load_smart_object_file_probe(path)) << path.toStdString();
    }
}

TEST(SmartObjectLinks, ResolvesCandidatesInOrderOverAFolderTree) {
    const PreferencesScope preferences;
    const QTemporaryDir root;
    const QString docs = root.filePath("docs");
    const QString art = root.filePath("art/logo.png");
    write_file(art, "a");
    write_file(root.filePath("docs/logo.png"), "beside");
    write_file(root.filePath("docs/sub/logo.png"), "relative");
    struct Case {
        const char* name;
        QString file_name, relative, absolute, url, base;
        std::optional<QString> expected;
    };
    // With a base folder the order is the relative path, the file name beside the document, the
    // absolute path and then the URL. An empty base leaves nothing to join the first two to, so
    // the absolute path wins although docs/sub/logo.png exists.
    const Case cases[] = {
        {"relative path first", "logo.png", "sub/logo.png", art, "", docs, root.filePath("docs/sub/logo.png")},
        {"file name beside the document", "logo.png", "gone/logo.png", art, "", docs, root.filePath("docs/logo.png")},
        {"a failed relative path naming the absolute one skips the name", "logo.png", "../art/logo.png",
         root.filePath("art/logo.png"), "", docs, std::nullopt},
        {"no base folder starts with the absolute path", "logo.png", "sub/logo.png", art, "", "", art},
        {"link URL", "x.png", "", "/nowhere/x.png", "file://" + art, docs, art},
        {"nothing", "x.png", "x.png", "/nowhere/x.png", "", docs, std::nullopt},
    };
    for (const Case& c : cases) {
        // The case is picked out by its name because nullopt alone would also match "nothing",
        // which really does expect no result.
        if (!c.expected && std::string_view(c.name).starts_with("a failed")) {
            // The relative path points at the absolute path, which exists: it is found there.
            EXPECT_EQ(resolve_document_file_link(c.file_name, c.relative, c.absolute, c.url, c.base, nullptr),
                      std::optional<QString>(art))
                << c.name;
            continue;
        }
        EXPECT_EQ(resolve_document_file_link(c.file_name, c.relative, c.absolute, c.url, c.base, nullptr), c.expected)
            << c.name;
    }
    QString blocked;
    // Both servers are off the list and there is no base folder to vouch for them. The URL is
    // tried after the absolute path, and its refusal must not overwrite the name already reported.
    EXPECT_FALSE(resolve_document_file_link("", "", "//nas1/a.png", "file:////nas2/b.png", "", &blocked));
    EXPECT_EQ(blocked, "nas1") << "the first refused server is named";
}

TEST(SmartObjectLinks, PathsStampsAndRelativePathsAfterASave) {
    const PreferencesScope preferences;
    const QTemporaryDir root;
    const QString art = root.filePath("art/logo.png");
    write_file(art, "12345");
    const QFileInfo file(art);
    SmartObjectSource source;
    source.kind = 1;
    // Fills in the name, type, paths and the stamp of size and time in one call. The docs folder
    // is never created in this test, so the relative path has to come from the path text.
    set_smart_object_link_target(source, file, root.filePath("docs"));
    EXPECT_EQ(source.name, "logo.png");
    EXPECT_EQ(source.file_type, "png ");
    EXPECT_EQ(source.full_path, ("file://" + file.absoluteFilePath()).toStdString());
    EXPECT_EQ(source.original_path, file.absoluteFilePath().toStdString());
    EXPECT_EQ(source.relative_path, "../art/logo.png");
    EXPECT_TRUE(source.modified);
    EXPECT_EQ(source.file_size, 5u);
    EXPECT_FALSE(smart_object_link_changed_on_disk(source, file));
    // Without a base folder there is nothing to be relative to, so the bare file name is stored.
    set_smart_object_link_paths(source, file, "");
    EXPECT_EQ(source.relative_path, "logo.png");

    // With no stamp there is nothing to compare, and that counts as unchanged rather than changed.
    SmartObjectSource never;
    EXPECT_FALSE(smart_object_link_changed_on_disk(never, file)) << "never stamped";
    // The size and the time are varied one at a time, because a difference in either must be
    // enough on its own.
    SmartObjectSource resized = source;
    resized.file_size = 6;
    EXPECT_TRUE(smart_object_link_changed_on_disk(resized, file));
    SmartObjectSource older = source;
    older.year -= 1;
    EXPECT_TRUE(smart_object_link_changed_on_disk(older, file));
    // The same moment is spelt out in local time and must be accepted as well as the stamp that
    // set_smart_object_link_target made.
    SmartObjectSource local = source;
    const QDateTime time = file.lastModified().toLocalTime();
    local.year = static_cast<std::uint32_t>(time.date().year());
    local.month = static_cast<std::uint8_t>(time.date().month());
    local.day = static_cast<std::uint8_t>(time.date().day());
    local.hour = static_cast<std::uint8_t>(time.time().hour());
    local.minute = static_cast<std::uint8_t>(time.time().minute());
    local.seconds = time.time().second();
    EXPECT_FALSE(smart_object_link_changed_on_disk(local, file)) << "a stamp in local time";

    SmartObjectStore store;
    SmartObjectSource stored = source;
    stored.uuid = "s";
    set_smart_object_link_paths(stored, file, root.filePath("docs"));
    stored.modified = false;
    store.add_external(stored);
    // Cleared once more on the store's own entry, so that a true value further down can come from
    // the refresh and nowhere else.
    store.blocks.front().sources.front().modified = false;
    // An empty new folder gives nothing to compute a path from, so the links stay as they are and
    // the call reports no change.
    EXPECT_FALSE(refresh_smart_object_link_relative_paths(store, root.filePath("docs"), ""));
    // The document moves from docs to a/b, one level deeper. The way to art then needs two steps
    // up, so ../art/logo.png becomes ../../art/logo.png and the link is marked modified.
    EXPECT_TRUE(refresh_smart_object_link_relative_paths(store, root.filePath("docs"), root.filePath("a/b")));
    EXPECT_EQ(store.blocks.front().sources.front().relative_path, "../../art/logo.png");
    EXPECT_TRUE(store.blocks.front().sources.front().modified);
    // The same folder before and after means no link has to change.
    EXPECT_FALSE(refresh_smart_object_link_relative_paths(store, root.filePath("a/b"), root.filePath("a/b")));
    // The result points into the store and is not a copy, so the addresses can be compared. A path
    // that no stored link leads to gives null.
    EXPECT_EQ(find_smart_object_link_for_file(store, file, root.filePath("a/b")),
              &store.blocks.front().sources.front());
    EXPECT_EQ(find_smart_object_link_for_file(store, QFileInfo(root.filePath("docs")), ""), nullptr);
}

}  // namespace
}  // namespace velmor::ui

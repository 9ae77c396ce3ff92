// The thumbnail store on disk: keys and names, the stamped PNG and the marker
// as bytes, staleness to the millisecond, sweeping, the private folder, links
// replaced rather than written through, and one thumbnail made end to end.

#include "ui/recent/recent_thumbnail_store.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include <filesystem>

#include <sys/stat.h>

namespace velmor::ui {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;
namespace fs = std::filesystem;

// Checks the thumbnail store from its file names up to a complete thumbnail made from a source
// picture. The fixture tests write into a cache folder inside their own scratch folder, then look
// at the result from outside: raw bytes, PNG text entries, permissions and directory listings.
// Where it matters whether a source was read again, a test notes the counter of file opens, makes
// the thumbnail and compares the counter afterwards. The name and location tests need no fixture,
// since they work on strings alone.
class RecentThumbnailStore : public ::testing::Test {
protected:
    velmor::test::ScratchFolder scratch{"velmor-thumbnail-store"};
    // Only the path is formed here; the folder does not exist yet. Tests that put files in it
    // themselves call mkpath first, while the others leave its creation to the store.
    QString folder = QString::fromStdString((scratch / "cache").string());

    // The suffix of the name decides which format convert writes. The check is an EXPECT because
    // an ASSERT cannot be used in a function that returns a value, so after a failed command the
    // path is still returned.
    QString source(const std::string& name, const std::string& size = "64x48") {
        const auto path = scratch / name;
        EXPECT_EQ(run_command("/usr/bin/convert -size " + size + " xc:red " + shell_quoted(path)).status, 0);
        return QString::fromStdString(path.string());
    }
    // A file that cannot be opened gives the same empty array as an empty file, so comparing with
    // non-empty bytes also proves that the file exists.
    static QByteArray contents(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST(RecentThumbnailNames, KeysAreAbsoluteCleanAndCaseSensitive) {
    // A path of blanks alone has no key, rather than turning into the working folder.
    EXPECT_EQ(thumbnail_key(QStringLiteral("  ")), QString());
    // The double slash collapses, "." drops out and "c/.." cancels itself, which leaves
    // /a/b/X.psd. The folders need not exist, as the cleaning works on the text.
    EXPECT_EQ(thumbnail_key(QStringLiteral("/a//b/./c/../X.psd")), QStringLiteral("/a/b/X.psd"));
    EXPECT_EQ(thumbnail_key(QStringLiteral("rel.png")), QDir::cleanPath(QDir::currentPath() + "/rel.png"));
    // Two paths that differ only in case can be two files, so they must not share a cache entry.
    EXPECT_NE(cache_base_name(QStringLiteral("/a/X.psd")), cache_base_name(QStringLiteral("/a/x.psd")));
    // sha1("/a/b.png")
    EXPECT_EQ(cache_file_name(QStringLiteral("/a/b.png")),
              QString::fromLatin1(QCryptographicHash::hash("/a/b.png", QCryptographicHash::Sha1).toHex()) + ".png");
    // An accepted name is 40 lowercase hex digits followed by .png or .none. The rejected ones
    // each break one part of that: capital digits, 39 digits instead of 40, a further suffix, and
    // no digest at all.
    const std::pair<const char*, bool> names[] = {
        {"0123456789abcdef0123456789abcdef01234567.png", true},
        {"0123456789abcdef0123456789abcdef01234567.none", true},
        {"0123456789ABCDEF0123456789abcdef01234567.png", false},
        {"0123456789abcdef0123456789abcdef0123456.png", false},
        {"0123456789abcdef0123456789abcdef01234567.png.tmp", false},
        {"notes.txt", false},
    };
    for (const auto& [name, expected] : names) {
        EXPECT_EQ(is_cache_file_name(QString::fromLatin1(name)), expected) << name;
    }
}

TEST_F(RecentThumbnailStore, MarkerIsExactAndAStampOffByOneMillisecondIsStale) {
    const FileStamp stamp{1234, 1700000000123};
    const QString marker = QDir(folder).filePath(QStringLiteral("m.none"));
    // The cache folder is missing at this point, so this call also has to create it; the
    // permission check below relies on that.
    write_marker(folder, marker, stamp);
    // The marker is plain text: a heading, the source size in bytes and its modification time in
    // milliseconds, each ended by a newline.
    EXPECT_EQ(contents(marker), QByteArray("VelmorNoThumbnail 3\n1234\n1700000000123\n"));
    EXPECT_TRUE(marker_is_valid(marker, stamp));
    // The stamp must match exactly. First the time is one millisecond later with the same size,
    // then the size is one byte larger with the same time, so either part alone makes the marker
    // stale.
    EXPECT_FALSE(marker_is_valid(marker, FileStamp{1234, 1700000000124}));
    EXPECT_FALSE(marker_is_valid(marker, FileStamp{1235, 1700000000123}));
    struct stat status {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &status), 0);
    // The mask leaves only the permission bits: the owner has full access, while group and others
    // have none.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(RecentThumbnailStore, ThumbnailFileCarriesItsStamp) {
    const QString path = QDir(folder).filePath(QStringLiteral("t.png"));
    QImage image(8, 4, QImage::Format_RGBA8888);
    image.fill(Qt::blue);
    ASSERT_TRUE(write_cache_file(folder, path, image, FileStamp{99, 1700000000001}));
    QImageReader reader(path);
    // The stamp travels as text entries inside the PNG, and it is read here before the pixels are
    // decoded, so checking for staleness does not need the image itself.
    EXPECT_EQ(reader.text("VelmorThumbnail"), QStringLiteral("2"));
    EXPECT_EQ(reader.text("VelmorSourceSize"), QStringLiteral("99"));
    EXPECT_EQ(reader.text("VelmorSourceModified"), QStringLiteral("1700000000001"));
    EXPECT_EQ(reader.read().size(), QSize(8, 4));
}

TEST_F(RecentThumbnailStore, LinksAtTheTargetAreReplacedNotFollowed) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const fs::path outside = scratch / "precious.txt";
    ASSERT_EQ(run_command("printf keep > " + shell_quoted(outside)).status, 0);
    const QString marker = QDir(folder).filePath(QStringLiteral("link.none"));
    // The marker's own path is now a link to a file outside the cache. Writing through it would
    // overwrite "keep".
    fs::create_symlink(outside, marker.toStdString());
    write_marker(folder, marker, FileStamp{1, 2});
    EXPECT_EQ(contents(QString::fromStdString(outside.string())), QByteArray("keep"));
    // The link gave way to an ordinary file that holds the marker, while the file it pointed to
    // kept its bytes.
    EXPECT_FALSE(fs::is_symlink(marker.toStdString()));
    EXPECT_EQ(contents(marker), QByteArray("VelmorNoThumbnail 3\n1\n2\n"));

    // A cache folder that is itself a link is refused.
    const QString linked = QString::fromStdString((scratch / "linked").string());
    // The link dangles until the next line creates its target. By the time of the write it leads
    // to a real, writable folder, so a missing x.none comes from the refusal and not from a broken
    // path.
    fs::create_symlink(scratch / "elsewhere", linked.toStdString());
    fs::create_directory(scratch / "elsewhere");
    write_marker(linked, QDir(linked).filePath(QStringLiteral("x.none")), FileStamp{1, 2});
    EXPECT_FALSE(fs::exists(scratch / "elsewhere" / "x.none"));
}

TEST_F(RecentThumbnailStore, SweepRemovesOnlyCacheFilesOfOtherKeys) {
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString kept = QStringLiteral("/kept.png");
    const QString gone = QStringLiteral("/gone.png");
    const QStringList names = {cache_file_name(kept), marker_file_name(kept), cache_file_name(gone),
                               marker_file_name(gone), QStringLiteral("readme.txt"),
                               cache_base_name(gone) + QStringLiteral(".tmp")};
    // Empty files are enough, because sweeping is expected to go by the name and not by the
    // content.
    for (const QString& name : names) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The list names the keys to keep. Both files of /gone.png go, while readme.txt and the .tmp
    // file stay because their names do not have the form of a cache file.
    sweep_cache_files(folder, {kept});
    QStringList left = QDir(folder).entryList(QDir::Files);
    // Both lists are sorted so that the comparison does not depend on the order of the directory
    // listing.
    left.sort();
    QStringList expected = {cache_file_name(kept), marker_file_name(kept), QStringLiteral("readme.txt"),
                            cache_base_name(gone) + QStringLiteral(".tmp")};
    expected.sort();
    EXPECT_EQ(left, expected);
    // Here the list has the opposite meaning: the named keys are the ones to delete. Of the four
    // files left, the .png and .none of /kept.png go, and the two foreign files remain.
    delete_cache_files(folder, {kept});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

TEST_F(RecentThumbnailStore, MakeStoresThenServesFromDiskUntilTheFileChanges) {
    const QString key = thumbnail_key(source("photo.png", "1024x512"));
    // The 1024x512 source is fitted into 100x100 with its proportions kept, which gives 100x50.
    // The file on disk is larger, 512x256, so later requests for other sizes can be served from
    // it.
    const auto first = make_thumbnail(folder, key, {}, std::nullopt, QSize(100, 100), {},
                                      RecentThumbnailPass::preview, false);
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(first.reduced);
    EXPECT_EQ(first.image.size(), QSize(100, 50));
    EXPECT_EQ(QImageReader(QDir(folder).filePath(cache_file_name(key))).size(), QSize(512, 256));

    const int opens = recent_thumbnail_file_opens_for_testing();
    // An empty target size returns the stored picture unscaled, hence 512x256 and not the 100x50
    // of the first call.
    const auto again = make_thumbnail(folder, key, {}, std::nullopt, QSize(), {}, RecentThumbnailPass::preview, false);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.image.size(), QSize(512, 256));
    // The counter stands still although an image came back, so the source was not opened again.
    EXPECT_EQ(recent_thumbnail_file_opens_for_testing(), opens);

    // A new modification time makes the stored file stale.
    const auto stamp = current_file_stamp(key);
    ASSERT_TRUE(stamp);
    QFile file(key);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // One millisecond is the smallest step the stamp can hold. The size stays the same, so only
    // the time can make the stored file stale. Qt needs the file open to set its time.
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(stamp->modified_ms + 1),
                                 QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(make_thumbnail(folder, key, {}, std::nullopt, QSize(), {}, RecentThumbnailPass::preview, false).ok);
    // The call succeeds as before, but this time by opening the source again.
    EXPECT_GT(recent_thumbnail_file_opens_for_testing(), opens);
}

TEST_F(RecentThumbnailStore, OutcomesOfMaking) {
    const auto make = [&](const QString& key, RecentThumbnailPass pass) {
        return make_thumbnail(folder, key, {}, std::nullopt, QSize(), {}, pass, false);
    };
    const QString missing = QString::fromStdString((scratch / "missing.png").string());
    EXPECT_EQ(make(missing, RecentThumbnailPass::preview).reason, RecentThumbnailReason::not_found);

    const QString noise = QString::fromStdString((scratch / "noise.gif").string());
    ASSERT_EQ(run_command("printf garbage > " + shell_quoted(noise.toStdString())).status, 0);
    EXPECT_EQ(make(noise, RecentThumbnailPass::preview).reason, RecentThumbnailReason::cannot_preview);
    // The failure is remembered as a marker with the file's present stamp, so it holds only until
    // the file changes.
    EXPECT_TRUE(marker_is_valid(QDir(folder).filePath(marker_file_name(noise)), *current_file_stamp(noise)));
    const int opens = recent_thumbnail_file_opens_for_testing();
    // The second attempt gives the same reason from the marker alone, without opening the file, as
    // the unchanged counter shows.
    EXPECT_EQ(make(noise, RecentThumbnailPass::preview).reason, RecentThumbnailReason::cannot_preview);
    EXPECT_EQ(recent_thumbnail_file_opens_for_testing(), opens);

    const QString drawing = QString::fromStdString((scratch / "d.svg").string());
    ASSERT_EQ(run_command("printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>' > " +
                          shell_quoted(drawing.toStdString()))
                  .status,
              0);
    // The preview pass puts the SVG off instead of failing it, so no failure stands in the way
    // when the document pass takes the same file and succeeds.
    EXPECT_TRUE(make(drawing, RecentThumbnailPass::preview).deferred);
    EXPECT_TRUE(make(drawing, RecentThumbnailPass::document).ok);

    // With no cache folder the result carries no reason, even for the file that has just been
    // found impossible to preview.
    EXPECT_EQ(make_thumbnail(QString(), noise, {}, std::nullopt, QSize(), {}, RecentThumbnailPass::preview, false)
                  .reason,
              RecentThumbnailReason::none);
}

TEST_F(RecentThumbnailStore, NetworkFilesAreNeverOpenedWithoutPermission) {
    const QString key = thumbnail_key(source("share.png"));
    // Declares the scratch folder a network share, so an ordinary local file can play the part of
    // a remote one.
    set_recent_thumbnail_network_roots_for_testing({QString::fromStdString(scratch.path.string())});
    const int opens = recent_thumbnail_file_opens_for_testing();
    const auto result = make_thumbnail(folder, key, {}, std::nullopt, QSize(), {}, RecentThumbnailPass::preview, false);
    // The roots outlive this call, so they are cleared before the checks; otherwise later tests in
    // the same process would see their scratch files as remote.
    set_recent_thumbnail_network_roots_for_testing({});
    EXPECT_EQ(result.reason, RecentThumbnailReason::network_location);
    // The location is judged from the path, before the file is opened.
    EXPECT_EQ(recent_thumbnail_file_opens_for_testing(), opens);
}

TEST(RecentThumbnailLocations, MountTableAndSharePaths) {
    // These lines follow Linux's mountinfo: the fifth field is the mount point and the file system
    // type comes after the lone dash. A space in a mount point is written as the octal escape \040
    // and has to be decoded.
    const auto mounts = parse_mount_table(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:50 / /mnt/team\\040share rw - cifs //server/team rw\n"
        "41 22 0:51 / /home/u/remote rw - fuse.sshfs u@host: rw\n"
        "42 22 0:52 / /scratch rw - lustre 10.0.0.1@tcp:/fs rw\n");
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].mount_point, "/mnt/team share");
    struct Case {
        const char* path;
        SourceLocation location;
        const char* root;
    };
    // A mount covers a path only at a folder boundary: /home/u/remote takes /home/u/remote/x/a.png
    // but not /home/u/remoteX/a.png, which falls back to the local root mount. A path starting
    // with two slashes names its server directly, in lower case, and without a name it is still
    // treated as network.
    const Case cases[] = {
        {"/home/u/a.png", SourceLocation::local, ""},
        {"/mnt/team share/a.png", SourceLocation::network, "/mnt/team share"},
        {"/home/u/remote/x/a.png", SourceLocation::network, "/home/u/remote"},
        {"/home/u/remoteX/a.png", SourceLocation::local, ""},
        {"/scratch/run/a.png", SourceLocation::network, "/scratch"},
        {"//Server/share/a.png", SourceLocation::network, "server"},
        {"//", SourceLocation::network_unnamed, ""},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a root left by the previous path cannot pass for an answer.
        QString root;
        EXPECT_EQ(source_location(QString::fromLatin1(c.path), mounts, &root), c.location) << c.path;
        EXPECT_EQ(root, QString::fromLatin1(c.root)) << c.path;
    }
    const std::pair<const char*, PathLocationKind> shares[] = {
        {"\\\\?\\UNC\\Host\\x", PathLocationKind::network_server},
        {"\\\\.\\C:\\x", PathLocationKind::local},
        {"\\\\?\\UNC\\\\x", PathLocationKind::network_unnamed},
        {"\\\\.\\pipe\\x", PathLocationKind::network_unnamed},
        {"C:\\x", PathLocationKind::local},
    };
    for (const auto& [path, kind] : shares) {
        EXPECT_EQ(classify_path_location(path).kind, kind) << path;
    }
    EXPECT_EQ(classify_path_location("\\\\?\\UNC\\Host\\x").server, "host");
}

}  // namespace
}  // namespace velmor::ui

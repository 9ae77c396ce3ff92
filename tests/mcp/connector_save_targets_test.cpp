// Where an agent's saves may not write, and why a save wrote nothing: a
// device, a FIFO or a link to one at the path is refused by every member that
// writes a file and stays as it was, and a full or read-only disk gives the
// script the system's reason.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Each writing member on one path, in this order; "error: " and the message
// for a member that threw. Paths of a layered format get only the two saves.
constexpr const char* kWriteEverywhere = R"(
var d = app.newDocument(256, 256), l = d.layers[0], b = new Uint8Array(256 * 256 * 4), s = 7;
for (var i = 0; i < b.length; ++i) { s = (s * 1103515245 + 12345) | 0; b[i] = s >>> 24; }
l.setPixels({x: 0, y: 0, width: 256, height: 256, data: b.buffer});
function attempt(f) { try { return String(f()); } catch (e) { return 'error: ' + e.message; } }
var out = [];
%1.forEach(function (p) {
  out.push(attempt(function () { return d.saveAs(p); }));
  out.push(attempt(function () { return d.exportAs(p); }));
  if (/\.psd$/.test(p)) return;
  out.push(attempt(function () { velmor.io.writeImage(p, {width: 256, height: 256, data: b.buffer}); return 'written'; }));
  out.push(attempt(function () { return d.renderPreview(p).path; }));
  out.push(attempt(function () { return velmor.ui.captureWindow(p); }));
});
velmor.setResult(out);
)";

QString js_list(const QStringList& paths) {
    return QStringLiteral("['") + paths.join(QStringLiteral("', '")) + QStringLiteral("']");
}

// The results and the warnings the run logged.
struct Outcome {
    QStringList results;
    QStringList warnings;
};

Outcome write_everywhere(Connector& connector, int id, const QStringList& paths) {
    const QJsonObject reply = connector.tool(id, "execute_script",
                                             {{"code", QString(kWriteEverywhere).replace("%1", js_list(paths))}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    Outcome outcome;
    for (const QJsonValue& value : structured(reply).value("result").toArray()) {
        outcome.results << value.toString();
    }
    for (const QJsonValue& entry : structured(reply).value("logs").toArray()) {
        if (entry.toObject().value("level") == "warning") {
            outcome.warnings << entry.toObject().value("text").toString();
        }
    }
    return outcome;
}

// What each member answers and logs when the path refuses a file with the reason.
Outcome expected_refusals(const QStringList& paths, const QString& save_reason, const QString& reason) {
    Outcome expected;
    for (const QString& path : paths) {
        expected.results << "false"
                         << "false";
        expected.warnings << QStringLiteral("saveAs could not write %1: %2").arg(path, save_reason)
                          << QStringLiteral("exportAs could not write %1: %2").arg(path, save_reason);
        if (path.endsWith(QLatin1String(".psd"))) {
            continue;
        }
        expected.results << QStringLiteral("error: writeImage: could not write %1 (%2).").arg(path, reason)
                         << QStringLiteral("error: Could not save the preview: %1 (%2)").arg(path, reason) << "false";
        expected.warnings << QStringLiteral("captureWindow could not write %1: %2").arg(path, reason);
    }
    return expected;
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// As root a save through a link to the null device once replaced the
// system's device with a plain file. Here a twin of that device, a FIFO and
// links to both stand at the paths (made in a folder of the test's own, so
// that a fault replaces only them); the PNG, JPEG, WebP and TIFF writers and
// the other writing members refuse each, and a link that leads nowhere
// creates nothing.
TEST(ConnectorSaveTargets, DevicesFifosAndLinksToThemAreRefusedAndStay) {
    QTemporaryDir folder;
    const QByteArray root = QFile::encodeName(folder.path());
    ASSERT_EQ(mkfifo(root + "/fifo.png", 0600), 0);
    // Only the superuser makes device nodes; otherwise a second FIFO stands in.
    const bool device = mknod(root + "/twin.tif", S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (!device) {
        ASSERT_EQ(mkfifo(root + "/twin.tif", 0600), 0);
    }
    ASSERT_EQ(symlink(root + "/fifo.png", root + "/to-fifo.jpg"), 0);
    ASSERT_EQ(symlink("twin.tif", root + "/to-twin.webp"), 0);
    ASSERT_EQ(symlink("missing/nowhere.png", root + "/dangling.png"), 0);
    const QStringList before = entries(folder.path());

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    QStringList paths;
    for (const char* name : {"fifo.png", "to-fifo.jpg", "twin.tif", "to-twin.webp", "dangling.png"}) {
        paths << folder.filePath(name);
    }
    const Outcome outcome = write_everywhere(connector, 1, paths);
    Outcome expected;
    for (const QString& path : paths) {
        const Outcome one = expected_refusals(
            {path}, QStringLiteral("%1 is not a regular file.").arg(QFileInfo(path).fileName()),
            QStringLiteral("Not a regular file"));
        expected.results << one.results;
        expected.warnings << one.warnings;
    }
    EXPECT_EQ(outcome.results, expected.results);
    EXPECT_EQ(outcome.warnings, expected.warnings);

    EXPECT_EQ(entries(folder.path()), before);
    struct stat info {};
    ASSERT_EQ(lstat(root + "/fifo.png", &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(lstat(root + "/twin.tif", &info), 0);
    EXPECT_TRUE(device ? S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3) : S_ISFIFO(info.st_mode));
    for (const char* link : {"/to-fifo.jpg", "/to-twin.webp", "/dangling.png"}) {
        ASSERT_EQ(lstat(root + link, &info), 0) << link;
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
    }
    EXPECT_EQ(connector.finish(), 0);
}

// Mounts a full disk (a small memory file system) at `full` and a read-only
// one at `read_only`, seen only by the process and its children: the child
// takes a mount namespace of its own (and, without the superuser, a user
// namespace that lets it mount). Runs in the connector's child before the
// program starts; a failure ends the child, so the connector never starts.
void mount_small_disks(const QByteArray& full, const QByteArray& read_only) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            _exit(111);
        }
        const auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) {
                close(fd);
            }
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            _exit(112);
        }
    } else if (unshare(CLONE_NEWNS) != 0) {
        _exit(113);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", full.constData(), "tmpfs", 0, "size=16k") != 0 ||
        mount("tmpfs", read_only.constData(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
        _exit(114);
    }
}

// On a full disk every writer stops at the first failed write and the script
// learns "No space left on device" (never "Unknown error"); on a read-only
// one the temporary file cannot be made. Nothing is left behind on either.
TEST(ConnectorSaveTargets, AFullOrReadOnlyDiskGivesTheScriptTheSystemsReason) {
    QTemporaryDir folder;
    const QString full = folder.filePath("full");
    const QString read_only = folder.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(full));
    ASSERT_TRUE(QDir().mkpath(read_only));
    const QByteArray full_path = QFile::encodeName(full);
    const QByteArray read_only_path = QFile::encodeName(read_only);
    Connector connector({}, {}, [&] { mount_small_disks(full_path, read_only_path); });
    ASSERT_TRUE(connector.started());
    connector.initialize();
    ASSERT_TRUE(connector.running()) << "the small disks could not be mounted: " << connector.errors().toStdString();

    const struct {
        QString folder;
        const char* reason;
        const char* failed_step;
    } disks[] = {
        {full, "No space left on device", "write"},
        {read_only, "Read-only file system", "open"},
    };
    int id = 0;
    for (const auto& disk : disks) {
        SCOPED_TRACE(disk.reason);
        QStringList paths;
        Outcome expected;
        for (const char* extension : {"png", "jpg", "webp", "tif", "psd"}) {
            const QString path = disk.folder + QStringLiteral("/x.") + QLatin1String(extension);
            paths << path;
            const QString step = QLatin1String(disk.failed_step) == QLatin1String("write")
                                     ? QStringLiteral("Could not write %1 file")
                                     : QStringLiteral("Could not open %1 file for writing");
            const Outcome one = expected_refusals(
                {path}, step.arg(QString::fromLatin1(extension).toUpper()) + QStringLiteral(" (%1)").arg(disk.reason),
                QLatin1String(disk.reason));
            expected.results << one.results;
            expected.warnings << one.warnings;
        }
        const Outcome outcome = write_everywhere(connector, ++id, paths);
        EXPECT_EQ(outcome.results, expected.results);
        EXPECT_EQ(outcome.warnings, expected.warnings);
        // The folder as the connector sees it.
        EXPECT_EQ(entries(QStringLiteral("/proc/%1/root%2").arg(connector.pid()).arg(disk.folder)), QStringList{});
    }
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace

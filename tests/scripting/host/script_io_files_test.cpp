/*
 * Drives the script-side file functions of velmor.io against real files in a temporary folder. A
 * test prepares files through Qt or POSIX calls, hands a piece of script to answer(), and compares
 * the text that comes back; where the effect on disk matters, it then looks at the folder
 * directly. Errors travel the same way as results, as text starting with "error: ", so one
 * comparison covers both. The pause test at the end bypasses answer() because it has to steer the
 * host while its script is still running.
 */
#include "scripting/script_api_placeholders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "scripting/host/script_host_fixture.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;

// A new fixture is built for each test, so files made by one test are not seen by the next;
// QTemporaryDir deletes the folder with its contents when the fixture goes.
struct IoScripts : HostFixture {
    QTemporaryDir folder;

    // EXPECT rather than ASSERT, since the fatal form contains a return with a value that a
    // constructor does not allow.
    IoScripts() { EXPECT_TRUE(folder.isValid()); }

    // Joins the path without checking that anything exists there, so it also serves for missing
    // targets.
    [[nodiscard]] QString at(const QString& name) const { return folder.filePath(name); }

    // Runs the body as a function; its result, or "error: " and the message.
    QString answer(const QString& body) {
        // The body needs its own return statement, or the answer is "undefined". String() turns
        // booleans and numbers into text, so 5 is compared as "5". The body is pasted in as script
        // source: a quote or backslash in it must already be escaped for script, and a path
        // containing an apostrophe would end its literal early.
        const QString source =
            QStringLiteral("try { velmor.setResult(String((function () { var io = velmor.io; %1 })())); } "
                           "catch (e) { velmor.setResult('error: ' + e.message); }")
                .arg(body);
        // The result may be read only after the run has ended, so wait_idle() has to stand between
        // run() and result().
        EXPECT_TRUE(run(source, QStringLiteral("io.js"), true));
        EXPECT_TRUE(wait_idle());
        return host.result().toString();
    }

    // A fatal assertion here leaves this helper but not the test that called it. The file is
    // closed, and so flushed, when it goes out of scope, before a script reads it. Without the
    // text flag the bytes reach the disk unchanged.
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(at(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The marker keeps a file that cannot be opened distinct from an empty one.
    [[nodiscard]] QByteArray bytes_of(const QString& name) const {
        QFile file(at(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
};

TEST_F(IoScripts, TextComesBackAsWrittenWithCrLfAsLf) {
    // The doubled backslashes reach the script as escapes, so its own parser makes the CR LF and
    // joins the two surrogates into one character, which is the four bytes f0 9f 98 80 in UTF-8.
    const QString text = QStringLiteral("h\u00e9llo\\r\\nw\u00f6rld\\n\\uD83D\\uDE00");
    EXPECT_EQ(answer(QStringLiteral("io.writeTextFile('%1', '%2'); return io.readTextFile('%1');")
                         .arg(at("round.txt"), text)),
              QString::fromUtf8("h\xc3\xa9llo\nw\xc3\xb6rld\n\xf0\x9f\x98\x80"));
    // On disk: UTF-8 without a byte order mark, the line ends as given.
    EXPECT_EQ(bytes_of("round.txt"), QByteArray("h\xc3\xa9llo\r\nw\xc3\xb6rld\n\xf0\x9f\x98\x80"));

    // Only a CR directly before an LF is dropped: "\r\n" becomes "\n", the lone "\r" stays, and
    // "\r\r\n" becomes "\r\n". The byte ff is not valid UTF-8 and comes back as U+FFFD.
    // JSON.stringify makes the line ends visible in the answer.
    write("mixed.txt", QByteArray("a\r\nb\rc\r\r\nd\xff"));
    EXPECT_EQ(answer(QStringLiteral("return JSON.stringify(io.readTextFile('%1'));").arg(at("mixed.txt"))),
              QString::fromUtf8("\"a\\nb\\rc\\r\\nd\xef\xbf\xbd\""));
    write("empty.txt", QByteArray());
    EXPECT_EQ(answer(QStringLiteral("return JSON.stringify(io.readTextFile('%1'));").arg(at("empty.txt"))), "\"\"");
}

TEST_F(IoScripts, ReadingStopsAtTheSizeLimitAndAtWhatIsNoRegularFile) {
    // Sets the length without writing the contents, which keeps files of this size quick to make;
    // the added part reads as zero bytes.
    const auto sparse = [&](const QString& name, std::uintmax_t size) {
        const std::filesystem::path path = at(name).toStdString();
        { std::FILE* created = std::fopen(path.c_str(), "wb"); ASSERT_NE(created, nullptr); std::fclose(created); }
        std::filesystem::resize_file(path, size);
    };
    // 256 × 1024 × 1024. A file of exactly this size is still read, and one byte more is refused.
    // Each zero byte decodes to one character, so the string length equals the file size.
    constexpr std::uintmax_t kLimit = 268435456;
    sparse("limit.txt", kLimit);
    sparse("over.txt", kLimit + 1);
    EXPECT_EQ(answer(QStringLiteral("return io.readTextFile('%1').length;").arg(at("limit.txt"))),
              QString::number(kLimit));
    EXPECT_EQ(answer(QStringLiteral("return io.readTextFile('%1');").arg(at("over.txt"))),
              QStringLiteral("error: readTextFile: %1 is larger than 256 MB").arg(at("over.txt")));

    // A plain blocking open of a pipe without a writer would hang, and /dev/zero has no end, so
    // these paths must be turned down without waiting for data. The folder has a file-like name to
    // show that the name does not decide.
    ASSERT_EQ(::mkfifo(at("pipe").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(at("folder.txt")));
    for (const QString& path : {at("pipe"), at("folder.txt"), at("missing.txt"), QStringLiteral("/dev/zero")}) {
        EXPECT_EQ(answer(QStringLiteral("return io.readTextFile('%1');").arg(path)),
                  QStringLiteral("error: Could not read %1").arg(path));
    }
}

TEST_F(IoScripts, AFailedWriteLeavesEverythingAsItWas) {
    // The parent folder does not exist, and the write must not create it. The text after the
    // second colon is left unchecked, so the comparison covers just the start.
    const QString missing = at("missing/out.txt");
    const QString refused = answer(QStringLiteral("io.writeTextFile('%1', 'x'); return 'written';").arg(missing));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("error: Could not write %1: ").arg(missing))) << refused.toStdString();
    EXPECT_FALSE(QFileInfo::exists(at("missing")));

    // A file nobody may write is refused (also for the superuser) and kept.
    write("kept.txt", "old");
    ASSERT_EQ(::chmod(at("kept.txt").toLocal8Bit().constData(), 0444), 0);
    EXPECT_TRUE(answer(QStringLiteral("io.writeTextFile('%1', 'new'); return 'written';").arg(at("kept.txt")))
                    .startsWith("error: Could not write "));
    EXPECT_EQ(bytes_of("kept.txt"), "old");
    ASSERT_TRUE(QDir().mkpath(at("taken")));
    EXPECT_TRUE(answer(QStringLiteral("io.writeTextFile('%1', 'new'); return 'written';").arg(at("taken")))
                    .startsWith("error: Could not write "));
    EXPECT_TRUE(QFileInfo(at("taken")).isDir());
    // No temporary file is left beside the targets.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"kept.txt", "taken"}));
    // An existing file is replaced whole.
    write("replaced.txt", "a much longer old content");
    // The new text is shorter than the old, so leftover bytes would show up behind it.
    EXPECT_EQ(answer(QStringLiteral("io.writeTextFile('%1', 'new'); return io.readTextFile('%1');")
                         .arg(at("replaced.txt"))),
              "new");
}

// Names come back sorted without regard to case, and patterns ignore case too. Hidden files and
// folders are left out, even when the name fits as with ".hidden.txt" and "sub.txt", while a link
// to a file is listed. A missing folder and a path that is a file give the same error.
TEST_F(IoScripts, ListingFiles) {
    for (const char* name : {"b.TXT", "a.txt", "C.txt", ".hidden.txt", "semi;colon.txt", "notes.md"}) {
        write(QString::fromLatin1(name), "x");
    }
    ASSERT_TRUE(QDir().mkpath(at("sub.txt")));
    ASSERT_TRUE(QFile::link(at("a.txt"), at("link.txt")));
    struct Case {
        const char* pattern;
        const char* names;
    };
    const Case cases[] = {
        {"", "a.txt,b.TXT,C.txt,link.txt,notes.md,semi;colon.txt"},
        {"*.TXT", "a.txt,b.TXT,C.txt,link.txt,semi;colon.txt"},
        {"?.txt", "a.txt,b.TXT,C.txt"},
        {"[ab].*", "a.txt,b.TXT"},
        // One pattern, not split at the semicolon.
        {"*.md;*.txt", ""},
        {"semi;*", "semi;colon.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer(QStringLiteral("return io.listFiles('%1', '%2').join(',');")
                             .arg(folder.path(), QLatin1String(c.pattern))),
                  QLatin1String(c.names))
            << c.pattern;
    }
    EXPECT_EQ(answer(QStringLiteral("return io.listFiles('%1').join(',');").arg(at("nowhere"))),
              QStringLiteral("error: listFiles: no such folder: %1").arg(at("nowhere")));
    EXPECT_EQ(answer(QStringLiteral("return io.listFiles('%1').join(',');").arg(at("a.txt"))),
              QStringLiteral("error: listFiles: no such folder: %1").arg(at("a.txt")));
}

TEST_F(IoScripts, TestingSizingMakingAndDeleting) {
    write("five.txt", "12345");
    ASSERT_TRUE(QDir().mkpath(at("dir")));
    ASSERT_TRUE(QFile::link(at("five.txt"), at("link.txt")));
    struct Case {
        const char* call;
        const char* result;
    };
    // The order matters, because the calls share one folder. The link is deleted while its target
    // still exists, to show that the target survives, and five.txt goes last. The new/deeper case
    // counts zero entries since listFiles leaves out folders.
    const Case cases[] = {
        {"io.fileExists(F('five.txt'))", "true"},
        {"io.fileExists(F('link.txt'))", "true"},
        {"io.fileExists(F('dir'))", "false"},
        {"io.fileExists(F('none'))", "false"},
        {"io.fileSize(F('five.txt'))", "5"},
        {"io.fileSize(F('link.txt'))", "5"},
        {"io.fileSize(F('dir'))", "-1"},
        {"io.fileSize(F('none'))", "-1"},
        {"io.makeDir(F('dir'))", "true"},
        {"io.makeDir('')", "false"},
        {"io.makeDir(F('five.txt'))", "false"},
        {"io.makeDir(F('new/deeper')) && io.listFiles(F('new')).length === 0", "true"},
        {"io.deleteFile(F('dir'))", "false"},
        {"io.deleteFile(F('none'))", "false"},
        {"io.deleteFile(F('link.txt')) && io.fileExists(F('five.txt'))", "true"},
        {"io.deleteFile(F('five.txt')) && !io.fileExists(F('five.txt'))", "true"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answer(QStringLiteral("function F(n) { return '%1/' + n; } return %2;")
                             .arg(folder.path(), QLatin1String(c.call))),
                  QLatin1String(c.result))
            << c.call;
    }
    EXPECT_TRUE(QFileInfo(at("dir")).isDir());
    EXPECT_TRUE(QFileInfo(at("new/deeper")).isDir());
}

TEST_F(IoScripts, PathKeysFollowLinksAndKeepCaseOnThisFileSystem) {
    write("Target.txt", "x");
    ASSERT_TRUE(QFile::link(at("Target.txt"), at("alias.txt")));
    // An existing file's key is its canonical path. Missing.txt has none, so its expected key is
    // the absolute path with "sub/.." removed as text; no folder "sub" exists.
    const QString canonical = QFileInfo(at("Target.txt")).canonicalFilePath();
    EXPECT_EQ(answer(QStringLiteral("function F(n) { return '%1/' + n; }"
                                    "return [io.pathKey(F('alias.txt')) === io.pathKey(F('Target.txt')),"
                                    " io.pathKey(F('target.txt')) === io.pathKey(F('Target.txt')),"
                                    " io.pathKey(F('Target.txt')), io.pathKey(F('sub/../Missing.txt')),"
                                    " JSON.stringify(io.pathKey(''))].join('|');")
                         .arg(folder.path())),
              QStringLiteral("true|false|%1|%2|\"\"")
                  .arg(canonical, QDir::cleanPath(QFileInfo(folder.path()).absoluteFilePath() + "/Missing.txt")));
}

TEST_F(IoScripts, FileMembersWorkWhileTheRunIsPaused) {
    window.show();
    host.set_connector_automation(true);
    write("during.txt", "read while paused");
    // The pause comes from outside while the script runs; the file members
    // go on at once, the next bracketed call waits until the resume.
    on_probe = [&] {
        host.set_paused(true);
        // The resume comes after 3000 ms, while the script demands that its file calls finish
        // within 1500 ms, so a call that waited for the resume would turn the first field false.
        // With host as the context object, the timer is dropped if the host is destroyed first.
        QTimer::singleShot(3000, &host, [&] { host.set_paused(false); });
    };
    // The flag is read before and after app.documents, the call that waits, and so goes from true
    // to false. The size 20 is the length of "written while paused".
    ASSERT_TRUE(run(QStringLiteral(
        "var io = velmor.io; probe.trigger(); var start = Date.now();"
        "io.writeTextFile('%1', 'written while paused');"
        "var read = io.readTextFile('%2'); var listed = io.listFiles('%3', '*.txt').join(',');"
        "var known = [io.fileExists('%1'), io.fileSize('%1'), io.pathKey('%1') !== '', io.makeDir('%3')].join(',');"
        "var quick = Date.now() - start < 1500, paused = __velmor_ui.paused;"
        "app.documents; velmor.setResult([quick, paused, __velmor_ui.paused, read, listed, known].join('|'));")
                        .arg(at("written.txt"), at("during.txt"), folder.path())));
    ASSERT_TRUE(wait_idle());
    host.set_connector_automation(false);
    EXPECT_EQ(host.result().toString(),
              "true|true|false|read while paused|during.txt,written.txt|true,20,true,true");
}

}  // namespace
}  // namespace velmor::ui

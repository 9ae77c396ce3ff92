// The pinned download job against loopback servers only (plain http, and
// https with a certificate made for the run): verification, fallbacks,
// retries, redirects, cancelling, and what is left in the folder.

#include "ui/shell/model_download.h"
#include "ui/shell/update_install.h"

#include "support/loopback_http_server.h"
#include "support/scratch_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <vector>

namespace velmor::ui {
namespace {

using test::LoopbackHttpServer;

// Lower-case hex, which the download requires of a pin; the same digest in capitals is refused
// there.
QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A file that cannot be opened reads as empty, which still fails a comparison with kBody because
// that is not empty.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file closes when the function returns, so the bytes are on disk before the caller starts a
// download or looks at the status.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList left_in(const QString& folder) {
    // Hidden and System bring in dot files, broken links and FIFOs, which a plain listing leaves
    // out. A temporary file under a hidden name would therefore show up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// What one run of download() saw. The result stays empty when the job gave no answer within the
// time limit, so tests check it before use; done_calls counts answers, to catch a job that reports
// twice.
struct Outcome {
    std::optional<ModelDownloadResult> result;
    std::vector<ModelDownloadProgress> progress;
    int done_calls = 0;
    bool done_before_return = false;
    qint64 elapsed_ms = 0;
};

// Runs one download to its end, 10 s at most; `during` runs at each progress
// report and `started` once the call has returned.
Outcome download(const QString& folder, std::vector<DownloadableModelFile> files,
                 const std::function<void(ModelDownload&, const ModelDownloadProgress&)>& during = {},
                 const std::function<void(ModelDownload&)>& started = {}) {
    Outcome outcome;
    QObject context;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    // Declared ahead of the call because the progress callback refers to it. It is still null
    // while start_model_download runs, so reports made inside that call are recorded but do not
    // reach `during`.
    std::shared_ptr<ModelDownload> job;
    job = start_model_download(
        &context, folder, std::move(files),
        [&](const ModelDownloadProgress& progress) {
            outcome.progress.push_back(progress);
            if (during && job) {
                during(*job, progress);
            }
        },
        [&](ModelDownloadResult result) {
            ++outcome.done_calls;
            outcome.result = std::move(result);
            loop.quit();
        });
    // Has to be read before the event loop runs; afterwards it could no longer tell an answer
    // given inside the call from a later one.
    outcome.done_before_return = outcome.result.has_value();
    if (started && job) {
        started(*job);
    }
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // A quit() before exec() has no effect, so entering the loop with the answer already there
    // would wait out the full ten seconds.
    if (!outcome.result) {
        loop.exec();
    }
    outcome.elapsed_ms = clock.elapsed();
    // Late second answers would arrive now.
    QCoreApplication::processEvents();
    return outcome;
}

// 70004 bytes; the pins below take their size and digest from it.
const QByteArray kBody = QByteArray(70000, 'm') + "tail";

// Size and digest come from the body that is expected, not from what the server sends, so a test
// makes a mismatch by serving other bytes under the same pin.
DownloadableModelFile pinned(const QString& url, const QByteArray& body = kBody) {
    return {QStringLiteral("model.bin"), QUrl(url), body.size(), sha256(body), {}};
}

struct Expected {
    bool ok;
    const char* error;  // exact, or the start of it when `prefix`
    bool prefix = false;
};

// Also demands that the job was not cancelled, so the cancelling test cannot use this and makes
// its own checks.
void expect_outcome(const Outcome& outcome, const Expected& expected, const char* what) {
    ASSERT_TRUE(outcome.result.has_value()) << what;
    EXPECT_EQ(outcome.done_calls, 1) << what;
    EXPECT_EQ(outcome.result->ok, expected.ok) << what << ": " << outcome.result->error.toStdString();
    EXPECT_FALSE(outcome.result->cancelled) << what;
    if (expected.prefix) {
        EXPECT_TRUE(outcome.result->error.startsWith(QString::fromUtf8(expected.error)))
            << what << ": " << outcome.result->error.toStdString();
    } else {
        EXPECT_EQ(outcome.result->error.toStdString(), expected.error) << what;
    }
}

TEST(ModelDownload, AFileIsSavedOnlyWhenSizeAndChecksumMatchItsPin) {
    LoopbackHttpServer server;
    QByteArray changed_last = kBody;
    // The length stays the same, so only the digest can tell this body from the right one.
    changed_last.back() = 'X';
    server.set("/good", {200, kBody, {}});
    server.set("/changed", {200, changed_last, {}});
    server.set("/longer", {200, kBody + "more", {}});
    server.set("/shorter", {200, kBody.left(kBody.size() - 1), {}});
    server.set("/away", {302, {}, "Location: http://example.invalid/good\r\n"});
    // Redirects are followed over https only, also between loopback addresses.
    server.set("/here", {302, {}, "Location: " + server.url("/good").toLatin1() + "\r\n"});
    server.set("/gone", {404, "no such file", {}});
    struct Case {
        const char* path;
        Expected expected;
    };
    const Case cases[] = {
        {"/good", {true, ""}},
        {"/here", {false, "unexpected redirect for model.bin"}},
        {"/changed", {false, "model.bin did not match its expected checksum"}},
        // Cut off at the first byte past the pin.
        {"/longer", {false, "127.0.0.1: ", true}},
        {"/shorter", {false, "model.bin did not match its expected checksum"}},
        {"/away", {false, "unexpected redirect for model.bin"}},
        {"/gone", {false, "127.0.0.1: ", true}},
    };
    for (const Case& c : cases) {
        const QTemporaryDir folder;
        const Outcome outcome = download(folder.path(), {pinned(server.url(c.path))});
        expect_outcome(outcome, c.expected, c.path);
        // Nothing half-written or unverified is left behind.
        EXPECT_EQ(left_in(folder.path()), c.expected.ok ? QStringList{"model.bin"} : QStringList{}) << c.path;
        if (c.expected.ok) {
            EXPECT_EQ(read(folder.filePath("model.bin")), kBody);
        }
    }
    // The table compares only the start of these messages, because the text in the middle comes
    // from the network layer. Two more runs check the end, where the HTTP status stands: 200 for
    // the body cut off on the way, 404 for the missing file.
    const QTemporaryDir folder;
    const Outcome longer = download(folder.path(), {pinned(server.url("/longer"))});
    EXPECT_TRUE(longer.result->error.endsWith("(network error 5, HTTP 200)")) << longer.result->error.toStdString();
    const Outcome gone = download(folder.path(), {pinned(server.url("/gone"))});
    EXPECT_TRUE(gone.result->error.endsWith(", HTTP 404)")) << gone.result->error.toStdString();
    // Seven rows and the two runs above, one request each. So a wrong checksum, a 404 or a body
    // that is too long is not retried, and the refused redirect to /good never reached it.
    EXPECT_EQ(server.requests(), 9);
}

TEST(ModelDownload, ProgressCountsEveryFileAndFilesAlreadyThereFinishInsideTheCall) {
    LoopbackHttpServer server;
    const QByteArray small = "small file";
    server.set("/one", {200, kBody, {}});
    server.set("/two", {200, small, {}});
    const QTemporaryDir folder;
    DownloadableModelFile second{QStringLiteral("second.bin"), QUrl(server.url("/two")), small.size(), sha256(small),
                                 {}};
    const Outcome first = download(folder.path(), {pinned(server.url("/one")), second});
    ASSERT_TRUE(first.result && first.result->ok) << first.result->error.toStdString();
    EXPECT_FALSE(first.done_before_return);
    ASSERT_GE(first.progress.size(), 3u);
    // Each source starts at 0 and names itself.
    EXPECT_EQ(first.progress.front().file_received, 0);
    EXPECT_EQ(first.progress.front().file_index, 1);
    EXPECT_EQ(first.progress.front().source, QUrl(server.url("/one")));
    const auto second_start = std::find_if(first.progress.begin(), first.progress.end(),
                                           [](const ModelDownloadProgress& p) { return p.file_index == 2; });
    ASSERT_NE(second_start, first.progress.end());
    // received runs on over the whole job while file_received starts again with each file: the
    // second file opens at 70004, the size of the first.
    EXPECT_EQ(second_start->received, kBody.size());
    EXPECT_EQ(second_start->file_name, "second.bin");
    EXPECT_EQ(second_start->file_size, small.size());
    EXPECT_EQ(second_start->source, QUrl(server.url("/two")));
    // The final snapshot: everything, no current file.
    const ModelDownloadProgress& last = first.progress.back();
    // 70004 bytes and the 10 of the small file, 70014 in all.
    EXPECT_EQ(last.received, kBody.size() + small.size());
    EXPECT_EQ(last.total, kBody.size() + small.size());
    EXPECT_EQ(last.file_index, 2);
    EXPECT_EQ(last.file_count, 2);
    EXPECT_TRUE(last.file_name.isEmpty());
    EXPECT_EQ(last.file_size, 0);
    EXPECT_TRUE(last.source.isEmpty());

    const int requests = server.requests();
    const Outcome again = download(folder.path(), {pinned(server.url("/one")), second});
    ASSERT_TRUE(again.result && again.result->ok);
    // Both files are checked on disk within the call, so the answer comes before it returns, the
    // final snapshot is the only report and the server sees no request. A caller must be ready for
    // its done callback to run this early.
    EXPECT_TRUE(again.done_before_return);
    ASSERT_EQ(again.progress.size(), 1u);
    EXPECT_EQ(again.progress[0].file_index, 2);
    EXPECT_EQ(again.progress[0].received, again.progress[0].total);
    EXPECT_EQ(server.requests(), requests);
}

TEST(ModelDownload, OneChangedByteIsFetchedAgainAndReplacedAtomically) {
    LoopbackHttpServer server;
    server.set("/good", {200, kBody, {}});
    const QTemporaryDir folder;
    QByteArray stale = kBody;
    // Same size as the pin, with one byte different, so the present file can only be rejected by
    // reading it.
    stale[10] = 'x';
    write(folder.filePath("model.bin"), stale);
    const QFileInfo before(folder.filePath("model.bin"));
    struct stat old_status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath("model.bin")).constData(), &old_status), 0);
    const Outcome outcome = download(folder.path(), {pinned(server.url("/good"))});
    expect_outcome(outcome, {true, ""}, "changed byte");
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(read(folder.filePath("model.bin")), kBody);
    EXPECT_EQ(left_in(folder.path()), QStringList{"model.bin"});
    // A new file took the name: the old one was never written in place.
    struct stat new_status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.filePath("model.bin")).constData(), &new_status), 0);
    // When the new file is written beside the old one and then renamed over it, both exist at the
    // same time and must have different inode numbers. An equal number would mean that the old
    // file was opened and overwritten.
    EXPECT_NE(new_status.st_ino, old_status.st_ino);
}

TEST(ModelDownload, AFailedSourceFallsBackAndOnlyTheLastErrorIsTold) {
    LoopbackHttpServer server;
    server.set("/good", {200, kBody, {}});
    server.set("/longer", {200, kBody + "more", {}});
    struct Case {
        const char* what;
        std::vector<const char*> sources;
        Expected expected;
    };
    const Case cases[] = {
        {"a 404, then the fallback", {"/missing", "/good"}, {true, ""}},
        {"too long, then the fallback", {"/longer", "/good"}, {true, ""}},
        {"a bad address, then the fallback", {"http://example.invalid/model.bin", "/good"}, {true, ""}},
        {"two failures: the last one's message", {"/longer", "/missing"}, {false, "127.0.0.1: ", true}},
    };
    for (const Case& c : cases) {
        const QTemporaryDir folder;
        std::vector<QUrl> urls;
        for (const char* source : c.sources) {
            // A source that begins with a slash is a path on the loopback server; others are taken
            // as whole addresses.
            urls.emplace_back(source[0] == '/' ? server.url(QString::fromLatin1(source)) : QString::fromLatin1(source));
        }
        DownloadableModelFile file = pinned(urls.front().toString());
        file.fallback_urls.assign(urls.begin() + 1, urls.end());
        const Outcome outcome = download(folder.path(), {file});
        expect_outcome(outcome, c.expected, c.what);
        if (!c.expected.ok) {
            // The first source, /longer, would end its message with HTTP 200, so a 404 at the end
            // shows that the message is the last source's.
            EXPECT_TRUE(outcome.result->error.endsWith(", HTTP 404)")) << outcome.result->error.toStdString();
        }
        // Every source begins at 0.
        int starts = 0;
        for (const ModelDownloadProgress& p : outcome.progress) {
            // The final snapshot has no file name and is left out by that. The count includes a
            // source whose address is refused before a connection is made.
            starts += p.file_received == 0 && p.file_index == 1 && !p.file_name.isEmpty() ? 1 : 0;
        }
        EXPECT_EQ(starts, static_cast<int>(c.sources.size())) << c.what;
    }
    // One request for each source on the server makes 2 + 2 + 1 + 2 = 7. The limit leaves slack
    // and is there to catch retries that run away.
    EXPECT_LE(server.requests(), 20);
}

// A transfer that times out is one of the transient failures; the tests
// shorten the time-out.
class ShortTimeOut : public testing::Test {
protected:
    ShortTimeOut() {
        ModelDownloadTestHooks hooks;
        hooks.transfer_timeout_ms = 150;
        set_model_download_test_hooks(hooks);
    }
    // The hooks apply to the whole process, so they are put back here, even when an assertion
    // ended the test early.
    ~ShortTimeOut() override { set_model_download_test_hooks({}); }
};

TEST_F(ShortTimeOut, TransientFailuresAreRetried400800And1200MsApart) {
    LoopbackHttpServer server;
    server.set("/flaky", {200, kBody, {}});
    // The first three requests get no answer in time and the fourth is served, which uses up the
    // retries exactly.
    server.stall("/flaky", 3);
    const QTemporaryDir folder;
    const Outcome outcome = download(folder.path(), {pinned(server.url("/flaky"))});
    expect_outcome(outcome, {true, ""}, "three time-outs");
    ASSERT_EQ(server.requests(), 4);
    const std::vector<qint64>& times = server.request_times();
    const qint64 spacing[] = {400, 800, 1200};
    for (int i = 0; i < 3; ++i) {
        // Measured from request to request, so a gap holds the 150 ms time-out as well as the
        // pause: about 550 ms for the first, with 400 to 1900 accepted. The wide upper bound is
        // for slow machines.
        const qint64 gap = times[static_cast<std::size_t>(i + 1)] - times[static_cast<std::size_t>(i)];
        EXPECT_GE(gap, spacing[i]) << "retry " << i + 1;
        EXPECT_LT(gap, spacing[i] + 1500) << "retry " << i + 1;
    }
    EXPECT_EQ(read(folder.filePath("model.bin")), kBody);

    // A fourth failure is the end of the source.
    LoopbackHttpServer dead;
    dead.set("/flaky", {200, kBody, {}});
    dead.stall("/flaky", 4);
    const QTemporaryDir other;
    const Outcome failed = download(other.path(), {pinned(dead.url("/flaky"))});
    expect_outcome(failed, {false, "127.0.0.1: ", true}, "four time-outs");
    // No answer came, so the message has no HTTP status.
    EXPECT_TRUE(failed.result->error.endsWith("(network error 4)")) << failed.result->error.toStdString();
    EXPECT_EQ(dead.requests(), 4);
    EXPECT_TRUE(left_in(other.path()).isEmpty());
}

TEST(ModelDownload, ARefusedConnectionIsRetriedThreeTimesBeforeTheFallback) {
    // A loopback port that nothing listens on any more.
    quint16 closed_port = 0;
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port. The probe closes at the end of the block, after
        // which connections to that port are refused.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed_port = probe.serverPort();
    }
    LoopbackHttpServer server;
    server.set("/good", {200, kBody, {}});
    DownloadableModelFile file = pinned(QStringLiteral("http://127.0.0.1:%1/model.bin").arg(closed_port));
    const QTemporaryDir refused;
    const Outcome alone = download(refused.path(), {file});
    expect_outcome(alone, {false, "127.0.0.1: ", true}, "refused");
    EXPECT_TRUE(alone.result->error.endsWith("(network error 1)")) << alone.result->error.toStdString();
    // The three pauses alone add up to 2400 ms, so a shorter run would have skipped a retry.
    EXPECT_GE(alone.elapsed_ms, 400 + 800 + 1200);
    EXPECT_TRUE(left_in(refused.path()).isEmpty());

    file.fallback_urls = {QUrl(server.url("/good"))};
    const QTemporaryDir folder;
    const Outcome fallen_back = download(folder.path(), {file});
    expect_outcome(fallen_back, {true, ""}, "refused, then the fallback");
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(read(folder.filePath("model.bin")), kBody);
}

TEST(ModelDownload, UnsafeNamesAddressesAndPinsFailWithoutTheNetwork) {
    LoopbackHttpServer server;
    server.set("/good", {200, kBody, {}});
    const QTemporaryDir folder;
    const auto named = [&](const QString& name) {
        DownloadableModelFile file = pinned(server.url("/good"));
        file.name = name;
        return file;
    };
    DownloadableModelFile unpinned = pinned(server.url("/good"));
    unpinned.sha256.clear();
    DownloadableModelFile short_pin = pinned(server.url("/good"));
    short_pin.sha256 = "1234";
    DownloadableModelFile upper_pin = pinned(server.url("/good"));
    // Stricter than file_matches_checksum, which accepts the same digest in capitals.
    upper_pin.sha256 = upper_pin.sha256.toUpper();
    DownloadableModelFile plain = pinned(QStringLiteral("http://example.invalid/model.bin"));
    // Local files are let in only by a test hook, which is off here, so this address fails like
    // plain http does.
    DownloadableModelFile local = pinned(QUrl::fromLocalFile(folder.filePath("source.bin")).toString());
    struct Case {
        const char* what;
        DownloadableModelFile file;
        const char* error;
    };
    const Case cases[] = {
        {"a name outside the folder", named("../model.bin"), "could not write ../model.bin"},
        {"a folder in the name", named("sub/model.bin"), "could not write sub/model.bin"},
        {"the parent folder", named(".."), "could not write .."},
        {"an absolute name", named("/tmp/model.bin"), "could not write /tmp/model.bin"},
        {"a NUL in the name", named(QStringLiteral("model") + QChar(0) + QStringLiteral(".bin")),
         "could not write model"},
        {"no checksum", unpinned, "model.bin did not match its expected checksum"},
        {"a short checksum", short_pin, "model.bin did not match its expected checksum"},
        {"an upper-case checksum", upper_pin, "model.bin did not match its expected checksum"},
        {"plain http to another host", plain, "http://example.invalid/model.bin is not an https address"},
        {"a local file outside tests", local, nullptr},
    };
    for (const Case& c : cases) {
        const Outcome outcome = download(folder.path(), {c.file});
        ASSERT_TRUE(outcome.result.has_value()) << c.what;
        EXPECT_FALSE(outcome.result->ok) << c.what;
        if (c.error != nullptr) {
            // Only the start is compared: a message with a NUL in the name could not be written
            // out in full as a C string.
            EXPECT_TRUE(outcome.result->error.startsWith(QString::fromUtf8(c.error)))
                << c.what << ": " << outcome.result->error.toStdString();
        } else {
            // This row's message begins with the path of a temporary folder, which the table
            // cannot know, so its null error selects a check of the ending.
            EXPECT_TRUE(outcome.result->error.endsWith("is not an https address")) << c.what;
        }
    }
    EXPECT_EQ(server.requests(), 0);
    EXPECT_TRUE(left_in(folder.path()).isEmpty());

    // A regular file stands where the parent folder should be, so creating "file/sub" must fail.
    write(folder.filePath("file"), "x");
    const Outcome uncreatable = download(folder.filePath("file/sub"), {pinned(server.url("/good"))});
    ASSERT_TRUE(uncreatable.result.has_value());
    EXPECT_EQ(uncreatable.result->error, "cannot create " + folder.filePath("file/sub"));
    EXPECT_EQ(server.requests(), 0);
}

TEST(ModelDownload, ATargetThatIsNoRegularFileIsRefused) {
    LoopbackHttpServer server;
    server.set("/good", {200, kBody, {}});
    const QTemporaryDir folder;
    // A FIFO under the target's name: it can be neither a finished download nor replaced as one,
    // and reading it would wait for a writer. The job has to give up before it asks the server.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("model.bin")).constData(), 0600), 0);
    const Outcome fifo = download(folder.path(), {pinned(server.url("/good"))});
    ASSERT_TRUE(fifo.result.has_value());
    EXPECT_TRUE(fifo.result->error.startsWith("cannot write " + folder.filePath("model.bin") + ": "))
        << fifo.result->error.toStdString();
    EXPECT_EQ(server.requests(), 0);

    const QTemporaryDir other;
    // The link points into a folder that does not exist. The job must not follow it and create
    // that folder, which the last check confirms.
    ASSERT_TRUE(QFile::link(other.filePath("nowhere/model.bin"), other.filePath("model.bin")));
    const Outcome dangling = download(other.path(), {pinned(server.url("/good"))});
    ASSERT_TRUE(dangling.result.has_value());
    EXPECT_TRUE(dangling.result->error.startsWith("cannot write ")) << dangling.result->error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(other.filePath("nowhere")));
}

TEST(ModelDownload, LocalFileSourcesServeTestsWithoutAHostCheck) {
    const QTemporaryDir folder;
    const QTemporaryDir source;
    write(source.filePath("source.bin"), kBody);
    ModelDownloadTestHooks hooks;
    hooks.allow_local_files = true;
    set_model_download_test_hooks(hooks);
    const Outcome copied =
        download(folder.path(), {pinned(QUrl::fromLocalFile(source.filePath("source.bin")).toString())});
    const QTemporaryDir other;
    const Outcome missing =
        download(other.path(), {pinned(QUrl::fromLocalFile(source.filePath("missing.bin")).toString())});
    // Put back before the first check, since a failed assertion would leave the test and carry the
    // hook into the next one.
    set_model_download_test_hooks({});
    expect_outcome(copied, {true, ""}, "local copy");
    EXPECT_EQ(read(folder.filePath("model.bin")), kBody);
    ASSERT_TRUE(missing.result.has_value());
    // No HTTP status for a local file.
    EXPECT_FALSE(missing.result->error.contains("HTTP")) << missing.result->error.toStdString();
    EXPECT_TRUE(missing.result->error.contains("network error")) << missing.result->error.toStdString();
}

TEST_F(ShortTimeOut, CancellingEndsTheJobOnceAndKeepsNoFile) {
    LoopbackHttpServer server;
    // Eight megabytes, so that the transfer is still going on when the first report above 0
    // arrives.
    const QByteArray large(8 * 1024 * 1024, 'L');
    server.set("/large", {200, large, {}});
    server.set("/flaky", {200, large, {}});
    server.stall("/flaky", 5);
    struct Case {
        const char* what;
        std::function<void(ModelDownload&, const ModelDownloadProgress&)> during;
        std::function<void(ModelDownload&)> started;
        int requests;
        const char* path = "/large";
    };
    const Case cases[] = {
        // The retry timer fires into a finished job.
        {"while a retry waits",
         [zeros = std::make_shared<int>(0)](ModelDownload& job, const ModelDownloadProgress& p) {
             // The counter lives behind a shared pointer because the lambda's call operator is
             // const and could not change a captured int. Only the first report at 0 that reaches
             // it cancels.
             if (p.file_received == 0 && ++*zeros == 1) {
                 job.cancel();
             }
         },
         {}, 1, "/flaky"},
        // The host answer arrives later and starts nothing.
        {"while the host check is pending", {}, [](ModelDownload& job) { job.cancel(); }, 0},
        {"in the middle of the file",
         [](ModelDownload& job, const ModelDownloadProgress& p) {
             if (p.file_received > 0) {
                 job.cancel();
             }
         },
         {}, 1},
    };
    for (const Case& c : cases) {
        const QTemporaryDir folder;
        // One server serves the three rows, so each row counts from where the last one ended.
        const int before = server.requests();
        const Outcome outcome = download(folder.path(), {pinned(server.url(c.path), large)}, c.during, c.started);
        ASSERT_TRUE(outcome.result.has_value()) << c.what;
        EXPECT_EQ(outcome.done_calls, 1) << c.what;
        EXPECT_TRUE(outcome.result->cancelled) << c.what;
        EXPECT_FALSE(outcome.result->ok) << c.what;
        // A cancelled job is neither ok nor given an error text, so a caller has to look at
        // `cancelled` before it shows a failure.
        EXPECT_TRUE(outcome.result->error.isEmpty()) << c.what;
        // Let a late host answer or reply come in.
        QEventLoop settle;
        // Longer than the 400 ms pause before a first retry, so a retry timer still armed would
        // send its request in time to be counted.
        QTimer::singleShot(600, &settle, &QEventLoop::quit);
        settle.exec();
        EXPECT_EQ(server.requests() - before, c.requests) << c.what;
        EXPECT_TRUE(left_in(folder.path()).isEmpty())
            << c.what << ": " << left_in(folder.path()).join(",").toStdString();
    }
}

TEST(PresentFileCheck, OnlyARegularFileOfThePinnedSizeAndDigestMatches) {
    const QTemporaryDir folder;
    // Larger than one read, so the digest runs over several pieces.
    QByteArray bytes(3 * 1024 * 1024 + 17, 'p');
    bytes[2 * 1024 * 1024] = 'q';
    write(folder.filePath("model.bin"), bytes);
    QByteArray changed = bytes;
    // The changed byte lies in the second megabyte and the size is the same, so checking the size
    // or the beginning alone would accept this file.
    changed[1024 * 1024 + 5] = 'z';
    write(folder.filePath("changed.bin"), changed);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(folder.path()).mkdir("folder"));
    ASSERT_TRUE(QFile::link(folder.filePath("model.bin"), folder.filePath("link.bin")));
    const QByteArray pin = sha256(bytes);
    struct Case {
        const char* what;
        const char* name;
        qint64 size;
        QByteArray sha256;
        bool matches;
    };
    // A pinned size of 0 counts as no pin and matches nothing. Links are followed, so what counts
    // is the file they lead to. The FIFO is tried with both sizes, to show that its kind rules it
    // out whatever size is asked for.
    const Case cases[] = {
        {"the pinned file", "model.bin", bytes.size(), pin, true},
        {"a pin in capitals", "model.bin", bytes.size(), pin.toUpper(), true},
        {"through a link", "link.bin", bytes.size(), pin, true},
        {"one changed byte", "changed.bin", bytes.size(), pin, false},
        {"another size", "model.bin", bytes.size() - 1, pin, false},
        {"no pin", "model.bin", bytes.size(), {}, false},
        {"no size", "model.bin", 0, pin, false},
        {"missing", "missing.bin", bytes.size(), pin, false},
        // Refused without reading: a FIFO would never end.
        {"a FIFO", "fifo", 0, pin, false},
        {"a FIFO of the size", "fifo", bytes.size(), pin, false},
        {"a folder", "folder", bytes.size(), pin, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_matches_checksum(folder.filePath(c.name), c.size, c.sha256), c.matches) << c.what;
    }
}

// Redirects over https, with a certificate that only this test trusts.
class HttpsRedirects : public testing::Test {
protected:
    HttpsRedirects()
        : certificate_(test::make_loopback_certificate(scratch_.path())),
          server_(certificate_.certificate, certificate_.key) {
        ModelDownloadTestHooks hooks;
        // Trust is given to this one certificate through the hook; the system's store is not
        // touched.
        hooks.trusted_certificates = {certificate_.pem};
        set_model_download_test_hooks(hooks);
        server_.set("/good", {200, kBody, {}});
        for (int i = 0; i < 6; ++i) {
            // Builds a chain from /r0 to /r5 and on to /good. Starting at /r1 takes five
            // redirects, starting at /r0 takes six, one on each side of the limit.
            const QString next = i == 5 ? server_.url("/good") : server_.url(QStringLiteral("/r%1").arg(i + 1));
            server_.set(QStringLiteral("/r%1").arg(i), {302, {}, "Location: " + next.toLatin1() + "\r\n"});
        }
    }
    ~HttpsRedirects() override { set_model_download_test_hooks({}); }

    // The order of these members matters: they are initialised as declared, the certificate is
    // written into the scratch folder, and the server needs the certificate and its key.
    test::ScratchFolder scratch_{"velmor-download-tls"};
    test::LoopbackCertificate certificate_;
    LoopbackHttpServer server_;
};

TEST_F(HttpsRedirects, FiveAreFollowedAndTheSixthOrOneToHttpIsRefused) {
    // Holds the right body, so a job that did follow the redirect to http would succeed here and
    // be noticed; its request count must stay 0.
    LoopbackHttpServer plain;
    plain.set("/good", {200, kBody, {}});
    server_.set("/to-http", {301, {}, "Location: " + plain.url("/good").toLatin1() + "\r\n"});
    // A location without a host is resolved against the address that was asked for, so it stays on
    // https and is followed.
    server_.set("/relative", {307, {}, "Location: /good\r\n"});
    struct Case {
        const char* path;
        Expected expected;
        int requests;
    };
    // From /r1 the requests are /r1 to /r5 and /good, six in all. From /r0 they are /r0 to /r5,
    // also six, because the sixth redirect is refused before /good is asked for.
    const Case cases[] = {
        {"/good", {true, ""}, 1},
        {"/relative", {true, ""}, 2},
        {"/r1", {true, ""}, 6},
        {"/r0", {false, "unexpected redirect for model.bin"}, 6},
        {"/to-http", {false, "unexpected redirect for model.bin"}, 1},
    };
    for (const Case& c : cases) {
        const QTemporaryDir folder;
        const int before = server_.requests();
        const Outcome outcome = download(folder.path(), {pinned(server_.url(QString::fromLatin1(c.path)))});
        expect_outcome(outcome, c.expected, c.path);
        EXPECT_EQ(server_.requests() - before, c.requests) << c.path;
        EXPECT_EQ(left_in(folder.path()), c.expected.ok ? QStringList{"model.bin"} : QStringList{}) << c.path;
        EXPECT_LT(outcome.elapsed_ms, 10000) << c.path;
    }
    EXPECT_EQ(plain.requests(), 0);
}

TEST_F(HttpsRedirects, ARefusedRedirectFallsBackToTheNextSource) {
    const QTemporaryDir folder;
    server_.set("/to-http", {301, {}, "Location: http://127.0.0.1:9/good\r\n"});
    DownloadableModelFile file = pinned(server_.url("/to-http"));
    // The fallback needs five redirects itself, the most allowed, so its success shows that the
    // one refused at the first source is not counted against it.
    file.fallback_urls = {QUrl(server_.url("/r1"))};
    expect_outcome(download(folder.path(), {file}), {true, ""}, "fallback after a refused redirect");
}

TEST_F(HttpsRedirects, AnUntrustedCertificateIsAFailureNotASuccess) {
    // Takes back the trust that the fixture set up, leaving the server with a certificate that
    // nothing vouches for. The connection must then fail with an ordinary host error and leave no
    // file.
    set_model_download_test_hooks({});
    const QTemporaryDir folder;
    const Outcome outcome = download(folder.path(), {pinned(server_.url("/good"))});
    expect_outcome(outcome, {false, "127.0.0.1: ", true}, "untrusted");
    EXPECT_TRUE(left_in(folder.path()).isEmpty());
}

}  // namespace
}  // namespace velmor::ui

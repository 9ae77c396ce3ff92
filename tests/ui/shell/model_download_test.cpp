#include "ui/shell/model_download.h"

#include "support/loopback_http_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace velmor::ui {
namespace {

using test::LoopbackHttpServer;

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Outcome {
    std::optional<ModelDownloadResult> result;
    std::vector<ModelDownloadProgress> progress;
    int done_calls = 0;
};

// Runs one download to its end (or 20 s); `during` runs at each progress report.
Outcome download(const QString& folder, std::vector<DownloadableModelFile> files,
                 const std::function<void(ModelDownload&)>& during = {}) {
    Outcome outcome;
    QObject context;
    QEventLoop loop;
    std::shared_ptr<ModelDownload> job;
    job = start_model_download(
        &context, folder, std::move(files),
        [&](const ModelDownloadProgress& progress) {
            outcome.progress.push_back(progress);
            if (during && job) {
                during(*job);
            }
        },
        [&](ModelDownloadResult result) {
            ++outcome.done_calls;
            outcome.result = std::move(result);
            loop.quit();
        });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!outcome.result) {
        loop.exec();
    }
    // Late second answers would arrive now.
    QCoreApplication::processEvents();
    return outcome;
}

const QByteArray kBody = QByteArray(70000, 'm') + "tail";

DownloadableModelFile pinned(const QString& url, const QByteArray& body = kBody) {
    return {QStringLiteral("model.bin"), QUrl(url), body.size(), sha256(body), {}};
}

TEST(ModelDownload, AFileIsSavedOnlyWhenSizeAndChecksumMatchItsPin) {
    LoopbackHttpServer server;
    QByteArray changed_last = kBody;
    changed_last.back() = 'X';
    server.set("/good", {200, kBody, {}});
    server.set("/changed", {200, changed_last, {}});
    server.set("/longer", {200, kBody + "more", {}});
    server.set("/shorter", {200, kBody.left(kBody.size() - 1), {}});
    server.set("/away", {302, {}, "Location: http://example.invalid/good\r\n"});
    server.set("/here", {302, {}, "Location: " + server.url("/good").toLatin1() + "\r\n"});
    struct Case {
        const char* path;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"/good", true, ""},
        {"/here", true, ""},
        {"/changed", false, "model.bin did not match its expected checksum"},
        {"/longer", false, "model.bin did not match its expected checksum"},
        {"/shorter", false, "model.bin did not match its expected checksum"},
        {"/away", false, "unexpected redirect for model.bin"},
    };
    for (const Case& c : cases) {
        const QTemporaryDir folder;
        const Outcome outcome = download(folder.path(), {pinned(server.url(c.path))});
        ASSERT_TRUE(outcome.result.has_value()) << c.path;
        EXPECT_EQ(outcome.done_calls, 1) << c.path;
        EXPECT_EQ(outcome.result->ok, c.ok) << c.path;
        EXPECT_FALSE(outcome.result->cancelled) << c.path;
        EXPECT_EQ(outcome.result->error.toStdString(), c.error) << c.path;
        // Nothing half-written or unverified is left behind.
        const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, c.ok ? QStringList{"model.bin"} : QStringList{}) << c.path;
        if (c.ok) {
            EXPECT_EQ(read(folder.filePath("model.bin")), kBody);
        }
    }
}

TEST(ModelDownload, ProgressCountsEveryFileAndAPresentFileIsNotFetchedAgain) {
    LoopbackHttpServer server;
    const QByteArray small = "small file";
    server.set("/one", {200, kBody, {}});
    server.set("/two", {200, small, {}});
    const QTemporaryDir folder;
    DownloadableModelFile second{QStringLiteral("second.bin"), QUrl(server.url("/two")), small.size(), sha256(small),
                                 {}};
    const Outcome first = download(folder.path(), {pinned(server.url("/one")), second});
    ASSERT_TRUE(first.result && first.result->ok) << first.result->error.toStdString();
    ASSERT_FALSE(first.progress.empty());
    const ModelDownloadProgress& last = first.progress.back();
    EXPECT_EQ(last.received, kBody.size() + small.size());
    EXPECT_EQ(last.total, kBody.size() + small.size());
    EXPECT_EQ(last.file_index, 2);
    EXPECT_EQ(last.file_count, 2);
    EXPECT_EQ(last.file_name, "second.bin");
    EXPECT_EQ(last.file_received, small.size());
    EXPECT_EQ(last.url, QUrl(server.url("/two")));
    const int requests = server.requests();
    const Outcome again = download(folder.path(), {pinned(server.url("/one")), second});
    ASSERT_TRUE(again.result && again.result->ok);
    EXPECT_EQ(server.requests(), requests);
}

TEST(ModelDownload, AFailedAddressFallsBackAndTheLastErrorIsTold) {
    LoopbackHttpServer server;
    server.set("/good", {200, kBody, {}});
    const QTemporaryDir folder;
    DownloadableModelFile file = pinned(server.url("/missing"));
    file.fallback_urls = {QUrl(server.url("/good"))};
    const Outcome fell_back = download(folder.path(), {file});
    ASSERT_TRUE(fell_back.result.has_value());
    EXPECT_TRUE(fell_back.result->ok) << fell_back.result->error.toStdString();

    const QTemporaryDir other;
    const Outcome missing = download(other.path(), {pinned(server.url("/missing"))});
    ASSERT_TRUE(missing.result.has_value());
    EXPECT_FALSE(missing.result->ok);
    EXPECT_TRUE(missing.result->error.startsWith("127.0.0.1: ")) << missing.result->error.toStdString();
    EXPECT_TRUE(missing.result->error.endsWith(", HTTP 404)")) << missing.result->error.toStdString();
}

TEST(ModelDownload, UnsafeAddressesAndBadPinsFailWithoutTheNetwork) {
    LoopbackHttpServer server;
    server.set("/good", {200, kBody, {}});
    const QTemporaryDir folder;
    DownloadableModelFile escaping = pinned(server.url("/good"));
    escaping.name = QStringLiteral("../model.bin");
    DownloadableModelFile unpinned = pinned(server.url("/good"));
    unpinned.sha256 = "1234";
    DownloadableModelFile plain = pinned(QStringLiteral("http://example.invalid/model.bin"));
    struct Case {
        const char* name;
        DownloadableModelFile file;
        const char* error;
    };
    const Case cases[] = {
        {"name outside the folder", escaping, "could not write ../model.bin"},
        {"no checksum", unpinned, "model.bin did not match its expected checksum"},
        {"plain http to another host", plain, "http://example.invalid/model.bin is not an https address"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = download(folder.path(), {c.file});
        ASSERT_TRUE(outcome.result.has_value()) << c.name;
        EXPECT_FALSE(outcome.result->ok) << c.name;
        EXPECT_EQ(outcome.result->error.toStdString(), c.error) << c.name;
    }
    EXPECT_EQ(server.requests(), 0);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    QFile blocker(folder.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Outcome uncreatable = download(folder.filePath("file/sub"), {pinned(server.url("/good"))});
    ASSERT_TRUE(uncreatable.result.has_value());
    EXPECT_TRUE(uncreatable.result->error.startsWith("cannot create ")) << uncreatable.result->error.toStdString();
}

TEST(ModelDownload, CancellingEndsTheJobOnceAndKeepsNoFile) {
    LoopbackHttpServer server;
    server.set("/good", {200, kBody, {}});
    const QTemporaryDir folder;
    const Outcome outcome =
        download(folder.path(), {pinned(server.url("/good"))}, [](ModelDownload& job) { job.cancel(); });
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_EQ(outcome.done_calls, 1);
    EXPECT_TRUE(outcome.result->cancelled);
    EXPECT_FALSE(outcome.result->ok);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace velmor::ui

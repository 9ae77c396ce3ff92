/*
 * Runs the OpenAI client against an HTTP server on the loopback interface and checks both ends of
 * an exchange: what the server received and which callback the client ran. The fixture names the
 * server in VELMOR_OPENAI_BASE_URL, builds a client with a known key and captures standard error
 * for the whole test. A test sets a canned answer for a path, starts a request whose callbacks
 * fill an Outcome, and turns the event loop with wait_until until that Outcome ends. The callbacks
 * hold a reference to the Outcome, so it must outlive the request. The last two tests call the
 * address and key functions directly.
 */
#include "ui/openai/image_service_client.h"

#include "support/loopback_http_server.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace openai = velmor::ui::openai;
using velmor::test::LoopbackHttpServer;

namespace {

constexpr const char* kKey = "sk-test-Zq81-never-shown";

// Turns this thread's event loop until done() holds or limit_ms has passed; the tests have no
// running loop of their own, so without this no network reply would be delivered. done() is called
// many times, and once more for the return value, so it must have no side effects.
bool wait_until(const std::function<bool()>& done, int limit_ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

QByteArray png(QRgb colour) {
    QImage image(6, 4, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(colour));
    return openai::png_bytes(image);
}

// Wraps the bytes as the single entry of an images reply without checking them, so it also serves
// for GIF files and for filler that is no picture.
QByteArray images_reply(const QByteArray& file) {
    return QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                      QJsonArray{QJsonObject{{QStringLiteral("b64_json"),
                                                              QString::fromLatin1(file.toBase64())}}}}})
        .toJson();
}

// Standard error of the whole test goes to a file, so the test can show that
// the key never reached it.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        // Text still buffered is written out before descriptor 2 changes, or it would land in the
        // capture file.
        std::fflush(stderr);
        saved_ = ::dup(2);
        std::FILE* file = std::fopen(path().c_str(), "w");
        ::dup2(::fileno(file), 2);
        // Closes only the stream's own descriptor; descriptor 2 is a duplicate of it and keeps the
        // file open.
        std::fclose(file);
    }
    ~StandardErrorCapture() { restore(); }
    // Ends the capture, then reads the file and repeats its text on the real standard error so
    // that the test log still shows it. The destructor's later call to restore finds saved_ at -1
    // and does nothing.
    QByteArray finish() {
        restore();
        QFile file(QString::fromStdString(path()));
        file.open(QIODevice::ReadOnly);
        const QByteArray text = file.readAll();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
        return text;
    }

private:
    std::string path() const { return (folder_ / "stderr.txt").string(); }
    void restore() {
        if (saved_ >= 0) {
            // Flushing before the switch sends the last buffered text to the capture file, where
            // finish looks for it.
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }
    velmor::test::ScratchFolder folder_{"velmor-openai-stderr"};
    int saved_ = -1;
};

// Collects what the callbacks of one request deliver. A request that was cancelled or replaced
// leaves it empty. Use a fresh one per request, since an earlier result would make ended() true at
// once.
struct Outcome {
    std::optional<QString> error;
    std::optional<openai::GenerateResult> generated;
    std::optional<openai::DescribeResult> described;
    std::optional<QList<QString>> models;
    // Asks whether a value is present, not what it is: an empty model list counts as an end.
    [[nodiscard]] bool ended() const { return error || generated || described || models; }
};

// Members are built in the order errors, server, owner, client and destroyed in reverse. So
// standard error is already captured when the server is built, and the client goes before the
// QObject it was given.
class ImageServiceClient : public ::testing::Test {
protected:
    void SetUp() override {
        server.request_limit = 50;
        use_base(server.url(QStringLiteral("/v1/")));
    }
    // Destroys the client while standard error is still captured, so anything it prints on the way
    // out is searched for the key too. Clearing the variable keeps this server's address from
    // later tests in the same process.
    void TearDown() override {
        client.reset();
        qunsetenv("VELMOR_OPENAI_BASE_URL");
        EXPECT_FALSE(errors.finish().contains(kKey));
    }
    // Sets the variable before building the client, and replaces the client instead of changing
    // it. Settings made on the old one, such as transfer_timeout_ms, have to be made again
    // afterwards.
    void use_base(const QString& base) {
        qputenv("VELMOR_OPENAI_BASE_URL", base.toUtf8());
        client = std::make_unique<openai::Client>(&owner);
        client->api_key = QString::fromLatin1(kKey);
    }
    void generate(const openai::GenerateRequest& request, Outcome& outcome) {
        client->generate(
            request, [&outcome](openai::GenerateResult result) { outcome.generated = std::move(result); },
            [&outcome](QString message) { outcome.error = std::move(message); });
    }
    void describe(Outcome& outcome) {
        QImage image(8, 8, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        client->describe(
            image, [&outcome](openai::DescribeResult result) { outcome.described = std::move(result); },
            [&outcome](QString message) { outcome.error = std::move(message); });
    }
    void list_models(Outcome& outcome) {
        client->list_models([&outcome](QList<QString> ids) { outcome.models = std::move(ids); },
                            [&outcome](QString message) { outcome.error = std::move(message); });
    }
    void expect_bearer(const LoopbackHttpServer::Received& request) {
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer ") + kKey);
    }

    StandardErrorCapture errors;
    LoopbackHttpServer server;
    QObject owner;
    std::unique_ptr<openai::Client> client;
};

TEST_F(ImageServiceClient, CreationPostsCompactJsonWithTheBearerKey) {
    server.set(QStringLiteral("/v1/images/generations"), {200, images_reply(png(qRgb(1, 2, 3))), {}});
    openai::GenerateRequest request;
    request.model = QStringLiteral("gpt-image-x");
    request.prompt = QStringLiteral("a lighthouse");
    request.count = 9;
    Outcome outcome;
    generate(request, outcome);
    EXPECT_TRUE(client->busy());
    ASSERT_TRUE(wait_until([&] { return outcome.ended(); }));
    ASSERT_TRUE(outcome.generated) << outcome.error.value_or(QString()).toStdString();
    EXPECT_EQ(outcome.generated->images.size(), 1);
    EXPECT_EQ(outcome.generated->images[0].pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_FALSE(client->busy());
    // path holds the endpoint without the base, while the server sees the two joined: /v1/ and
    // /images/generations give /v1/images/generations with a single slash.
    EXPECT_EQ(client->path, QStringLiteral("/images/generations"));
    ASSERT_EQ(server.received().size(), 1u);
    const auto& sent = server.received()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, QStringLiteral("/v1/images/generations"));
    expect_bearer(sent);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // Compares against the request builder's own output, so this covers encoding and transport but
    // not the field values.
    EXPECT_EQ(sent.body, QJsonDocument(openai::generation_request_json(request)).toJson(QJsonDocument::Compact));
}

TEST_F(ImageServiceClient, BaseAddressesWithAndWithoutSlashGiveTheSamePaths) {
    // The fixture's base ends in one slash; these two end in none and two, and must still lead to
    // /v1/models. Both rounds share the server, so the checks look at the last request received.
    for (const QString& base : {server.url(QStringLiteral("/v1")), server.url(QStringLiteral("/v1//"))}) {
        use_base(base);
        server.set(QStringLiteral("/v1/models"), {200, R"({"data": []})", {}});
        Outcome outcome;
        list_models(outcome);
        ASSERT_TRUE(wait_until([&] { return outcome.ended(); }));
        ASSERT_TRUE(outcome.models);
        EXPECT_TRUE(outcome.models->isEmpty());
        EXPECT_EQ(server.received().back().path, QStringLiteral("/v1/models"));
        EXPECT_EQ(server.received().back().method, "GET");
        expect_bearer(server.received().back());
    }
}

TEST_F(ImageServiceClient, ReferencesWithoutAPictureAreAnEdit) {
    server.set(QStringLiteral("/v1/images/edits"), {200, images_reply(png(qRgb(9, 9, 9))), {}});
    openai::GenerateRequest request;
    request.prompt = QStringLiteral("in this style");
    QImage reference(5, 5, QImage::Format_RGBA8888);
    reference.fill(Qt::red);
    // References are enough to pick the edits endpoint, even with no image set.
    request.references = {reference, reference};
    Outcome outcome;
    generate(request, outcome);
    ASSERT_TRUE(wait_until([&] { return outcome.ended(); }));
    ASSERT_TRUE(outcome.generated);
    ASSERT_EQ(server.received().size(), 1u);
    const auto& sent = server.received()[0];
    EXPECT_EQ(sent.path, QStringLiteral("/v1/images/edits"));
    expect_bearer(sent);
    // The client chooses the boundary, so it is taken from the header to rebuild the expected
    // body. Equal bodies then also show that header and body use the same boundary.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(
        "^multipart/form-data; boundary=(velmor-[0-9a-f]{32})$")).match(QString::fromLatin1(sent.header("Content-Type")));
    ASSERT_TRUE(match.hasMatch()) << sent.header("Content-Type").toStdString();
    const QByteArray boundary = match.captured(1).toLatin1();
    EXPECT_EQ(sent.body, openai::edits_multipart_body(request, boundary));
}

TEST_F(ImageServiceClient, AnimationsAndDescriptions) {
    velmor::test::ScratchFolder folder("velmor-openai-gif");
    const QString gif_path = QString::fromStdString((folder / "frames.gif").string());
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("4x4"),
                                                            QStringLiteral("xc:red"), QStringLiteral("xc:blue"), gif_path}),
              0);
    QFile gif_file(gif_path);
    ASSERT_TRUE(gif_file.open(QIODevice::ReadOnly));
    const QByteArray gif = gif_file.readAll();
    server.set(QStringLiteral("/v1/images/generations"), {200, images_reply(gif), {}});
    openai::GenerateRequest request;
    request.animate = true;
    Outcome animated;
    generate(request, animated);
    ASSERT_TRUE(wait_until([&] { return animated.ended(); }));
    ASSERT_TRUE(animated.generated);
    // encoded keeps the bytes as they came, so both frames survive. value(0) gives an empty array
    // for an empty list, where an index would be out of range.
    EXPECT_EQ(animated.generated->encoded.value(0), gif);
    EXPECT_EQ(openai::gif_frames(animated.generated->encoded.value(0), nullptr).size(), 2);

    server.set(QStringLiteral("/v1/responses"),
               {200, R"({"output": [{"type": "message", "content": [{"type": "output_text", "text": "A white square."}]}],
                          "usage": {"total_tokens": 31}})", {}});
    Outcome described;
    describe(described);
    ASSERT_TRUE(wait_until([&] { return described.ended(); }));
    ASSERT_TRUE(described.described);
    EXPECT_EQ(described.described->text, QStringLiteral("A white square."));
    EXPECT_EQ(described.described->total_tokens, 31);
    const QJsonObject sent = QJsonDocument::fromJson(server.received().back().body).object();
    EXPECT_EQ(sent.value(QStringLiteral("model")).toString(), QLatin1String(openai::kDescribeModel));
    expect_bearer(server.received().back());
}

TEST_F(ImageServiceClient, FailedRepliesGiveOneMessageAndTheirHelp) {
    // The client is shared by the rows, so a row without help that follows one with help also
    // shows that the earlier help is gone: the 503 comes right after the spending limit. The last
    // two rows have status 200, so success at the HTTP level is not enough.
    const struct {
        int status;
        QByteArray body;
        const char* message;
        bool help;
    } cases[] = {
        {401, R"({"error": {"message": "Incorrect API key provided: sk-...", "code": "invalid_api_key"}})",
         "OpenAI did not accept this API key. Check that it was copied whole, or create a new one.", true},
        {429, R"({"error": {"message": "quota", "code": "insufficient_quota"}})",
         "Your OpenAI account is out of credit, so nothing was generated. Add credit to keep going.", true},
        {400, R"({"error": {"code": "billing_hard_limit_reached"}})",
         "Your OpenAI account has reached its spending limit, so nothing was generated. Raise the limit to keep going.",
         true},
        {503, "", "OpenAI had a problem on its side (HTTP 503). Try again in a moment.", false},
        {200, "<html>", "OpenAI sent a reply Velmor could not read.", false},
        {200, R"({"data": [{"b64_json": "bm90IGEgcG5n"}]})", "OpenAI's reply held no image.", false},
    };
    for (const auto& c : cases) {
        server.set(QStringLiteral("/v1/images/generations"), {c.status, c.body, {}});
        Outcome outcome;
        openai::ErrorHelp help_when_told;
        client->generate(
            openai::GenerateRequest{}, [&outcome](openai::GenerateResult result) { outcome.generated = std::move(result); },
            [&](QString message) {
                // Read inside the callback, because error_help must already be set when the
                // message is delivered.
                help_when_told = client->error_help;
                outcome.error = std::move(message);
            });
        ASSERT_TRUE(wait_until([&] { return outcome.ended(); }));
        EXPECT_EQ(outcome.error.value_or(QString()), QString::fromUtf8(c.message)) << c.status;
        EXPECT_EQ(!help_when_told.url.isEmpty(), c.help) << c.status;
    }
}

TEST_F(ImageServiceClient, SilentServiceEndsInTheTimeOutMessage) {
    server.stall(QStringLiteral("/v1/models"), 1);
    // The default of 360000 ms is six minutes, far beyond the ten seconds wait_until allows. The
    // last check pins that default, which this shorter value would otherwise hide.
    client->transfer_timeout_ms = 300;
    Outcome outcome;
    list_models(outcome);
    ASSERT_TRUE(wait_until([&] { return outcome.ended(); }));
    EXPECT_EQ(outcome.error.value_or(QString()), QStringLiteral("OpenAI did not answer in time."));
    EXPECT_EQ(openai::kTransferTimeoutMs, 360000);
}

TEST_F(ImageServiceClient, UnreachableServiceNamesTheNetworkError) {
    quint16 closed_port = 0;
    {
        // Port 0 lets the system choose a free port. The probe closes at the end of the block and
        // leaves a port number with no listener behind it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed_port = probe.serverPort();
    }
    use_base(QStringLiteral("http://127.0.0.1:%1/v1").arg(closed_port));
    Outcome outcome;
    list_models(outcome);
    ASSERT_TRUE(wait_until([&] { return outcome.ended(); }));
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->startsWith(QStringLiteral("Could not reach OpenAI: "))) << outcome.error->toStdString();
    // The prefix is 24 characters long, so a longer message means that some text about the error
    // follows it.
    EXPECT_GT(outcome.error->size(), 24);
}

TEST_F(ImageServiceClient, OversizedRepliesAreAbortedUnread) {
    // A reply that announces more than 256 MiB is stopped at its headers;
    // the server keeps the connection open as if the rest were coming.
    server.set(QStringLiteral("/v1/images/generations"),
               {200, "{", {}, openai::kReplyLimitBytes + 1});
    Outcome announced;
    generate(openai::GenerateRequest{}, announced);
    ASSERT_TRUE(wait_until([&] { return announced.ended(); }));
    EXPECT_EQ(announced.error.value_or(QString()), QStringLiteral("OpenAI sent a reply Velmor could not read."));

    // One that does not announce its size is stopped once its bytes pass the limit.
    client->reply_limit_bytes = 64 * 1024;
    // 512 KiB grow to about 683 KiB in Base64, well past the 64 KiB limit. The body is valid JSON
    // with a data list, so the error comes from its size and not from parsing.
    LoopbackHttpServer::Answer unannounced{200, images_reply(QByteArray(512 * 1024, 'x')), {}};
    unannounced.unannounced_length = true;
    server.set(QStringLiteral("/v1/models"), unannounced);
    Outcome grown;
    list_models(grown);
    ASSERT_TRUE(wait_until([&] { return grown.ended(); }));
    EXPECT_EQ(grown.error.value_or(QString()), QStringLiteral("OpenAI sent a reply Velmor could not read."));
}

TEST_F(ImageServiceClient, NewerRequestMakesTheOlderOneStale) {
    server.set(QStringLiteral("/v1/responses"), {200, R"({"output": []})", {}});
    server.set(QStringLiteral("/v1/images/generations"), {200, images_reply(png(qRgb(5, 5, 5))), {}});
    // Both requests start before the event loop turns, and the received paths show that the older
    // one was never sent. Its canned answer holds no description and would end in an error, so an
    // older Outcome that stays empty means neither callback ran.
    Outcome older;
    describe(older);
    Outcome newer;
    generate(openai::GenerateRequest{}, newer);
    ASSERT_TRUE(wait_until([&] { return newer.ended(); }));
    EXPECT_TRUE(newer.generated);
    // Another full round trip gives any stale callback its chance to run.
    Outcome after;
    server.set(QStringLiteral("/v1/models"), {200, R"({"data": []})", {}});
    list_models(after);
    ASSERT_TRUE(wait_until([&] { return after.ended(); }));
    EXPECT_FALSE(older.ended());
    for (const auto& request : server.received()) {
        EXPECT_NE(request.path, QStringLiteral("/v1/responses"));
    }
}

TEST_F(ImageServiceClient, CancelInFlightRunsNoCallback) {
    server.stall(QStringLiteral("/v1/images/generations"), 1);
    Outcome cancelled;
    generate(openai::GenerateRequest{}, cancelled);
    // Waits until the request has reached the server and the client holds its reply object;
    // cancelling sooner would only test a request that had not left yet.
    ASSERT_TRUE(wait_until([&] { return server.requests() == 1 && !client->reply.isNull(); }));
    client->cancel();
    EXPECT_FALSE(client->busy());
    server.set(QStringLiteral("/v1/models"), {200, R"({"data": [{"id": "gpt-image-1"}]})", {}});
    Outcome next;
    list_models(next);
    ASSERT_TRUE(wait_until([&] { return next.ended(); }));
    EXPECT_EQ(next.models.value_or(QList<QString>{}), QList<QString>{QStringLiteral("gpt-image-1")});
    // Cancelling is not reported as an error either. The round trip just finished gave a late
    // callback its chance to run.
    EXPECT_FALSE(cancelled.ended());
}

TEST_F(ImageServiceClient, DestroyedClientLeavesNoCallbackBehind) {
    server.set(QStringLiteral("/v1/images/generations"), {200, images_reply(png(qRgb(5, 5, 5))), {}});
    Outcome dropped;
    generate(openai::GenerateRequest{}, dropped);
    // No event has been processed since generate, so the client goes while its request is pending.
    // The new client's round trip then turns the loop for any stray callback, and dropped is still
    // alive to record it.
    client.reset();
    use_base(server.url(QStringLiteral("/v1")));
    server.set(QStringLiteral("/v1/models"), {200, R"({"data": []})", {}});
    Outcome next;
    list_models(next);
    ASSERT_TRUE(wait_until([&] { return next.ended(); }));
    EXPECT_FALSE(dropped.ended());
}

TEST_F(ImageServiceClient, RedirectToAnotherOriginIsNotFollowed) {
    // Another port makes another origin. This server would answer with a valid model list, so
    // following the redirect would show both as a success and in its request count, and could
    // carry the Authorization header there.
    LoopbackHttpServer elsewhere;
    elsewhere.set(QStringLiteral("/v1/models"), {200, R"({"data": []})", {}});
    server.set(QStringLiteral("/v1/models"),
               {307, "", "Location: " + elsewhere.url(QStringLiteral("/v1/models")).toLatin1() + "\r\n"});
    Outcome outcome;
    list_models(outcome);
    ASSERT_TRUE(wait_until([&] { return outcome.ended(); }));
    EXPECT_TRUE(outcome.error);
    EXPECT_EQ(elsewhere.requests(), 0);
}

TEST(ImageServiceBaseAddress, OnlySafeAddressesCarryTheKey) {
    StandardErrorCapture errors;
    const struct {
        const char* named;
        const char* used;
    } cases[] = {
        {"", "https://api.openai.com/v1"},
        {"https://proxy.example.org/openai/v1", "https://proxy.example.org/openai/v1"},
        {"http://127.0.0.1:8080/v1", "http://127.0.0.1:8080/v1"},
        {"http://localhost:9/v1/", "http://localhost:9/v1/"},
        {"http://[::1]:9/v1", "http://[::1]:9/v1"},
        {"http://proxy.example.org/v1", "https://api.openai.com/v1"},
        {"http://10.0.0.5/v1", "https://api.openai.com/v1"},
        {"ftp://127.0.0.1/v1", "https://api.openai.com/v1"},
        {"not an address", "https://api.openai.com/v1"},
    };
    for (const auto& c : cases) {
        qputenv("VELMOR_OPENAI_BASE_URL", c.named);
        EXPECT_EQ(openai::configured_base_url(), QUrl(QString::fromLatin1(c.used))) << c.named;
    }
    qunsetenv("VELMOR_OPENAI_BASE_URL");
    const QByteArray said = errors.finish();
    // Four rows are refused but the variable is named once, so the warning is not repeated for
    // each of them. It also leaves out the refused host name.
    EXPECT_EQ(said.count("VELMOR_OPENAI_BASE_URL"), 1) << said.toStdString();
    EXPECT_FALSE(said.contains("proxy.example.org"));
    EXPECT_EQ(openai::default_base_url().path(), QStringLiteral("/v1"));
    EXPECT_EQ(openai::default_model(), QStringLiteral("gpt-image-2.6-sunburst"));
}

TEST(ImageServiceBaseAddress, EnvironmentKeyIsTrimmed) {
    qputenv("OPENAI_API_KEY", "  sk-from-env \n");
    EXPECT_EQ(openai::environment_api_key(), QStringLiteral("sk-from-env"));
    qunsetenv("OPENAI_API_KEY");
    EXPECT_TRUE(openai::environment_api_key().isEmpty());
}

}  // namespace

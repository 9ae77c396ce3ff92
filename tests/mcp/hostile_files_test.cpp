// Files that must not hang, abort or exhaust the program, given to the file
// readers scripts reach, in a velmor-mcp child process with a deadline per
// call (and a memory ceiling for the hostile images), so that a hang or an
// abort fails the test instead of stopping the runner.

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int kCallDeadlineMs = 20000;

// One velmor-mcp process; each script call waits for its reply until the deadline.
class Program {
public:
    Program(const std::map<QString, QString>& variables, std::optional<rlim_t> address_space_limit) {
        for (const char* folder : {"config", "data", "tmp", "runtime", "work"}) {
            QDir(home_.path()).mkpath(folder);
        }
        QFile::setPermissions(home_.path() + "/runtime",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys()) {
            if (name.startsWith("VELMOR_") || name.startsWith("QT_")) {
                environment.remove(name);
            }
        }
        environment.insert("HOME", home_.path());
        environment.insert("XDG_CONFIG_HOME", home_.path() + "/config");
        environment.insert("XDG_DATA_HOME", home_.path() + "/data");
        environment.insert("XDG_RUNTIME_DIR", home_.path() + "/runtime");
        environment.insert("TMPDIR", home_.path() + "/tmp");
        environment.insert("VELMOR_NO_UPDATE_CHECK", "1");
        for (const auto& [name, value] : variables) {
            environment.insert(name, value);
        }
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(home_.path() + "/work");
        if (address_space_limit) {
            const rlim_t limit = *address_space_limit;
            process_.setChildProcessModifier([limit] {
                const rlimit ceiling{limit, limit};
                setrlimit(RLIMIT_AS, &ceiling);
            });
        }
        process_.start(VELMOR_MCP_PROGRAM, {});
        if (!process_.waitForStarted(30000)) {
            return;
        }
        send(QJsonObject{{"jsonrpc", "2.0"},
                         {"id", 0},
                         {"method", "initialize"},
                         {"params", QJsonObject{{"protocolVersion", "2025-06-18"},
                                                {"clientInfo", QJsonObject{{"name", "hostile-files"}}}}}});
        alive_ = reply(0, 60000).has_value();
        send(QJsonObject{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // The function body's result as text, "error: " and the message it threw,
    // or why no answer came: the program hung or ended.
    QString run(const QString& body) {
        if (!alive_) {
            return QStringLiteral("(no program)");
        }
        const QString code =
            QStringLiteral("try { velmor.setResult(String((function () { %1 })())); } "
                           "catch (e) { velmor.setResult('error: ' + e.message); }")
                .arg(body);
        const int id = ++last_id_;
        send(QJsonObject{{"jsonrpc", "2.0"},
                         {"id", id},
                         {"method", "tools/call"},
                         {"params", QJsonObject{{"name", "execute_script"}, {"arguments", QJsonObject{{"code", code}}}}}});
        const std::optional<QJsonObject> answer = reply(id, kCallDeadlineMs);
        if (!answer) {
            alive_ = false;
            return process_.state() == QProcess::NotRunning ? QStringLiteral("(program ended)")
                                                            : QStringLiteral("(no answer in time)");
        }
        return answer->value("result")["structuredContent"]["result"].toString();
    }

private:
    void send(const QJsonObject& message) {
        process_.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    }
    std::optional<QJsonObject> reply(int id, int deadline_ms) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (buffer_.contains('\n')) {
                const qsizetype end = buffer_.indexOf('\n');
                const QJsonObject message = QJsonDocument::fromJson(buffer_.left(end)).object();
                buffer_.remove(0, end + 1);
                if (message.value("id").toInt(-1) == id) {
                    return message;
                }
            }
            if (clock.elapsed() > deadline_ms || process_.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            process_.waitForReadyRead(100);
            buffer_ += process_.readAllStandardOutput();
        }
    }

    QTemporaryDir home_;
    QProcess process_;
    QByteArray buffer_;
    int last_id_ = 0;
    bool alive_ = false;
};

QString js_path(const QString& path) { return QStringLiteral("'") + path + QStringLiteral("'"); }

std::uint32_t crc32_of(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void append_be32(QByteArray& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

QByteArray png_chunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    append_be32(chunk, static_cast<std::uint32_t>(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    append_be32(chunk, crc32_of(body));
    return chunk;
}

// An RGB PNG header that declares the size, with a few bytes of image data.
QByteArray png_declaring(std::uint32_t width, std::uint32_t height) {
    QByteArray header;
    append_be32(header, width);
    append_be32(header, height);
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress puts a four-byte length before the zlib stream.
    const QByteArray image_data = qCompress(QByteArray(64, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", image_data) +
           png_chunk("IEND", {});
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// FIFOs with no writer, a device that never ends and the program's own
// standard input (its MCP pipe): every reader refuses them at once.
TEST(HostileFiles, ReadersRefuseWhatIsNoRegularFile) {
    QTemporaryDir folder;
    const QString fifo_png = folder.filePath("waiting.png");
    const QString fifo_psd = folder.filePath("waiting.psd");
    const QString fifo_link = folder.filePath("link-to-fifo.gpl");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo_png).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo_psd).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo_png, fifo_link));
    Program program({}, std::nullopt);

    // %1 the path, %2 the file name.
    const std::vector<std::pair<QString, QString>> calls = {
        {"app.open(%1); return 'opened';", "error: Could not open %1"},
        {"app.newDocument(4, 4).importFilesAsLayers([%1]); return 'imported';", "error: Could not read \"%2\""},
        {"app.newDocument(4, 4).loadPalette(%1); return 'loaded';",
         "error: Could not load palette: Could not open palette file"},
        {"include(%1); return 'included';", "error: include: could not read %1"},
        {"velmor.io.readImage(%1); return 'read';", "error: readImage: could not read %1"},
    };
    for (const QString& path : {fifo_png, fifo_psd, fifo_link, QStringLiteral("/dev/zero"),
                                QStringLiteral("/proc/self/fd/0")}) {
        for (const auto& [body, refusal] : calls) {
            const QString call = QString(body).replace("%1", js_path(path));
            const QString answer = program.run(call);
            const QString expected = QString(refusal).replace("%1", path).replace("%2", QFileInfo(path).fileName());
            EXPECT_TRUE(answer.startsWith(expected)) << call.toStdString() << " answered " << answer.toStdString();
        }
    }
    // The importers say why.
    EXPECT_EQ(program.run(QStringLiteral("app.newDocument(4, 4).importFilesAsLayers([%1]); return 'imported';")
                              .arg(js_path(fifo_png))),
              QStringLiteral("error: Could not read \"waiting.png\": It is not a regular file."));
    EXPECT_EQ(program.run("return 'still here';"), QStringLiteral("still here"));
}

// Small files that declare huge images or unpack to much text are refused
// before decoding, under a memory ceiling that the decoding would break.
TEST(HostileFiles, ImagesAreHeldToTheirBudgetsBeforeDecoding) {
    QTemporaryDir folder;
    const QString wide = folder.filePath("wide.png");
    write_file(wide, png_declaring(60000, 60000));
    const QString strip = folder.filePath("strip.png");
    write_file(strip, png_declaring(40000, 2));

    // Written by the framework's own PNG writer: long texts become zTXt chunks.
    QImage small(2, 2, QImage::Format_RGB32);
    small.fill(Qt::red);
    const QString plain = folder.filePath("plain.png");
    small.setText("Comment", QString(1 << 20, QLatin1Char('a')));
    ASSERT_TRUE(small.save(plain, "PNG"));
    for (int i = 0; i < 100; ++i) {
        small.setText(QStringLiteral("Key%1").arg(i), QString(1 << 20, QLatin1Char('a')));
    }
    const QString texts = folder.filePath("texts.png");
    ASSERT_TRUE(small.save(texts, "PNG"));
    ASSERT_LT(QFileInfo(texts).size(), 2 << 20);

    QImage gray(5000, 5000, QImage::Format_Grayscale8);
    gray.fill(0);
    const QString large = folder.filePath("large.png");
    ASSERT_TRUE(gray.save(large, "PNG"));

    // A GIF whose logical screen is 65535 pixels a side, around a 1 × 1 frame.
    QByteArray gif("GIF89a\xff\xff\xff\xff\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                   ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                   35);
    const QString screen = folder.filePath("screen.gif");
    write_file(screen, gif);

    const QString exr = QStringLiteral(VELMOR_TEST_DATA_DIR "/exr/crash-unknown-type.exr");

    Program program({{"VELMOR_HISTORY_BUDGET_TEST_MB", "64"}}, rlim_t{1536} << 20);
    const auto import = [&](const QString& path) {
        return program.run(QStringLiteral("var d = app.newDocument(4, 4); var l = d.importFilesAsLayers([%1]);"
                                          "return l.length + ' ' + d.layers.length;")
                               .arg(js_path(path)));
    };
    const QString prefix = QStringLiteral("error: Could not read \"%1\": ");
    const std::vector<std::pair<QString, QString>> refusals = {
        {wide, "The image is 60000 x 60000 pixels; images of up to 30000 pixels a side can be opened."},
        {strip, "The image is 40000 x 2 pixels; images of up to 30000 pixels a side can be opened."},
        {screen, "The image is 65535 x 65535 pixels; images of up to 30000 pixels a side can be opened."},
        {texts, "The PNG file's text and colour profile unpack to more than 32 MB."},
        {large, "Opening the image would take 120 MB of memory, more than the 64 MB it may use."},
        {exr, "The OpenEXR file is damaged or truncated"},
    };
    for (const auto& [path, reason] : refusals) {
        EXPECT_EQ(import(path), prefix.arg(QFileInfo(path).fileName()) + reason);
        EXPECT_EQ(program.run(QStringLiteral("app.open(%1); return 'opened';").arg(js_path(path))),
                  QStringLiteral("error: Could not open ") + path);
    }
    EXPECT_EQ(program.run(QStringLiteral("velmor.io.readImage(%1); return 'read';").arg(js_path(wide))),
              QStringLiteral("error: readImage: %1 is larger than 30000 pixels on a side.").arg(wide));
    // One long text stays within the budget.
    EXPECT_EQ(import(plain), QStringLiteral("1 2"));
    EXPECT_EQ(program.run(QStringLiteral("return app.open(%1).width;").arg(js_path(plain))), QStringLiteral("2"));
}

}  // namespace

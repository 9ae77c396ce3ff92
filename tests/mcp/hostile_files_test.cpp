// Files that must not hang, abort or exhaust the program, given to the file
// readers scripts reach, in a velmor-mcp child process with a deadline per
// call (and a memory ceiling for the hostile images), so that a hang or an
// abort fails the test instead of stopping the runner.

#include "support/address_space_cap.h"
#include "support/png_declaring.h"
#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "formats/ora/ora_codec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using velmor::Document;
using velmor::Layer;
using velmor::PixelBuffer;
using velmor::PixelFormat;
using velmor::test::Connector;
using velmor::test::png_declaring;
using velmor::test::structured;
namespace ora = velmor::ora;

constexpr int kCallDeadlineMs = 20000;

// velmor-mcp with a deadline per script call; after a call without an answer
// (the program hung or ended) the others are not tried.
class Program {
public:
    Program(const std::map<QString, QString>& variables, std::optional<rlim_t> address_space_limit)
        : connector_({}, variables, [address_space_limit] {
              if (address_space_limit) {
                  velmor::test::cap_address_space(*address_space_limit);
              }
          }) {
        connector_.initialize();
    }

    // The function body's result as text, or "error: " and the message it threw.
    QString run(const QString& body) {
        if (!answering_ || !connector_.running()) {
            return QStringLiteral("(no answer)");
        }
        const QString code =
            QStringLiteral("try { velmor.setResult(String((function () { %1 })())); } "
                           "catch (e) { velmor.setResult('error: ' + e.message); }")
                .arg(body);
        const QJsonObject result =
            connector_.tool(++last_id_, "execute_script", {{"code", code}}, kCallDeadlineMs);
        answering_ = !result.isEmpty();
        return structured(result).value("result").toString();
    }
    // The most the process has held in memory so far, in MiB.
    [[nodiscard]] qint64 peak_mib() const { return connector_.resident_kib("VmHWM:") / 1024; }

private:
    Connector connector_;
    int last_id_ = 0;
    bool answering_ = true;
};

QString js_path(const QString& path) { return QStringLiteral("'") + path + QStringLiteral("'"); }

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A gzip member of `head`, `size` bytes of `fill` and `tail`, deflated piece by piece.
QByteArray gzip_of(const QByteArray& head, std::uint64_t size, char fill, const QByteArray& tail) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out;
    const QByteArray piece(1 << 20, fill);
    const auto feed = [&](const QByteArray& bytes, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        char buffer[1 << 16];
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (std::uint64_t left = size; left > 0;) {
        const std::uint64_t now = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(piece.size()));
        feed(piece.left(static_cast<qsizetype>(now)), Z_NO_FLUSH);
        left -= now;
    }
    feed(tail, Z_FINISH);
    deflateEnd(&stream);
    return out;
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
        {"app.newDocument(4, 4).importFilesAsLayers([%1]); return 'imported';", "error: %2: "},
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
    const QString fifo_answer = program.run(
        QStringLiteral("app.newDocument(4, 4).importFilesAsLayers([%1]); return 'imported';").arg(js_path(fifo_png)));
    EXPECT_EQ(fifo_answer, QStringLiteral("error: waiting.png: Unable to open file: ") + fifo_png);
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

    // The scripts' own memory ceiling is lifted so that the readers' checks answer.
    Program program({{"VELMOR_HISTORY_BUDGET_TEST_MB", "64"}, {"VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB", "1048576"}},
                    rlim_t{1536} << 20);
    const auto import = [&](const QString& path) {
        return program.run(QStringLiteral("var d = app.newDocument(4, 4); var l = d.importFilesAsLayers([%1]);"
                                          "return l.length + ' ' + d.layers.length;")
                               .arg(js_path(path)));
    };
    const QString prefix = QStringLiteral("error: %1: ");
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
        // The open says why, as the import does.
        EXPECT_EQ(program.run(QStringLiteral("app.open(%1); return 'opened';").arg(js_path(path))),
                  QStringLiteral("error: Could not open ") + path + QStringLiteral(": ") + reason);
    }
    EXPECT_EQ(program.run(QStringLiteral("velmor.io.readImage(%1); return 'read';").arg(js_path(wide))),
              QStringLiteral("error: readImage: %1 is larger than 30000 pixels on a side.").arg(wide));
    // One long text stays within the budget.
    EXPECT_EQ(import(plain), QStringLiteral("1 2"));
    EXPECT_EQ(program.run(QStringLiteral("return app.open(%1).width;").arg(js_path(plain))), QStringLiteral("2"));
}

// Small files that expand past the SVG readers' budgets stop there, under a
// memory ceiling the expansion would break: an SVGZ file of 1 MB that
// inflates to 1 GiB, refused by every reader that takes SVG, and an SVG whose
// chains of use references would make 2^15 nested groups, drawn within the
// 20000 references the importer expands and rendered flat by the framework.
TEST(HostileFiles, SvgBombsStopAtTheReadersBudgets) {
    QTemporaryDir folder;
    const QString bomb = folder.filePath("bomb.svgz");
    const QByteArray inflating =
        gzip_of("<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><!--", std::uint64_t{1} << 30, ' ',
                "--></svg>");
    ASSERT_LT(inflating.size(), 2 << 20);
    write_file(bomb, inflating);
    QByteArray chains = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='60'><defs><g id='g0'/>";
    for (int level = 1; level <= 15; ++level) {
        chains += QStringLiteral("<g id='g%1'><use href='#g%2'/><use href='#g%2'/></g>").arg(level).arg(level - 1).toUtf8();
    }
    chains += "</defs><rect width='100' height='60' fill='lime'/><use href='#g15'/></svg>";
    const QString tree = folder.filePath("chains.svg");
    write_file(tree, chains);

    Program program({{"VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB", "1048576"}}, rlim_t{1536} << 20);
    const QString reason = QStringLiteral("SVGZ data decompresses to an unreasonable size");
    EXPECT_EQ(program.run(QStringLiteral("app.open(%1); return 'opened';").arg(js_path(bomb))),
              QStringLiteral("error: Could not open %1: %2").arg(bomb, reason));
    EXPECT_EQ(program.run(QStringLiteral("velmor.io.readImage(%1); return 'read';").arg(js_path(bomb))),
              QStringLiteral("error: readImage: could not read %1 (%2).").arg(bomb, reason));
    EXPECT_EQ(program.run(QStringLiteral("app.newDocument(4, 4).importFilesAsLayers([%1]); return 'imported';")
                              .arg(js_path(bomb))),
              QStringLiteral("error: bomb.svgz: %1").arg(reason));
    const qint64 inflated_peak = program.peak_mib();
    if (velmor::test::kPlainMemoryFigures) {
        EXPECT_LT(inflated_peak, 1024) << "the SVGZ file was inflated whole";
    }
    EXPECT_EQ(program.run(QStringLiteral("var i = velmor.io.readImage(%1), d = new Uint8Array(i.data);"
                                         "return [i.width, i.height, d[0], d[1], d[2], d[3]].join(' ');")
                              .arg(js_path(tree))),
              QStringLiteral("100 60 0 255 0 255"));
    const qint64 chains_peak = program.peak_mib();
    if (velmor::test::kPlainMemoryFigures) {
        EXPECT_LT(chains_peak, 1024);
    }
    RecordProperty("svgz_bomb_peak_mib", static_cast<int>(inflated_peak));
    RecordProperty("use_chains_peak_mib", static_cast<int>(chains_peak));
    std::printf("peak memory: %lld MiB after the SVGZ bomb, %lld MiB after the use chains\n",
                static_cast<long long>(inflated_peak), static_cast<long long>(chains_peak));
}

// An OpenRaster file of 20000 one-pixel layers, as many as a document holds.
void write_file_of_many_layers(const QString& file) {
    Document document(64, 64, PixelFormat::rgba8());
    for (int i = 0; i < 20000; ++i) {
        PixelBuffer pixel(1, 1, PixelFormat::rgba8());
        pixel.mutable_bytes() = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 255};
        Layer layer(document.allocate_layer_id(), "L" + std::to_string(i), std::move(pixel));
        layer.set_bounds(velmor::Rect{i % 64, i / 64 % 64, 1, 1});
        document.add_layer(std::move(layer));
    }
    ora::DocumentIo::write_file(document, file.toStdString(), nullptr);
}

// A file of 20000 layers opens, with its Layers panel, within a call's
// deadline, and the next call answers.
TEST(HostileFiles, AFileOfManyLayersOpensAndTheNextCallAnswers) {
    QTemporaryDir folder;
    const QString file = folder.filePath("layers.ora");
    write_file_of_many_layers(file);
    Program program({}, std::nullopt);
    EXPECT_EQ(program.run(QStringLiteral("var d = app.open(%1); return d.layers.length + ' ' + d.layers[0].name;")
                              .arg(js_path(file))),
              "20000 L0");
    EXPECT_EQ(program.run(QStringLiteral("return app.documents.length + ' ' + app.activeDocument.layers[19999].name;")),
              "1 L19999");
}

// A cancel sent while a file of 20000 layers is being read reaches the
// reader: the run ends cancelled at once, opens nothing, and the next
// requests are served.
TEST(HostileFiles, ACancelReachesTheReaderOfAFileOfManyLayers) {
    QTemporaryDir folder;
    const QString file = folder.filePath("layers.ora");
    write_file_of_many_layers(file);
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(file).constData(), IN_CLOSE_NOWRITE), 0);
    connector.write(velmor::test::line_of(QJsonObject{
                        {"jsonrpc", "2.0"},
                        {"id", 1},
                        {"method", "tools/call"},
                        {"params", QJsonObject{{"name", "execute_script"},
                                               {"arguments", QJsonObject{{"code", QStringLiteral("app.open(%1);")
                                                                                      .arg(js_path(file))}}}}}}) +
                    '\n');
    // The reader has the file's bytes: it works on them from now on.
    alignas(inotify_event) char event[sizeof(inotify_event) + 256];
    pollfd ready{watch, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 60000), 1);
    ASSERT_GT(read(watch, event, sizeof event), 0);
    close(watch);
    connector.write(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})" "\n");
    const QJsonObject reply = connector.reply_to(1, 30000).value("result").toObject();
    EXPECT_EQ(structured(reply).value("status"), "cancelled") << velmor::test::show(reply);
    EXPECT_EQ(connector.request(2, "ping").value("result"), QJsonObject{});
    const QJsonObject state = connector.tool(3, "get_state", {});
    EXPECT_EQ(structured(state).value("documents").toArray(), QJsonArray{}) << velmor::test::show(state);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace

// Animated PNG and WebP through velmor-mcp, as an agent uses them: exports
// read by Pillow, apngdis and webpmux; files written by apngasm and img2webp
// opened one layer per frame with their delays, keeping their loop counts.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

struct ProgramRun {
    int exit_code = -1;
    QString out;
};

ProgramRun run_program(const QString& program, const QStringList& arguments, const QString& folder = QString()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAll()).trimmed()};
}

// Pillow's view of an animation: "frames loop | duration, ... | first pixel of each frame".
QString pillow_summary(const QString& file) {
    const QString code = QStringLiteral(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nd = []\np = []\n"
        "for i in range(im.n_frames):\n"
        "  im.seek(i); d.append(str(int(im.info.get('duration', -1)))); p.append('%02x%02x%02x%02x' % "
        "im.convert('RGBA').getpixel((im.width // 2, im.height // 2)))\n"
        "print(im.n_frames, im.info.get('loop'), '|', ','.join(d), '|', ','.join(p))\n");
    return run_program("/usr/bin/python3", {"-c", code, file}).out;
}

class McpAnimatedImages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    QJsonObject script(const QString& body) {
        const QString code = QStringLiteral("var w = '%1/';").arg(home_.work()) + body;
        return structured(connector_.tool(id_++, "execute_script", {{"code", code}}));
    }

    QString path(const QString& name) const { return home_.work() + "/" + name; }

    // Three frames over a hidden background: red with its own delay, blue with
    // the export's default delay, green with a delay of its own.
    static QString frames_document() {
        return QStringLiteral(
            "var d = app.newDocument(64, 48); d.layers[0].visible = false;"
            "d.addLayer('Red 0.25s').fillRect(0, 0, 64, 48, '#ff0000');"
            "d.addLayer('Blue').fillRect(0, 0, 64, 48, '#0000ff');"
            "d.addLayer('Green 1.5s').fillRect(16, 8, 32, 32, '#00ff00');");
    }

    // Opens a file and reports its layers top first, the active layer and the import notes.
    QString open_summary(const QString& name) {
        const QJsonObject opened = script(
            QStringLiteral("var o = app.open(w + '%1'); var names = [];"
                           "for (var i = o.layers.length - 1; i >= 0; --i) names.push(o.layers[i].name);"
                           "velmor.setResult(names.join(',') + ' | ' + o.activeLayer.name + ' | ' +"
                           " o.importNotes.join(';'));")
                .arg(name));
        return opened.value("result").toString() + (opened.contains("result") ? "" : show(opened).c_str());
    }

    // The loop count an opened file keeps: exported again without one, the copy has the file's.
    QString loop_count_kept(const QString& name, bool webp) {
        const QString copy = webp ? QStringLiteral("again.webp") : QStringLiteral("again.png");
        const QJsonObject again = script(QStringLiteral("var o = app.open(w + '%1'); velmor.setResult(o.%2(w + '%3'));")
                                             .arg(name, webp ? "exportAnimatedWebp" : "exportAnimatedPng", copy));
        EXPECT_EQ(again.value("result").toBool(), true) << show(again);
        return pillow_summary(path(copy)).section(' ', 1, 1);
    }

    ConnectorHome home_;
    Connector connector_{home_};
    int id_ = 1;
};

TEST_F(McpAnimatedImages, AnimatedPngExportsReadBackByPillowAndApngdisAndOpenAsFrames) {
    const QJsonObject result = script(frames_document() +
                                      "velmor.setResult(d.exportAnimatedPng(w + 'anim.png', {loopCount: 2, "
                                      "frameDelayMs: 150}));");
    ASSERT_EQ(result.value("result").toBool(), true) << show(result);
    EXPECT_EQ(pillow_summary(path("anim.png")), "3 2 | 250,150,1500 | ff0000ff,0000ffff,00ff00ff");
    ASSERT_EQ(run_program("/usr/bin/apngdis", {"anim.png", "shown"}, home_.work()).exit_code, 0);
    QStringList delays;
    for (int i = 1; i <= 3; ++i) {
        QFile text(path(QStringLiteral("shown%1.txt").arg(i)));
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        delays.push_back(QString::fromLatin1(text.readAll()).trimmed());
    }
    EXPECT_EQ(delays.join(','), "delay=250/1000,delay=150/1000,delay=1500/1000");

    EXPECT_EQ(open_summary("anim.png"),
              "Frame 1 0.25s,Frame 2 0.15s,Frame 3 1.5s | Frame 1 0.25s | Animated PNG: imported 3 frames as layers");
    EXPECT_EQ(loop_count_kept("anim.png", false), "2");
}

TEST_F(McpAnimatedImages, AnimatedWebpExportsReadBackByWebpmuxAndPillowAndOpenAsFrames) {
    const QJsonObject result = script(frames_document() +
                                      "velmor.setResult(d.exportAnimatedWebp(w + 'anim.webp', {loopCount: 3, "
                                      "frameDelayMs: 150, lossless: true}));");
    ASSERT_EQ(result.value("result").toBool(), true) << show(result);
    const ProgramRun info = run_program("/usr/bin/webpmux", {"-info", path("anim.webp")});
    EXPECT_TRUE(info.out.contains("Loop Count : 3")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Number of frames: 3")) << info.out.toStdString();
    EXPECT_EQ(pillow_summary(path("anim.webp")).section('|', 2).trimmed(), "ff0000ff,0000ffff,00ff00ff");

    EXPECT_EQ(open_summary("anim.webp"),
              "Frame 1 0.25s,Frame 2 0.15s,Frame 3 1.5s | Frame 1 0.25s | Animated WebP: imported 3 frames as layers");
    EXPECT_EQ(loop_count_kept("anim.webp", true), "3");
}

TEST_F(McpAnimatedImages, FilesFromApngasmAndImg2webpOpenOneLayerPerFrame) {
    for (const char* color : {"red", "blue"}) {
        ASSERT_EQ(run_program("/usr/bin/convert", {"-size", "20x10", QStringLiteral("xc:%1").arg(color),
                                                   path(QStringLiteral("%1.png").arg(color))})
                      .exit_code,
                  0);
    }
    QFile::copy(path("red.png"), path("f001.png"));
    QFile::copy(path("blue.png"), path("f002.png"));
    ASSERT_EQ(run_program("/usr/bin/apngasm", {"made.png", "f001.png", "7", "100", "-l4"}, home_.work()).exit_code, 0);
    ASSERT_EQ(run_program("/usr/bin/img2webp",
                          {"-loop", "5", "-d", "70", path("red.png"), "-d", "300", path("blue.png"), "-o", path("made.webp")})
                  .exit_code,
              0);
    EXPECT_EQ(open_summary("made.png"),
              "Frame 1 0.07s,Frame 2 0.07s | Frame 1 0.07s | Animated PNG: imported 2 frames as layers");
    EXPECT_EQ(loop_count_kept("made.png", false), "4");
    EXPECT_EQ(open_summary("made.webp"),
              "Frame 1 0.07s,Frame 2 0.3s | Frame 1 0.07s | Animated WebP: imported 2 frames as layers");
    EXPECT_EQ(loop_count_kept("made.webp", true), "5");
    // A still PNG stays one layer named after the file.
    EXPECT_EQ(open_summary("red.png"), "red | red | ");
}

TEST_F(McpAnimatedImages, ADamagedAnimationOpensItsDefaultImageAndSaysWhy) {
    const QJsonObject result = script(frames_document() + "velmor.setResult(d.exportAnimatedPng(w + 'anim.png'));");
    ASSERT_EQ(result.value("result").toBool(), true) << show(result);
    QFile file(path("anim.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The second frame control's width runs past the canvas.
    const qsizetype second = bytes.indexOf("fcTL", bytes.indexOf("fcTL") + 4);
    ASSERT_GT(second, 0);
    bytes[second + 8 + 2] = char(0x7f);
    file.seek(0);
    file.write(bytes);
    file.close();
    const QString summary = open_summary("anim.png");
    EXPECT_EQ(summary, "anim | anim | Animated PNG: imported the default image only (frame 1 lies outside the canvas)")
        << summary.toStdString();
}

}  // namespace

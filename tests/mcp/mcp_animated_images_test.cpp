// Animated PNG and WebP through velmor-mcp, as an agent uses them: exports
// read by Pillow, apngdis and webpmux; files written by apngasm and img2webp
// opened one layer per frame with their delays, keeping their loop counts;
// files from apngasm, img2webp and gifsicle exported again in their frame order.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;

// The outcome of one helper program: its exit code and its trimmed output, in which run_program
// merges standard error with standard output.
struct ProgramRun {
    int exit_code = -1;
    QString out;
};

// Starts the program directly, without a shell, so paths need no quoting, and blocks until it ends
// or 60 seconds pass. An empty folder leaves the test's own working directory in force; callers
// that pass bare file names give the work folder instead.
ProgramRun run_program(const QString& program, const QStringList& arguments, const QString& folder = QString()) {
    QProcess process;
    // Merged channels put a program's error text into the returned output, so a failed comparison
    // shows what the program complained about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(program, arguments);
    // ASSERT_TRUE needs a function returning void, so a timeout is recorded as a failure here and
    // the caller still gets a result to compare.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAll()).trimmed()};
}

// Pillow's view of an animation: "frames loop | duration, ... | first pixel of each frame".
QString pillow_summary(const QString& file) {
    // The pixel sampled is the centre one: on the 64 by 48 canvas that is (32, 24), which the 32
    // by 32 green square at (16, 8) covers. Converting to RGBA first gives palette, RGB and RGBA
    // frames the same eight hex digits. A frame without a duration prints -1, and a file without a
    // loop count prints None.
    const QString code = QStringLiteral(
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nd = []\np = []\n"
        "for i in range(im.n_frames):\n"
        "  im.seek(i); d.append(str(int(im.info.get('duration', -1)))); p.append('%02x%02x%02x%02x' % "
        "im.convert('RGBA').getpixel((im.width // 2, im.height // 2)))\n"
        "print(im.n_frames, im.info.get('loop'), '|', ','.join(d), '|', ','.join(p))\n");
    return run_program("/usr/bin/python3", {"-c", code, file}).out;
}

// webpmux's frame durations; it lists one row per frame: "No.: width height alpha x y duration ...".
QString webpmux_durations(const QString& file) {
    QStringList durations;
    // simplified() squeezes the padded columns to single spaces, so field numbers are stable:
    // field 0 is the row number with its colon and field 6 the duration.
    for (const QString& line : run_program("/usr/bin/webpmux", {"-info", file}).out.split('\n')) {
        const QStringList fields = line.simplified().split(' ');
        // Keeps the frame rows alone. "1:" loses its colon and converts to 1; the heading "No.:"
        // becomes "No.", which converts to 0 and is skipped. The size test also guards the read of
        // fields[6].
        if (fields.size() > 6 && fields[0].endsWith(':') && fields[0].chopped(1).toInt() > 0) {
            durations.push_back(fields[6]);
        }
    }
    return durations.join(',');
}

class McpAnimatedImages : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a
        // connector that did not start.
        ASSERT_TRUE(connector_.started());
        connector_.initialize();
    }

    // Runs the body as a script with w set to the work folder, ending in a slash, and returns the
    // structured reply. The folder is filled in before the body is joined on, so percent signs in
    // the body are left alone. Each call takes a fresh request id.
    QJsonObject script(const QString& body) {
        const QString code = QStringLiteral("var w = '%1/';").arg(home_.work()) + body;
        return structured(connector_.tool(id_++, "execute_script", {{"code", code}}));
    }

    QString path(const QString& name) const { return home_.work() + "/" + name; }

    // Three frames over a hidden background, played from the top layer down: red
    // with its own delay, blue with the export's default delay, green with a delay of its own.
    static QString frames_document() {
        // The delay travels in the layer name: the exports below turn 'Red 0.25s' into 250 ms and
        // 'Green 1.5s' into 1500 ms, while 'Blue' names none and takes frameDelayMs. The hidden
        // bottom layer gives no frame, so four layers make three frames.
        return QStringLiteral(
            "var d = app.newDocument(64, 48); d.layers[0].visible = false;"
            "d.addLayer('Green 1.5s').fillRect(16, 8, 32, 32, '#00ff00');"
            "d.addLayer('Blue').fillRect(0, 0, 64, 48, '#0000ff');"
            "d.addLayer('Red 0.25s').fillRect(0, 0, 64, 48, '#ff0000');");
    }

    // Opens a file and reports its layers top first, the active layer and the import notes.
    QString open_summary(const QString& name) {
        // The script walks from the highest index down because index 0 is the bottom layer. Names,
        // active layer and notes are joined with ' | ', so one string comparison covers them
        // together.
        const QJsonObject opened = script(
            QStringLiteral("var o = app.open(w + '%1'); var names = [];"
                           "for (var i = o.layers.length - 1; i >= 0; --i) names.push(o.layers[i].name);"
                           "velmor.setResult(names.join(',') + ' | ' + o.activeLayer.name + ' | ' +"
                           " o.importNotes.join(';'));")
                .arg(name));
        // Without a result the whole reply is appended instead, so the failed comparison prints
        // the reason rather than an empty string.
        return opened.value("result").toString() + (opened.contains("result") ? "" : show(opened).c_str());
    }

    // The loop count an opened file keeps: exported again without one, the copy has the file's.
    QString loop_count_kept(const QString& name, bool webp) {
        const QString copy = webp ? QStringLiteral("again.webp") : QStringLiteral("again.png");
        const QJsonObject again = script(QStringLiteral("var o = app.open(w + '%1'); velmor.setResult(o.%2(w + '%3'));")
                                             .arg(name, webp ? "exportAnimatedWebp" : "exportAnimatedPng", copy));
        EXPECT_EQ(again.value("result").toBool(), true) << show(again);
        // The summary starts with "frames loop", as in "3 2 | ...", so the second space-separated
        // field is the loop count, here 2.
        return pillow_summary(path(copy)).section(' ', 1, 1);
    }

    // apngdis's delay lines for the first frames of a file in the work folder.
    QString apngdis_delays(const QString& name, int frames) {
        // For anim.png the prefix is anim_shown, giving anim_shown1.txt and so on, which keeps the
        // extracted files apart from the test's own. The names built below carry no zero padding.
        const QString prefix = QFileInfo(name).completeBaseName() + "_shown";
        EXPECT_EQ(run_program("/usr/bin/apngdis", {name, prefix}, home_.work()).exit_code, 0);
        QStringList delays;
        for (int i = 1; i <= frames; ++i) {
            QFile text(path(QStringLiteral("%1%2.txt").arg(prefix).arg(i)));
            // A missing text file adds "none" rather than being dropped, so the other delays keep
            // their positions in the joined string.
            delays.push_back(text.open(QIODevice::ReadOnly) ? QString::fromLatin1(text.readAll()).trimmed() : "none");
        }
        return delays.join(',');
    }

    // Declared before connector_, which is built from it. Members are destroyed in reverse order,
    // so the connector goes before its home does.
    ConnectorHome home_;
    Connector connector_{home_};
    int id_ = 1;
};

TEST_F(McpAnimatedImages, AnimatedPngExportsReadBackByPillowAndApngdisAndOpenAsFrames) {
    const QJsonObject result = script(frames_document() +
                                      "velmor.setResult(d.exportAnimatedPng(w + 'anim.png', {loopCount: 2, "
                                      "frameDelayMs: 150}));");
    ASSERT_EQ(result.value("result").toBool(), true) << show(result);
    // Top layer first: red 250 ms from its name, blue 150 ms from frameDelayMs, green 1500 ms from
    // its name. The 2 is the loop count.
    EXPECT_EQ(pillow_summary(path("anim.png")), "3 2 | 250,150,1500 | ff0000ff,0000ffff,00ff00ff");
    EXPECT_EQ(apngdis_delays("anim.png", 3), "delay=250/1000,delay=150/1000,delay=1500/1000");

    // The original layer names are not in the file; the frames return numbered, with their delays
    // in seconds. Blue, which had no delay in its name, now has 0.15s because the export wrote the
    // default into the file.
    EXPECT_EQ(open_summary("anim.png"),
              "Frame 1 0.25s,Frame 2 0.15s,Frame 3 1.5s | Frame 1 0.25s | Animated PNG: imported 3 frames as layers");
    EXPECT_EQ(loop_count_kept("anim.png", false), "2");
}

TEST_F(McpAnimatedImages, AnimatedWebpExportsReadBackByWebpmuxAndPillowAndOpenAsFrames) {
    // Lossless matters for the check of the colours: lossy WebP may shift a channel slightly, and
    // the hex strings are compared exactly.
    const QJsonObject result = script(frames_document() +
                                      "velmor.setResult(d.exportAnimatedWebp(w + 'anim.webp', {loopCount: 3, "
                                      "frameDelayMs: 150, lossless: true}));");
    ASSERT_EQ(result.value("result").toBool(), true) << show(result);
    const ProgramRun info = run_program("/usr/bin/webpmux", {"-info", path("anim.webp")});
    EXPECT_TRUE(info.out.contains("Loop Count : 3")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Number of frames: 3")) << info.out.toStdString();
    // Section 2 holds the colours. The durations in section 1 are left out here, since Pillow's
    // WebP durations come one frame late; the layer names checked below cover the delays.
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
    // The copies give apngasm a numbered sequence: it is handed f001.png and goes on to f002.png
    // by itself.
    QFile::copy(path("red.png"), path("f001.png"));
    QFile::copy(path("blue.png"), path("f002.png"));
    // The pair 7 100 is a fraction of a second, 7/100, for both frames, hence 0.07s below; -l4
    // sets four loops.
    ASSERT_EQ(run_program("/usr/bin/apngasm", {"made.png", "f001.png", "7", "100", "-l4"}, home_.work()).exit_code, 0);
    // Here each image has its own delay in milliseconds, placed before it: 70 gives 0.07s and 300
    // gives 0.3s. The differing delays show that they are read frame by frame.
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

// Files from other programs, opened and exported again: each frame keeps its
// place, colour and delay, as Pillow, apngdis, webpmux and gifsicle read them.
TEST_F(McpAnimatedImages, OpeningAndExportingAgainKeepsTheFramesOrder) {
    // The third colour is lime because that name means 00ff00, the value expected below; "green"
    // is a darker colour to ImageMagick.
    const QStringList colors{"red", "blue", "lime"};
    // Hundredths of a second, the unit GIF stores: 20 is 200 ms, 50 is 500 ms and 130 is 1300 ms.
    // The same three delays are spelled out again for img2webp and gifsicle, so they have to
    // change together.
    const QStringList delays_cs{"20", "50", "130"};
    for (int i = 0; i < 3; ++i) {
        const QString frame = path(QStringLiteral("f%1.png").arg(i + 1));
        ASSERT_EQ(run_program("/usr/bin/convert", {"-size", "20x10", "xc:" + colors[i], frame}).exit_code, 0);
        ASSERT_EQ(run_program("/usr/bin/convert", {frame, path(QStringLiteral("f%1.gif").arg(i + 1))}).exit_code, 0);
        // apngasm takes each frame's delay from the text file beside it.
        QFile delay(path(QStringLiteral("f%1.txt").arg(i + 1)));
        ASSERT_TRUE(delay.open(QIODevice::WriteOnly));
        delay.write(QStringLiteral("delay=%1/100\n").arg(delays_cs[i]).toLatin1());
    }
    ASSERT_EQ(run_program("/usr/bin/apngasm", {"made.png", "f1.png", "f2.png", "f3.png", "-l3"}, home_.work()).exit_code,
              0);
    ASSERT_EQ(run_program("/usr/bin/img2webp", {"-lossless", "-loop", "3", "-d", "200", path("f1.png"), "-d", "500",
                                                path("f2.png"), "-d", "1300", path("f3.png"), "-o", path("made.webp")})
                  .exit_code,
              0);
    // The shell is needed for the redirect into made.gif. The bare names resolve because the work
    // folder is the working directory.
    ASSERT_EQ(run_program("/bin/sh", {"-c", "gifsicle --loopcount=3 --delay 20 f1.gif --delay 50 f2.gif "
                                            "--delay 130 f3.gif > made.gif"},
                          home_.work())
                  .exit_code,
              0);
    // Pillow 9 reports a WebP frame's duration one frame late, so webpmux gives those below.
    const auto frames_of = [this](const char* file) {
        const QString summary = pillow_summary(path(file));
        return (QString(file).endsWith(".webp") ? summary.section('|', 2) : summary.section('|', 1)).trimmed();
    };
    // One format's round trip. The name in exported must match the one written inside call, since
    // the script writes the file and the test then reads it by that name.
    struct Case {
        const char* made;
        const char* exported;
        const char* call;
    };
    for (const Case& c : {Case{"made.png", "again.png", "o.exportAnimatedPng(w + 'again.png')"},
                          Case{"made.webp", "again.webp", "o.exportAnimatedWebp(w + 'again.webp', {lossless: true})"},
                          Case{"made.gif", "again.gif", "o.exportAs(w + 'again.gif', {animate: true})"}}) {
        SCOPED_TRACE(c.made);
        const QString frames = QString(c.made).endsWith(".webp") ? "ff0000ff,0000ffff,00ff00ff"
                                                                  : "200,500,1300 | ff0000ff,0000ffff,00ff00ff";
        // The source file is checked before the editor touches it, so a change in the tool that
        // made it is not mistaken for a change in the import or export.
        ASSERT_EQ(frames_of(c.made).toStdString(), frames.toStdString());
        const QJsonObject again =
            script(QStringLiteral("var o = app.open(w + '%1'); velmor.setResult(%2);").arg(c.made, c.call));
        ASSERT_EQ(again.value("result").toBool(), true) << show(again);
        EXPECT_EQ(frames_of(c.exported).toStdString(), frames.toStdString());
    }
    EXPECT_EQ(apngdis_delays("again.png", 3), "delay=200/1000,delay=500/1000,delay=1300/1000");
    EXPECT_EQ(webpmux_durations(path("made.webp")), "200,500,1300");
    EXPECT_EQ(webpmux_durations(path("again.webp")), "200,500,1300");
    const ProgramRun gif = run_program("/usr/bin/gifsicle", {"--info", path("again.gif")});
    // indexOf gives -1 for text that is not found. The first position must be at least 0 and each
    // later one greater than the one before, so a missing delay fails just as a misplaced one
    // does.
    const qsizetype gif_first = gif.out.indexOf("delay 0.20s");
    const qsizetype gif_second = gif.out.indexOf("delay 0.50s");
    EXPECT_TRUE(gif.out.contains("3 images")) << gif.out.toStdString();
    EXPECT_GE(gif_first, 0) << gif.out.toStdString();
    EXPECT_GT(gif_second, gif_first) << gif.out.toStdString();
    EXPECT_GT(gif.out.indexOf("delay 1.30s"), gif_second) << gif.out.toStdString();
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
    // After the four-byte chunk name come a four-byte sequence number and then the width, high
    // byte first. Offset 8 + 2 is the width's third byte; for a width below 256 it held 0, so 0x7f
    // adds 32512 to a frame on a canvas 64 wide.
    bytes[second + 8 + 2] = char(0x7f);
    // The byte count is unchanged, so writing from the start replaces the old content completely.
    file.seek(0);
    file.write(bytes);
    file.close();
    const QString summary = open_summary("anim.png");
    // The note counts frames from 0, so the second frame control is frame 1. The layer takes the
    // file's name, as a still image does.
    EXPECT_EQ(summary, "anim | anim | Animated PNG: imported the default image only (frame 1 lies outside the canvas)")
        << summary.toStdString();
}

}  // namespace

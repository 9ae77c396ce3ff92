/*
 * Saves, exports and encodes a 6 by 4 document from scripts, then checks the bytes or opens the
 * files again. The fixture owns a window with one session; run() wraps a script body, starts it
 * through the window's script engine host, processes events until it ends and returns the result
 * as text. Warnings emitted on the way are collected in a list, because a save that fails in
 * writing answers false and gives its reason only there. Written files go into a temporary folder
 * that is removed with the fixture.
 */
#include "scripting/objects/script_document_object.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>
#include <QJsonValue>
#include <QTemporaryDir>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/avif/avif_codec.h"
#include "scripting/objects/script_pixel_blocks.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

// A 6 × 4 document, left half red and right half half-transparent blue,
// active in a hidden window as `doc`.
struct DocumentSavingScripts : testing::Test {
    // Members are built in this order and destroyed in reverse, so the environment exists before
    // the window and outlives it.
    ScopedWindowEnvironment environment;
    MainWindow window;
    ScriptEngineHost* host = nullptr;
    QTemporaryDir folder;
    // Grows over all runs of a test, so a test that compares the list after each of several runs
    // has to clear it in between.
    QStringList warnings;

    DocumentSavingScripts() {
        window.set_unattended_automation(true);
        Document document(6, 4, PixelFormat::rgba8());
        // Only red, blue and alpha are written below; the tests rely on the other channels being
        // 0, such as p[1] of the reopened PNG.
        PixelBuffer pixels(6, 4, PixelFormat::rgba8());
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                std::uint8_t* p = pixels.pixel(x, y);
                // Columns 0 to 2 are opaque red and 3 to 5 are blue at alpha 128, so the first and
                // last pixels reveal swapped channels or lost alpha.
                if (x < 3) {
                    p[0] = 255, p[3] = 255;
                } else {
                    p[2] = 255, p[3] = 128;
                }
            }
        }
        document.add_pixel_layer("Paint", std::move(pixels));
        MainWindowTestAccess::add_session(window, std::move(document), true, QStringLiteral("Paint"));
        host = window.script_engine_host();
        // What the connector puts into a run's logs.
        QObject::connect(host, &ScriptEngineHost::message_emitted, [this](int kind, const QString& text) {
            if (kind == static_cast<int>(ScriptEngineHost::MessageKind::Warning)) {
                warnings.append(text);
            }
        });
    }

    // The body becomes the inside of a function, so it has to use return; without one the text is
    // "undefined". Errors are caught within the script and become text as well, so one string
    // comparison covers both outcomes.
    QString run(const QString& body) {
        const QString source = QStringLiteral(
                                   "try { var doc = app.activeDocument;"
                                   " velmor.setResult(String((function () { %1 })())); } "
                                   "catch (e) { velmor.setResult('error: ' + e.message); }")
                                   .arg(body);
        ScriptEngineHost::RunOptions options;
        options.name = QStringLiteral("saving test");
        options.unattended = true;
        host->run_source(source, options);
        QElapsedTimer clock;
        clock.start();
        // The run may still be going when run_source returns, and host->run() is null once it is
        // over. Processing events lets it go on, and ten seconds bound the wait.
        while (host->run() != nullptr && clock.elapsed() < 10000) {
            QCoreApplication::processEvents();
        }
        return host->result().toString();
    }
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }
};

TEST_F(DocumentSavingScripts, Refusals) {
    // A path of spaces counts as no path. Further down, null as options is refused too, and
    // neither refusal leaves a file behind.
    EXPECT_EQ(run("return doc.saveAs('   ');"), QStringLiteral("error: saveAs needs an output path."));
    EXPECT_EQ(run("return doc.exportAs('');"), QStringLiteral("error: exportAs needs an output path."));
    EXPECT_EQ(run(QStringLiteral("return doc.saveAs('%1', null);").arg(path("a.png"))),
              QStringLiteral("error: saveAs: options must be an object such as {quality: 85}."));
    EXPECT_EQ(run(QStringLiteral("return doc.exportAs('%1', {quality: 101});").arg(path("a.jpg"))),
              QStringLiteral("error: exportAs: option \"quality\" must be an integer from 0 to 100."));
    EXPECT_FALSE(QFileInfo::exists(path("a.png")));
    EXPECT_FALSE(QFileInfo::exists(path("a.jpg")));
    // AVIF is offered only when its codec is available, so the expected message has to ask the
    // same question.
    const QString offered = velmor::avif::is_available()
                                ? QStringLiteral("\"jpeg\", \"jxl\", \"webp\", \"avif\", \"png\", \"gif\"")
                                : QStringLiteral("\"jpeg\", \"jxl\", \"webp\", \"png\", \"gif\"");
    // Format names match by case: 'JPEG' is refused although 'jpeg' is offered.
    EXPECT_EQ(run("return doc.encodeForWeb('JPEG');"),
              QStringLiteral("error: encodeForWeb: format must be one of %1.").arg(offered));
}

TEST_F(DocumentSavingScripts, AnimatedExportRefusals) {
    struct Case {
        const char* call;
        const char* message;
    };
    // The suffix matches without regard to case: '/tmp/x.WEBP' gets as far as the options check.
    // Values are not converted, so lossless has to be a boolean and 1 is refused. quality is an
    // option of the WebP call only, and the PNG call rejects it.
    const Case cases[] = {
        {"doc.exportAnimatedWebp('/tmp/x.png')", "exportAnimatedWebp needs a .webp output path."},
        {"doc.exportAnimatedWebp('  ')", "exportAnimatedWebp needs a .webp output path."},
        {"doc.exportAnimatedWebp('/tmp/x.WEBP', null)", "exportAnimatedWebp options must be an object."},
        {"doc.exportAnimatedWebp('/tmp/x.webp', [])", "exportAnimatedWebp options must be an object."},
        {"doc.exportAnimatedWebp('/tmp/x.webp', {quality: 50.5})", "exportAnimatedWebp: invalid option quality."},
        {"doc.exportAnimatedWebp('/tmp/x.webp', {quality: 101})", "exportAnimatedWebp: invalid option quality."},
        {"doc.exportAnimatedWebp('/tmp/x.webp', {loopCount: -1})", "exportAnimatedWebp: invalid option loopCount."},
        {"doc.exportAnimatedWebp('/tmp/x.webp', {lossless: 1})", "exportAnimatedWebp: invalid option lossless."},
        {"doc.exportAnimatedWebp('/tmp/x.webp', {speed: 1})", "exportAnimatedWebp: invalid option speed."},
        {"doc.exportAnimatedPng('/tmp/x.webp')", "exportAnimatedPng needs a .png or .apng output path."},
        {"doc.exportAnimatedPng('/tmp/x.apng', {quality: 50})", "exportAnimatedPng: invalid option quality."},
        {"doc.exportAnimatedPng('/tmp/x.png', {frameDelayMs: 16777216})",
         "exportAnimatedPng: invalid option frameDelayMs."},
        {"doc.exportAnimatedPng('/tmp/x.png', 'fast')", "exportAnimatedPng options must be an object."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(QStringLiteral("%1; return 'written';").arg(c.call)), QStringLiteral("error: ") + c.message)
            << c.call;
    }
}

TEST_F(DocumentSavingScripts, EncodesForTheWebInMemory) {
    // 255 and 216 are the two bytes that open a JPEG file.
    EXPECT_EQ(run("var e = doc.encodeForWeb('jpeg', {quality: 80}); var b = new Uint8Array(e.bytes);"
                  "return [Object.keys(e).join('/'), b[0], b[1], e.width, e.height].join(',');"),
              QStringLiteral("bytes/width/height,255,216,6,4"));
    // Bytes 1 to 3 of a PNG file spell "PNG" in ASCII: 80, 78, 71.
    EXPECT_EQ(run("var e = doc.encodeForWeb('png'); var b = new Uint8Array(e.bytes);"
                  "return [b[1], b[2], b[3], e.width, e.height].join(',');"),
              QStringLiteral("80,78,71,6,4"));
    EXPECT_EQ(run("var e = doc.encodeForWeb('gif'); var b = new Uint8Array(e.bytes);"
                  "return [String.fromCharCode(b[0], b[1], b[2], b[3], b[4], b[5]), e.width, e.height].join(',');"),
              QStringLiteral("GIF89a,6,4"));
    // quality is a known option, but one that does not apply to the format is an error and is not
    // silently ignored.
    EXPECT_EQ(run("return doc.encodeForWeb('png', {quality: 5});"),
              QStringLiteral("error: encodeForWeb: option \"quality\" does not apply to a .png file."));
}

TEST_F(DocumentSavingScripts, EncodesForTheWebInEveryOfferedFormat) {
    struct Case {
        const char* format;
        const char* signature;  // the file's first marks, read back in the script
    };
    // RIFF has a 4-byte size between its two marks, so "WEBP" sits at byte 8. AVIF begins with a
    // box size, so "ftyp" sits at byte 4. 255 and 10 open a bare JPEG XL codestream.
    const Case cases[] = {
        {"jpeg", "255,216"}, {"jxl", "255,10"}, {"webp", "RIFF,WEBP"}, {"avif", "ftyp"}, {"png", "80,78,71"},
        {"gif", "GIF89a"},
    };
    for (const Case& c : cases) {
        if (QLatin1String(c.format) == QLatin1String("avif") && !velmor::avif::is_available()) {
            continue;
        }
        // The script works out the marks of every format and then picks the entry of the tested
        // one, so a single body serves all cases.
        const QString script =
            QStringLiteral("var e = doc.encodeForWeb('%1'); var b = new Uint8Array(e.bytes);"
                           "var t = function (a, z) { var s = ''; for (var i = a; i < z; ++i) s += String.fromCharCode(b[i]);"
                           " return s; };"
                           "var marks = {jpeg: b[0] + ',' + b[1], jxl: b[0] + ',' + b[1], webp: t(0, 4) + ',' + t(8, 12),"
                           " avif: t(4, 8), png: b[1] + ',' + b[2] + ',' + b[3], gif: t(0, 6)};"
                           "return [marks['%1'], b.length > 8, e.width, e.height].join(';');")
                .arg(QLatin1String(c.format));
        EXPECT_EQ(run(script), QStringLiteral("%1;true;6;4").arg(QLatin1String(c.signature))) << c.format;
    }
}

TEST_F(DocumentSavingScripts, SavedPsdOpensAgain) {
    const QString target = path("saved.psd");
    // A pixel takes 4 bytes, so 4 * 5 + 2 = 22 is the blue of the sixth pixel in the first row and
    // 23 its alpha. The different ID shows that app.open made a second document and did not hand
    // back this one.
    EXPECT_EQ(run(QStringLiteral("if (!doc.saveAs('%1')) return 'not saved';"
                                 "var again = app.open('%1');"
                                 "var p = new Uint8Array(again.getCompositePixels().data);"
                                 "return [again.width, again.height, again.id !== doc.id, p[0], p[3], p[4 * 5 + 2],"
                                 " p[4 * 5 + 3]].join(',');")
                      .arg(target)),
              QStringLiteral("6,4,true,255,255,255,128"));
}

TEST_F(DocumentSavingScripts, SavedPngOpensAgain) {
    // p[95] is the last of 6 * 4 * 4 = 96 bytes, the alpha of the bottom right pixel.
    EXPECT_EQ(run(QStringLiteral("if (!doc.saveAs('%1')) return 'not saved';"
                                 "var again = app.open('%1');"
                                 "var p = new Uint8Array(again.getCompositePixels().data);"
                                 "return [again.width, again.height, again.id !== doc.id, p[0], p[1], p[3], p[95]].join(',');")
                      .arg(path("reopened.png"))),
              QStringLiteral("6,4,true,255,0,255,128"));
}

TEST_F(DocumentSavingScripts, SavedAndExportedPng) {
    EXPECT_EQ(run(QStringLiteral("return doc.saveAs('%1') && doc.exportAs('%2', {metadata: 'none'});")
                      .arg(path("saved.png"), path("copy.png"))),
              QStringLiteral("true"));
    for (const char* name : {"saved.png", "copy.png"}) {
        // Converted so that both files are read in one layout, whatever pixel format the reader
        // picked.
        const QImage image = QImage(path(name)).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), QSize(6, 4));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0, 255));
        EXPECT_EQ(image.pixelColor(5, 3).alpha(), 128);
    }
}

TEST_F(DocumentSavingScripts, CompositePixels) {
    EXPECT_EQ(run("var c = doc.getCompositePixels(); var p = new Uint8Array(c.data);"
                  "return [c.x, c.y, c.width, c.height, p.length, p[0], p[1], p[3]].join(',');"),
              QStringLiteral("0,0,6,4,96,255,0,255"));
    // The span from -5 to 5 is cut to 0 to 5 and the 10 rows to 4, which leaves 5 * 4 * 4 = 80
    // bytes. The returned x and y belong to the cut rectangle.
    EXPECT_EQ(run("var c = doc.getCompositePixels({x: -5, y: 0, width: 10, height: 10});"
                  "return [c.x, c.y, c.width, c.height, c.data.byteLength].join(',');"),
              QStringLiteral("0,0,5,4,80"));
    // x = 6 is the first column past the canvas, so nothing is left after cutting; that is an
    // error, not an empty block.
    EXPECT_EQ(run("doc.getCompositePixels({x: 6, y: 0, width: 2, height: 2}); return 'read';"),
              QStringLiteral("error: getCompositePixels: the rectangle is outside the canvas."));
    EXPECT_EQ(
        run("doc.getCompositePixels({x: 0, y: 0, width: 0, height: 2}); return 'read';"),
        QStringLiteral("error: getCompositePixels needs integer x, y, width and height, with a size from 1 to 30000."));
}

TEST_F(DocumentSavingScripts, CloseAndActivate) {
    EXPECT_EQ(run("var other = app.newDocument(3, 3); doc.activate(); var first = app.activeDocument.id === doc.id;"
                  "other.close(); return [first, app.documents.length].join(',');"),
              QStringLiteral("true,1"));
}

TEST_F(DocumentSavingScripts, TemporaryCopiesCloseWithTheRun) {
    // During the run the copy is the active document and counts among the open ones. The second
    // run finds it gone and the original active again, although no script closed it.
    EXPECT_EQ(run("var copy = doc.createTemporaryCopy();"
                  "return [copy.id !== doc.id, app.activeDocument.id === copy.id, copy.width,"
                  " app.documents.length].join(',');"),
              QStringLiteral("true,true,6,2"));
    EXPECT_EQ(run("return app.documents.length + ':' + (app.activeDocument.id === doc.id);"), QStringLiteral("1:true"));
}

// A save that writes nothing answers false, and the run learns which file and why.
TEST_F(DocumentSavingScripts, FailedSavesWarnWithThePathAndTheReason) {
    // Used as if it were a folder: "plain.txt/x.png" then fails with "Not a directory".
    QFile plain(path("plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile locked(path("locked.png"));
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    locked.write("old");
    locked.close();
    // No write bit at all: refused also for the superuser.
    ASSERT_TRUE(locked.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Each row fails for its own reason: a folder that does not exist, a file used as a folder, no
    // write permission, an unknown suffix, no suffix.
    const struct {
        const char* method;
        const char* name;
        const char* reason;
    } cases[] = {
        {"saveAs", "missing/x.png", "Could not open PNG file for writing (No such file or directory)"},
        {"saveAs", "plain.txt/x.png", "Could not open PNG file for writing (Not a directory)"},
        {"exportAs", "locked.png", "Could not open PNG file for writing (Permission denied)"},
        {"saveAs", "x.foo", "Unsupported image format"},
        {"saveAs", "noext", "Files of this type cannot be saved: noext"},
    };
    for (const auto& c : cases) {
        // Cleared so that the list comparison below shows exactly one warning for each failed
        // save.
        warnings.clear();
        EXPECT_EQ(run(QStringLiteral("return doc.%1('%2');").arg(QLatin1String(c.method), path(c.name))),
                  QStringLiteral("false"))
            << c.name;
        const QString reason = QString::fromLatin1(c.reason).replace(QStringLiteral("%1"), path(c.name));
        EXPECT_EQ(warnings, QStringList{QStringLiteral("%1 could not write %2: %3")
                                            .arg(QLatin1String(c.method), path(c.name), reason)})
            << c.name;
    }
    ASSERT_TRUE(locked.open(QIODevice::ReadOnly));
    EXPECT_EQ(locked.readAll(), QByteArray("old"));
    // None of the refused names has appeared. entryList sorts by name, so "locked.png" has to come
    // first in the expected list.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("locked.png"), QStringLiteral("plain.txt")}));
}

// The system would end such a path at the NUL and write another file.
TEST_F(DocumentSavingScripts, WritingMembersRefusePathsHoldingNul) {
    const QString base = folder.path() + QStringLiteral("/x\\u0000");
    // The savePalette row sets a palette first, or it would be refused for having none before its
    // path matters. The writeImage message spells the NUL as \0.
    const struct {
        QString call;
        QString message;
    } cases[] = {
        {QStringLiteral("doc.saveAs('%1.png')"), QStringLiteral("saveAs needs an output path.")},
        {QStringLiteral("doc.exportAs('%1.png')"), QStringLiteral("exportAs needs an output path.")},
        {QStringLiteral("doc.exportAnimatedWebp('%1.webp')"), QStringLiteral("exportAnimatedWebp needs a .webp output path.")},
        {QStringLiteral("doc.exportAnimatedPng('%1.png')"),
         QStringLiteral("exportAnimatedPng needs a .png or .apng output path.")},
        {QStringLiteral("doc.renderPreview('%1.png')"), QStringLiteral("A preview output path is required.")},
        {QStringLiteral("doc.setPalette(['#ff0000']); doc.savePalette('%1.gpl')"),
         QStringLiteral("Could not save palette: A palette file path is required")},
        {QStringLiteral("velmor.io.writeImage('%1.png', {width: 1, height: 1, data: new Uint8Array(4).buffer})"),
         QStringLiteral("writeImage: could not write %1/x\\0.png.").arg(folder.path())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.call.arg(base) + QStringLiteral("; return 'written';")), QStringLiteral("error: ") + c.message)
            << c.call.toStdString();
    }
    // A path cut at the NUL would have left a file named "x" here.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// Saving again over a file keeps what the user set on it.
TEST_F(DocumentSavingScripts, SavingOverAFileKeepsItsPermissionsAndItsLink) {
    ASSERT_EQ(run(QStringLiteral("return doc.saveAs('%1');").arg(path("private.png"))), QStringLiteral("true"));
    const QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(path("private.png"), owner_only));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("real")));
    // The target is relative to the link's own folder and does not exist yet, so the export has to
    // create it through the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/drawing.png"), path("link.png")));
    EXPECT_EQ(run(QStringLiteral("return doc.saveAs('%1') && doc.exportAs('%2');").arg(path("private.png"), path("link.png"))),
              QStringLiteral("true"));
    // The mask leaves out 0x0700, the rights of the current user, which Qt reports apart from the
    // owner's and which depend on who runs the test.
    EXPECT_EQ(QFile::permissions(path("private.png")) & 0x7077, owner_only);  // owner, group, others
    // An export that replaced the link with a plain file would still give a readable link.png, so
    // the link and its target are checked separately.
    EXPECT_TRUE(QFileInfo(path("link.png")).isSymLink());
    EXPECT_EQ(QImage(path("real/drawing.png")).size(), QSize(6, 4));
    EXPECT_EQ(QImage(path("private.png")).size(), QSize(6, 4));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// A cancel that comes before the file is replaced leaves it as it was, and says so.
TEST_F(DocumentSavingScripts, ACancelledSaveLeavesTheFileAndSaysSo) {
    ASSERT_EQ(run(QStringLiteral("return doc.saveAs('%1');").arg(path("kept.png"))), QStringLiteral("true"));
    QFile kept(path("kept.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray before = kept.readAll();
    kept.close();
    // Changes the picture, so a save that went through would alter the bytes. It also sets the
    // modified flag that the last check expects to survive.
    ASSERT_EQ(run("doc.activeLayer.fillRect(0, 0, 2, 2, '#00ff00'); return doc.modified;"), QStringLiteral("true"));
    // The connector's progress pump runs at the run's first API call (reading
    // app.activeDocument) and at the start of every save; the cancel comes from the save's.
    host->set_connector_automation(true);
    // The first call is let pass, since a cancel there would come before saveAs has started.
    int pumps = 0;
    host->set_connector_progress_callback([this, &pumps] {
        if (++pumps > 1) {
            host->interrupt_from_any_thread();
        }
    });
    run(QStringLiteral("return doc.saveAs('%1');").arg(path("kept.png")));
    // The callback holds a reference to the local pumps, so it is removed before the test returns.
    // The interrupt is cleared as well, because another run follows.
    host->set_connector_progress_callback({});
    host->set_connector_automation(false);
    host->clear_external_interrupt();
    EXPECT_TRUE(warnings.contains(QStringLiteral("saveAs was cancelled; %1 was not changed.").arg(path("kept.png"))))
        << warnings.join('\n').toStdString();
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.png")});
    // A cancelled save does not count as saved, so the document stays modified.
    EXPECT_EQ(run("return doc.modified;"), QStringLiteral("true"));
}

// The io object's image files, read and written outside a run: failures are
// raised into no engine, so they show as an undefined block and no file.
TEST_F(DocumentSavingScripts, ImageFilesAsBlocks) {
    QJSEngine engine;
    // Four pixels of 4 bytes. Small colors at alpha 4, 8 and 12 would be lost if they were
    // multiplied by alpha in 8 bits, so equal bytes show that they are stored as given.
    const QJSValue block = engine.evaluate(
        "({width: 2, height: 2, data: new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 255])"
        ".buffer})");
    script_write_image(*host, path("rgba.png"), block);
    ASSERT_TRUE(QFileInfo::exists(path("rgba.png")));
    const QJSValue read = script_read_image(*host, engine, path("rgba.png"), QJSValue());
    ASSERT_TRUE(read.isObject());
    EXPECT_EQ(qjsvalue_cast<QByteArray>(read.property("data")), qjsvalue_cast<QByteArray>(block.property("data")));
    // 4 bytes for 4 pixels make one gray byte each. The block has no field for its layout; only
    // the data length differs from the RGBA block above.
    const QJSValue gray = engine.evaluate("({width: 2, height: 2, data: new Uint8Array([0, 85, 170, 255]).buffer})");
    script_write_image(*host, path("gray"), gray);  // no suffix: PNG
    const QJSValue back = script_read_image(*host, engine, path("gray"), engine.evaluate("({grayscale: true})"));
    ASSERT_TRUE(back.isObject());
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(qjsvalue_cast<QByteArray>(back.property("data")), QByteArray("\x00\x55\xaa\xff", 4));
    script_write_image(*host, path("odd.xyz"), gray);
    EXPECT_FALSE(QFileInfo::exists(path("odd.xyz")));
    script_write_image(*host, path("missing/folder.png"), gray);
    EXPECT_FALSE(QFileInfo::exists(path("missing/folder.png")));
    EXPECT_TRUE(script_read_image(*host, engine, path("none.png"), QJSValue()).isUndefined());
}

TEST_F(DocumentSavingScripts, ImageFilesThroughTheIoObject) {
    const QString file = path("io.png");
    EXPECT_EQ(run(QStringLiteral("velmor.io.writeImage('%1', {width: 1, height: 1, data: new Uint8Array([9, 8, 7, 255]).buffer});"
                                 "var b = velmor.io.readImage('%1'); var p = new Uint8Array(b.data);"
                                 "return [b.width, b.height, p[0], p[1], p[2], p[3]].join(',');")
                      .arg(file)),
              QStringLiteral("1,1,9,8,7,255"));
    // Within a run the failure does reach the script as an error. The option is called grayscale,
    // and the near miss is refused, not ignored.
    EXPECT_EQ(run(QStringLiteral("velmor.io.readImage('%1', {gray: true}); return 'read';").arg(file)),
              QStringLiteral("error: readImage: unknown option \"gray\"."));
}

}  // namespace
}  // namespace velmor::ui

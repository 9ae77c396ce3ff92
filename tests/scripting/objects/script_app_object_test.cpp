/*
 * Drives the script host of a hidden main window with short JavaScript bodies and compares what
 * they answer. A test hands a body to text() or run(), which wraps it, starts it on the window's
 * host, pumps the event loop until the run is over and then reads the host's result. googletest
 * builds the fixture anew for each test, so documents and messages add up across the scripts of
 * one test but do not carry over to the next. Registered fonts are the exception, because they
 * belong to the process and not to the window.
 */
#include "scripting/objects/script_app_object.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QJsonArray>
#include <QSet>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <iterator>

#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/registered_font_fixture.h"
#include "ui/fonts/text_language_font.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

// Runs scripts unattended in a hidden window; each answers what it passed to
// velmor.setResult, and a thrown error answers "error: " + its message.
struct AppObjectScripts : testing::Test {
    // Must stay declared before the window: members are built in this order and destroyed in
    // reverse, so the environment is in place when the window is constructed and outlasts it.
    ScopedWindowEnvironment environment;
    MainWindow window;
    // Borrowed from the window, which is a member here too, so the pointer must not be kept past
    // the fixture.
    ScriptEngineHost* host = nullptr;

    AppObjectScripts() {
        window.set_unattended_automation(true);
        host = window.script_engine_host();
    }

    // The body becomes the inside of a function, which is why scripts here can use a plain return.
    // With return 5 the host's result is 5; a throw is caught in the script itself and comes back
    // as ordinary text, so a refusal is compared like any other answer.
    QJsonValue run(const QString& body) {
        const QString source = QStringLiteral(
                                   "try { velmor.setResult((function () { %1 })()); } "
                                   "catch (e) { velmor.setResult('error: ' + e.message); }")
                                   .arg(body);
        ScriptEngineHost::RunOptions options;
        options.name = QStringLiteral("test");
        options.unattended = true;
        host->run_source(source, options);
        QElapsedTimer clock;
        clock.start();
        // host->run() stays non-null while the script is under way. Events have to be processed
        // here for work that goes through the event loop, and the 5000 ms limit turns a stuck
        // script into a failed comparison instead of a hung test program.
        while (host->run() != nullptr && clock.elapsed() < 5000) {
            QCoreApplication::processEvents();
        }
        return host->result();
    }
    // Handy for strings, numbers and booleans. An array would turn into an empty string in this
    // conversion, so bodies that answer several values join them into one string first.
    QString text(const QString& body) { return run(body).toVariant().toString(); }
};

// The slash is encoded so the script path stays one level of the settings key, and a bar inside
// the title becomes %7C so the first plain bar still separates path from title. Text outside ASCII
// is encoded by its UTF-8 bytes: é gives %C3%A9.
TEST(ScriptWindowPositionKey, EncodesBothParts) {
    EXPECT_EQ(script_window_position_key("tools/grid.js", "Script Window"),
              QStringLiteral("scriptWindowPositions/tools%2Fgrid.js|Script%20Window"));
    EXPECT_EQ(script_window_position_key("a", "x|y"), QStringLiteral("scriptWindowPositions/a|x%7Cy"));
    EXPECT_EQ(script_window_position_key("a", QString::fromUtf8("\xc3\xa9")),
              QStringLiteral("scriptWindowPositions/a|%C3%A9"));
    EXPECT_EQ(script_window_position_key("a", ""), QStringLiteral("scriptWindowPositions/a|"));
}

TEST_F(AppObjectScripts, VersionsAndNoDocuments) {
    EXPECT_EQ(text("return [app.apiVersion, velmor.apiVersion, app.version === velmor.version, "
                   "app.documents.length, app.activeDocument === undefined].join(',');"),
              QStringLiteral("1,1,true,0,true"));
}

// Each call has to throw before it makes anything, which the document count at the end confirms.
TEST_F(AppObjectScripts, NewDocumentRefusals) {
    struct Case {
        const char* call;
        const char* message;
    };
    // 0 and 30001 lie just outside the accepted range. A name of blanks, or of characters that
    // cannot be in a file name, has nothing left to use, and the colour mode is matched with its
    // exact case.
    const Case cases[] = {
        {"app.newDocument(0, 10)", "newDocument needs a size between 1 and 30000."},
        {"app.newDocument(10, 30001)", "newDocument needs a size between 1 and 30000."},
        {"app.newDocument(10, 10, {name: '   '})", "newDocument name must hold a character a file name can use."},
        {"app.newDocument(10, 10, {name: '<>|'})", "newDocument name must hold a character a file name can use."},
        // The name is checked before the size.
        {"app.newDocument(0, 10, {name: '::'})", "newDocument name must hold a character a file name can use."},
        {"app.newDocument(10, 10, {colorMode: 'CMYKProof'})",
         "newDocument colorMode must be \"rgb\" or \"cmykProof\"."},
        {"app.newDocument(10, 10, {colorMode: 'RGB'})", "newDocument colorMode must be \"rgb\" or \"cmykProof\"."},
    };
    // The trailing return 'made' is reached when the call does not throw, so a missing refusal
    // shows up as that word in the failure text.
    for (const Case& c : cases) {
        EXPECT_EQ(text(QStringLiteral("%1; return 'made';").arg(c.call)), QStringLiteral("error: ") + c.message)
            << c.call;
    }
    EXPECT_EQ(text("return app.documents.length;"), QStringLiteral("0"));
}

// 30000 and 1 are the ends of the accepted range, both allowed. The dot and blank at the end of
// the name are dropped, a null colorMode counts as not given, and a document without a name is
// called Untitled. The newest document is the active one, while the list keeps the order of
// creation.
TEST_F(AppObjectScripts, NewDocumentAndTheDocumentList) {
    EXPECT_EQ(text("var d = app.newDocument(30000, 1, {name: 'Poster. ', colorMode: null});"
                   "var e = app.newDocument(4, 3);"
                   "var list = app.documents;"
                   "return [d.width, d.height, d.name, e.name, list.length, list[0].id === d.id,"
                   " app.activeDocument.id === e.id, app.getDocument(d.id).width].join(',');"),
              QStringLiteral("30000,1,Poster,Untitled,2,true,true,30000"));
    // The ID is matched as a whole: 12x is refused and not read as the number 12.
    EXPECT_EQ(text("app.getDocument('12x'); return 'found';"), QStringLiteral("error: Unknown document ID: 12x"));
}

TEST_F(AppObjectScripts, OpeningFiles) {
    QTemporaryDir folder;
    // The expected message holds the path twice, first with the platform's separators and then,
    // inside the reader's reason, exactly as the script passed it.
    const QString missing = folder.filePath("missing.png");
    EXPECT_EQ(text(QStringLiteral("app.open('%1'); return 'opened';").arg(missing)),
              QStringLiteral("error: Could not open ") + QDir::toNativeSeparators(missing) +
                  QStringLiteral(": Unable to open file: ") + missing);
    // The path fills both %1 markers, since arg() replaces every occurrence of the marker. The
    // saved document stays open, so opening its file gives a second document with an ID of its
    // own, and the count is 2.
    const QString path = folder.filePath("made.psd");
    EXPECT_EQ(text(QStringLiteral("var made = app.newDocument(5, 7); if (!made.saveAs('%1')) return 'not saved';"
                                  "var d = app.open('%1');"
                                  "return [d.width, d.height, d.id !== made.id, app.activeDocument.id === d.id,"
                                  " app.documents.length].join(',');")
                       .arg(path)),
              QStringLiteral("5,7,true,true,2"));
}

// Files written by ImageMagick open through the image-format plugins with
// every pixel as written. The TIFF plugin premultiplies unassociated alpha
// while it reads, so the colour of the half-transparent pixel may be one off.
TEST_F(AppObjectScripts, OpeningTiffAndWebPWrittenByAnotherProgram) {
    // Two rows of three RGBA pixels: red, green, blue, then white, black and a half-transparent
    // orange (255, 128, 0, 128).
    const int written[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                           255, 255, 255, 255, 0, 0, 0, 255, 255, 128, 0, 128};
    struct Case {
        const char* name;
        int half_transparent_tolerance;
    };
    const Case cases[] = {{"imagemagick-rgba-3x2.tif", 1}, {"imagemagick-rgba-3x2.webp", 0}};
    for (const Case& c : cases) {
        const QString path = QStringLiteral(VELMOR_TEST_DATA_DIR "/images/") + QString::fromLatin1(c.name);
        // The colon parts the geometry from the pixel bytes. The geometry reads 3 × 2 for the
        // document, one layer, and a block at (0, 0) of 3 × 2, which gives 3,2,1,0,0,3,2.
        const QString answer = text(QStringLiteral("var d = app.open('%1'); var block = d.layers[0].getPixels();"
                                                   "return [d.width, d.height, d.layers.length, block.x, block.y,"
                                                   " block.width, block.height].join(',') + ':' +"
                                                   " Array.from(new Uint8Array(block.data)).join(' ');")
                                        .arg(path));
        const QStringList parts = answer.split(QLatin1Char(':'));
        ASSERT_EQ(parts.size(), 2) << c.name << ": " << answer.toStdString();
        EXPECT_EQ(parts[0], QStringLiteral("3,2,1,0,0,3,2")) << c.name;
        const QStringList bytes = parts[1].split(QLatin1Char(' '));
        ASSERT_EQ(bytes.size(), static_cast<qsizetype>(std::size(written))) << c.name;
        for (std::size_t i = 0; i < std::size(written); ++i) {
            // Five opaque pixels take bytes 0 to 19, so 20 to 22 are the colour of the last pixel
            // and 23 is its alpha. The alpha gets no tolerance: premultiplying rounds the colour,
            // not the alpha.
            const bool half_transparent_colour = i >= 20 && i < 23;
            const int tolerance = half_transparent_colour ? c.half_transparent_tolerance : 0;
            EXPECT_NEAR(bytes[static_cast<qsizetype>(i)].toInt(), written[i], tolerance) << c.name << " byte " << i;
        }
    }
}

TEST_F(AppObjectScripts, PdfImagesNamesTheFileAndTheReason) {
    EXPECT_EQ(text("app.pdfImages('/nowhere/file.pdf'); return 'listed';"),
              QStringLiteral("error: Could not open ") + QDir::toNativeSeparators(QStringLiteral("/nowhere/file.pdf")) +
                  QStringLiteral(": No such file or directory"));
}

TEST_F(AppObjectScripts, PdfImageNumbers) {
    const QString refused = QStringLiteral("error: openPdfImages numbers must be whole numbers from 1.");
    // Zero, a fraction, text, a bare number and a list with one bad entry get the same refusal.
    // The file does not exist, so this message also shows that the numbers are checked before the
    // file is opened.
    for (const char* numbers : {"[0]", "[1.5]", "['1']", "1", "[2, -1]"}) {
        EXPECT_EQ(text(QStringLiteral("app.openPdfImages('/nowhere/file.pdf', %1); return 'opened';").arg(numbers)),
                  refused)
            << numbers;
    }
    // The reader's reason follows the path.
    EXPECT_TRUE(text("app.openPdfImages('/nowhere/file.pdf'); return 'opened';")
                    .startsWith(QStringLiteral("error: Could not open ") +
                                QDir::toNativeSeparators(QStringLiteral("/nowhere/file.pdf")) + QStringLiteral(": ")));
    // An empty list answers at once, without reading the file.
    EXPECT_EQ(text("var list = app.openPdfImages('/nowhere/file.pdf', []); return Array.isArray(list) + ':' + "
                   "list.length;"),
              QStringLiteral("true:0"));
}

// In an unattended run the prompt answers with its default text and the choosers answer with an
// empty path, while the alert's text goes to the host's messages.
TEST_F(AppObjectScripts, UnattendedDialogsAnswerAtOnce) {
    EXPECT_EQ(text("app.alert('hello there');"
                   "return [app.prompt('Name?', 'Ada'), app.chooseFolder('F') === '',"
                   " app.chooseOpenFile() === '', app.chooseSaveFile('S', 'Images (*.png)') === ''].join(',');"),
              QStringLiteral("Ada,true,true,true"));
    EXPECT_TRUE(host->messages().contains(QStringLiteral("[alert] hello there")));
}

// The run's own unattended option is enough, also in a window that is not
// marked for automation; a dialog that did open is closed so the test ends.
TEST_F(AppObjectScripts, UnattendedRunsNeverWaitForAnswers) {
    // Takes away the window's own marking, so the unattended option that run() sets is the one
    // thing left to keep dialogs from opening.
    window.set_unattended_automation(false);
    bool dialog_seen = false;
    QTimer closer;
    // A modal dialog would run an event loop of its own inside the script call, where timers still
    // fire. This handler can therefore close it and record that it was there; without it the test
    // would wait in that loop for good.
    QObject::connect(&closer, &QTimer::timeout, [&dialog_seen] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
            dialog_seen = true;
            modal->close();
        }
    });
    closer.start(500);
    EXPECT_EQ(text("app.alert('quiet'); return [app.prompt('Name?', 'Bo'), app.chooseSaveFile()].join('|');"),
              QStringLiteral("Bo|"));
    EXPECT_FALSE(dialog_seen);
    EXPECT_TRUE(host->messages().contains(QStringLiteral("[alert] quiet")));
}

TEST_F(AppObjectScripts, CommandsAndTheUndoSwitch) {
    // Without a document, undo answers false, and so does an id that names no command. Neither
    // case throws.
    EXPECT_EQ(text("return [app.runCommand('edit.undo'), app.runCommand('script.anything'),"
                   " app.runCommand('no.such.command'), Array.isArray(app.commandIds())].join(',');"),
              QStringLiteral("false,false,false,true"));
    // A registered, enabled command runs; a disabled one does not.
    QAction action;
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&triggered] { ++triggered; });
    // Registered without a key sequence, so the script reaches the action by its id.
    window.register_hotkey(&action, QStringLiteral("test.probe"), QKeySequence(), QStringLiteral("Test"));
    // slice() copies the list first because sort() works in place; without the copy the list would
    // be compared with itself and the order check would prove nothing.
    EXPECT_EQ(text("var ids = app.commandIds(); var sorted = ids.slice().sort();"
                   "return [app.runCommand('test.probe'), ids.indexOf('test.probe') >= 0,"
                   " ids.join() === sorted.join()].join(',');"),
              QStringLiteral("true,true,true"));
    EXPECT_EQ(triggered, 1);
    action.setEnabled(false);
    EXPECT_EQ(text("return app.runCommand('test.probe');"), QStringLiteral("false"));
    action.setEnabled(true);
    host->set_connector_automation(true);
    // Under connector automation edit.redo still answers false as before, while an ordinary
    // registered command throws.
    EXPECT_EQ(text("return app.runCommand('edit.redo');"), QStringLiteral("false"));
    EXPECT_EQ(
        text("app.runCommand('test.probe'); return 'ran';"),
        QStringLiteral("error: Menu commands are unavailable in the background connector. Use the scripting API."));
    // Still 1 from the first run: neither the disabled action nor the call refused under connector
    // automation triggered it.
    EXPECT_EQ(triggered, 1);
    // Setting the switch to true is accepted even in a connector session; setting it to false is
    // what gets refused.
    EXPECT_EQ(text("app.undoEnabled = true; return app.undoEnabled;"), QStringLiteral("true"));
    EXPECT_EQ(text("app.undoEnabled = false; return 'changed';"),
              QStringLiteral("error: Undo history cannot be disabled in a connector session."));
    host->set_connector_automation(false);
}

// The families as every font list shows them: a language copy and a second
// foundry of one family are registered in this process first.
TEST_F(AppObjectScripts, ListFontsShowsEachInstalledFamilyOnce) {
    ASSERT_FALSE(text_language_font_families(QFont("DejaVu Sans"), 21).isEmpty());
    ASSERT_FALSE(test::register_fixture_face({"Liberation Serif", "Fixture Heavy", "", 900}).isEmpty());
    test::FixtureFace other_foundry("Liberation Serif", "Fixture Light", "", 300);
    other_foundry.vendor = "ZZZZ";
    ASSERT_FALSE(test::register_fixture_face(other_foundry).isEmpty());
    // The same family in other letter case must fold into the one entry and not be listed beside
    // it.
    ASSERT_FALSE(test::register_fixture_face({"liberation SERIF", "Fixture Wide"}).isEmpty());
    const QStringList database = QFontDatabase::families();
    // Confirms that the font database really lists a foundry-suffixed name and a language copy.
    // Without them the checks on the script's list below could pass with nothing to filter.
    ASSERT_TRUE(std::any_of(database.begin(), database.end(),
                            [](const QString& family) { return family.startsWith("Liberation Serif ["); }));
    ASSERT_TRUE(std::any_of(database.begin(), database.end(), is_text_language_font_family));
    const QJsonValue fonts = run("return app.listFonts();");
    ASSERT_TRUE(fonts.isArray()) << text("return app.listFonts();").toStdString();
    QStringList families;
    QJsonArray serif_styles;
    for (const QJsonValue& entry : fonts.toArray()) {
        const QString family = entry["family"].toString();
        // Folded to one case so that two spellings of a family would count as a duplicate in the
        // set comparison further down.
        families.append(family.toCaseFolded());
        EXPECT_FALSE(family.startsWith("VelmorLang ")) << family.toStdString();
        EXPECT_FALSE(family.contains(" [")) << family.toStdString();
        EXPECT_TRUE(entry["styles"].isArray());
        EXPECT_TRUE(entry["writingSystems"].isArray());
        // The exact spelling matters: if the entry appeared under the other casing, serif_styles
        // would stay empty and the style checks would fail.
        if (family == "Liberation Serif") {
            serif_styles = entry["styles"].toArray();
            EXPECT_TRUE(entry["writingSystems"].toArray().contains("Latin")) << QJsonDocument(entry.toObject()).toJson().toStdString();
        }
    }
    // A set drops repeats, so equal sizes mean that no family is listed twice.
    EXPECT_EQ(families.size(), QSet<QString>(families.begin(), families.end()).size());
    EXPECT_TRUE(families.contains("liberation serif"));
    EXPECT_TRUE(serif_styles.contains("Fixture Heavy"));
    EXPECT_TRUE(serif_styles.contains("Bold Italic"));
    // The count must also match what the shared helper makes of the same database, so no family
    // went missing while duplicates were folded.
    EXPECT_EQ(families.size(),
              font_families_without_foundries(QFontDatabase::families()).size());
}

}  // namespace
}  // namespace velmor::ui

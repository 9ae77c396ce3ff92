// Files dropped on the real window, its canvases and its layers panel, and
// file paths pasted from the clipboard's text: what opens, what becomes a
// layer or a smart object, what joins the user fonts, and what is refused.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/status_messages.h"
#include "support/theme_package_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/fonts/named_font_fixture.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/open/dropped_files.h"

namespace velmor::ui {
namespace {

// The tests put real files in temporary folders and offer them to the window as drag events or as
// clipboard text. They then look at what a user would see: the open sessions, the layers, the
// questions asked and the status bar. drop_on() plays the part of the platform, and
// answer_drop_question() has to be called before a drop that leads to the question. Each file name
// given here matters, since it returns as a session title, a layer name or a part of a message.
QString write_png(const QTemporaryDir& folder, const QString& name, QColor color, int size = 4) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = folder.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

// ASSERT_TRUE leaves this function only; the calling test goes on, with the failure recorded. The
// file is closed, and so flushed, when `out` goes out of scope, which means that it is complete
// once the call returns.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
    out.write(bytes);
}

// Answers the canvas drop question with the button of that object name,
// keeping its text.
void answer_drop_question(test::DialogAnswerer& answers, QString& question, const char* button,
                          bool dont_ask_again = false) {
    // The callback runs later, when the dialog opens, and writes through the reference, so the
    // caller's string must still exist then. `button` is kept as a bare pointer, which suits the
    // string literals passed here.
    answers.expect(QStringLiteral("canvasFileDropMessageBox"), [&question, button, dont_ask_again](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        question = box.text();
        // Set before the click, because the click closes the box.
        box.findChild<QCheckBox*>(QStringLiteral("canvasFileDropDontAskCheck"))->setChecked(dont_ask_again);
        box.findChild<QAbstractButton*>(QString::fromLatin1(button))->click();
    });
}

// A path containing "://" is taken as a complete URL and anything else as a local file, so one
// list can describe both kinds of payload. The drag events keep just a pointer to the result, so
// the caller holds on to it until the drop is over.
std::unique_ptr<QMimeData> urls_of(const QStringList& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.append(path.contains(QLatin1String("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
    }
    mime->setUrls(urls);
    return mime;
}

// Both flags are false until the target accepts the event in question, so a refused drag reads as
// neither entered nor dropped.
struct DropOutcome {
    bool entered = false;
    bool dropped = false;
};

// A drag that enters `target` and, when taken, drops there; then the posted
// work runs.
DropOutcome drop_on(QWidget* target, const QMimeData& mime, QPoint position = QPoint(5, 5)) {
    DropOutcome outcome;
    // The source offers both copy and move, as a file manager may, which leaves the choice of
    // action to the target.
    QDragEnterEvent enter(position, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    outcome.entered = enter.isAccepted();
    if (!outcome.entered) {
        // The platform drops nothing on a target that refused the drag.
        return outcome;
    }
    QDropEvent drop(QPointF(position), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    outcome.dropped = drop.isAccepted();
    if (outcome.dropped) {
        // A target that reports a move tells the source that it may delete its files. Dropped
        // files have to stay where they are, so a taken drop must end as a copy even though a move
        // was on offer.
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }
    // Runs the work that the drop handler posted, so that callers can check its results as soon as
    // this returns.
    QCoreApplication::processEvents();
    return outcome;
}

// The titles come in the order of the session store, so comparing the whole list checks which
// files were opened and in what order.
QStringList session_titles(const MainWindow& window) {
    QStringList titles;
    for (const auto& session : window.session_store().sessions()) {
        titles.append(session->title);
    }
    return titles;
}

// Gives each test an empty folder for its files and another for the user fonts. The environment
// variable directs the window to the second, so that dropped fonts do not end up in the real
// user's folder.
class DroppedFiles : public ::testing::Test {
protected:
    // The members are built in the order in which they are declared, so fonts_ must stay above
    // fonts_env_: its path is read here. They are destroyed in reverse, so the variable's guard
    // goes before the folder it points to.
    DroppedFiles() : fonts_env_("VELMOR_USER_FONTS_DIR", fonts_.path().toUtf8().constData()) {}

    QTemporaryDir folder_;
    QTemporaryDir fonts_;
    test::ScopedEnv fonts_env_;
};

TEST_F(DroppedFiles, AFontAnImageAndAFolderAreTakenInThatOrderFromOneDrop) {
    const QString image = write_png(folder_, QStringLiteral("single.png"), Qt::red);
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("shots")));
    (void)write_png(folder_, QStringLiteral("shots/a.png"), Qt::green);
    (void)write_png(folder_, QStringLiteral("shots/b.png"), Qt::blue);
    const QString font = folder_.filePath(QStringLiteral("Dropped.ttf"));
    QString family;
    // The process remembers every font it registered: a family of its own each run.
    static int run = 0;
    family = QStringLiteral("Velmor Dropped Face %1").arg(++run);
    write_file(font, test::font_with_names(test::windows_names(family)));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::StatusMessages messages(window.statusBar());
    // The payload lists the image twice and the folder last, without naming the two pictures
    // inside it.
    const auto mime = urls_of({font, image, image, folder_.filePath(QStringLiteral("shots"))});
    const DropOutcome outcome = drop_on(&window, *mime);
    EXPECT_TRUE(outcome.entered);
    EXPECT_TRUE(outcome.dropped);
    // The image listed twice opens once, before the folder's images.
    EXPECT_EQ(session_titles(window),
              (QStringList{QStringLiteral("single.png"), QStringLiteral("a.png"), QStringLiteral("b.png")}));
    // The collected messages are searched, because opening the images afterwards may put other
    // text in the status bar.
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Added fonts: ") + family));
    EXPECT_TRUE(window.recent_files().contains(image));
}

TEST_F(DroppedFiles, NothingUsableIsRefusedWithTheStatusError) {
    const QString notes = folder_.filePath(QStringLiteral("notes.txt"));
    write_file(notes, "text");
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (const QStringList& payload :
         {QStringList{notes}, QStringList{QStringLiteral("https://example.org/picture.png")}}) {
        // Cleared for each payload, so that the message found below cannot be left over from the
        // round before.
        window.statusBar()->clearMessage();
        const auto mime = urls_of(payload);
        // The refused drag makes drop_on() return before any drop is sent. The drop handler is
        // therefore called directly below, to show that it refuses the same payload by itself and
        // reports the error.
        EXPECT_FALSE(drop_on(&window, *mime).entered) << payload.front().toStdString();
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(open_dropped_files(window, &drop, std::nullopt));
        EXPECT_FALSE(drop.isAccepted());
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.session_store().sessions().empty());
        EXPECT_EQ(window.statusBar()->currentMessage(),
                  QStringLiteral("Drop a supported image, Photoshop document, or font"));
    }
}

TEST_F(DroppedFiles, FontDropsNameWhatWasWrong) {
    const QString bad = folder_.filePath(QStringLiteral("broken.otf"));
    write_file(bad, "not a font at all");
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::StatusMessages messages(window.statusBar());
    const auto mime = urls_of({bad});
    // The drop is accepted although the font is broken: the suffix is enough to take the file, and
    // the contents are judged afterwards.
    EXPECT_TRUE(drop_on(&window, *mime).dropped);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Not a valid font file: broken.otf")));

    // Archives: one without fonts is named, one with a font adds it.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("archive")));
    const QDir archive(folder_.filePath(QStringLiteral("archive")));
    write_file(archive.filePath(QStringLiteral("readme.txt")), "read me");
    // A counter gives each run in the same process a new family name, since fonts registered
    // earlier are remembered. The prefix differs from that of the test above, so the two cannot
    // meet.
    static int run = 0;
    const QString family = QStringLiteral("Velmor Zipped Drop %1").arg(++run);
    write_file(archive.filePath(QStringLiteral("Zipped.ttf")), test::font_with_names(test::windows_names(family)));
    const QString text_zip = folder_.filePath(QStringLiteral("text.zip"));
    // Both archives are made from the same folder, each with one entry, so they differ in whether
    // a font is inside.
    write_file(text_zip, test::zip_entries(archive, {QStringLiteral("readme.txt")}));
    const QString font_zip = folder_.filePath(QStringLiteral("fonts.zip"));
    write_file(font_zip, test::zip_entries(archive, {QStringLiteral("Zipped.ttf")}));
    const auto without_fonts = urls_of({text_zip});
    EXPECT_TRUE(drop_on(&window, *without_fonts).dropped);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("No fonts found in text.zip")));
    const auto with_font = urls_of({font_zip});
    EXPECT_TRUE(drop_on(&window, *with_font).dropped);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Added fonts: ") + family));
    // Neither fonts nor archives open a document, whether or not the font was usable.
    EXPECT_TRUE(window.session_store().sessions().empty());

    // Handed over without a drop event, a font is judged by its suffix.
    handle_web_file_drop(window, folder_.filePath(QStringLiteral("gone.ttf")));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Not a valid font file: gone.ttf")));
    handle_web_file_drop(window, folder_.filePath(QStringLiteral("gone.txt")));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Drop a supported image, Photoshop document, or font")));
}

TEST_F(DroppedFiles, TheCanvasAsksOnceAndOpenInNewTabOpensEveryFile) {
    const QString one = write_png(folder_, QStringLiteral("one.png"), Qt::red);
    const QString two = write_png(folder_, QStringLiteral("two.png"), Qt::blue);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& target = harness.add_blank_document(8, 8, QStringLiteral("Target"));
    const std::size_t layers = target.document.layers().size();
    test::DialogAnswerer answers;
    QString question;
    answer_drop_question(answers, question, "canvasFileDropOpenButton");
    const auto mime = urls_of({one, two});
    EXPECT_TRUE(drop_on(target.canvas, *mime).dropped);
    EXPECT_TRUE(answers.all_answered());
    // With several files the question gives their number, while a single file is named, as the
    // next test shows. Either way it names the document that would receive them.
    EXPECT_EQ(question, QStringLiteral("Open 2 file(s) in new tabs, or place them in Target as smart objects?"));
    EXPECT_EQ(session_titles(window),
              (QStringList{QStringLiteral("Target"), QStringLiteral("one.png"), QStringLiteral("two.png")}));
    // The target is still the first session and keeps its layer count, so nothing was placed as
    // well as opened.
    EXPECT_EQ(window.session_store().sessions().front()->document.layers().size(), layers);
    // Nothing was remembered: the question comes again.
    EXPECT_FALSE(app_settings().contains(QStringLiteral("imports/canvasFileDrop")));
}

TEST_F(DroppedFiles, PlaceWithDontAskAgainPlacesNowAndWithoutAQuestionNextTime) {
    const QString one = write_png(folder_, QStringLiteral("one.png"), Qt::red);
    const QString two = write_png(folder_, QStringLiteral("two.png"), Qt::blue);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& target = harness.add_blank_document(8, 8, QStringLiteral("Target"));
    // The session is looked up by its id after each drop, so the later checks do not rest on the
    // reference obtained before the drops.
    const std::int64_t id = target.id;
    const std::size_t layers = target.document.layers().size();
    QString question;
    {
        test::DialogAnswerer answers;
        answer_drop_question(answers, question, "canvasFileDropPlaceButton", true);
        const auto mime = urls_of({one});
        EXPECT_TRUE(drop_on(target.canvas, *mime).dropped);
        EXPECT_TRUE(answers.all_answered());
    }
    EXPECT_EQ(question, QStringLiteral("Open one.png in a new tab, or place it in Target as a smart object?"));
    EXPECT_EQ(app_settings().value(QStringLiteral("imports/canvasFileDrop")).toString(),
              QStringLiteral("smartObject"));
    // Still one session: placing adds to the target and opens no tab.
    ASSERT_EQ(window.session_store().sessions().size(), 1U);
    EXPECT_EQ(window.session_with_id(id)->document.layers().size(), layers + 1);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Placed one.png as a smart object"));

    const auto second = urls_of({two});
    EXPECT_TRUE(drop_on(window.session_with_id(id)->canvas, *second).dropped);
    EXPECT_EQ(window.session_store().sessions().size(), 1U);
    EXPECT_EQ(window.session_with_id(id)->document.layers().size(), layers + 2);
    // When a remembered choice was applied without asking, the message adds where to change it.
    // After the first drop, where the user had just answered, it did not.
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Placed two.png as a smart object (change this in Preferences)"));
    // One undo step per drop.
    window.undo();
    // The two drops had brought the count to layers + 2. A single undo takes away the second
    // file's layer and leaves the first one's.
    EXPECT_EQ(window.session_with_id(id)->document.layers().size(), layers + 1);
}

TEST_F(DroppedFiles, CancelOpensOnlyWhatCouldNeverBePlaced) {
    const QString image = write_png(folder_, QStringLiteral("image.png"), Qt::red);
    // An empty file gives no contents to place: it goes the open road.
    const QString empty = folder_.filePath(QStringLiteral("empty.png"));
    write_file(empty, {});
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& target = harness.add_blank_document(8, 8, QStringLiteral("Target"));
    const std::size_t layers = target.document.layers().size();
    QString question;
    test::DialogAnswerer answers;
    // Cancel applies to the files that the question was about. The empty file was not among them,
    // so it is still opened, which fails and brings up the second dialog expected below.
    answer_drop_question(answers, question, "canvasFileDropCancelButton");
    bool open_failed = false;
    answers.expect(QStringLiteral("openFailedMessageBox"), [&](QWidget& widget) {
        open_failed = true;
        static_cast<QMessageBox&>(widget).accept();
    });
    const auto mime = urls_of({empty, image});
    EXPECT_TRUE(drop_on(target.canvas, *mime).dropped);
    // Polls while events are processed, because the failed open may be reported after drop_on()
    // has returned.
    QTRY_VERIFY(answers.all_answered());
    // Only the image is asked about; the empty file still tries to open.
    EXPECT_EQ(question, QStringLiteral("Open image.png in a new tab, or place it in Target as a smart object?"));
    EXPECT_TRUE(open_failed);
    // No session was added by the failed open, and the target has no new layer, so the cancelled
    // image was neither opened nor placed.
    EXPECT_EQ(window.session_store().sessions().size(), 1U);
    EXPECT_EQ(window.session_store().sessions().front()->document.layers().size(), layers);
}

TEST_F(DroppedFiles, TabModeAndUnattendedWindowsOpenCanvasDropsAsNewDocuments) {
    const QString image = write_png(folder_, QStringLiteral("image.png"), Qt::red);
    // Two separate reasons lead to tab mode. The first round stores "tab" and leaves the window
    // attended; the second stores nothing and marks it unattended, where nobody could answer a
    // question.
    for (const bool tab_setting : {true, false}) {
        test::WindowHarness harness([&](QSettings& settings) {
            if (tab_setting) {
                settings.setValue(QStringLiteral("imports/canvasFileDrop"), QStringLiteral("tab"));
            }
        });
        MainWindow& window = harness.window();
        window.set_unattended_automation(!tab_setting);
        DocumentSession& target = harness.add_blank_document(8, 8, QStringLiteral("Target"));
        EXPECT_EQ(canvas_file_drop_mode(window.unattended_automation()), CanvasFileDropMode::Tab);
        // No answer is scripted in either round, since tab mode has to open the file without
        // asking.
        const auto mime = urls_of({image});
        EXPECT_TRUE(drop_on(target.canvas, *mime).dropped);
        EXPECT_EQ(session_titles(window), (QStringList{QStringLiteral("Target"), QStringLiteral("image.png")}))
            << tab_setting;
    }
}

TEST_F(DroppedFiles, FilesDroppedOnALayerRowBecomeLayersThere) {
    const QString image = write_png(folder_, QStringLiteral("leaf.png"), Qt::green);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The new document's layers panel is the target from here on, so the file must become a layer
    // of this document and not a tab.
    harness.add_blank_document(8, 8);
    window.add_layer(nullptr, false);
    window.add_layer(nullptr, false);
    window.add_layer(nullptr, false);
    ASSERT_EQ(window.document().layers().size(), 3U);
    // The first entry in layers() is the bottom of the stack. Its id is used to find the row,
    // because the panel's row order need not match the order of the list.
    const std::uint64_t bottom = window.document().layers().front().id();
    auto* list = window.findChild<LayerListWidget*>(QStringLiteral("layerList"));
    ASSERT_NE(list, nullptr);
    QListWidgetItem* row = list->item_for_layer_id(bottom);
    ASSERT_NE(row, nullptr);
    const QRect rect = list->visualItemRect(row);
    const auto mime = urls_of({image});
    // The lower part of the bottom row: below it.
    const DropOutcome outcome = drop_on(list->viewport(), *mime, QPoint(rect.center().x(), rect.bottom() - 1));
    EXPECT_TRUE(outcome.dropped);
    QTRY_COMPARE(window.document().layers().size(), 4U);
    // The new layer has gone in front of the former bottom one, which means below it, and takes
    // its name from the file without the suffix.
    EXPECT_EQ(window.document().layers().front().name(), "leaf");
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Added 1 layer(s)"));
    window.undo();
    EXPECT_EQ(window.document().layers().size(), 3U);
}

TEST_F(DroppedFiles, PastedPathsOpenOrBecomeLayersAndMissingOnesAreNamed) {
    const QString image = write_png(folder_, QStringLiteral("pasted.png"), Qt::red);
    const QString missing = folder_.filePath(QStringLiteral("missing.png"));
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The actions are taken from the command table so that their enabled state can be read without
    // running them.
    QAction* paste = window.hotkeys().find_command(QStringLiteral("edit.paste"))->action;
    QAction* paste_in_place = window.hotkeys().find_command(QStringLiteral("edit.paste_in_place"))->action;
    // Without a document both commands follow the clipboard.
    QApplication::clipboard()->setText(QStringLiteral("just some words"));
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_FALSE(paste_in_place->isEnabled());
    test::StatusMessages messages(window.statusBar());
    // A folder's path is enough to enable Paste, but running it names the path as not being a file
    // and opens nothing.
    QApplication::clipboard()->setText(folder_.path());
    EXPECT_TRUE(paste->isEnabled());
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Not a file: ") + folder_.path()));
    EXPECT_TRUE(window.session_store().sessions().empty());

    // One path to a line. The missing file does not hold back the good one: the first opens and
    // the second is named in a message.
    QApplication::clipboard()->setText(image + QLatin1Char('\n') + missing);
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_TRUE(paste_in_place->isEnabled());
    harness.trigger(QStringLiteral("edit.paste"));
    EXPECT_EQ(session_titles(window), QStringList{QStringLiteral("pasted.png")});
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("File not found: ") + missing));

    harness.add_blank_document(8, 8, QStringLiteral("Target"));
    const std::size_t layers = window.document().layers().size();
    // The same clipboard text now meets an open document, so the picture becomes a layer of it.
    // The two sessions are the one opened by the first paste and Target; no third appears.
    harness.trigger(QStringLiteral("edit.paste_in_place"));
    EXPECT_EQ(window.session_store().sessions().size(), 2U);
    ASSERT_EQ(window.document().layers().size(), layers + 1);
    // The pasted layer is the last in the list, which is the top of the stack.
    EXPECT_EQ(window.document().layers().back().name(), "pasted");

    // The clipboard belongs to the whole application and outlives this window, so the paths are
    // removed before another test can find them there.
    QApplication::clipboard()->clear();
}

}  // namespace
}  // namespace velmor::ui

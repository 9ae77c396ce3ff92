// Editing smart object contents from the real window: in a child tab that
// saves back into the parent, and in the system's default application through
// a watched copy (a recording `xdg-open` stands first on PATH). The images
// come from ImageMagick.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "support/file_dialog_answers.h"
#include "support/scoped_env.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/window/smart_objects/external_smart_object_edits.h"

namespace velmor::ui {
namespace {

// Runs ImageMagick to write a square of one colour, `side` pixels wide, in the format that the
// suffix of `name` selects. A failed run is recorded as a test failure, but the path is returned
// all the same.
QString magick(const QString& folder, const QString& name, const QString& colour, int side = 8) {
    const QString path = QDir(folder).filePath(name);
    QProcess process;
    process.start(QStringLiteral("convert"),
                  {QStringLiteral("-size"), QStringLiteral("%1x%1").arg(side), QStringLiteral("xc:") + colour, path});
    EXPECT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0) << name.toStdString();
    return path;
}

// A file that can't be opened reads as empty. RecordingOpener relies on this, since its record
// file does not exist until the stub has run once.
QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating matters when a shorter image replaces a longer one, as old bytes would otherwise stay
// at the end. The ASSERT macros leave only this helper, so the calling test carries on after a
// failure.
void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The reference points into the layer list of the session in front, so it follows tab changes.
// Call it again after a step that may replace layers, and keep the id where the layer is needed
// later.
const Layer& top_layer(MainWindow& window) { return window.session().document.layers().back(); }

// A layer carries only the uuid of its contents, while the name and bytes sit in the document's
// store. The result can be null, so the callers assert on it before use.
const SmartObjectSource* source_of(const DocumentSession& session, const Layer& layer) {
    return session.document.metadata().smart_object_store.find(smart_object_source_uuid(layer));
}

// With no undo state the label is reported as empty, whatever current_label holds.
QString last_undo_label(const DocumentSession& session) {
    return session.history.undo_states.empty() ? QString() : session.history.current_label;
}

// The name is captured by value because the answer runs later, when the dialog is up and the
// caller's argument may be gone.
test::DialogAnswerer::Answer click_named(const QString& name) {
    return [name](QWidget& widget) {
        auto* button = widget.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    };
}

// Kind, file name and contents digest of each smart object, as psd-tools reads them.
QString read_smart_objects(const QString& psd) {
    // An independent reader checks the saved PSD, so an error shared by Velmor's own writer and
    // reader can't hide. Iterating a PSDImage visits its top-level layers, so a smart object
    // inside a group would not be printed.
    static constexpr const char* kScript = R"PY(
import sys, hashlib
from psd_tools import PSDImage
for layer in PSDImage.open(sys.argv[1]):
    if layer.kind == 'smartobject':
        so = layer.smart_object
        print(so.kind, so.filename, hashlib.sha256(so.data).hexdigest())
)PY";
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), psd});
    // The error output is added to the failure text so that a Python traceback, such as one for a
    // missing psd_tools, shows in the test log.
    EXPECT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0)
        << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Menu entries without a command id are found by their object name.
void trigger_named(test::WindowHarness& harness, const char* name) {
    QAction* action = harness.window().findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
}

// A stub `xdg-open` that appends its argument to a record file.
class RecordingOpener {
public:
    // The folder goes in front of the existing PATH: the stub is found before a real xdg-open,
    // while sh and convert can still be found behind it.
    RecordingOpener()
        : path_((folder_.path() + ":" + qEnvironmentVariable("PATH")).toUtf8()), env_("PATH", path_.constData()) {
        const QString stub = folder_.filePath(QStringLiteral("xdg-open"));
        // Each call adds one line, so repeated launches all stay on record. The doubled backslash
        // leaves a \n for the shell's printf to turn into the line end.
        write_bytes(stub, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(record()).toUtf8());
        // Without the execute permission a search of PATH would pass over the stub and could reach
        // the real program.
        QFile(stub).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    [[nodiscard]] QString record() const { return folder_.filePath(QStringLiteral("opened.txt")); }
    [[nodiscard]] QStringList opened() const {
        // Skipping empty parts drops the piece after the last line end and turns a missing record
        // into an empty list, not a list with one empty string.
        return QString::fromUtf8(file_bytes(record())).split('\n', Qt::SkipEmptyParts);
    }

private:
    // The order of these members matters. The folder must exist before path_ is built from it, and
    // path_ must hold the bytes before env_ gets a pointer to them. Destruction runs the other
    // way, so env_ goes while the folder still exists.
    QTemporaryDir folder_;
    QByteArray path_;
    test::ScopedEnv env_;
};

TEST(SmartObjectContentsEdit, CopyNamesAreCleanedAndFollowTheBytes) {
    struct Case {
        const char* stored;
        const char* expected;
    };
    // In the first case only the part after the slash is kept, then the colon and question mark
    // become underscores. Leading dots are dropped, which leaves nothing of "..." and so gives
    // "contents". In the last case the control character gives one underscore and the four signs
    // after y give four.
    for (const Case& c : {Case{"a/b:c?.gif", "b_c_.gif"}, Case{"...", "contents"}, Case{".anim.gif", "anim.gif"},
                          Case{"", "contents"}, Case{"x\x01y<>|*.gif", "x_y____.gif"}}) {
        EXPECT_EQ(external_edit_file_name(QString::fromUtf8(c.stored)), QString::fromUtf8(c.expected)) << c.stored;
    }
    const QTemporaryDir folder;
    const QByteArray png = file_bytes(magick(folder.path(), QStringLiteral("p.png"), QStringLiteral("red")));
    const std::vector<std::uint8_t> png_bytes(png.begin(), png.end());
    const std::string text = "[Desktop Entry]\nExec=sh\n";
    const std::vector<std::uint8_t> text_bytes(text.begin(), text.end());
    // A crafted stored suffix never picks the application.
    EXPECT_EQ(external_edit_copy_name(QStringLiteral("run.desktop"), png_bytes), QStringLiteral("run.png"));
    // A suffix that already agrees with the bytes is kept as written, capitals included.
    EXPECT_EQ(external_edit_copy_name(QStringLiteral("photo.PNG"), png_bytes), QStringLiteral("photo.PNG"));
    // Text matches no image type, so the name stays run.desktop. Stopping the launch is then up to
    // external_edit_may_open, which the next check covers.
    EXPECT_EQ(external_edit_copy_name(QStringLiteral("run.desktop"), text_bytes), QStringLiteral("run.desktop"));
    EXPECT_FALSE(external_edit_may_open(QStringLiteral("/tmp/run.desktop")));
    EXPECT_TRUE(external_edit_may_open(QStringLiteral("/tmp/x.GIF")));
}

// Follows one external copy through its whole life: start, launch, two quick saves, a save of the
// same bytes, an undo with another save, and the clean-up on close. Each stage builds on the state
// the one before it left.
TEST(SmartObjectContentsEdit, AGifIsEditedInTheDefaultAppAndEverySaveUpdatesIt) {
    // Declared before the harness so that it is destroyed after it, which keeps the stub on PATH
    // for as long as the window lives.
    const RecordingOpener opener;
    test::WindowHarness harness;
    const QTemporaryDir folder;
    // A second folder is needed because both images must be called x.gif while holding different
    // bytes.
    const QTemporaryDir other;
    const QString first = magick(folder.path(), QStringLiteral("x.gif"), QStringLiteral("red"));
    const QString second = magick(other.path(), QStringLiteral("x.gif"), QStringLiteral("lime"));
    DocumentSession& session = harness.add_blank_document(32, 32, QStringLiteral("Poster.psd"));
    MainWindow& window = harness.window();
    // Placed first, so that the red image ends up as the last layer and is the one the edit
    // command works on.
    window.place_embedded_file_with_path(second);
    const std::string second_id = smart_object_source_uuid(top_layer(window));
    window.place_embedded_file_with_path(first);
    ASSERT_EQ(session.document.layers().size(), 2u);
    const std::string first_id = smart_object_source_uuid(top_layer(window));

    test::DialogAnswerer answerer;
    // The answer is registered ahead of the command, because the command may not return until its
    // message box has been closed.
    answerer.expect(QStringLiteral("editSmartObjectInDefaultAppMessageBox"),
                    click_named(QStringLiteral("editSmartObjectInDefaultAppButton")));
    trigger_named(harness, "layerSmartObjectEditAction");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.all_answered(); }, 20000));
    ASSERT_EQ(window.external_smart_object_edits().size(), 1u);
    // Path and folder are copied out as values, since both are still checked after the close at
    // the end has emptied the list.
    const QString copy = window.external_smart_object_edits().front().file;
    const QString copy_folder = window.external_smart_object_edits().front().folder;
    EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("x.gif"));
    EXPECT_TRUE(QFileInfo(copy_folder).fileName().startsWith(QStringLiteral("velmor-so-edit-")));
    EXPECT_EQ(file_bytes(copy), file_bytes(first));
    // The stub is a separate process, so its record appears some time after the launch and has to
    // be waited for. Comparing the whole list also shows that there was a single launch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener.opened() == QStringList{copy}; }, 20000))
        << opener.opened().join(',').toStdString();

    // The second source of the same name shares the folder under another name.
    const std::optional<QString> second_copy = window.start_external_smart_object_edit(session, second_id, false);
    ASSERT_TRUE(second_copy);
    EXPECT_EQ(*second_copy, QDir(copy_folder).filePath(QStringLiteral("x-2.gif")));

    // Two saves in a row are one step.
    const int steps = static_cast<int>(session.history.undo_states.size());
    // No event loop runs between the two writes, as waitForFinished blocks without one. The window
    // can therefore first react in the wait below, when the copy already holds the navy image.
    write_bytes(copy, file_bytes(magick(other.path(), QStringLiteral("blue.gif"), QStringLiteral("blue"), 12)));
    write_bytes(copy, file_bytes(magick(other.path(), QStringLiteral("navy.gif"), QStringLiteral("navy"), 10)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(session.history.undo_states.size()) > steps; }, 20000));
    EXPECT_EQ(static_cast<int>(session.history.undo_states.size()), steps + 1);
    EXPECT_EQ(last_undo_label(session), QStringLiteral("Edit Smart Object Contents"));
    const Layer& updated = top_layer(window);
    const SmartObjectSource* source = source_of(session, updated);
    ASSERT_NE(source, nullptr);
    // New contents get a new uuid and do not overwrite the source under the old one. That lets the
    // undo below bring first_id back.
    EXPECT_NE(source->uuid, first_id);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(source->bytes->data()), qsizetype(source->bytes->size())),
              file_bytes(copy));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Updated the smart object from x.gif"));
    // The newest id stands last in the list. After the undo below the document holds first_id
    // again, so matching a save by the newest id alone would miss the layer.
    EXPECT_EQ(window.external_smart_object_edits().front().source_ids.back(), source->uuid);
    // Unchanged bytes are no step.
    EXPECT_FALSE(window.apply_external_smart_object_edit(copy));
    // An unchanged save must not add a step, since editors may write a file again without altering
    // it.
    EXPECT_EQ(static_cast<int>(session.history.undo_states.size()), steps + 1);

    // After an undo the next save goes to the id the document still holds.
    harness.trigger(QStringLiteral("edit.undo"));
    ASSERT_EQ(smart_object_source_uuid(top_layer(window)), first_id);
    write_bytes(copy, file_bytes(second));
    // Applying directly leaves out the wait for the file notice. The result tells whether anything
    // changed: false for the same bytes above, true here.
    EXPECT_TRUE(window.apply_external_smart_object_edit(copy));
    EXPECT_NE(smart_object_source_uuid(top_layer(window)), first_id);

    // Closing the document deletes the copies and the emptied folder.
    ASSERT_TRUE(window.close_document_session(session, MainWindow::CloseConfirmation::confirmed));
    // The session has ended, so from here on only the window and the disk are examined and
    // `session` must not be used.
    EXPECT_TRUE(window.external_smart_object_edits().empty());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(copy_folder));
}

TEST(SmartObjectContentsEdit, ContentsOfNoImageTypeAreNeverHandedToTheSystem) {
    const RecordingOpener opener;
    test::WindowHarness harness;
    const QTemporaryDir folder;
    DocumentSession& session = harness.add_blank_document(32, 32);
    MainWindow& window = harness.window();
    window.place_embedded_file_with_path(magick(folder.path(), QStringLiteral("x.gif"), QStringLiteral("red")));
    const std::string id = smart_object_source_uuid(top_layer(window));
    SmartObjectSource* source = session.document.metadata().smart_object_store.find(id);
    ASSERT_NE(source, nullptr);
    const std::string text = "[Desktop Entry]\nExec=sh -c id\n";
    // Name and bytes are swapped under the same id, which turns a placed GIF into a source holding
    // plain text. The bytes are a shared pointer to a const vector, so they are replaced as a
    // whole and not written into.
    source->name = "run.desktop";
    source->bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    const std::optional<QString> copy = window.start_external_smart_object_edit(session, id, true);
    // Only the launch is withheld. A path still comes back, and the status line names it so that
    // the user can open the copy by hand.
    ASSERT_TRUE(copy);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("No app opened run.desktop. Open the copy at %1 in "
                                                                   "any editor; saving it updates the "
                                                                   "smart object")
                                                        .arg(QDir::toNativeSeparators(*copy)));
    EXPECT_TRUE(opener.opened().isEmpty());
    // A linked or missing source starts nothing.
    EXPECT_FALSE(window.start_external_smart_object_edit(session, "no-such-id", true));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("This smart object's contents are not embedded in the document"));
}

TEST(SmartObjectContentsEdit, AnEmbeddedPngOpensInItsOwnTabAndSavesBackAsOneUndoStep) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    DocumentSession& parent = harness.add_blank_document(32, 32, QStringLiteral("Poster.psd"));
    MainWindow& window = harness.window();
    window.place_embedded_file_with_path(magick(folder.path(), QStringLiteral("logo.png"), QStringLiteral("red")));
    // The id is kept because saving back must leave the same layer in place while its source uuid
    // changes; later lookups go by this id.
    const std::uint64_t layer_id = top_layer(window).id();
    const std::string old_id = smart_object_source_uuid(top_layer(window));

    trigger_named(harness, "layerSmartObjectEditAction");
    DocumentSession& child = window.session();
    // Both references stay in use while a second session is open, so the window must not move its
    // sessions in memory when it adds one.
    ASSERT_NE(&child, &parent);
    EXPECT_EQ(child.title, QStringLiteral("logo.png (embedded in Poster.psd)"));
    ASSERT_TRUE(child.smart_object_link);
    // The contents come from inside the parent document and not from a file on disk, unlike in the
    // linked-file test further down.
    EXPECT_FALSE(child.smart_object_link->linked_file);
    // A second run brings the same tab to the front.
    window.activate_document_session(parent);
    trigger_named(harness, "layerSmartObjectEditAction");
    EXPECT_EQ(&window.session(), &child);
    // Comparing addresses would not reveal an extra tab in the background, so the children of the
    // parent are counted as well.
    EXPECT_EQ(window.open_smart_object_child_sessions(parent.id).size(), 1u);

    // Paint the child over and save it.
    ASSERT_EQ(child.document.layers().size(), 1u);
    std::span<std::uint8_t> pixels = child.document.layers().front().pixels().data();
    // Steps of four rely on the child being opened with four 8-bit channels per pixel; each pixel
    // becomes opaque blue.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0;
        pixels[i + 1] = 0;
        pixels[i + 2] = 255;
        pixels[i + 3] = 255;
    }
    // Writing straight into the pixel buffer goes past the window's commands, so the session has
    // to be marked as modified by hand.
    window.mark_session_modified(child);
    const std::size_t parent_steps = parent.history.undo_states.size();
    harness.trigger(QStringLiteral("file.save"));
    EXPECT_FALSE(window.session_is_modified(child));
    // Saving the child moves the change into the parent's memory and not to the parent's file, so
    // the parent is now the one with unsaved work.
    EXPECT_TRUE(window.session_is_modified(parent));
    EXPECT_EQ(parent.history.undo_states.size(), parent_steps + 1);
    EXPECT_EQ(last_undo_label(parent), QStringLiteral("Edit Smart Object Contents"));
    const Layer* layer = parent.document.find_layer(layer_id);
    ASSERT_NE(layer, nullptr);
    const SmartObjectSource* source = source_of(parent, *layer);
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->uuid, old_id);
    // The link has to move on to the new id, or a second save from the same tab would look for a
    // source that the layer no longer uses.
    EXPECT_EQ(child.smart_object_link->source_id, source->uuid);
    const QImage stored = QImage::fromData(source->bytes->data(), int(source->bytes->size()), "PNG");
    ASSERT_FALSE(stored.isNull());
    EXPECT_NE(stored.pixelColor(3, 3), QColor(Qt::red));
    // Both images are brought to one format first, so that the comparison depends on the pixels
    // and not on how each image happens to be stored.
    EXPECT_EQ(stored.convertToFormat(QImage::Format_ARGB32),
              qimage_from_document(child.document, true).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Applied smart object contents to Poster.psd"));

    // Saved as PSD, psd-tools finds the new contents under the stored name.
    window.activate_document_session(parent);
    const QString psd = folder.filePath(QStringLiteral("poster.psd"));
    ASSERT_TRUE(window.save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));
    const QByteArray committed(reinterpret_cast<const char*>(source->bytes->data()), qsizetype(source->bytes->size()));
    // The digest is taken from the bytes in the parent's store, so a match shows that the PSD
    // holds the committed PNG byte for byte. The kind "data" is how psd-tools reports embedded
    // contents.
    EXPECT_EQ(read_smart_objects(psd),
              QStringLiteral("data logo.png %1\n")
                  .arg(QString::fromLatin1(QCryptographicHash::hash(committed, QCryptographicHash::Sha256).toHex())));

    // Undo in the parent shows the old contents again.
    harness.trigger(QStringLiteral("edit.undo"));
    // The undo went to the parent because that session was brought to the front before the PSD was
    // saved. The layer keeps its id and only its source goes back.
    EXPECT_EQ(smart_object_source_uuid(*parent.document.find_layer(layer_id)), old_id);
}

TEST(SmartObjectContentsEdit, ABrushPressOnASmartObjectAsksAndCanRasterize) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    DocumentSession& session = harness.add_blank_document(32, 32);
    MainWindow& window = harness.window();
    // The image is as large as the 32 by 32 document, so a press in the middle of the canvas falls
    // on the smart object.
    window.place_embedded_file_with_path(magick(folder.path(), QStringLiteral("logo.png"), QStringLiteral("red"), 32));
    const std::uint64_t id = top_layer(window).id();
    QStringList buttons;
    bool default_is_edit = false;
    test::DialogAnswerer answerer;
    // The answer writes to local variables by reference, so they are declared ahead of the
    // answerer and outlive it.
    answerer.expect(QStringLiteral("paintSmartObjectMessageBox"), [&](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        for (QAbstractButton* button : box.buttons()) {
            buttons << button->text();
        }
        // Enter activates the default button, so the default has to be the choice that keeps the
        // smart object.
        default_is_edit =
            box.defaultButton() != nullptr && box.defaultButton()->text() == QStringLiteral("Edit Contents");
        // The click comes last because it ends the message box; the texts and the default button
        // must have been read by then.
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == QStringLiteral("Rasterize")) {
                button->click();
            }
        }
    });
    CanvasWidget* canvas = window.active_canvas();
    canvas->set_tool(CanvasTool::Brush);
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, canvas->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.all_answered(); }, 20000));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, canvas->rect().center());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Edit Contents")));
    EXPECT_TRUE(default_is_edit);
    const Layer* layer = session.document.find_layer(id);
    ASSERT_NE(layer, nullptr);
    // Rasterizing keeps the layer and its id and ends only its smart object state. The press was
    // used up by the prompt, which is why the message asks the user to paint again.
    EXPECT_FALSE(layer_is_smart_object(*layer));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Rasterized layer. Paint again to draw on it."));
}

TEST(SmartObjectContentsEdit, ExportWritesTheStoredBytesUnchanged) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QTemporaryDir out;
    Document document(32, 32, PixelFormat::rgba8());
    // The plain layer is there for the refusal at the end of the test. Its id is taken before the
    // document is moved into the harness and is still valid afterwards.
    const std::uint64_t plain = document.allocate_layer_id();
    document.layers().push_back(Layer(plain, "Plain", PixelBuffer(4, 4, PixelFormat::rgba8())));
    harness.add_document(std::move(document));
    MainWindow& window = harness.window();
    const QString logo = magick(folder.path(), QStringLiteral("logo.png"), QStringLiteral("red"));
    window.place_embedded_file_with_path(logo);
    const QString target = out.filePath(QStringLiteral("exported.png"));
    QString offered;
    test::DialogAnswerer answerer;
    // The target's name differs from the stored one, so the check on `offered` sees the dialog's
    // own suggestion and not the answer given to it.
    answerer.expect(QStringLiteral("exportSmartObjectContentsFileDialog"), test::save_dialog_answer(target, &offered));
    trigger_named(harness, "layerSmartObjectExportAction");
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("logo.png"));
    // Decoding and encoding again could give the same picture with other bytes, so the files are
    // compared byte by byte.
    EXPECT_EQ(file_bytes(target), file_bytes(logo));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Exported smart object contents to %1").arg(target));

    window.session().document.set_active_layer(plain);
    // No answer is registered for a second dialog, so the command has to refuse the plain layer
    // before it asks for a file name.
    trigger_named(harness, "layerSmartObjectExportAction");
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Select a smart object layer first"));
}

TEST(SmartObjectContentsEdit, SavingContentsWhoseParentIsGoneIsASaveAs) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    DocumentSession& parent = harness.add_blank_document(32, 32, QStringLiteral("Poster.psd"));
    MainWindow& window = harness.window();
    window.place_embedded_file_with_path(magick(folder.path(), QStringLiteral("logo.png"), QStringLiteral("red")));
    trigger_named(harness, "layerSmartObjectEditAction");
    DocumentSession& child = window.session();
    ASSERT_TRUE(child.smart_object_link);
    // Closing the parent closes its children too; a parent gone otherwise is an id no session has.
    child.smart_object_link->parent_session_id = parent.id + 1000;
    test::DialogAnswerer answerer;
    // Cancelling the dialog keeps the test from writing a file, and the commit must then report
    // false.
    answerer.expect(QStringLiteral("saveAsFileDialog"),
                    [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    // Collecting starts before the commit, because a later message could replace this one before
    // currentMessage() was read.
    test::StatusMessages messages(window.statusBar());
    EXPECT_FALSE(window.commit_smart_object_child_session(child));
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("The original document is closed; saving a copy instead")));
    // The link is gone even though the save was cancelled, so the next save no longer looks for
    // the lost parent.
    EXPECT_FALSE(child.smart_object_link);
}

// Saving the tab writes the contents in their stored form.
TEST(SmartObjectContentsEdit, CommittedContentsKeepTheirStoredForm) {
    struct Case {
        const char* file;  // placed, or empty for a converted layer (a PSB)
        // The bytes the committed contents must begin with: FF D8 FF for JPEG, "8BPS" and version
        // 2 for a PSB, "II*" for a little-endian TIFF. Lengths are given where needed, since the
        // PSB signature has a zero byte that would end a plain C string.
        QByteArray magic;
    };
    for (const Case& c : {Case{"photo.JPG", QByteArray("\xFF\xD8\xFF", 3)}, Case{"", QByteArray("8BPS\x00\x02", 6)},
                          Case{"scan.tif", QByteArray("II*")}}) {
        SCOPED_TRACE(c.file);
        test::WindowHarness harness;
        const QTemporaryDir folder;
        Document document(32, 32, PixelFormat::rgba8());
        if (*c.file == 0) {
            const std::uint64_t art = document.allocate_layer_id();
            Layer layer(art, "Art", PixelBuffer(8, 8, PixelFormat::rgba8()));
            layer.set_bounds({4, 4, 8, 8});
            document.layers().push_back(std::move(layer));
            // The convert command works on the active layer, so the new layer has to be made
            // active before the document is handed over.
            document.set_active_layer(art);
        }
        DocumentSession& parent = harness.add_document(std::move(document), QStringLiteral("Poster.psd"));
        MainWindow& window = harness.window();
        if (*c.file != 0) {
            window.place_embedded_file_with_path(
                magick(folder.path(), QString::fromLatin1(c.file), QStringLiteral("red")));
        } else {
            trigger_named(harness, "layerConvertSmartObjectAction");
        }
        ASSERT_TRUE(layer_is_smart_object(top_layer(window)));
        const std::uint64_t id = top_layer(window).id();
        trigger_named(harness, "layerSmartObjectEditAction");
        DocumentSession& child = window.session();
        ASSERT_TRUE(child.smart_object_link);
        // Marking the session is enough to make the save commit. The pixels stay as they were
        // opened, since only the stored format is tested here.
        window.mark_session_modified(child);
        harness.trigger(QStringLiteral("file.save"));
        EXPECT_FALSE(window.session_is_modified(child));
        const SmartObjectSource* source = source_of(parent, *parent.document.find_layer(id));
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(source->bytes->data()), qsizetype(source->bytes->size()))
                        .startsWith(c.magic));
    }
}

TEST(SmartObjectContentsEdit, ASmartObjectWithSmartFiltersIsNotOpenedAndItsPaintPromptOnlyRasterizes) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    DocumentSession& session = harness.add_blank_document(32, 32);
    MainWindow& window = harness.window();
    window.place_embedded_file_with_path(magick(folder.path(), QStringLiteral("logo.png"), QStringLiteral("red")));
    Layer* layer = session.document.find_layer(top_layer(window).id());
    // The lock alone stands for a smart object with filters. No filter data is attached, so the
    // test covers how the window reacts to the lock and not how a file sets it.
    layer->metadata()["velmor.smart_object.lock"] = std::string("filters");
    trigger_named(harness, "layerSmartObjectEditAction");
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("This smart object has Smart Filters; Velmor keeps "
                                                                   "Photoshop's preview (rasterize to "
                                                                   "edit pixels)"));
    EXPECT_EQ(&window.session(), &session);

    QStringList buttons;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("paintSmartObjectMessageBox"), [&](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        text = box.text();
        format = box.textFormat();
        for (QAbstractButton* button : box.buttons()) {
            buttons << button->text();
        }
        // Cancelling leaves the layer as it is, so the checks below concern the prompt alone.
        box.button(QMessageBox::Cancel)->click();
    });
    window.prompt_paint_on_smart_object(window.active_canvas(), layer->id());
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_TRUE(buttons.contains(QStringLiteral("Rasterize")));
    EXPECT_FALSE(buttons.contains(QStringLiteral("Edit Contents")));
    // The two buttons are Rasterize and the Cancel button clicked above; the lock takes Edit
    // Contents away.
    EXPECT_EQ(buttons.size(), 2);
    EXPECT_EQ(text, QStringLiteral("\"logo\" is a smart object, so its pixels "
                                   "can't be painted directly."));
    // The text contains the layer's name, which could include markup, so it must be shown as plain
    // text. The variable starts as AutoText, so the check can't pass unless the answer ran.
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(SmartObjectContentsEdit, WarpedPerspectiveAndPreservedSmartObjectsAreNotOpened) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    DocumentSession& session = harness.add_blank_document(32, 32);
    MainWindow& window = harness.window();
    window.place_embedded_file_with_path(magick(folder.path(), QStringLiteral("logo.png"), QStringLiteral("red")));
    Layer* layer = session.document.find_layer(top_layer(window).id());
    const struct {
        const char* lock;
        const char* message;
    } cases[] = {
        {"warp", "This smart object has a warp or perspective transform; Velmor keeps Photoshop's preview"},
        {"non_affine", "This smart object has a warp or perspective transform; Velmor keeps Photoshop's preview"},
        {"unparsed", "This smart object can only be preserved, not edited"},
    };
    // One layer serves all cases. A refused edit changes nothing, so overwriting the lock is
    // enough to set up the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        layer->metadata()["velmor.smart_object.lock"] = std::string(c.lock);
        trigger_named(harness, "layerSmartObjectEditAction");
        EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromLatin1(c.message));
        EXPECT_EQ(&window.session(), &session);
        // An empty child list also rules out a tab opened behind the one in front.
        EXPECT_TRUE(window.open_smart_object_child_sessions(session.id).empty());
    }
}

TEST(SmartObjectContentsEdit, ALinkedFileOpensAsItsOwnDocumentAndItsSaveUpdatesTheParent) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    DocumentSession& parent = harness.add_blank_document(32, 32, QStringLiteral("Poster.psd"));
    MainWindow& window = harness.window();
    // Truecolour, so that opening it asks nothing about a palette.
    const QString linked = folder.filePath(QStringLiteral("linked.png"));
    // The process is started here and not through magick(), because the output path needs the
    // PNG24: prefix to force truecolour.
    QProcess convert;
    convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"),
                                              QStringLiteral("PNG24:") + linked});
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
    window.place_linked_file_with_path(linked);
    const std::uint64_t layer_id = top_layer(window).id();
    const std::string source_id = smart_object_source_uuid(top_layer(window));

    trigger_named(harness, "layerSmartObjectEditAction");
    DocumentSession& child = window.session();
    ASSERT_NE(&child, &parent);
    // QFileInfo compares the files that the paths refer to, so a different spelling of the same
    // path does not matter.
    EXPECT_EQ(QFileInfo(child.file_path), QFileInfo(linked));
    ASSERT_TRUE(child.smart_object_link);
    // The child is an ordinary file document with its own path and also carries a link to the
    // parent, so one save has two targets: the file and the layer.
    EXPECT_TRUE(child.smart_object_link->linked_file);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Editing linked file. Save (Ctrl+S) writes linked.png and updates Poster.psd"));

    std::span<std::uint8_t> pixels = child.document.layers().front().pixels().data();
    const int channels = child.document.layers().front().pixels().format().channel_count;
    // The step follows the channel count, as the opened PNG may have three or four channels. Red
    // is cleared and blue filled; green is already 0 in a red image and alpha is left alone.
    for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(channels)) {
        pixels[i] = 0;
        pixels[i + 2] = 255;
    }
    window.mark_session_modified(child);
    const std::size_t steps = parent.history.undo_states.size();
    harness.trigger(QStringLiteral("file.save"));
    EXPECT_FALSE(window.session_is_modified(child));
    EXPECT_EQ(QImage(linked).pixelColor(2, 2), QColor(Qt::blue)) << "the file itself was written";
    EXPECT_EQ(parent.history.undo_states.size(), steps + 1);
    // The label differs from the one for embedded contents, where saving stores new bytes under a
    // new id.
    EXPECT_EQ(last_undo_label(parent), QStringLiteral("Update Smart Object Content"));
    const Layer* layer = parent.document.find_layer(layer_id);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(smart_object_source_uuid(*layer), source_id) << "a linked file keeps its source";
    // The uuid stays the same and so can't show a missed update. The layer's own pixels are
    // checked for this: red has gone from 255 to 0, and blue is 255.
    const auto pixel = layer->pixels().pixel(4, 4);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[2], 255);
}

TEST(SmartObjectContentsEdit, ASaveDuringAModalDialogWaitsAndARenamedCopyStaysWatched) {
    const RecordingOpener opener;
    test::WindowHarness harness;
    const QTemporaryDir folder;
    DocumentSession& session = harness.add_blank_document(32, 32);
    MainWindow& window = harness.window();
    window.place_embedded_file_with_path(magick(folder.path(), QStringLiteral("x.gif"), QStringLiteral("red")));
    const std::optional<QString> copy =
        window.start_external_smart_object_edit(session, smart_object_source_uuid(top_layer(window)), false);
    ASSERT_TRUE(copy);
    const auto steps = [&] { return session.history.undo_states.size(); };
    // The three saves below are counted from here, each adding exactly one step.
    const std::size_t before = steps();

    // An editor that writes a new file and renames it over the copy.
    const auto save_by_rename = [&](const QString& colour) {
        // The colour serves as file name and as fill. It differs for each save, so the bytes do
        // too; unchanged bytes would add no step.
        const QString made = magick(folder.path(), colour + QStringLiteral(".gif"), colour, 10);
        // QFile::rename does not overwrite an existing file, so the copy is removed first. A watch
        // tied to the old file ends with it, and the second save arrives only if the new file is
        // watched again.
        ASSERT_TRUE(QFile::remove(*copy));
        ASSERT_TRUE(QFile::rename(made, *copy));
    };
    save_by_rename(QStringLiteral("blue"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps() == before + 1; }, 20000));
    save_by_rename(QStringLiteral("lime"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps() == before + 2; }, 20000)) << "the renamed copy is watched again";
    // Lime has green at 255 and blue has it at 0, so this shows that the layer displays the second
    // save and not just that a step was counted.
    EXPECT_EQ(top_layer(window).pixels().pixel(16, 16)[1], 255);

    // While a modal dialog runs, a save waits for it to close.
    QDialog modal(&window);
    modal.setObjectName(QStringLiteral("someModalDialog"));
    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("someModalDialog"), [&](QWidget& dialog) {
        write_bytes(*copy, file_bytes(magick(folder.path(), QStringLiteral("navy.gif"), QStringLiteral("navy"), 12)));
        // The change notice and the pending pass are both called by hand, so the check does not
        // depend on when the watcher fires. Neither may add a step while the dialog is open.
        window.external_smart_object_edit_file_changed(*copy);
        window.apply_pending_external_smart_object_edits();
        EXPECT_EQ(steps(), before + 2) << "nothing changes under the dialog";
        static_cast<QDialog&>(dialog).reject();
    });
    modal.exec();
    ASSERT_TRUE(answerer.all_answered());
    // The test makes no further call once the dialog has closed, so the window has to pick up the
    // waiting save by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps() == before + 3; }, 20000));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Updated the smart object from x.gif"));
}

}  // namespace
}  // namespace velmor::ui

/*
 * Exercises the script host's work on whole sessions: creating, opening, saving, copying and
 * exporting documents, and undo and redo. Calls are made directly on the host or from inside a
 * running script, where the script triggers a probe and the test's callback makes the call at that
 * moment. That difference matters, since temporary copies need a run and undo is limited within
 * one. Results are read from the window's sessions, from the messages the host reports and from
 * files in a temporary directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "scripting/host/script_host_fixture.h"
#include "scripting/script_engine_host.h"
#include "ui/pdf/pdf_export_options.h"
#include "ui/export/image_save_options.h"
#include "ui/session/document_session.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;
using test_support::kLayer;

struct SessionOperations : HostFixture {
    // Dereferences the lookup, so it is for ids that are known to be open. Tests of closed
    // sessions ask the host instead.
    [[nodiscard]] Document& document_of(std::int64_t id) { return window.session_with_id(id)->document; }
    [[nodiscard]] Layer& first_layer(std::int64_t id) { return document_of(id).layers().front(); }
    [[nodiscard]] std::vector<QString> errors() const { return texts(ScriptEngineHost::MessageKind::Error); }
    [[nodiscard]] bool any_error_contains(const QString& text) const {
        // errors() builds a new vector on each call. It is stored first so that begin and end
        // belong to the same one.
        const std::vector<QString> all = errors();
        return std::any_of(all.begin(), all.end(), [&](const QString& e) { return e.contains(text); });
    }

    // Removed with all its files when the fixture is destroyed, so each test starts with an empty
    // directory.
    QTemporaryDir files;
};

TEST_F(SessionOperations, QueriesFollowTheStoreAndAnswerEmptyForGoneSessions) {
    const std::int64_t a = add_document(QStringLiteral("a.png"));
    const std::int64_t b = add_document(QStringLiteral("b.png"));
    EXPECT_EQ(host.session_ids(), (std::vector<std::int64_t>{a, b}));
    EXPECT_EQ(host.session_title(b), "b.png");
    EXPECT_FALSE(host.session_modified(a));
    change(a, 9);
    EXPECT_TRUE(host.session_modified(a));
    EXPECT_TRUE(host.session_can_undo(a, false));
    EXPECT_FALSE(host.session_can_undo(a, true));

    // An id that was never handed out stands for a closed session. Queries answer with an empty or
    // false value, while setting the proof returns a message that a script can be shown.
    const std::int64_t gone = b + 100;
    EXPECT_TRUE(host.session_title(gone).isEmpty());
    EXPECT_TRUE(host.session_file_path(gone).isEmpty());
    EXPECT_TRUE(host.session_import_notes(gone).isEmpty());
    EXPECT_FALSE(host.session_cmyk_proof(gone));
    EXPECT_FALSE(host.session_modified(gone));
    EXPECT_FALSE(host.session_can_undo(gone, false));
    EXPECT_EQ(host.set_session_cmyk_proof(gone, true), "The document is no longer open.");
    EXPECT_FALSE(host.restore_session_history(gone, false));
}

TEST_F(SessionOperations, CreateDocumentChecksItsSize) {
    struct Case {
        int width;
        int height;
        bool created;
    };
    // Sides may run from 1 to 30000: the rows try 0, a negative side and 30001, then both accepted
    // ends. The 30000 wide document is one pixel high, which keeps its buffer small.
    const Case cases[] = {{0, 10, false}, {10, 30001, false}, {-5, 5, false}, {30000, 1, true}, {1, 1, true}};
    for (const Case& c : cases) {
        const std::size_t before = host.session_ids().size();
        const std::int64_t id = host.create_document(c.width, c.height, QStringLiteral("Sized"));
        EXPECT_EQ(id != 0, c.created) << c.width << " x " << c.height;
        EXPECT_EQ(host.session_ids().size(), before + (c.created ? 1 : 0));
        // A refused size gives id 0, which has no session, so the lookups below would dereference
        // null.
        if (!c.created) {
            continue;
        }
        const Document& document = document_of(id);
        ASSERT_EQ(document.layers().size(), 1u);
        const Layer& background = document.layers().front();
        EXPECT_EQ(background.name(), "Background");
        EXPECT_EQ(document.active_layer_id(), background.id());
        const std::vector<std::uint8_t>& bytes = background.pixels().const_bytes();
        // All bytes at 255 means an opaque white background, whatever the number of channels.
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t v) { return v == 255; }));
        EXPECT_EQ(window.session_for_canvas(window.active_canvas())->id, id);
    }
}

TEST_F(SessionOperations, CreateDocumentNamesAnUnnamedOneUntitled) {
    const std::int64_t id = host.create_document(4, 4, QString());
    EXPECT_EQ(host.session_title(id), "Untitled");
    EXPECT_EQ(host.session_title(host.create_document(4, 4, QStringLiteral("Named"))), "Named");
}

TEST_F(SessionOperations, SaveAndOpenRoundTripThroughPng) {
    const std::int64_t id = host.create_document(8, 4, QStringLiteral("Round"));
    // Writes into the pixel buffer directly. The rest of the background stays white, which the
    // check of the neighbouring pixel (3, 1) relies on.
    std::uint8_t* pixel = first_layer(id).pixels().pixel(2, 1);
    pixel[0] = 10;
    pixel[1] = 20;
    pixel[2] = 30;
    const QString path = files.filePath(QStringLiteral("round.png"));
    // The last argument says whether a copy is saved. With false the session takes over the path
    // and the file's name as its title, and counts as unmodified.
    ASSERT_TRUE(host.save_session_to_path(id, path, std::nullopt, false));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(host.session_file_path(id), path);
    EXPECT_EQ(host.session_title(id), "round.png");
    EXPECT_FALSE(host.session_modified(id));

    const std::int64_t opened = host.open_document_file(path);
    ASSERT_NE(opened, 0);
    ASSERT_NE(opened, id);
    const PixelBuffer& read = first_layer(opened).pixels();
    ASSERT_EQ(read.width(), 8);
    ASSERT_EQ(read.height(), 4);
    EXPECT_EQ(read.pixel(2, 1)[0], 10);
    EXPECT_EQ(read.pixel(2, 1)[1], 20);
    EXPECT_EQ(read.pixel(2, 1)[2], 30);
    EXPECT_EQ(read.pixel(3, 1)[0], 255);

    // An open file opens again as a second session.
    const std::int64_t again = host.open_document_file(path);
    EXPECT_NE(again, 0);
    EXPECT_NE(again, opened);
}

TEST_F(SessionOperations, SavingACopyLeavesTheSessionAlone) {
    const std::int64_t id = host.create_document(4, 4, QStringLiteral("Kept"));
    // Makes the session modified beforehand, so the last check can tell that saving a copy did not
    // clear that state.
    change(id, 1);
    const QString path = files.filePath(QStringLiteral("copy.png"));
    ASSERT_TRUE(host.save_session_to_path(id, path, std::nullopt, true));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(host.session_file_path(id).isEmpty());
    EXPECT_EQ(host.session_title(id), "Kept");
    EXPECT_TRUE(host.session_modified(id));
}

TEST_F(SessionOperations, SaveAndOpenRoundTripThroughPsd) {
    const std::int64_t id = add_document(QStringLiteral("layers.psd"));
    // Alpha is set along with the colour, so the pixel is opaque and its colour is part of the
    // visible image.
    first_layer(id).pixels().pixel(3, 4)[1] = 77;
    first_layer(id).pixels().pixel(3, 4)[3] = 255;
    const QString path = files.filePath(QStringLiteral("layers.psd"));
    ASSERT_TRUE(host.save_session_to_path(id, path, std::nullopt, false));
    const std::int64_t opened = host.open_document_file(path);
    ASSERT_NE(opened, 0);
    const Layer* layer = document_of(opened).layers().empty() ? nullptr : &document_of(opened).layers().front();
    ASSERT_NE(layer, nullptr);
    const Rect bounds = layer->bounds();
    // The layer that is read back may have other bounds than the one written, so the canvas
    // position is turned into a buffer position. If the bounds began at (3, 4), the pixel would be
    // at (0, 0) of the buffer.
    EXPECT_EQ(layer->pixels().pixel(3 - bounds.x, 4 - bounds.y)[1], 77);
}

TEST_F(SessionOperations, OpeningAnUnreadableFileGivesNoSession) {
    const QString path = files.filePath(QStringLiteral("broken.png"));
    QFile file(path);
    // The content is plain text under a .png name, so the file exists but cannot be decoded. The
    // missing file below covers the other way to fail. Both must give 0 and leave the list of
    // sessions as it was.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    // As the connector's window: a failure is a line on standard error, not a box.
    window.set_unattended_automation(true);
    const std::size_t before = host.session_ids().size();
    EXPECT_EQ(host.open_document_file(path), 0);
    EXPECT_EQ(host.open_document_file(files.filePath(QStringLiteral("missing.psd"))), 0);
    EXPECT_EQ(host.session_ids().size(), before);
}

TEST_F(SessionOperations, UndoAndRedoOutsideARun) {
    const std::int64_t other = add_document(QStringLiteral("other.png"));
    const std::int64_t id = add_document(QStringLiteral("edited.png"));
    change(id, 42);
    // Makes the other document active, so the checks can see that a successful undo brings its own
    // document to the front.
    window.activate_document_session(*window.session_with_id(other));

    ASSERT_TRUE(host.restore_session_history(id, false));
    EXPECT_EQ(window.session_for_canvas(window.active_canvas())->id, id);
    // change wrote 42 to this pixel, so undo takes it back to 0 and redo puts the 42 in again.
    EXPECT_EQ(document_of(id).find_layer(kLayer)->pixels().pixel(1, 1)[0], 0);
    ASSERT_TRUE(host.restore_session_history(id, true));
    EXPECT_EQ(document_of(id).find_layer(kLayer)->pixels().pixel(1, 1)[0], 42);

    // Nothing to redo: false, and the active document stays.
    window.activate_document_session(*window.session_with_id(other));
    EXPECT_FALSE(host.restore_session_history(id, true));
    EXPECT_EQ(window.session_for_canvas(window.active_canvas())->id, other);
}

TEST_F(SessionOperations, UndoInsideARunMustComeBeforeEdits) {
    const std::int64_t id = add_document(QStringLiteral("edited.png"));
    // Leaves one step in the history before the run starts, so the first undo has something to go
    // back to.
    change(id, 5);
    // Optionals tell a probe that never ran from one that answered false.
    std::optional<bool> before_edit;
    std::optional<bool> after_edit;
    int step = 0;
    on_probe = [&] {
        // The script triggers the probe twice. The first time nothing has been edited in this run
        // and undo is allowed; the second time an edit comes just before it, so undo is refused
        // with an error message.
        if (step++ == 0) {
            before_edit = host.restore_session_history(id, false);
        } else {
            change(id, 6);
            after_edit = host.restore_session_history(id, false);
        }
    };
    run("probe.trigger(); probe.trigger();");
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(before_edit, std::optional<bool>(true));
    EXPECT_EQ(after_edit, std::optional<bool>(false));
    EXPECT_TRUE(any_error_contains(QStringLiteral("Undo and redo must run before any edits in a script.")));
}

TEST_F(SessionOperations, TemporaryCopiesLiveForTheRun) {
    const std::int64_t source = add_document(QStringLiteral("source.png"));
    window.session_with_id(source)->cmyk_proof = true;
    // No script is running here, so there is no run whose end could close the copy, and the call
    // answers 0.
    EXPECT_EQ(host.create_temporary_copy(source), 0);

    std::int64_t copy = 0;
    QString title;
    bool proof = false;
    bool active = false;
    // The copy is closed when the run ends, so its title, proof flag and active state must be read
    // inside the probe. The callback writes to local variables by reference, and waiting for the
    // host to be idle comes before they are read.
    on_probe = [&] {
        copy = host.create_temporary_copy(source);
        title = host.session_title(copy);
        proof = host.session_cmyk_proof(copy);
        active = window.session_for_canvas(window.active_canvas())->id == copy;
    };
    ASSERT_TRUE(run("probe.trigger();"));
    ASSERT_TRUE(wait_idle());
    ASSERT_NE(copy, 0);
    EXPECT_EQ(title, "source.png copy");
    EXPECT_TRUE(proof);
    EXPECT_TRUE(active);
    // The end of the run closes the copy and makes the source document active again.
    EXPECT_EQ(window.session_with_id(copy), nullptr);
    EXPECT_EQ(window.session_for_canvas(window.active_canvas())->id, source);
}

// A playing animation preview stops, its visibility put back, before a run
// copies the document and before an animated export writes it.
TEST_F(SessionOperations, CopiesAndAnimatedExportsStopTheAnimationPreviewFirst) {
    const std::int64_t id = add_document(QStringLiteral("frames.png"));
    // The preview needs a second frame: with two layers, playing hides one of them. The clone gets
    // its own id, because layers are looked up by id.
    document_of(id).layers().push_back(first_layer(id).clone_with_id(first_layer(id).id() + 1));
    toggle_animation_preview(window);
    AnimationPreviewWindow* preview = animation_preview_window(window);
    ASSERT_NE(preview, nullptr);
    // Looks at the document's layers on each call, so it can be asked again after each step.
    const auto all_visible = [&] {
        return std::all_of(document_of(id).layers().begin(), document_of(id).layers().end(),
                           [](const Layer& layer) { return layer.visible(); });
    };

    preview->start_playback();
    ASSERT_TRUE(preview->playing());
    // Shows that playing has really hidden a layer. Without this, finding all layers visible after
    // the export would prove nothing.
    ASSERT_FALSE(all_visible());
    QString error;
    EXPECT_TRUE(host.export_session_animated_png(id, files.filePath("a.png"), ImageSaveOptions{}, &error))
        << error.toStdString();
    EXPECT_FALSE(preview->playing());
    EXPECT_TRUE(all_visible());

    // The export stopped the preview, so it is started again for the second case, the temporary
    // copy.
    preview->start_playback();
    ASSERT_FALSE(all_visible());
    std::int64_t copy = 0;
    bool copy_visible = false;
    on_probe = [&] {
        copy = host.create_temporary_copy(id);
        const Document& made = window.session_with_id(copy)->document;
        // Checked inside the run, while the copy exists. A copy made from the playing state would
        // carry a hidden layer.
        copy_visible =
            std::all_of(made.layers().begin(), made.layers().end(), [](const Layer& layer) { return layer.visible(); });
    };
    ASSERT_TRUE(run("probe.trigger();"));
    ASSERT_TRUE(wait_idle());
    ASSERT_NE(copy, 0);
    EXPECT_TRUE(copy_visible);
    EXPECT_FALSE(preview->playing());
    preview->close();
}

TEST_F(SessionOperations, ExportsWithoutAWriterFailWithTheirReason) {
    const std::int64_t id = add_document(QStringLiteral("frames.png"));
    const std::int64_t gone = id + 50;
    const ImageSaveOptions options;
    QString error;
    EXPECT_FALSE(host.export_session_animated_webp(gone, files.filePath("a.webp"), options, &error));
    EXPECT_EQ(error, "One of the documents is no longer open.");
    // The animations have their writers now: a one-frame document writes one frame.
    EXPECT_TRUE(host.export_session_animated_webp(id, files.filePath("a.webp"), options, &error)) << error.toStdString();
    EXPECT_TRUE(host.export_session_animated_png(id, files.filePath("a.png"), options, &error)) << error.toStdString();
    // The two successful exports are removed, so the directory check at the end sees nothing but
    // what the refused exports might leave behind.
    EXPECT_TRUE(QFile::remove(files.filePath("a.webp")));
    EXPECT_TRUE(QFile::remove(files.filePath("a.png")));

    // One closed document among open ones: nothing is written.
    EXPECT_FALSE(host.export_sessions_to_pdf(std::vector<std::int64_t>{id, gone}, files.filePath("a.pdf"),
                                             PdfExportOptions{}, &error));
    EXPECT_EQ(error, "One of the documents is no longer open.");
    // The error pointer is optional: null still gives false, just without a reason.
    EXPECT_FALSE(host.export_sessions_to_pdf(std::vector<std::int64_t>{gone}, files.filePath("a.pdf"),
                                             PdfExportOptions{}, nullptr));

    // The format is a supported one here, so the refusal comes from the closed session. The next
    // call turns this round, with an open session and a format that cannot be written.
    EXPECT_FALSE(host.export_artboards(gone, {}, files.path(), QStringLiteral("png"), std::nullopt, false, &error));
    EXPECT_EQ(error, "The document is no longer open.");
    EXPECT_FALSE(host.export_artboards(id, {}, files.path(), QStringLiteral("svg"), std::nullopt, false, &error));
    EXPECT_EQ(error, "exportArtboards cannot write .svg files.");
    EXPECT_TRUE(QDir(files.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SessionOperations, SaveOptionsNeedTheSession) {
    const std::int64_t id = add_document(QStringLiteral("opts.png"));
    // A closed session gives no options at all, so a caller can tell it from a session whose
    // options are the defaults.
    EXPECT_FALSE(host.save_options_for_session(id + 7).has_value());
    const std::optional<ImageSaveOptions> options = host.save_options_for_session(id);
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(options->pdf_keep_layers_for_reopening);
}

}  // namespace
}  // namespace velmor::ui

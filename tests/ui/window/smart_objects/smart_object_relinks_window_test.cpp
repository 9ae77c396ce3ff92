// Relink to File, Replace Contents and Embed Linked through the Layer menu's
// actions and their file dialogs in the real window, the Missing Linked
// Files dialog after an open, and the saved documents read back by
// psd-tools. The image files are written by ImageMagick.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <functional>
#include <utility>

#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "formats/psd/document_reader.h"
#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/smart_objects/smart_object_test_files.h"
#include "ui/window/smart_objects/missing_linked_files.h"

namespace velmor::ui {
namespace {

// Placed files are scaled by their own resolution against the document's. At 72 ppi a 10 × 10
// image of 72 ppi covers 10 × 10 pixels, while a 20 pixel wide one of 144 ppi covers only 10.
Document document_at_72_ppi(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = 72.0;
    document.print_settings().vertical_resolution = 72.0;
    return document;
}

// Runs the event loop until each expected dialog has had its answer. After 20 seconds the test
// fails instead of hanging.
void wait_for(test::DialogAnswerer& answerer) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return answerer.all_answered(); }, 20000));
}

// The title and text of the failure box that the call shows, closed with OK.
std::pair<QString, QString> failure_box(const char* object_name, const std::function<void()>& call) {
    // The answer must be registered before the call, because a modal box would keep the call from
    // returning. Both strings are copied before OK is clicked, while the box surely still exists.
    // If no box shows up, the wait fails the test and the pair comes back empty.
    std::pair<QString, QString> shown;
    test::DialogAnswerer answerer;
    answerer.expect(QString::fromLatin1(object_name), [&shown](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        shown = {box.windowTitle(), box.text()};
        box.button(QMessageBox::Ok)->click();
    });
    call();
    wait_for(answerer);
    return shown;
}

// Goes through the action found by its object name, so the menu's wiring is tested along with the
// command. The assertion leaves only this helper, and the calling test runs on.
void trigger_action(MainWindow& window, const char* name) {
    QAction* action = window.findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
}

// Gives lowercase hex, the form that the lines from psd_tools_smart_objects are compared with. A
// file that does not open fails the test and yields the hash of no data.
QString sha256_of(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// Null when the store has no source with the layer's uuid. The pointer leads into the document's
// store, so take it again after a change to the document.
const SmartObjectSource* source_of(const Document& document, const Layer& layer) {
    return document.metadata().smart_object_store.find(smart_object_source_uuid(layer));
}

// Counts sources, not layers: three layers that share one linked file give 1. A source has kind 1
// when linked and 0 when embedded.
int linked_sources(const Document& document) {
    int count = 0;
    for (const SmartObjectLinkBlock& block : document.metadata().smart_object_store.blocks) {
        for (const SmartObjectSource& source : block.sources) {
            count += source.kind == 1 ? 1 : 0;
        }
    }
    return count;
}

// Three layers showing linked logo.png (10 × 10 at the centre of 50 × 50), named as given.
void place_three_linked(test::WindowHarness& harness, const QString& path) {
    // The three layers end up sharing one source. Two names start with the file's base name "logo"
    // and the third differs only in case, which sets up the check that renaming is case-sensitive.
    // The middle layer is made active, so a command has to reach layers both below and above it.
    harness.add_document(document_at_72_ppi(50, 50));
    for (int i = 0; i < 3; ++i) {
        harness.window().place_linked_file_with_path(path);
    }
    std::vector<Layer>& layers = harness.window().session().document.layers();
    ASSERT_EQ(layers.size(), 3u);
    layers[0].set_name("logo");
    layers[1].set_name("logo copy");
    layers[2].set_name("Logo copy");
    harness.window().session().document.set_active_layer(layers[1].id());
}

TEST(SmartObjectRelinksWindow, RelinkingOneLayerRelinksEveryLayerOfTheFileAndRenamesByTheOldName) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QTemporaryDir other;
    const QString logo = magick_image(folder, QStringLiteral("logo.png"), 10, 10, QStringLiteral("red"), 72);
    // Twice the resolution and another folder, so that both the scaling and the remembered start
    // folder of the dialog can be told from their old values.
    magick_image(other, QStringLiteral("badge.png"), 20, 10, QStringLiteral("blue"), 144);
    place_three_linked(harness, logo);
    DocumentSession& session = harness.window().session();
    // Copied as strings, since relinking gives the layers new ids and drops the old source.
    const std::string old_id = smart_object_source_uuid(session.document.layers()[0]);
    const std::string old_placed = smart_object_placed_uuid(session.document.layers()[0]);
    const std::size_t undo = session.history.undo_states.size();
    const QString first_start = harness.window().relink_dialog_initial_path();

    test::DialogAnswerer answerer;
    // Registered before the action is triggered, because the file dialog opens during that call.
    answerer.expect(QStringLiteral("relinkSmartObjectFileDialog"),
                    test::open_files_answer(other.path(), {"badge.png"}));
    trigger_action(harness.window(), "layerSmartObjectRelinkAction");
    wait_for(answerer);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Relinked smart object to badge.png");
    const Document& relinked = session.document;
    // No layer uses the old source any more, so the store must drop it and hold just the new one.
    EXPECT_EQ(relinked.metadata().smart_object_store.find(old_id), nullptr) << "the old source is gone";
    EXPECT_EQ(linked_sources(relinked), 1);
    const std::string new_id = smart_object_source_uuid(relinked.layers()[0]);
    EXPECT_NE(new_id, old_id);
    // The old base name is swapped for the new one and the rest is kept, so "logo copy" becomes
    // "badge copy". "Logo copy" does not match "logo" in case and stays as it is.
    const char* names[] = {"badge", "badge copy", "Logo copy"};
    for (std::size_t i = 0; i < 3; ++i) {
        const Layer& layer = relinked.layers()[i];
        EXPECT_EQ(layer.name(), names[i]);
        EXPECT_EQ(smart_object_source_uuid(layer), new_id);
        EXPECT_NE(smart_object_placed_uuid(layer), old_placed);
        EXPECT_EQ(layer.metadata().at("velmor.smart_object.lock"), "external");
        // 20 × 10 at 144 ppi (143.99 in whole pixels per metre) over 10 × 10 at 72: 10 × 5 at the centre.
        const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
        EXPECT_EQ(placement->width, 20.0);
        EXPECT_EQ(placement->type, 2);
        // Corners as x, y pairs from the top left clockwise. The old box ran from 20 to 30 on both
        // axes, with its centre at (25, 25). A 10 × 5 box around that centre spans x 20 to 30 and
        // y 22.5 to 27.5. The tolerance of 0.01 covers the resolution's rounding.
        const SmartObjectQuad expected{20, 22.5, 30, 22.5, 30, 27.5, 20, 27.5};
        for (std::size_t c = 0; c < 8; ++c) {
            EXPECT_NEAR(placement->transform[c], expected[c], 0.01) << names[i] << " corner value " << c;
        }
        // The point is local to the layer's pixels, and channel 2 is blue.
        EXPECT_EQ(layer.pixels().pixel(5, 2)[2], 255) << "blue now";
    }
    const SmartObjectSource* source = source_of(relinked, relinked.layers()[0]);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->name, "badge.png");
    // A linked source has four zero bytes here, where an embedded one has four spaces. The string
    // is built by count because a literal of zero bytes would turn into an empty string.
    EXPECT_EQ(source->creator, std::string(4, '\0'));
    // All three layers change in a single undo step.
    EXPECT_EQ(session.history.undo_states.size(), undo + 1);
    EXPECT_EQ(harness.window().relink_dialog_initial_path(), other.path()) << "the next relink starts there";
    // Shows that the start folder really moved and was not the badge's folder from the beginning.
    EXPECT_NE(first_start, other.path());

    const QString psd = folder.filePath(QStringLiteral("relinked.psd"));
    ASSERT_TRUE(harness.window().save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));
    const QStringList lines = psd_tools_smart_objects(folder, psd);
    ASSERT_EQ(lines.size(), 3);
    // One line per layer, this one for the middle layer: name, kind, file name, source uuid, then
    // a dash where an embedded source has its SHA-256, then the eight corner values.
    EXPECT_EQ(lines[1],
              QStringLiteral("badge copy external badge.png %1 - 20.00 22.50 30.00 22.50 30.00 27.50 20.00 27.50")
                  .arg(QString::fromStdString(new_id)));

    harness.window().undo();
    EXPECT_NE(harness.window().session().document.metadata().smart_object_store.find(old_id), nullptr);
    EXPECT_EQ(harness.window().session().document.layers()[1].name(), "logo copy");
}

TEST(SmartObjectRelinksWindow, RelinkRefusalsLeaveTheDocumentAndHistoryAlone) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString logo = magick_image(folder, QStringLiteral("logo.png"), 10, 10, QStringLiteral("red"), 72);
    const QString svg = folder.filePath(QStringLiteral("shape.svg"));
    {
        // The braces end the lives of both files, which flushes and closes them before the window
        // reads them.
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
            "<rect width='20' height='10' fill='purple'/></svg>");
        QFile garbage(folder.filePath(QStringLiteral("garbage.png")));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        // The content begins with the PNG signature, so the file can be read and looks like a PNG
        // but fails when decoded. That sets it apart from none.png, which is never written.
        garbage.write("\x89PNG\r\n\x1a\n no image");
    }
    place_three_linked(harness, logo);
    DocumentSession& session = harness.window().session();
    const std::size_t undo = session.history.undo_states.size();

    struct Case {
        const char* file;
        const char* text;
    };
    const QString missing = folder.filePath(QStringLiteral("none.png"));
    const Case cases[] = {{"none.png", "Could not read "}, {"garbage.png", "Could not decode garbage.png"}};
    for (const Case& c : cases) {
        const auto [title, text] = failure_box("relinkSmartObjectFailedMessageBox", [&] {
            harness.window().relink_smart_object_contents_with_path(folder.filePath(QString::fromLatin1(c.file)));
        });
        EXPECT_EQ(title, "Relink failed");
        // For the unreadable file the table holds only the start of the message, and the full path
        // is added here. The decode message is complete in the table, as it names just the file.
        EXPECT_EQ(text, QString::fromLatin1(c.text) + (text.startsWith("Could not read") ? missing : QString()));
    }
    // One layer of the file that is not linked fails the whole relink.
    session.document.layers()[2].metadata().erase("velmor.smart_object.lock");
    const std::string old_id = smart_object_source_uuid(session.document.layers()[0]);
    // The active layer is still linked, so the command passes its first check and fails only on
    // the third layer, which shares the source. That failure shows in the status bar, not in a
    // box, and must leave the source id and the history as they were.
    harness.window().relink_smart_object_contents_with_path(svg);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Could not rebuild the Smart Filter preview and cache");
    EXPECT_EQ(smart_object_source_uuid(session.document.layers()[0]), old_id);
    EXPECT_EQ(session.history.undo_states.size(), undo);

    // Now the active layer itself is not linked, so Relink and Embed both stop at their first
    // check with the same message.
    session.document.set_active_layer(session.document.layers()[2].id());
    harness.window().relink_smart_object_contents_with_path(svg);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Select a linked smart object layer first");
    trigger_action(harness.window(), "layerSmartObjectEmbedAction");
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Select a linked smart object layer first");

    // Vector contents store type 1.
    session.document.layers()[2].metadata()["velmor.smart_object.lock"] = "external";
    // With the lock back on the third layer, the call that failed above goes through with the same
    // file.
    harness.window().relink_smart_object_contents_with_path(svg);
    // The raster badge.png in the test above stores type 2.
    EXPECT_EQ(smart_object_placement_from_layer(session.document.layers()[0])->type, 1);
    // One step in all since the start: the successful relink adds it, and none of the refusals do.
    EXPECT_EQ(session.history.undo_states.size(), undo + 1);
}

TEST(SmartObjectRelinksWindow, ReplaceTakesTheFileIntoEveryEmbeddedLayerAndRefusesWhatItCannotEdit) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString logo = magick_image(folder, QStringLiteral("logo.png"), 10, 10, QStringLiteral("red"), 72);
    const QString wide = magick_image(folder, QStringLiteral("wide.jpg"), 20, 10, QStringLiteral("lime"), 72);
    magick_image(folder, QStringLiteral("anim.gif"), 4, 4, QStringLiteral("red"), std::nullopt);
    // The temporary QFile is destroyed at the end of the statement, which leaves a file of zero
    // bytes on disk.
    QFile(folder.filePath(QStringLiteral("empty.png"))).open(QIODevice::WriteOnly);
    harness.add_document(document_at_72_ppi(50, 50));
    harness.window().place_embedded_file_with_path(logo);
    DocumentSession& session = harness.window().session();
    std::vector<Layer>& layers = session.document.layers();
    const std::string old_id = smart_object_source_uuid(layers[0]);
    const std::size_t undo = session.history.undo_states.size();

    struct Case {
        const char* file;
        QString text;
    };
    // The empty file counts as unreadable, and the message gives its full path. The GIF is a real
    // image, so it is turned down for its type and not for a failed decode.
    const Case cases[] = {
        {"empty.png", "Could not read " + folder.filePath(QStringLiteral("empty.png"))},
        {"anim.gif", "anim.gif is not a file type Velmor can embed and edit"},
    };
    for (const Case& c : cases) {
        const auto [title, text] = failure_box("replaceSmartObjectFailedMessageBox", [&] {
            harness.window().replace_smart_object_contents_with_path(folder.filePath(QString::fromLatin1(c.file)));
        });
        EXPECT_EQ(title, "Replace failed");
        EXPECT_EQ(text, c.text);
    }
    // Checked before the successful replace below, so that a step left by a refusal cannot hide
    // behind the one it adds.
    EXPECT_EQ(session.history.undo_states.size(), undo);

    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("replaceSmartObjectContentsFileDialog"),
                    test::open_files_answer(folder.path(), {"wide.jpg"}));
    trigger_action(harness.window(), "layerSmartObjectReplaceAction");
    wait_for(answerer);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Replaced smart object contents with wide.jpg");
    const Layer& layer = session.document.layers()[0];
    EXPECT_EQ(layer.name(), "wide");
    EXPECT_EQ(session.document.metadata().smart_object_store.find(old_id), nullptr);
    const SmartObjectSource* source = source_of(session.document, layer);
    ASSERT_NE(source, nullptr);
    // Kind 0 marks the source as embedded, so the file's bytes travel inside the document.
    EXPECT_EQ(source->kind, 0u);
    EXPECT_EQ(source->name, "wide.jpg");
    EXPECT_EQ(source->file_type, "JPEG");
    EXPECT_EQ(source->creator, "    ");
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
    EXPECT_EQ(placement->width, 20.0);
    // Entries 0 and 2 are the x values of the top left and top right corners. The logo was centred
    // at x = 25, and the new image is 20 pixels wide at the document's resolution, so it spans 25
    // - 10 = 15 to 25 + 10 = 35.
    EXPECT_NEAR(placement->transform[0], 15.0, 1e-9);
    EXPECT_NEAR(placement->transform[2], 35.0, 1e-9);
    EXPECT_EQ(layer.pixels().pixel(10, 5)[1], 255) << "lime now";
    EXPECT_EQ(session.history.undo_states.size(), undo + 1);

    const QString psd = folder.filePath(QStringLiteral("replaced.psd"));
    ASSERT_TRUE(harness.window().save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));
    const QStringList lines = psd_tools_smart_objects(folder, psd);
    ASSERT_EQ(lines.size(), 1);
    // The hash of wide.jpg on disk shows that the file is stored byte for byte and not encoded
    // again. The height is still 10, so y stays 20 to 30.
    EXPECT_EQ(lines[0], QStringLiteral("wide data wide.jpg %1 %2 15.00 20.00 35.00 20.00 35.00 30.00 15.00 30.00")
                            .arg(QString::fromStdString(source->uuid), sha256_of(wide)));

    // No dialog answer is registered for this call, so the refusal has to come before the file
    // dialog opens.
    layers[0].metadata()["velmor.smart_object.lock"] = "filters";
    trigger_action(harness.window(), "layerSmartObjectReplaceAction");
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "This smart object can only be preserved, not edited");
}

TEST(SmartObjectRelinksWindow, EmbedKeepsPixelsPlacementAndPlacedIdsAndSavesTheBytes) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString logo = magick_image(folder, QStringLiteral("logo.png"), 10, 10, QStringLiteral("red"), 72);
    place_three_linked(harness, logo);
    DocumentSession& session = harness.window().session();
    // A copy of the whole document, since embedding changes session.document in place and each
    // layer is compared with its earlier state.
    const Document before = session.document;
    const std::string old_id = smart_object_source_uuid(before.layers()[0]);

    // Embed needs no file dialog: it reads the file that the layers already link to.
    trigger_action(harness.window(), "layerSmartObjectEmbedAction");
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Embedded linked smart object logo.png");
    EXPECT_EQ(linked_sources(session.document), 0);
    const std::string new_id = smart_object_source_uuid(session.document.layers()[0]);
    for (std::size_t i = 0; i < 3; ++i) {
        const Layer& layer = session.document.layers()[i];
        const Layer& was = before.layers()[i];
        EXPECT_EQ(smart_object_source_uuid(layer), new_id);
        // The key must be gone, not just empty. The source block changes along with it: SoLd goes
        // with embedded contents and SoLE with linked ones, so a leftover SoLE block would
        // contradict the new state.
        EXPECT_EQ(layer.metadata().count("velmor.smart_object.lock"), 0u);
        EXPECT_EQ(layer.metadata().at("velmor.smart_object.source_block"), "SoLd");
        // Embedding leaves the picture alone, so the placed id, transform and pixels stay the
        // same. Relinking, by contrast, gives each layer a new placed id.
        EXPECT_EQ(smart_object_placed_uuid(layer), smart_object_placed_uuid(was));
        EXPECT_EQ(layer.metadata().at("velmor.smart_object.transform"),
                  was.metadata().at("velmor.smart_object.transform"));
        EXPECT_EQ(layer.pixels().const_bytes(), was.pixels().const_bytes());
        for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
            EXPECT_NE(block.key, "SoLE");
        }
    }
    const SmartObjectSource* source = source_of(session.document, session.document.layers()[0]);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->kind, 0u);
    EXPECT_EQ(source->name, "logo.png");

    const QString psd = folder.filePath(QStringLiteral("embedded.psd"));
    ASSERT_TRUE(harness.window().save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));
    const QStringList lines = psd_tools_smart_objects(folder, psd);
    ASSERT_EQ(lines.size(), 3);
    // The hash of logo.png shows that its exact bytes went into the saved file, with the corners
    // still at 20 and 30.
    EXPECT_EQ(lines[0], QStringLiteral("logo data logo.png %1 %2 20.00 20.00 30.00 20.00 30.00 30.00 20.00 30.00")
                            .arg(QString::fromStdString(new_id), sha256_of(logo)));

    harness.window().undo();
    // The undo also makes the layers linked again, which the last step needs: Embed would
    // otherwise stop at its check for a linked layer and never look for the file.
    EXPECT_EQ(linked_sources(harness.window().session().document), 1);
    EXPECT_NE(harness.window().session().document.metadata().smart_object_store.find(old_id), nullptr);

    QFile::remove(logo);
    trigger_action(harness.window(), "layerSmartObjectEmbedAction");
    EXPECT_EQ(harness.window().statusBar()->currentMessage(),
              "Linked file logo.png was not found. Use Relink to File... to point it at a new location");
}

TEST(SmartObjectRelinksWindow, LinkedLayersAreCollectedTopDownWithGroupsBeforeTheirChildren) {
    Document document = document_at_72_ppi(10, 10);
    // Builds a 1 × 1 layer of source "a". Only the lock "external" makes it count as linked; an
    // empty lock stands for an embedded layer of the same source.
    const auto linked = [&](const char* name, const char* lock) {
        Layer layer(document.allocate_layer_id(), name, PixelBuffer(1, 1, PixelFormat::rgba8()));
        layer.metadata()["velmor.smart_object"] = "a";
        layer.metadata()["velmor.smart_object.lock"] = lock;
        return layer;
    };
    // The group carries the smart object metadata itself, so it turns up in the result and its
    // place before its children can be checked.
    Layer group = linked("group", "external");
    group.children().push_back(linked("child low", "external"));
    group.children().push_back(linked("child embedded", ""));
    group.children().push_back(linked("child high", "external"));
    // Layers and children are added from the bottom up, so the expected list is the reverse of the
    // order in which they are added. The embedded child is left out although it has the same
    // source.
    document.add_layer(linked("bottom", "external"));
    document.add_layer(std::move(group));
    document.add_layer(linked("top", "external"));
    std::vector<const Layer*> found;
    collect_layers_linked_to_source(document.layers(), "a", found);
    std::vector<std::string> names;
    for (const Layer* layer : found) {
        names.push_back(layer->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"top", "group", "child high", "child low", "bottom"}));
    // Cleared first, so that leftovers from the call above cannot be taken for matches of "b".
    found.clear();
    collect_layers_linked_to_source(document.layers(), "b", found);
    EXPECT_TRUE(found.empty());
}

TEST(SmartObjectRelinksWindow, AnOpenedDocumentWithAMissingLinkedFileOffersTheDialogAndRelinksFromIt) {
    test::WindowHarness harness;
    const QTemporaryDir folder;
    const QString logo = magick_image(folder, QStringLiteral("logo.png"), 10, 10, QStringLiteral("red"), 72);
    const QString spare = magick_image(folder, QStringLiteral("spare.png"), 10, 10, QStringLiteral("blue"), 72);
    place_three_linked(harness, logo);
    const QString psd = folder.filePath(QStringLiteral("linked.psd"));
    ASSERT_TRUE(harness.window().save_document_to_path(psd, std::nullopt, MainWindow::SaveToPathPolicy{}));
    // The linked file still exists at this point, so there is nothing to list and only the status
    // bar answers.
    harness.window().show_missing_linked_files_dialog(false);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "This document has no missing linked files");
    ASSERT_TRUE(QFile::remove(logo));
    // The window already has linked.psd open under its own path, and the open below uses
    // OpenExisting::Activate. A copy under another path is therefore loaded from disk as a
    // document of its own, which the check of file_path confirms.
    const QString copy = folder.filePath(QStringLiteral("copy.psd"));
    ASSERT_TRUE(QFile::copy(psd, copy));

    test::DialogAnswerer answerer;
    QString intro;
    QString detail;
    QString name;
    // Both answers are registered before the open because the dialogs nest: the click on Relink
    // opens the file dialog while this handler is still running. Texts are copied out here, since
    // the dialog is gone by the time they are compared.
    answerer.expect(QStringLiteral("missingLinksDialog"), [&](QWidget& dialog) {
        intro = dialog.findChild<QLabel*>(QStringLiteral("missingLinksIntroLabel"))->text();
        name = dialog.findChild<QLabel*>(QStringLiteral("missingLinkName0"))->text();
        detail = dialog.findChild<QLabel*>(QStringLiteral("missingLinkDetail0"))->text();
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("missingLinkName1")), nullptr) << "one row per source";
        dialog.findChild<QPushButton*>(QStringLiteral("missingLinkRelinkButton0"))->click();
        // The row is updated in place and its button turned off, while the dialog stays open for
        // other rows.
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("missingLinkDetail0"))->text(), "Relinked to spare.png");
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("missingLinkRelinkButton0"))->isEnabled());
        dialog.findChild<QCheckBox*>(QStringLiteral("missingLinksDontShowCheck"))->setChecked(true);
        dialog.findChild<QPushButton*>(QStringLiteral("missingLinksContinueButton"))->click();
    });
    answerer.expect(QStringLiteral("relinkSmartObjectFileDialog"),
                    test::open_files_answer(folder.path(), {"spare.png"}));
    harness.window().open_document_path(copy, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                        MainWindow::TemplateOpen::AsUntitled);
    wait_for(answerer);
    EXPECT_TRUE(intro.startsWith("These linked smart objects point to files Velmor cannot find."));
    EXPECT_EQ(name, "logo.png");
    // The three layers share one row, and their names are listed from the top layer down.
    EXPECT_EQ(detail, "Used by 3 layers: Logo copy, logo copy, logo");
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Relinked 1 smart object file(s)");
    // The fallback is true, so false can only come from a stored value, written because the box
    // was ticked.
    EXPECT_FALSE(app_settings().value(QStringLiteral("imports/showMissingLinksDialog"), true).toBool());
    const Document& opened = harness.window().session().document;
    EXPECT_EQ(harness.window().session().file_path, copy);
    for (const Layer& layer : opened.layers()) {
        EXPECT_EQ(source_of(opened, layer)->name, "spare.png");
    }
    // Relinking from this dialog renames by the same case-sensitive rule as the menu's action:
    // "logo copy" follows the file, "Logo copy" does not.
    EXPECT_EQ(opened.layers()[1].name(), "spare copy");
    EXPECT_EQ(opened.layers()[2].name(), "Logo copy");

    // Turned off, the next open shows nothing; asking shows no missing files now.
    harness.window().show_missing_linked_files_dialog(false);
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "This document has no missing linked files");
}

TEST(SmartObjectRelinksWindow, TimelineAudioIsFoundByItsRelativePathOrFileUrl) {
    const QTemporaryDir folder;
    // An empty file is enough, because the lookup tests whether the file exists and not what it
    // holds.
    QFile(folder.filePath(QStringLiteral("clip.wav"))).open(QIODevice::WriteOnly);
    // Built by QUrl, so that slashes and escaped characters suit the platform's temporary folder.
    const std::string url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("clip.wav"))).toString().toStdString();
    // The cases go from a bare name resolved against the folder, to a file URL in the second
    // field, to one in the third with the second empty. The last has paths in all fields but no
    // file behind them.
    const struct {
        psd::TimelineAudioLink link;
        bool found;
    } cases[] = {
        {{"clip.wav", "clip.wav", "", ""}, true},
        {{"clip.wav", url, "", ""}, true},
        {{"clip.wav", "", url, ""}, true},
        {{"gone.wav", "gone.wav", "/nowhere/gone.wav", "/nowhere/gone.wav"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeline_audio_file_found(c.link, folder.path(), nullptr), c.found) << c.link.relative_path;
    }
    // A document without timeline audio has nothing to report as missing.
    EXPECT_TRUE(missing_timeline_audio_files(document_at_72_ppi(4, 4), folder.path()).empty());
}

TEST(SmartObjectRelinksWindow, AllowingAServerChangesEveryRowOfThatServerButARelinkedOne) {
    test::WindowHarness harness;
    psd::TimelineAudioLink audio{"clip.wav", "clip.wav", "", ""};
    // Rows 0, 1 and 3 share the server "nas" and row 2 has another. Row 3 is timeline audio: it
    // has no source uuid and no layers, so it cannot be relinked from here.
    std::vector<MissingLinkEntry> entries(4);
    entries[0] = {"a", "a.png", "//nas/a.png", {"A"}, "nas", std::nullopt};
    entries[1] = {"b", "b.png", "//nas/b.png", {"B", "C"}, "nas", std::nullopt};
    entries[2] = {"c", "c.png", "//other/c.png", {"D"}, "other", std::nullopt};
    entries[3] = {"", "clip.wav", "clip.wav", {}, "nas", audio};
    // Collects each call of the server callback, to compare with the list in the dialog's result.
    QStringList allowed;
    test::DialogAnswerer answerer;
    answerer.expect(QStringLiteral("missingLinksDialog"), [&](QWidget& dialog) {
        const auto label = [&](const char* name, int row) {
            return dialog.findChild<QLabel*>(QString::fromLatin1(name) + QString::number(row));
        };
        const auto button = [&](const char* name, int row) {
            return dialog.findChild<QPushButton*>(QString::fromLatin1(name) + QString::number(row));
        };
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("missingLinksIntroLabel"))->text(),
                  "Some linked files are unavailable. You can continue opening the document.");
        // isHidden tells whether the widget itself was hidden, whatever the state of its parents,
        // so it suits a check for a button that a row does not offer.
        EXPECT_TRUE(button("missingLinkRelinkButton", 3)->isHidden());
        EXPECT_FALSE(button("missingLinkRelinkButton", 0)->isHidden());
        EXPECT_EQ(label("missingLinkDetail", 0)->text(), "Used by layer \"A\"");
        EXPECT_EQ(label("missingLinkDetail", 1)->text(), "Used by 2 layers: B, C");
        // Row 1 is relinked before the server is allowed. The order matters: the point is that
        // allowing "nas" then passes over a row that is already settled.
        button("missingLinkRelinkButton", 1)->click();
        button("missingLinkAllowServerButton", 0)->click();
        // Allowing "nas" from row 0 checks the other rows of that server too. Row 0 is found, so
        // it needs no relink; row 3 is looked up and not found; row 2 belongs to another server
        // and keeps its button.
        EXPECT_EQ(label("missingLinkServer", 0)->text(), "Found on //nas");
        EXPECT_FALSE(button("missingLinkRelinkButton", 0)->isEnabled());
        EXPECT_TRUE(label("missingLinkServer", 1)->isHidden()) << "the relinked row keeps its state";
        EXPECT_EQ(label("missingLinkServer", 3)->text(), "File not found on //nas");
        EXPECT_TRUE(button("missingLinkAllowServerButton", 2)->isEnabled());
        EXPECT_FALSE(label("missingLinkServer", 2)->text().startsWith("Found"));
        dialog.close();
    });
    // The callbacks stand in for the window: one asks for a new file, one is told of an allowed
    // server, and one says whether an entry can now be found. They let the dialog's logic run
    // without a network or real files.
    const MissingLinksDialogResult result = run_missing_links_dialog(
        &harness.window(), entries, true,
        [](const MissingLinkEntry& entry) -> std::optional<QString> {
            // The name of the new file marks the row as relinked; nullopt means that no file was
            // taken.
            return entry.source_uuid == "b" ? std::optional<QString>(QStringLiteral("new.png")) : std::nullopt;
        },
        [&](const QString& server) { allowed.append(server); },
        [](const MissingLinkEntry& entry) { return entry.source_uuid == "a"; });
    wait_for(answerer);
    EXPECT_EQ(result.relinked, 1);
    // The check box was not touched, so the value passed in comes back, even though the dialog was
    // closed without its Continue button.
    EXPECT_TRUE(result.show_on_open);
    // The server is listed and reported once, although three entries name it.
    EXPECT_EQ(result.allowed_servers, QStringList{"nas"});
    EXPECT_EQ(allowed, QStringList{"nas"});
}

}  // namespace
}  // namespace velmor::ui

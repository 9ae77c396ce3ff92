// Layers copied between open documents at the real window: centring into
// another canvas size, the destination's bit depth, free names, the stacking
// above the destination's active layer, one undo step, and Layer > Duplicate
// Layer to Document's dialog.

#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QStatusBar>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/cross_document_layers.h"

namespace velmor::ui {
namespace {

// Checks copying layers from one document to another, first by calling
// copy_layers_between_documents on bare documents and then through the dialog in a real window.
// This helper supplies square layers with every byte at 0xff, whose names, bounds and pixel format
// are compared after the copy. The ids that the copy function returns follow the order of the
// request, and the tests use them to find the copies. The window test opens the target before the
// source, so that the command starts from the source, and then follows both sessions by id.
Layer block(std::uint64_t id, const char* name, int x, int y, int size, PixelFormat format = PixelFormat::rgba8()) {
    PixelBuffer pixels(size, size, format);
    std::fill(pixels.mutable_bytes().begin(), pixels.mutable_bytes().end(), std::uint8_t{0xff});
    Layer layer(id, name, std::move(pixels));
    layer.set_bounds({x, y, size, size});
    return layer;
}

// Storage order, which runs from bottom to top, the reverse of the layer list. Children of groups
// are not included.
std::vector<std::string> top_names(const Document& document) {
    std::vector<std::string> names;
    for (const Layer& layer : document.layers()) {
        names.push_back(layer.name());
    }
    return names;
}

TEST(CrossDocumentLayers, CopiesAreCentredConvertedRenamedAndStackedAboveTheActiveLayer) {
    Document source(200, 150, PixelFormat::rgba8());
    source.layers().push_back(block(1, "Block", 10, 10, 100));
    // Lies inside the first block, so the joint box of the two equals that block's box. Its name
    // is already taken in the destination.
    source.layers().push_back(block(2, "Layer 1", 20, 20, 10));
    Document destination(1000, 800, PixelFormat::rgba8());
    destination.layers().push_back(block(7, "Layer 1", 0, 0, 4));
    destination.layers().push_back(block(8, "Top", 0, 0, 4));
    // The lower of the two layers is active, so that "above the active layer" and "at the top of
    // the stack" give different results.
    destination.set_active_layer(7);

    QString error;
    // Counts the calls of the callback that may stop the copy. The increment comes before the
    // comparison, so the callback returns true and the copy goes on.
    int before_calls = 0;
    // Layer-list order: topmost first.
    const std::vector<std::uint64_t> added = copy_layers_between_documents(
        source, QString(), {2, 1}, destination, QString(), CrossDocumentLayerPlacement{},
        [&] { return ++before_calls > 0; }, &error);
    ASSERT_EQ(added.size(), 2U) << error.toStdString();
    EXPECT_EQ(before_calls, 1);
    // The request named the topmost layer first, so "Block" ends up below the other copy, and both
    // sit between the active layer and "Top".
    EXPECT_EQ(top_names(destination), (std::vector<std::string>{"Layer 1", "Block", "Layer 1 copy", "Top"}));
    // The second id returned belongs to the second layer requested, source id 1.
    const Layer* copied_block = destination.find_layer(added[1]);
    ASSERT_NE(copied_block, nullptr);
    // The joint box (10, 10, 100, 100) lands on the centre (500, 400).
    EXPECT_EQ(copied_block->bounds().x, 450);
    // Half of the 100-pixel box is taken off the centre: 500 - 50 = 450 across and 400 - 50 = 350
    // down.
    EXPECT_EQ(copied_block->bounds().y, 350);
    // The topmost copy becomes active, not the last one in the returned list.
    EXPECT_EQ(destination.active_layer_id(), std::optional<std::uint64_t>(added[0]));

    // A refusal before any change leaves the destination as it was.
    const std::vector<std::string> names = top_names(destination);
    // A callback that returns false stops the copy, and the result is an empty list.
    EXPECT_TRUE(copy_layers_between_documents(source, QString(), {1}, destination, QString(),
                                              CrossDocumentLayerPlacement{}, [] { return false; }, &error)
                    .empty());
    // Id 99 is not in the source, so there is nothing to copy; this call also sets the message
    // checked next.
    EXPECT_TRUE(copy_layers_between_documents(source, QString(), {99}, destination, QString(),
                                              CrossDocumentLayerPlacement{}, {}, &error)
                    .empty());
    EXPECT_EQ(error, QStringLiteral("Select a layer to copy"));
    EXPECT_EQ(top_names(destination), names);
}

TEST(CrossDocumentLayers, ASixteenBitLayerArrivesAtTheDestinationsDepth) {
    Document source(8, 8, PixelFormat::rgb16());
    source.layers().push_back(block(1, "Deep", 0, 0, 8, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    Document destination(8, 8, PixelFormat::rgba8());
    CrossDocumentLayerPlacement placement;
    // The two canvases have the same size, the condition for this option to keep the layer where
    // it was.
    placement.keep_position_if_same_size = true;
    // An empty callback and a null error pointer are both accepted here; the copy runs without
    // asking.
    const std::vector<std::uint64_t> added =
        copy_layers_between_documents(source, QString(), {1}, destination, QString(), placement, {}, nullptr);
    ASSERT_EQ(added.size(), 1U);
    const Layer* copy = destination.find_layer(added.front());
    ASSERT_NE(copy, nullptr);
    // The copy takes 8 bits from the destination, although its source layer held 16.
    EXPECT_EQ(copy->pixels().format().depth, BitDepth::u8);
    EXPECT_EQ(copy->bounds().x, 0);
}

TEST(CrossDocumentLayers, TheDialogCopiesIntoTheChosenDocumentInOneStep) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document first(16, 16, PixelFormat::rgba8());
    first.layers().push_back(block(1, "Only", 2, 2, 4));
    first.set_active_layer(1);
    DocumentSession& target = harness.add_document(Document(16, 16, PixelFormat::rgba8()), QStringLiteral("Target"));
    const std::int64_t target_id = target.id;
    // Added after the target, which makes it the current session and so the one the command copies
    // from.
    DocumentSession& from = harness.add_document(std::move(first), QStringLiteral("Source"));
    const std::int64_t source_id = from.id;

    // The same document is refused.
    EXPECT_FALSE(duplicate_layers_to_session(window, source_id, {1}, source_id, {}, std::nullopt));

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("duplicateLayerToDocumentDialog"), [](QWidget& widget) {
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("duplicateLayerNameEdit"));
        auto* combo = widget.findChild<QComboBox*>(QStringLiteral("duplicateLayerTargetCombo"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Only"));
        // One entry for the other open document and one for a new document; the source itself is
        // not offered.
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("Target"));
        EXPECT_EQ(combo->itemText(1), QStringLiteral("New Document"));
        // The outer spaces must not reach the layer name checked below.
        name->setText(QStringLiteral("  Renamed  "));
        combo->setCurrentIndex(0);
        static_cast<QDialog&>(widget).accept();
    });
    harness.trigger(QStringLiteral("layer.duplicate_to_document"));
    EXPECT_TRUE(answers.all_answered());
    // The copy makes the target the current session. The checks that follow read the window's
    // current document, so this one has to stop the test if it fails.
    ASSERT_EQ(window.session().id, target_id);
    EXPECT_EQ(top_names(window.document()), std::vector<std::string>{"Renamed"});
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Copied 1 layer(s) to Target*"));
    // The target began without layers, so a single undo that empties it proves the copy was one
    // step.
    window.undo();
    EXPECT_TRUE(window.document().layers().empty());

    // "New Document" opens an empty one of the source's size for the copy.
    window.activate_document_session(*window.session_with_id(source_id));
    test::DialogAnswerer second;
    second.expect(QStringLiteral("duplicateLayerToDocumentDialog"), [](QWidget& widget) {
        auto* combo = widget.findChild<QComboBox*>(QStringLiteral("duplicateLayerTargetCombo"));
        // The new document entry comes last in the list, after the open documents.
        combo->setCurrentIndex(combo->count() - 1);
        static_cast<QDialog&>(widget).accept();
    });
    harness.trigger(QStringLiteral("layer.duplicate_to_document"));
    EXPECT_TRUE(second.all_answered());
    // The two sessions opened by the test plus the new one.
    EXPECT_EQ(window.session_store().size(), 3U);
    EXPECT_EQ(window.document().width(), 16);
    // The name field was left alone this time, so the copy keeps the source's name.
    EXPECT_EQ(top_names(window.document()), std::vector<std::string>{"Only"});
}

}  // namespace
}  // namespace velmor::ui

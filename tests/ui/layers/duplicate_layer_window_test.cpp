// Duplicate Layer on the real window: a smart object with Smart Filters gets
// a placed-instance id of its own with its own cache record and a fresh PSD
// layer id; one whose record is missing is refused without a history step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

Document smart_object_document(bool with_record) {
    Document document(8, 8, PixelFormat::rgba8());
    Layer layer(1, "Smart", PixelBuffer(8, 8, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 8, 8});
    layer.metadata()["velmor.smart_object"] = "6c1b6c4e-0000-4000-8000-000000000001";
    layer.metadata()["velmor.smart_object.placed"] = "placed-a";
    layer.set_smart_filter_stack(SmartFilterStack{});
    set_photoshop_layer_id(layer, 5);
    document.add_layer(std::move(layer));
    if (with_record) {
        SmartFilterEffectsRecord record;
        record.tag = "FEid";
        record.block_version = 3;
        record.key = "placed-a";
        record.stored_key = "placed-a";
        record.bytes = std::make_shared<const std::vector<std::uint8_t>>(16, std::uint8_t{7});
        record.offset = 4;
        record.length = 12;
        SmartFilterEffectsBlock block;
        block.records.push_back(record);
        document.metadata().smart_filter_effects_store.add_block(block);
    }
    document.set_active_layer(1);
    return document;
}

TEST(DuplicateLayerWindow, ASmartObjectCopyGetsItsOwnPlacedIdAndRecord) {
    test::WindowHarness harness;
    harness.add_document(smart_object_document(true));
    harness.trigger(QStringLiteral("layer.duplicate"));
    QApplication::processEvents();
    const Document& document = harness.window().document();
    ASSERT_EQ(document.layers().size(), 2u);
    const Layer& copy = document.layers()[1];
    EXPECT_EQ(copy.name(), "Smart copy");
    EXPECT_NE(copy.id(), 1u);
    const std::string placed = smart_object_placed_uuid(copy);
    EXPECT_FALSE(placed.empty());
    EXPECT_NE(placed, "placed-a");
    const SmartFilterEffectsStore& store = document.metadata().smart_filter_effects_store;
    EXPECT_NE(store.find_unique(placed), nullptr) << "the copy's own record";
    EXPECT_NE(store.find_unique("placed-a"), nullptr) << "the source keeps its record";
    ASSERT_TRUE(photoshop_layer_id(copy).has_value());
    EXPECT_EQ(*photoshop_layer_id(copy), 6u);
    EXPECT_EQ(photoshop_layer_id(document.layers()[0]), std::optional<std::uint32_t>(5));
    EXPECT_EQ(document.active_layer_id(), std::optional<std::uint64_t>(copy.id()));

    harness.window().undo();
    EXPECT_EQ(harness.window().document().layers().size(), 1u);
}

TEST(DuplicateLayerWindow, AMissingSmartFilterRecordIsRefused) {
    test::WindowHarness harness;
    harness.add_document(smart_object_document(false));
    const std::size_t before = harness.window().session().history.undo_states.size();
    harness.trigger(QStringLiteral("layer.duplicate"));
    QApplication::processEvents();
    EXPECT_EQ(harness.window().document().layers().size(), 1u);
    EXPECT_EQ(harness.window().session().history.undo_states.size(), before);
    EXPECT_TRUE(harness.window().statusBar()->currentMessage().contains("Smart Filter results are missing"))
        << harness.window().statusBar()->currentMessage().toStdString();
}

}  // namespace
}  // namespace velmor::ui

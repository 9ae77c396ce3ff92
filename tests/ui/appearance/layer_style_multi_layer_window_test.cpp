// The Layer Style dialog over several selected layers: how edits merge, the
// instance a page's controls name, the mixed marks and presence counts of
// the effect rows, Apply All Settings to Selected Layers, and the edited
// layers saved as PSD and read back by psd-tools.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/psd_external_tools.h"
#include "formats/psd/write_options.h"
#include "layer_style_dialog_driving.h"
#include "support/layer_fixtures.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using style_dialog_test::part;
using style_dialog_test::press;
using style_dialog_test::trigger_entry;
using test::DialogAnswerer;

// Only these fields are set. The distance keeps its default, so it agrees across the layers while
// the sizes differ, and the test of the mixed marks needs one value of each sort.
LayerDropShadow shadow(float size, float opacity) {
    LayerDropShadow s;
    s.enabled = true;
    s.size = size;
    s.opacity = opacity;
    return s;
}

// A widget that never had the property yields an invalid variant, which reads as false, so this
// may be asked of any widget.
bool marked(const QWidget& widget) { return widget.property("appearanceMixed").toBool(); }

// Walks all descendants, on hidden pages too, so a count of 0 speaks for the whole dialog and not
// just for the page in view.
int marked_count(QWidget& dialog) {
    int count = 0;
    for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
        count += marked(*widget) ? 1 : 0;
    }
    return count;
}

// A row is identified by the pair of kind and instance index, the index counting from 0: "Drop
// Shadow 2" is index 1. Returns null if the dialog has no such row.
QListWidgetItem* row_of(QListWidget& list, LayerStyleEffectKind kind, int index) {
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem* item = list.item(row);
        if (item->data(effect_kind_role).toInt() == static_cast<int>(kind) &&
            item->data(instance_index_role).toInt() == index) {
            return item;
        }
    }
    return nullptr;
}

// Five layers: the first three hold two drop shadows, the second of which
// differs in size; the last two hold one. Opacities differ throughout.
struct MultiLayerWindow : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    // The ids also supply the values: layer 4 gets opacity 0.4 and a first shadow of size 4. A
    // wrong value in a failed check therefore tells which layer it came from.
    const std::vector<std::uint64_t> ids{3, 4, 5, 6, 7};

    MultiLayerWindow() {
        Document document(16, 16, PixelFormat::rgba8());
        PatternResource pattern;
        pattern.id = "brick";
        pattern.name = "Brick";
        pattern.pixels = test::solid_rgba8(4, 4, 150, 40, 20);
        // The store has to hold the pattern because layer 5's overlay refers to it by id. The
        // saved file is later checked for that pattern.
        document.metadata().pattern_store.adopt(pattern);
        for (const std::uint64_t id : ids) {
            Layer layer = test::placed_layer(id, test::solid_rgba8(8, 8, 200, 10, 10), 4, 4);
            layer.set_name("Layer " + std::to_string(id));
            layer.set_opacity(0.1F * static_cast<float>(id));
            std::vector<LayerDropShadow> shadows{shadow(static_cast<float>(id), 0.5F)};
            if (id <= 5) {
                // The second shadows have sizes 10, 12 and 10 on layers 3, 4 and 5, so they are
                // mixed even among the layers that have one.
                shadows.push_back(shadow(id == 4 ? 12.0F : 10.0F, 0.75F));
            }
            layer.layer_style().drop_shadows = shadows;
            if (id == 5) {
                LayerPatternOverlay overlay;
                overlay.enabled = true;
                overlay.pattern_id = "brick";
                overlay.pattern_name = "Brick";
                layer.layer_style().pattern_overlays = {overlay};
            }
            document.layers().push_back(std::move(layer));
        }
        document.set_active_layer(3);
        harness.add_document(std::move(document));
    }
    Layer& layer(std::uint64_t id) { return *window.document().find_layer(id); }

    // The first id of the selection is passed along as the leading layer, so the selection must
    // not be empty. As the ASSERTs leave only this function, the checks after a failed run still
    // execute, against layers that may be unedited.
    void run(const std::vector<std::uint64_t>& selection, const char* entry,
             const std::function<void(QDialog&)>& drive) {
        window.select_layers_in_layer_list(selection, selection.front(), false);
        DialogAnswerer answers;
        bool driven = false;
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            drive(static_cast<QDialog&>(dialog));
            driven = true;
        });
        trigger_entry(window, entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driven; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return DialogAnswerer::find_visible(QStringLiteral("velmorLayerStyleDialog")) == nullptr; }, 5000));
        QApplication::processEvents();
    }

    // The dialog called directly over three of the layers; the result and
    // the last previewed settings.
    std::optional<LayerStyleSettings> request(const std::function<void(QDialog&)>& drive) {
        // The settings and names are filled in the same order, layers 3, 4, 5, and selected_count
        // has to match their number. Layer 3 is also the one handed to the dialog itself.
        AppearanceDialogContext<LayerStyleSettings> context;
        for (const std::uint64_t id : {3U, 4U, 5U}) {
            context.layer_settings.push_back(layer_style_settings(layer(id)));
            context.layer_names.push_back(QString::fromStdString(layer(id).name()));
        }
        context.selected_count = 3;
        DialogAnswerer answers;
        answers.expect(QStringLiteral("velmorLayerStyleDialog"),
                       [&](QWidget& dialog) { drive(static_cast<QDialog&>(dialog)); });
        // The call returns the dialog's result, so the answer has to be registered before it. This
        // helper applies nothing to the document: a test that wants to see the effect of the edits
        // has to apply them itself.
        const auto result = request_layer_style_settings(
            &window, layer(3), [](const LayerStyleSettings&) {}, nullptr, nullptr, nullptr, {}, nullptr, {0, 0, 0},
            {255, 255, 255}, &context, BitDepth::u8, std::nullopt, 0, false, nullptr, GlobalLight{},
            LayerStyleStartPage::options);
        // Catches a dialog that never appeared, in which case drive and the checks inside it would
        // not have run at all.
        EXPECT_TRUE(answers.all_answered());
        return result;
    }
};

TEST_F(MultiLayerWindow, AnEditMergesOnlyWithTheEditJustBefore) {
    struct Case {
        bool blend_between;
        std::size_t edits;
    };
    // With the blend mode changed in between, 40, multiply and 30 stay three edits, although the
    // first and last have the same key. Without it, 30 replaces 40 and one edit is left.
    for (const Case c : {Case{true, 3}, Case{false, 1}}) {
        const auto result = request([&](QDialog& dialog) {
            auto& opacity = part<QSpinBox>(dialog, QStringLiteral("layerStyleOpacitySpin"));
            opacity.setValue(40);
            if (c.blend_between) {
                auto& blend = part<QComboBox>(dialog, QStringLiteral("layerStyleBlendModeCombo"));
                // The entry is looked up by the enum value in its data, so neither the wording nor
                // the order of the entries matters. It has to differ from the current mode, since
                // setting the same index again signals no change.
                blend.setCurrentIndex(blend.findData(static_cast<int>(BlendMode::multiply)));
            }
            opacity.setValue(30);
            press(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(result.has_value());
        ASSERT_NE(result->edits, nullptr);
        ASSERT_EQ(result->edits->items.size(), c.edits);
        EXPECT_EQ(result->edits->items.back().key, "opacity");
    }
}

// The page's controls name the instance of the current row.
TEST_F(MultiLayerWindow, TheSecondDropShadowsControlsNameItsInstance) {
    const auto result = request([&](QDialog& dialog) {
        auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
        list.setCurrentItem(row_of(list, LayerStyleEffectKind::drop_shadow, 1));
        part<QSpinBox>(dialog, QStringLiteral("layerStyleDropShadowSizeSpin")).setValue(33);
        // Both instances are edited through the same spin box, so only the current row tells them
        // apart. The two edits have different keys and therefore do not merge.
        list.setCurrentItem(row_of(list, LayerStyleEffectKind::drop_shadow, 0));
        part<QSpinBox>(dialog, QStringLiteral("layerStyleDropShadowSizeSpin")).setValue(44);
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->edits->items.size(), 2U);
    // The edits are listed in the order in which they were made, not by instance, so the second
    // shadow comes first.
    EXPECT_EQ(result->edits->items[0].key, "drop_shadows.1.size");
    EXPECT_EQ(result->edits->items[1].key, "drop_shadows.0.size");
}

// Choosing in a mixed combo the entry it shows records it for every layer.
TEST_F(MultiLayerWindow, ChoosingTheShownEntryOfAMixedComboRecordsIt) {
    // One differing layer is enough to make the combo mixed. It still shows normal, the mode of
    // layer 3.
    layer(4).set_blend_mode(BlendMode::screen);
    const auto result = request([&](QDialog& dialog) {
        auto& blend = part<QComboBox>(dialog, QStringLiteral("layerStyleBlendModeCombo"));
        EXPECT_TRUE(marked(blend));
        // Setting the index it already has would signal nothing, so the signal a user's choice
        // sends is emitted directly. Choosing the shown entry counts as an edit and clears the
        // mark.
        emit blend.activated(blend.currentIndex());
        EXPECT_FALSE(marked(blend));
        press(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->edits->items.size(), 1U);
    EXPECT_EQ(result->edits->items[0].key, "blend_mode");
    // The dialog's result has not been applied, so layer 4 is still on screen here. Applying the
    // recorded edit to its settings has to turn that into normal.
    LayerStyleSettings screen = layer_style_settings(layer(4));
    EXPECT_EQ(apply_layer_style_edits(screen, *result).blend_mode, BlendMode::normal);
}

TEST_F(MultiLayerWindow, TheSecondDropShadowsRowCountsItsLayersAndItsControlsNameIt) {
    run(ids, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
        QListWidgetItem* second = row_of(list, LayerStyleEffectKind::drop_shadow, 1);
        ASSERT_NE(second, nullptr);
        QWidget* row = list.itemWidget(second);
        ASSERT_NE(row, nullptr);
        // Layers 3, 4 and 5 have a second drop shadow and layers 6 and 7 do not, hence 3 of 5.
        EXPECT_EQ(row->findChild<QLabel*>()->text(), QStringLiteral("Drop Shadow 2 (3/5)"));
        EXPECT_EQ(row->toolTip(),
                  QStringLiteral("Present on 3 of 5 layers\nMixed: selected layers have different values"));
        EXPECT_EQ(list.itemWidget(row_of(list, LayerStyleEffectKind::drop_shadow, 0))->findChild<QLabel*>()->text(),
                  QStringLiteral("Drop Shadow 1 (5/5)"));
        EXPECT_EQ(list.itemWidget(row_of(list, LayerStyleEffectKind::bevel_emboss, 0))->findChild<QLabel*>()->text(),
                  QStringLiteral("Bevel & Emboss (0/5)"));

        list.setCurrentItem(second);
        auto& size = part<QSpinBox>(dialog, QStringLiteral("layerStyleDropShadowSizeSpin"));
        auto& distance = part<QSpinBox>(dialog, QStringLiteral("layerStyleDropShadowDistanceSpin"));
        // Two layers lack the instance, so every one of its values stays mixed.
        EXPECT_TRUE(marked(size));
        // Layers 3, 4 and 5 now agree on 20, but the mark has to stay because the other two have
        // no such value to agree with.
        size.setValue(20);
        EXPECT_TRUE(marked(size));
        // The first instance: sizes differ, distances agree.
        list.setCurrentItem(row_of(list, LayerStyleEffectKind::drop_shadow, 0));
        EXPECT_TRUE(marked(size));
        EXPECT_FALSE(marked(distance));
        // Sets the distance on all five layers. The row keeps its mixed note all the same, since
        // the first shadows still have sizes 3 to 7.
        distance.setValue(9);
        EXPECT_EQ(list.itemWidget(row_of(list, LayerStyleEffectKind::drop_shadow, 0))->toolTip(),
                  QStringLiteral("Present on 5 of 5 layers\nMixed: selected layers have different values"));
        press(dialog, QDialogButtonBox::Ok);
    });
    for (const std::uint64_t id : ids) {
        const auto& shadows = layer(id).layer_style().drop_shadows;
        // Editing the second instance must not create it on layers that lack it, so layers 6 and 7
        // still have a single shadow.
        ASSERT_EQ(shadows.size(), id <= 5 ? 2U : 1U) << id;
        EXPECT_FLOAT_EQ(shadows[0].distance, 9.0F) << id;
        // The size of the first shadow was looked at but not edited, so each layer keeps its own.
        // The same goes for the layer opacity below.
        EXPECT_FLOAT_EQ(shadows[0].size, static_cast<float>(id)) << id;
        if (id <= 5) {
            EXPECT_FLOAT_EQ(shadows[1].size, 20.0F) << id;
        }
        EXPECT_FLOAT_EQ(layer(id).opacity(), 0.1F * static_cast<float>(id)) << id;
    }

    // psd-tools reads the same values: touched ones equal, untouched ones each layer's own.
    namespace tools = velmor::psd::testing;
    test::ScratchFolder folder;
    const std::filesystem::path saved = folder / "edited.psd";
    psd::DocumentIo::write_layered_rgb8_file(window.document(), saved, psd::WriteOptions{});
    // Prints one line per layer: name, distance and size of its first shadow, opacity in percent,
    // and whether each pattern overlay finds its pattern in the file. The opacity is a byte there,
    // so it is rounded: 0.3 is stored as 76 or 77, and both give 30.
    const tools::ToolOutput read = tools::run_python("read_shadows.py", R"PY(
import sys
from psd_tools import PSDImage
from psd_tools.api.effects import DropShadow, PatternOverlay
psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    shadows = [e for e in layer.effects if isinstance(e, DropShadow)]
    patterns = [e for e in layer.effects if isinstance(e, PatternOverlay)]
    first = shadows[0]
    print('%s|%d|%d|%d|%s' % (layer.name, int(round(float(first.distance))), int(round(float(first.size))),
                              int(round(layer.opacity * 100 / 255.0)),
                              ','.join('%s' % (p.pattern is not None) for p in patterns)))
)PY", tools::shell_quoted(saved));
    ASSERT_EQ(read.status, 0) << read.text;
    // The layers come in document order. Only layer 5 has an overlay, so the last field of the
    // other lines is empty.
    EXPECT_EQ(tools::lines_of(read.text),
              (std::vector<std::string>{"Layer 3|9|3|30|", "Layer 4|9|4|40|", "Layer 5|9|5|50|True", "Layer 6|9|6|60|",
                                        "Layer 7|9|7|70|"}))
        << read.text;
}

TEST_F(MultiLayerWindow, AfterApplyAllNoMarkRemains) {
    // Layers 3, 4 and 6 differ in opacity, and layer 6 lacks the second shadow. Both kinds of
    // difference are thus there to be removed.
    run({3, 4, 6}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        EXPECT_GT(marked_count(dialog), 0);
        EXPECT_TRUE(marked(part<QSpinBox>(dialog, QStringLiteral("layerStyleOpacitySpin"))));
        auto& apply_all = part<QPushButton>(dialog, QStringLiteral("layerStyleApplyAllButton"));
        EXPECT_TRUE(apply_all.toolTip().isEmpty());
        QTest::mouseClick(&apply_all, Qt::LeftButton);
        EXPECT_EQ(marked_count(dialog), 0);
        // An edit made after Apply All reaches all three layers alike, so it must not bring a mark
        // back.
        part<QSpinBox>(dialog, QStringLiteral("layerStyleDropShadowSizeSpin")).setValue(25);
        EXPECT_EQ(marked_count(dialog), 0);
        auto& list = part<QListWidget>(dialog, QStringLiteral("layerStyleCategoryList"));
        // Layer 6 had no second shadow and now counts as having one: the effect list is taken over
        // whole, not only the values of instances already there.
        EXPECT_EQ(list.itemWidget(row_of(list, LayerStyleEffectKind::drop_shadow, 1))->findChild<QLabel*>()->text(),
                  QStringLiteral("Drop Shadow 2 (3/3)"));
        press(dialog, QDialogButtonBox::Ok);
    });
    for (const std::uint64_t id : {3U, 4U, 6U}) {
        const auto& shadows = layer(id).layer_style().drop_shadows;
        ASSERT_EQ(shadows.size(), 2U) << id;
        EXPECT_FLOAT_EQ(shadows[0].size, 25.0F) << id;
        // The 10 is layer 3's. Layer 4 had 12 here and layer 6 had nothing, and the opacity of 0.3
        // is layer 3's as well.
        EXPECT_FLOAT_EQ(shadows[1].size, 10.0F) << id;
        EXPECT_FLOAT_EQ(layer(id).opacity(), 0.3F) << id;
    }
    // Layer 5 was not selected, so Apply All must leave it as it was.
    EXPECT_FLOAT_EQ(layer(5).opacity(), 0.5F);
}

}  // namespace
}  // namespace velmor::ui

// What an agent sees of the Edit, Select and Layer menus: their commands in
// app.commandIds(), each once, with the shortcut-only layer commands.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <QJsonObject>
#include <QStringList>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Asks velmor-mcp for app.commandIds() in one script and checks the list in two ways: a sample of
// named commands must each occur exactly once, and the number of ids under five prefixes must
// match. The sample catches a command that is lost, renamed or listed twice, and the counts catch
// changes among ids the sample does not name. A command added under one of those prefixes
// therefore needs its count raised here.
TEST(McpEditLayerMenus, TheirCommandsAreListedOnceEach) {
    // Qt's offscreen platform lets the process start on a machine without a display.
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply =
        connector.tool(1, "execute_script", {{"code", "velmor.setResult({ids: app.commandIds()});"}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    QStringList ids;
    for (const QJsonValue& id : structured(reply).value("result").toObject().value("ids").toArray()) {
        ids << id.toString();
    }
    for (const char* id :
         {"edit.undo", "edit.redo", "edit.cut", "edit.copy_svg", "edit.paste_in_place", "edit.transform_perspective",
          "edit.warp_transform", "edit.fill", "edit.define_custom_shape_svg", "edit.presets_stroke_presets",
          "edit.convert_to_profile", "select.all", "select.inverse", "select.add_layer_above", "select.quick_mask",
          "select.feather", "select.save_selection", "select.object_in_selection", "layer.new_with_dialog",
          "layer.remove_background", "layer.vector_mask_properties", "layer.toggle_clipping_mask",
          "layer.combine_unite", "path.simplify", "layer.style_presets", "layer.color_gray", "layer.unlink",
          "layer.flip_vertical", "layer.merge_down", "layer.clear", "layer.align_to_selection",
          "layer.distribute_horizontal_spacing", "layer.export_as", "layer.lock_transparent_pixels",
          "layer.fill_layer_settings", "layer.merge_selected_to_new", "layer.blend_mode_next",
          "layer.blend_mode.luminosity"}) {
        EXPECT_EQ(ids.count(QString::fromLatin1(id)), 1) << id;
    }
    const auto with_prefix = [&ids](const char* prefix) {
        return std::count_if(ids.begin(), ids.end(),
                             [prefix](const QString& id) { return id.startsWith(QLatin1String(prefix)); });
    };
    // The trailing dot keeps ids such as layer.blend_mode_next out, so only the single modes are
    // counted, such as layer.blend_mode.luminosity.
    EXPECT_EQ(with_prefix("layer.blend_mode."), 23);
    EXPECT_EQ(with_prefix("layer.color_"), 12);
    EXPECT_EQ(with_prefix("layer.align_"), 8);
    EXPECT_EQ(with_prefix("layer.distribute_"), 8);
    EXPECT_EQ(with_prefix("select."), 27);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace

// What an agent sees of the menus: the File commands in app.commandIds(),
// app.runCommand still refused in the connector (menus are the person's),
// the G'MIC entry, and the menu bar in the visible window's preview.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <map>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The script catches the error itself so that the ids and the refusal come back in one result. If
// runCommand did not throw, refusal would stay an empty string and the message comparison in the
// test would fail.
constexpr const char* kScript =
    "var ids = app.commandIds();"
    "var refusal = '';"
    "try { app.runCommand('file.save'); } catch (error) { refusal = String(error.message); }"
    "velmor.setResult({ids: ids, refusal: refusal});";

// The listed ids must each be present exactly once, but further ids are allowed, so a new command
// does not break this test as long as the whole list stays sorted.
TEST(McpMenuBar, FileCommandsAreListedOnceAndMenusStayThePersons) {
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", kScript}});
    // A script that fails would leave the id list empty and make every count below fail, so the
    // test stops here and prints the reply instead.
    ASSERT_FALSE(reply.value("isError").toBool()) << show(reply);
    const QJsonObject result = structured(reply).value("result").toObject();
    QStringList ids;
    for (const QJsonValue& id : result.value("ids").toArray()) {
        ids << id.toString();
    }
    // Sorting a copy and comparing it with the original shows that commandIds() already returns
    // its ids in order. Duplicates survive the sort, so this check does not notice them; the
    // counts below do.
    QStringList sorted = ids;
    sorted.sort();
    EXPECT_EQ(ids, sorted);
    for (const char* id : {"file.new", "file.open", "file.open_clipboard", "file.open_folder", "file.import_scanner",
                           "file.import_image_sequence", "file.import_files_as_layers", "file.place_linked",
                           "file.save", "file.save_as", "file.revert", "file.export_for_web", "file.export_flat",
                           "file.export_animated_png", "file.file_info", "file.strip_metadata", "file.page_setup",
                           "file.print", "file.scripts.editor", "file.close", "file.close_all", "file.preferences",
                           "file.quit", "edit.keyboard_shortcuts"}) {
        // Counting instead of asking contains() makes an id listed twice fail as well as a missing
        // one. The id is streamed so that the failure names it.
        EXPECT_EQ(ids.count(QString::fromLatin1(id)), 1) << id;
    }
    // The whole sentence is compared, so rewording the refusal in the program means changing it
    // here too.
    EXPECT_EQ(result.value("refusal").toString(),
              QStringLiteral("Menu commands are unavailable in the background connector. Use the scripting API."));
    EXPECT_EQ(connector.finish(), 0);
}

// The Image, Filter, Plugins, View, Window and Help commands, each once.
constexpr const char* kLaterMenuIds[] = {
    "image.mode_rgb", "image.mode_cmyk_proof", "image.mode_indexed", "image.snap_layer_to_palette",
    "image.duplicate_document", "image.size", "image.canvas_size", "image.crop_to_selection",
    "image.crop_to_selection_advanced", "image.trim", "image.fit_canvas_to_artboards", "image.rotate_cw",
    "image.rotate_ccw", "image.rotate_180", "image.rotate_arbitrary", "image.flip_horizontal",
    "image.flip_vertical", "image.shift_seams", "image.divide_photos", "image.add_invisible_watermark",
    "image.animation_preview", "image.flatten", "image.levels", "image.curves", "image.auto_all",
    "velmor.filters.brightness_contrast", "velmor.filters.invert", "velmor.filters.auto_color", "filter.last",
    "filter.convert_for_smart_filters", "filter.gallery", "filter.liquify", "filter.gmic_library",
    "plugins.openai_images", "view.zoom_in", "view.zoom_out", "view.fit_on_screen", "view.actual_pixels",
    "view.rotate_left", "view.vector_preview", "view.proof_colors", "view.gamut_warning", "view.selection_edges",
    "view.show_selection_edges", "view.target_path", "view.pixel_grid", "view.painted_pixel_outline",
    "view.content_outside_canvas", "view.rulers", "view.snap", "view.new_guide", "view.tile_preview",
    "view.show_tiling", "view.screen_mode_standard", "view.screen_mode_full_with_menus",
    "view.screen_mode_full", "view.screen_mode_cycle", "view.hide_panels", "view.scroll_top_left", "view.scroll_page_right",
    "window.float_document", "window.cascade_windows", "window.force_refresh", "help.velmor_help",
    "help.search_commands", "help.scripting_guide", "help.ai_setup", "help.appimage_menu_entry", "help.whats_new",
};

// app.commandIds() as the agent's script reads it; empty when the script failed.
QStringList command_ids(Connector& connector) {
    // Both callers use this once on a fresh connector, so the fixed first argument 1 is not
    // repeated within a connection.
    const QJsonObject reply =
        connector.tool(1, "execute_script", {{"code", "velmor.setResult({ids: app.commandIds()});"}});
    // This has to be EXPECT: a gtest ASSERT returns without a value and does not compile in a
    // function that returns a list. After a failure the code goes on and hands back whatever ids
    // the reply holds.
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    QStringList ids;
    for (const QJsonValue& id : structured(reply).value("result").toObject().value("ids").toArray()) {
        ids << id.toString();
    }
    return ids;
}

TEST(McpMenuBar, TheOtherMenusCommandsAreListedOnce) {
    Connector connector({}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QStringList ids = command_ids(connector);
    // Each id gets its own EXPECT, so a single run reports every missing or doubled command rather
    // than just the first.
    for (const char* id : kLaterMenuIds) {
        EXPECT_EQ(ids.count(QString::fromLatin1(id)), 1) << id;
    }
    EXPECT_EQ(connector.finish(), 0);
}

// The G'MIC interpreter and the libraries it brings in load on first use, so
// the program answers without them; without its module the library's entry
// is left out and everything else works.
TEST(McpMenuBar, TheGmicEntryFollowsItsInterpreterWhichStartUpLeavesUnloaded) {
    // One start of the program: the environment variables it is given, and whether the G'MIC
    // library entry must then be in its command list.
    struct Case {
        const char* name;
        std::map<QString, QString> variables;
        bool listed;
    };
    // The first case leaves VELMOR_GMIC_ENGINE_MODULE out of the variables it passes; the second
    // points it at a path that does not exist, so no module can be loaded from there.
    const std::vector<Case> cases = {
        {"the built module", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"no module",
         {{"QT_QPA_PLATFORM", "offscreen"}, {"VELMOR_GMIC_ENGINE_MODULE", "/nonexistent/velmor_gmic_engine.so"}},
         false},
    };
    for (const Case& c : cases) {
        // The trace adds the case name to failures inside command_ids too, which could not
        // otherwise tell which start it belongs to.
        SCOPED_TRACE(c.name);
        Connector connector({}, c.variables);
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QStringList ids = command_ids(connector);
        EXPECT_EQ(ids.contains(QStringLiteral("filter.gmic_library")), c.listed);
        // On Linux this file lists what is mapped into the process. It is read after the commands
        // were listed, so listing them must not load the interpreter either, and before finish(),
        // while the process still exists.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(connector.pid()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        // A plain substring search over the mapped paths matches the library whatever version
        // suffix its file name has.
        EXPECT_FALSE(mapped.contains("libgmic")) << "libgmic is mapped at start";
        EXPECT_FALSE(mapped.contains("velmor_gmic_engine")) << "the module is mapped at start";
        EXPECT_EQ(connector.finish(), 0);
    }
}

// The preview is judged by pixels alone: a plain stretch at the right of the top band gives the
// background colour, and enough differing pixels at the left stand for the titles.
TEST(McpMenuBar, TheVisibleWindowsPreviewShowsTheMenuBar) {
    Connector connector({"--visible"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject preview = connector.tool(1, "get_preview", {{"target", "window"}}, 30000);
    ASSERT_FALSE(preview.value("isError").toBool()) << show(preview);
    const QJsonObject content = preview.value("content").toArray().first().toObject();
    // The picture arrives as base64 PNG text in the first content item. RGB32 has no transparency,
    // so whole QRgb values can be compared with == below.
    const QImage image = QImage::fromData(QByteArray::fromBase64(content.value("data").toString().toLatin1()), "PNG")
                             .convertToFormat(QImage::Format_RGB32);
    // Undecodable data gives a null image, and converting a null image gives another null one, so
    // this one check covers both steps.
    ASSERT_FALSE(image.isNull()) << show(preview);
    ASSERT_GT(image.width(), 400);

    // The bar is one band across the top, empty at its right end; its left
    // part holds the eleven titles' text.
    const QRgb band = image.pixel(image.width() - 12, 16);
    // Three more rows, 40 pixels from the right edge, must have the same colour as the sample.
    // This confirms that the sample is flat background and not part of a title or a gradient.
    for (const int y : {6, 12, 24}) {
        EXPECT_EQ(image.pixel(image.width() - 40, y), band) << y;
    }
    // Any difference from the background counts, so the softened edges of letters are included.
    // The area is 420 by 26 pixels, 10920 in all, of which more than 200 must differ. The check
    // shows that something is drawn there, not which titles.
    int text_pixels = 0;
    for (int y = 4; y < 30; ++y) {
        for (int x = 0; x < 420; ++x) {
            text_pixels += image.pixel(x, y) != band ? 1 : 0;
        }
    }
    EXPECT_GT(text_pixels, 200) << "no menu titles drawn in the top band";
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace

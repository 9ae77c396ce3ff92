/*
 * Loads and saves the row display options of the Layers panel through the store that
 * app_settings() opens. The reader supplies a default for each absent key and the writer leaves
 * default values absent, so the two functions have to agree on what the defaults are. The writer
 * handles all four keys on each call, so saving replaces the whole earlier set.
 */
#include "ui/panels/layer_row_options.h"

#include <QSettings>

#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

const QString kCompactRowsKey = QStringLiteral("layersPanel/compactRows");
const QString kRowTooltipsKey = QStringLiteral("layersPanel/rowTooltips");
const QString kRowColorKey = QStringLiteral("layersPanel/rowColor");
const QString kShowFillKey = QStringLiteral("layersPanel/showFill");
const QString kWholeRowToken = QStringLiteral("whole_row");

}  // namespace

LayerRowOptions stored_layer_row_options() {
    QSettings settings = app_settings();
    LayerRowOptions options;
    // These fallbacks repeat the member initialisers of LayerRowOptions and the values for which
    // the writer removes a key. A changed default has to change in all three places.
    options.compact_rows = settings.value(kCompactRowsKey, false).toBool();
    options.row_tooltips = settings.value(kRowTooltipsKey, true).toBool();
    options.row_color_mode = settings.value(kRowColorKey).toString() == kWholeRowToken
                                 ? LayerRowOptions::RowColorMode::WholeRow
                                 : LayerRowOptions::RowColorMode::Strip;
    options.show_fill = settings.value(kShowFillKey, true).toBool();
    return options;
}

void set_stored_layer_row_options(const LayerRowOptions& options) {
    QSettings settings = app_settings();
    if (options.compact_rows) {
        settings.setValue(kCompactRowsKey, true);
    } else {
        settings.remove(kCompactRowsKey);
    }
    if (options.row_tooltips) {
        settings.remove(kRowTooltipsKey);
    } else {
        settings.setValue(kRowTooltipsKey, false);
    }
    if (options.row_color_mode == LayerRowOptions::RowColorMode::WholeRow) {
        settings.setValue(kRowColorKey, kWholeRowToken);
    } else {
        settings.remove(kRowColorKey);
    }
    if (options.show_fill) {
        settings.remove(kShowFillKey);
    } else {
        settings.setValue(kShowFillKey, false);
    }
}

}  // namespace velmor::ui

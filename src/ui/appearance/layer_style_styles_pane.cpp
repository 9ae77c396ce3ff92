/*
 * Builds the style preset views and the button row beneath them, and switches between the views.
 * The list is page 0 of a stack and the grid page 1, an order that both the building and the
 * switching code depend on. The grid asks for its entries through a callback on the library, so
 * reloading it picks up the library's current contents. The chosen view is stored when it is
 * switched and read back when the pane is built.
 */
#include "ui/appearance/layer_style_styles_pane.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/appearance/layer_style_pattern_picker.h"
#include "ui/presets/preset_grid_widget.h"
#include "ui/presets/preset_tree_widget.h"
#include "ui/presets/style_browser_widget.h"
#include "ui/presets/style_library.h"
#include "ui/presets/style_preview.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Looks texts up under the dialog's translation context, although they are used in free functions.
// The context string has to match the one in the translation files, or the text stays
// untranslated.
QString tr_pane(const char* text) { return QApplication::translate("velmor::ui::LayerStyleDialog", text); }

// A rounded square with a slash from bottom left to top right. The square is centred in the 48
// pixels: 8.64 of margin, 30.72 of side, ending at 39.36. The pen takes the theme's text colour at
// the time of the call, so an icon already made keeps the old colour after a theme change.
QIcon no_style_icon() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme().text_primary, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(8.64, 8.64, 30.72, 30.72), 4, 4);
    painter.drawLine(QPointF(8.64, 39.36), QPointF(39.36, 8.64));
    // Painting ends before the pixmap is handed to the icon, since a pixmap should not be copied
    // while a painter is active on it.
    painter.end();
    return QIcon(pixmap);
}

int views_minimum_height(const QWidget* screen_of) {
    const QScreen* screen = screen_of != nullptr ? screen_of->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 400;
    }
    // Half the usable screen height, kept within 240 to 500: 1080 gives 540 and so 500, 900 gives
    // 450, and 400 gives 200 and so 240.
    return std::clamp(screen->availableGeometry().height() / 2, 240, 500);
}

}  // namespace

QString style_folder_label(const QString& folder, int count) {
    // Both values go in with a single arg call, so a folder whose name contains "%2" is not filled
    // in a second time. "Glass" with 3 gives "Glass (3)".
    return tr_pane("%1 (%2)").arg(folder, QString::number(count));
}

std::vector<PresetTreeEntry> style_grid_entries(const StyleLibrary* library) {
    std::vector<PresetTreeEntry> entries;
    const QString none = tr_pane("No Style (remove all effects)");
    // The fixed id is how a caller tells this entry from a library style. Its folder is empty, and
    // it is present even without a library.
    entries.push_back({QString::fromLatin1(kNoStyleId), none, no_style_icon(), none, QString()});
    if (library != nullptr) {
        for (const StyleLibraryEntry& entry : library->entries()) {
            const QString name = style_library_entry_display_name(entry);
            // Names can come from imported files, so the tooltip goes through plain_tooltip; the
            // fixed text above needs no such step.
            entries.push_back({entry.id, name, QIcon(entry.thumbnail), plain_tooltip(name), entry.folder});
        }
    }
    return entries;
}

void show_styles_view(const LayerStyleStylesPane& pane, bool grid) {
    pane.views->setCurrentIndex(grid ? 1 : 0);
    // Both buttons are set explicitly, as nothing here groups them, so exactly one ends up checked
    // even if the user clicked the one already active.
    pane.list_button->setChecked(!grid);
    pane.grid_button->setChecked(grid);
    set_stored_layer_style_styles_grid_view(grid);
}

LayerStyleStylesPane build_layer_style_styles_pane(QWidget& pane, QVBoxLayout& layout, StyleLibrary* library,
                                                   const QWidget* screen_of) {
    LayerStyleStylesPane p;
    layout.setSpacing(10);
    p.views = new QStackedWidget(&pane);
    p.views->setObjectName(QStringLiteral("layerStyleStylesViews"));
    p.views->setMinimumHeight(views_minimum_height(screen_of));
    p.browser = new StyleBrowserWidget(library, p.views);
    p.browser->setObjectName(QStringLiteral("layerStyleStylesBrowser"));
    p.browser->set_icon_extent(48);
    p.browser->set_show_no_style_entry(true);
    p.views->addWidget(p.browser);
    p.grid = new PresetGridWidget(p.views);
    p.grid->setObjectName(QStringLiteral("layerStyleStylesGrid"));
    p.grid->setIconSize(QSize(48, 48));
    p.grid->set_cell_extent(56);
    p.grid->set_folder_click_toggles(true);
    p.grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    p.grid->setContextMenuPolicy(Qt::CustomContextMenu);
    p.grid->set_folder_label_callback(
        [](const QString& folder, int count) { return style_folder_label(folder, count); });
    // The raw library pointer is kept by the callback, so the library must outlive the grid or at
    // least its last reload. Null is allowed and leaves the "No Style" entry alone.
    p.grid->set_entries_callback([library] { return style_grid_entries(library); });
    p.views->addWidget(p.grid);
    // Comes after both callbacks are set, because filling the grid depends on them.
    p.grid->reload(QString());
    layout.addWidget(p.views, 1);

    auto* row = new QHBoxLayout();
    p.new_style_button = new QPushButton(tr_pane("New Style\u2026"), &pane);
    p.new_style_button->setObjectName(QStringLiteral("layerStyleNewStyleButton"));
    p.new_style_button->setToolTip(tr_pane("Save the current effects (and optionally blending options) as a preset"));
    row->addWidget(p.new_style_button);
    p.manage_styles_button = new QPushButton(tr_pane("Manage Styles\u2026"), &pane);
    p.manage_styles_button->setObjectName(QStringLiteral("layerStyleManageStylesButton"));
    row->addWidget(p.manage_styles_button);
    p.info_icon = new QLabel(&pane);
    p.info_icon->setObjectName(QStringLiteral("layerStyleStylesInfoIcon"));
    p.info_icon->setPixmap(pane.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    const QString hint = tr_pane("Right-click a folder or style to export it as a Photoshop .asl file.");
    p.info_icon->setToolTip(hint);
    // The label shows just a picture, so the hint is repeated as the name that screen readers
    // announce.
    p.info_icon->setAccessibleName(hint);
    row->addWidget(p.info_icon);
    row->addStretch(1);
    p.list_button = new QToolButton(&pane);
    p.list_button->setObjectName(QStringLiteral("layerStyleStylesListViewButton"));
    p.list_button->setText(tr_pane("List"));
    p.list_button->setToolTip(tr_pane("Show the styles as a list with their names"));
    p.list_button->setCheckable(true);
    row->addWidget(p.list_button);
    p.grid_button = new QToolButton(&pane);
    p.grid_button->setObjectName(QStringLiteral("layerStyleStylesGridViewButton"));
    p.grid_button->setText(tr_pane("Grid"));
    p.grid_button->setToolTip(tr_pane("Show the styles as a grid of thumbnails"));
    p.grid_button->setCheckable(true);
    row->addWidget(p.grid_button);
    layout.addLayout(row);

    // The stored choice is applied directly instead of through show_styles_view, which would write
    // the same preference back.
    const bool grid = stored_layer_style_styles_grid_view();
    p.views->setCurrentIndex(grid ? 1 : 0);
    p.grid_button->setChecked(grid);
    p.list_button->setChecked(!grid);
    // Saving and managing need a library, so these buttons are off without one, while the views
    // stay usable.
    p.new_style_button->setEnabled(library != nullptr);
    p.manage_styles_button->setEnabled(library != nullptr);
    p.browser->reload(QString());
    return p;
}

}  // namespace velmor::ui

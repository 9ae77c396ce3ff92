#pragma once

// The Customize Tool Palette dialog and its live preview. On the Tools tab
// the user ticks the tools the palette shows and picks its layout, scrolling,
// icon size, how groups open and the items at its bottom; on the Layers Panel
// tab the footer buttons, their order and size and the row display. The
// dialog edits one `ToolPaletteDialogChoice` and returns it on OK; only the
// footer size follows the dialog live, and it is put back without OK. The
// preview is a drawing only: no buttons, no input. GUI thread only.

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/panels/layer_row_options.h"
#include "ui/shell/preferences.h"
#include "ui/tools/tool_palette_catalog.h"
#include "ui/tools/tool_palette_customization.h"

namespace velmor::ui {

struct ToolPaletteDialogChoice {
    ToolPaletteCustomization customization;
    ToolbarIconSize tool_icon_size = ToolbarIconSize::Normal;
    ToolFlyoutOpenMode flyout_open_mode = ToolFlyoutOpenMode::Hold;
    ToolbarIconSize layer_footer_icon_size = ToolbarIconSize::Normal;
    LayerRowOptions layer_row_options;
    LayerThumbnailSize layer_thumbnail_size = LayerThumbnailSize::Medium;
    bool zoom_thumbnails_to_content = true;

    friend bool operator==(const ToolPaletteDialogChoice&, const ToolPaletteDialogChoice&) = default;
};

enum class ToolPaletteCustomizeTab : int { Tools = 0, LayersPanel = 1 };

// Sizes in preview units (pixels times the icon size's factor) or rows.
struct PreviewMetrics {
    int width = 0;
    int height = 0;
    int tool_rows = 0;
    int shown_tool_rows = 0;
    int rows_height = 0;  // down to the cut; 0 when nothing is cut
};

class ToolPalettePreview : public QWidget {
public:
    struct PreviewSlot {
        QIcon icon;
        bool flyout = false;
    };

    // The catalogue outlives the widget.
    ToolPalettePreview(const ToolPaletteCatalog* catalog, QWidget* parent);
    ~ToolPalettePreview() override;

    [[nodiscard]] QList<QList<PreviewSlot>> visible_groups() const;
    [[nodiscard]] PreviewMetrics measure(int available_height) const;
    [[nodiscard]] static QList<QPointF> tear_edge(int y, int width);
    // "toolRows", "shownToolRows" and "stripHeight" at the current height.
    void refresh_counts();
    // Stores the choice and sizes the widget to the scaled palette.
    void show_choice(const ToolPaletteDialogChoice& choice);
    [[nodiscard]] const ToolPaletteDialogChoice& choice() const noexcept { return choice_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] double factor() const;

    const ToolPaletteCatalog* catalog_;
    ToolPaletteDialogChoice choice_;
};

// Runs the dialog ("toolPaletteCustomizeDialog", tabs "toolPaletteCustomizeTabs");
// the choice when OK was pressed, nothing otherwise (or when unattended).
// `footer_size_changed` hears each footer size tried, and the starting one
// again when the dialog ends without OK.
[[nodiscard]] std::optional<ToolPaletteDialogChoice> request_tool_palette_customization(
    QWidget* parent, const ToolPaletteCatalog& catalog, const ToolPaletteDialogChoice& current,
    ToolPaletteCustomizeTab tab, const std::function<void(ToolbarIconSize)>& footer_size_changed);

}  // namespace velmor::ui

#pragma once

// What the tool palette and the Layers panel footer hold, as plain values:
// the palette's clusters of slots with their tools, the footer's buttons, the
// two active colours and the quick mask and screen mode icons. The main
// window builds one fresh from the live palette each time it is asked
// (`MainWindow::tool_palette_catalog`); the Customize Tool Palette dialog and
// the scripting interface read it.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

namespace velmor::ui {

struct ToolPaletteCatalogTool {
    QString id;
    QString text;  // without mnemonic markers
    QIcon icon;
    QString shortcut;  // native text
};

struct ToolPaletteCatalogSlot {
    QString label;
    QString shortcut;
    bool grouped = false;  // a tool group with a flyout menu
    QList<ToolPaletteCatalogTool> tools;
};

struct ToolPaletteCatalogCluster {
    QString title;
    // Not "slots": Qt's keyword macro takes that name.
    QList<ToolPaletteCatalogSlot> tool_slots;
};

struct LayerFooterCatalogButton {
    QString id;
    QString label;
    QIcon icon;
};

struct ToolPaletteCatalog {
    QList<ToolPaletteCatalogCluster> clusters;
    QList<LayerFooterCatalogButton> footer_buttons;
    QColor foreground{Qt::black};
    QColor background{Qt::white};
    QIcon quick_mask_icon;
    QIcon screen_mode_icon;
};

// The translated title of a cluster index: "Select", "Paint", "Retouch",
// "Draw and Type", then "View" for 4 and above.
[[nodiscard]] QString tool_palette_cluster_title(int index);

}  // namespace velmor::ui

/*
 * Gives a window's menu actions their icons from one static table. The entry point indexes the
 * QActions below the window by object name, then walks the table and sets an icon on those it
 * finds, so an action without a row keeps whatever icon it had. A helper turns a row's colour
 * choice into the icon: palette role first, fixed colour next, theme default last. The actions
 * must exist and carry their object names before the call; ones made later need another call.
 */
#include <QAction>
#include <QHash>

#include "ui/menus/menu_action_factories.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// One menu action's icon: a short name, with a fixed colour (alpha 0 for the
// theme's default) or a palette role.
struct MenuIcon {
    // Compared exactly, case included, with QAction::objectName(). A row whose name matches
    // nothing has no effect.
    const char* object_name;
    const char* icon;
    // Zero can stand for "no colour" because qRgb sets alpha to 255: even black is 0xff000000, not
    // zero.
    QRgb colour = 0;
    // Wins over colour when both are set.
    ThemeRole role = nullptr;
};

// Lets a row give an opaque colour in short form; rgb(210, 220, 230) becomes 0xffd2dce6.
constexpr QRgb rgb(int r, int g, int b) { return qRgb(r, g, b); }

// Row order is free while the object names stay distinct. If a name were repeated, the later row's
// icon would stay, since the rows are applied in turn.
const MenuIcon kMenuIcons[] = {
    {"fileOpenClipboardAction", "paste"},
    {"editCutAction", "CT"},
    {"editCopyAction", "CP"},
    {"editCopyMergedAction", "CM"},
    {"editPasteAction", "paste"},
    {"editPasteInPlaceAction", "paste"},
    {"editFreeTransformAction", "TR"},
    {"editFillAction", "fill"},
    {"editStrokeSelectionAction", "stroke"},
    {"editRemoveObjectAction", "RO"},
    {"editFindReplaceTextAction", "search"},
    {"editWarpTransformAction", "WP"},
    {"editSelectAllAction", "SA"},
    {"editDeselectAction", "DS"},
    {"selectReselectAction", "RS"},
    {"selectInverseAction", "INV"},
    {"selectDeselectLayersAction", "DL"},
    {"selectGrowAction", "GR"},
    {"selectSimilarAction", "SIM"},
    {"selectLayerTransparencyAction", "AL"},
    {"selectExpandAction", "EXP"},
    {"selectContractAction", "CTR"},
    {"selectBorderAction", "BD"},
    {"layerNewWithDialogAction", "new"},
    {"layerNewAction", "new"},
    {"layerNewFolderAction", "dir"},
    {"layerViaCopyAction", "copy"},
    {"layerViaCutAction", "cut"},
    {"layerTraceImageAction", "trace-image"},
    {"layerAddMaskAction", "mask"},
    {"layerEditMaskAction", "mask"},
    {"layerMaskOverlayAction", "mask"},
    {"layerViewMaskAction", "mask"},
    {"layerLinkMaskAction", "link"},
    {"layerDisableMaskAction", "off"},
    {"layerInvertMaskAction", "inv", rgb(210, 220, 230)},
    {"layerApplyMaskAction", "ok", rgb(160, 220, 165)},
    {"layerDeleteMaskAction", "mask"},
    {"layerClippingMaskAction", "clip", 0, &ThemePalette::layer_clip_badge},
    {"layerSmartObjectToNormalAction", "RA", rgb(220, 220, 160)},
    {"layerEditAdjustmentAction", "ADJ", rgb(190, 220, 255)},
    {"layerBlendingOptionsAction", "badge-fx"},
    {"layerCopyStyleAction", "fx", rgb(170, 210, 255)},
    {"layerPasteStyleAction", "fx", rgb(170, 210, 255)},
    {"layerDeleteStyleAction", "fx", rgb(255, 150, 150)},
    {"layerRasterizeAction", "rasterize"},
    {"layerRasterizeLayerStyleAction", "rasterize-layer-style"},
    {"layerLinkAction", "link"},
    {"layerSelectLinkedAction", "link"},
    {"layerUnlinkAction", "link"},
    {"layerRotateClockwiseAction", "rotate"},
    {"layerRotateCounterclockwiseAction", "rotate"},
    {"layerRotate180Action", "rotate"},
    {"layerDuplicateAction", "dup"},
    {"layerMergeVisibleAction", "merge"},
    {"layerMergeVisibleLayersAction", "merge"},
    {"layerMergeDownAction", "merge-down"},
    {"layerRenameAction", "RN"},
    {"layerDeleteAction", "trash"},
    {"layerFillForegroundAction", "fill"},
    {"layerFillBackgroundAction", "fill"},
    {"layerClearAction", "clear"},
    {"layerDuplicateToDocumentAction", "dup"},
    {"layerMergeSelectedToNewAction", "merge"},
    {"imageSizeAction", "IS"},
    {"imageCanvasSizeAction", "CS"},
    {"imageCropToSelectionAction", "crop"},
    {"imageCropToSelectionAdvancedAction", "crop"},
    {"imageTrimAction", "crop"},
    {"imageAnimationPreviewAction", "film"},
    {"imageFlattenAction", "merge"},
    {"imageRotateClockwiseAction", "rotate"},
    {"imageRotateCounterclockwiseAction", "rotate"},
    {"imageRotate180Action", "rotate"},
    {"imageRotateArbitraryAction", "rotate"},
    {"imageFlipHorizontalAction", "FH"},
    {"imageFlipVerticalAction", "FV"},
    {"imageAdjustLevelsAction", "LVL"},
    {"imageAdjustCurvesAction", "CRV"},
    {"imageAdjustHueSaturationAction", "HSL"},
    {"imageAdjustColorBalanceAction", "CB"},
    {"imageAdjustAutoAllAction", "AA"},
    {"filterConvertForSmartFiltersAction", "SO"},
    {"filterGalleryAction", "FX"},
    {"filterCameraRawFilterAction", "RAW"},
    {"filterLiquifyAction", "LIQ"},
    {"filterPerspectivePlanesAction", "PP"},
    {"filterGmicLibraryAction", "GM"},
    {"viewZoomInAction", "zoomIn"},
    {"viewZoomOutAction", "zoomOut"},
    {"viewFitOnScreenAction", "fit"},
    {"viewFillScreenAction", "fill"},
    {"viewActualPixelsAction", "1x"},
    {"viewExtrasAction", "SE"},
    {"viewToggleRulersAction", "RU"},
    {"viewToggleSnapAction", "SN"},
    {"viewLockGuidesAction", "LK"},
    {"viewToggleGuidesAction", "GDE"},
    {"viewToggleGridAction", "GRD"},
    {"windowForceRefreshAction", "RF"},
};

QIcon menu_icon(const MenuIcon& entry) {
    const QString name = QLatin1String(entry.icon);
    if (entry.role != nullptr) {
        return simple_icon(name, entry.role);
    }
    // An invalid QColor asks for the theme's default. QColor::fromRgb ignores the alpha byte and
    // yields an opaque colour.
    return simple_icon(name, entry.colour != 0 ? QColor::fromRgb(entry.colour) : QColor());
}

}  // namespace

void apply_menu_action_icons(QObject& window) {
    QHash<QString, QAction*> by_name;
    // findChildren searches recursively by default, so actions owned by submenus or nested widgets
    // are found as well as direct children.
    for (QAction* action : window.findChildren<QAction*>()) {
        if (!action->objectName().isEmpty()) {
            // insert() replaces an earlier value, so of two actions with the same name just the
            // one found last gets the icon.
            by_name.insert(action->objectName(), action);
        }
    }
    for (const MenuIcon& entry : kMenuIcons) {
        // value() gives a null pointer for a missing key, so rows for actions this window does not
        // have are skipped quietly.
        if (QAction* action = by_name.value(QLatin1String(entry.object_name)); action != nullptr) {
            action->setIcon(menu_icon(entry));
        }
    }
}

}  // namespace velmor::ui

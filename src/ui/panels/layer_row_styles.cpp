/*
 * Brings the style properties and name fonts of existing row widgets into line with the list's
 * selection, current item and edit target. Both passes walk the rows, reach each widget through
 * itemWidget and its children by object name, and compare the value already held with the wanted
 * one. Only a difference leads to a write, so repeated calls with nothing changed cause no
 * repolishing. The object names must match the ones given when the row is built.
 */
#include "ui/panels/layer_row_styles.h"

#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QVariant>

#include <algorithm>
#include <array>

#include "ui/dialogs/ui_profile.h"
#include "ui/panels/layer_list_roles.h"

namespace velmor::ui {

namespace {

void repolish(QWidget& widget) {
    // Unpolish comes first so that the polish starts from the new property values; update only
    // schedules a repaint.
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

}  // namespace

void restyle_layer_rows(QListWidget* list) {
    if (list != nullptr) {
        // An empty list passes -1 as the last row, which makes the ranged form visit nothing.
        restyle_layer_rows(list, 0, list->count() - 1);
    }
}

void restyle_layer_rows(QListWidget* list, int first_row, int last_row) {
    if (list == nullptr) {
        return;
    }
    const UiProfileScope profile("restyle_layer_rows");
    const QListWidgetItem* current = list->currentItem();
    // The range is clamped to the list: with 5 rows, -2 to 9 visits rows 0 to 4, and a first row
    // beyond the last visits none.
    for (int row = std::max(0, first_row); row <= std::min(last_row, list->count() - 1); ++row) {
        QListWidgetItem* item = list->item(row);
        QWidget* widget = list->itemWidget(item);
        if (widget == nullptr) {
            continue;
        }
        const bool group = item->data(role(LayerListItemRole::IsFolder)).toBool();
        const bool selected = item->isSelected();
        const QVariant shown_selected = widget->property("layerRowSelected");
        const QVariant shown_group = widget->property("layerRowGroup");
        // A property never set reads as false through toBool, so the validity test is what gets it
        // written on an unselected row.
        if (!shown_selected.isValid() || shown_selected.toBool() != selected || !shown_group.isValid() ||
            shown_group.toBool() != group) {
            widget->setProperty("layerRowSelected", selected);
            widget->setProperty("layerRowGroup", group);
            repolish(*widget);
        }
        if (auto* name = widget->findChild<QLabel*>(QStringLiteral("layerRowName"))) {
            // Setting a font re-resolves the label's; a weight set before is left alone.
            const QFont::Weight weight = item == current || group ? QFont::Bold : QFont::Normal;
            const QFont& shown = name->font();
            // An equal weight is not enough: one that is merely inherited could change with the
            // parent's font, so it is set explicitly once.
            if (shown.weight() != weight || (shown.resolveMask() & QFont::WeightResolved) == 0) {
                QFont font = shown;
                font.setWeight(weight);
                name->setFont(font);
            }
        }
    }
}

void update_layer_target_styles(QListWidget* list, std::optional<std::uint64_t> active_layer_id,
                                LayerEditTarget target) {
    if (list == nullptr) {
        return;
    }
    const UiProfileScope profile("update_layer_target_styles");
    struct Thumbnail {
        const char* name;
        LayerEditTarget target;
    };
    constexpr std::array<Thumbnail, 4> kThumbnails{{
        {"layerContentThumbnail", LayerEditTarget::Content},
        {"layerMaskThumbnail", LayerEditTarget::LayerMask},
        {"layerVectorMaskThumbnail", LayerEditTarget::VectorMask},
        {"layerSmartFilterMaskThumbnail", LayerEditTarget::SmartFilterMask},
    }};
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        QWidget* widget = list->itemWidget(item);
        if (item == nullptr || widget == nullptr) {
            continue;
        }
        // Without an active layer this is false for each row, so the pass clears the marks left
        // from before.
        const bool active = active_layer_id.has_value() && *active_layer_id == layer_id_of(item);
        for (const Thumbnail& thumbnail : kThumbnails) {
            auto* child = widget->findChild<QWidget*>(QString::fromLatin1(thumbnail.name));
            if (child == nullptr) {
                continue;
            }
            const bool marked = active && target == thumbnail.target;
            const QVariant shown = child->property("layerTargetActive");
            if (!shown.isValid() || shown.toBool() != marked) {
                child->setProperty("layerTargetActive", marked);
                repolish(*child);
            }
        }
    }
}

}  // namespace velmor::ui

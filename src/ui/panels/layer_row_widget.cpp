/*
 * Builds the widget tree for one row of the Layers panel from a layer and its LayerRowInputs.
 * make_layer_row_widget fills the fixed-height main line from left to right, lets
 * add_layer_sub_rows add what goes below it, and returns the finished row; the size helpers keep
 * thumbnails and row heights in step. State is left in object names and dynamic properties that
 * the restyling functions look up later. User actions leave in two ways: buttons post callbacks
 * from the inputs with the layer id, and the eye changes the check state of the list item.
 */
#include "ui/panels/layer_row_widget_p.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <utility>

#include "core/color/blend_if.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/rect.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "core/adjust/adjustment_metadata.h"
#include "ui/dialogs/click_modifier_recorder.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_decorations_p.h"
#include "ui/panels/layer_sub_rows_p.h"
#include "ui/panels/layer_thumbnails_p.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Looks the text up in the "QObject" translation context, since free functions have no tr() of
// their own. A translation filed under another context is not found.
QString tr_object(const char* text) { return QCoreApplication::translate("QObject", text); }

// Runs the callback on the next turn, dropped with the list.
template <typename Callback, typename... Args>
void post_callback(QObject* context, const Callback& callback, Args... args) {
    // Calling an empty std::function throws, so an input callback that was not supplied ends here
    // and the click does nothing.
    if (!callback) {
        return;
    }
    // The callback and its arguments are captured by value, because the button that posted them
    // may be gone when the timer fires. The delay also lets a callback rebuild the rows without
    // deleting a button that is still emitting its signal.
    QTimer::singleShot(0, context, [callback, args...] { callback(args...); });
}

void filter_by_list(QWidget* widget, LayerListWidget* list) {
    // A null list means the row was given some other parent; the row is still built, but its
    // events are not passed through a list.
    if (list != nullptr) {
        widget->installEventFilter(list);
    }
}

QString link_tooltip(bool vector_mask, bool linked) {
    if (vector_mask) {
        return linked ? tr_object("Layer and vector mask are linked. Click to unlink.")
                      : tr_object("Layer and vector mask are unlinked. Click to link.");
    }
    return linked ? tr_object("Layer and mask are linked. Click to unlink.")
                  : tr_object("Layer and mask are unlinked. Click to link.");
}

// Used both while the button is built and from its toggled handler, so the icon and tooltip cannot
// disagree about the link state.
void style_link_button(QToolButton* button, bool vector_mask, bool linked) {
    button->setIcon(simple_icon(linked ? QStringLiteral("link") : QStringLiteral("off")));
    button->setToolTip(link_tooltip(vector_mask, linked));
}

// Collects the texts for the blending badge, one for each setting that differs from the plain
// case. An empty result means that the row gets no such badge.
QStringList advanced_blending_entries(const Layer& layer) {
    QStringList entries;
    if (layer.channel_restriction_supported()) {
        // One bit per switched-off channel: a value of 5 has bits 1 and 4 set and gives the
        // entries for R and B.
        const unsigned bits = layer.restricted_channels();
        if (bits & 1u) entries << tr_object("R channel off");
        if (bits & 2u) entries << tr_object("G channel off");
        if (bits & 4u) entries << tr_object("B channel off");
    }
    // The raw block is looked for as well as the parsed setting, so that a block whose value
    // cannot be read still shows up as a plain "Knockout" entry. A parsed value other than 1 or 2
    // adds nothing.
    const bool has_knockout_block = std::any_of(layer.unknown_psd_blocks().begin(), layer.unknown_psd_blocks().end(),
                                                [](const UnknownPsdBlock& block) { return block.key == "knko"; });
    const std::optional<std::uint8_t> knockout = layer_knockout_setting(layer);
    if (knockout == 1) {
        entries << tr_object("Knockout Shallow");
    } else if (knockout == 2) {
        entries << tr_object("Knockout Deep");
    } else if (!knockout.has_value() && has_knockout_block) {
        entries << tr_object("Knockout");
    }
    const LayerStyle& style = layer.layer_style();
    if (style.layer_mask_hides_effects) entries << tr_object("Layer Mask Hides Effects on");
    if (style.vector_mask_hides_effects) entries << tr_object("Vector Mask Hides Effects on");
    if (style.blend_interior_elements) entries << tr_object("Blend Interior Effects as Group on");
    // Reversed compared with the three tests above: this option is reported when it is off.
    if (!style.blend_clipped_elements) entries << tr_object("Blend Clipped Layers as Group off");
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        // The first "tsly" block with a payload decides and ends the search; one with an empty
        // payload is passed over, which also keeps front() from being called on an empty
        // container.
        if (block.key == "tsly" && !block.payload.empty()) {
            if (block.payload.front() == 0) {
                entries << tr_object("Transparency Shapes Layer off");
            }
            break;
        }
    }
    // The settings are consulted only after a successful decode, and ranges that leave the
    // blending unchanged are not worth an entry.
    if (layer.blend_if_payload_status() == BlendIfPayloadStatus::decoded && !blend_if_is_identity(layer.blend_if())) {
        entries << tr_object("Blend If");
    }
    return entries;
}

QLabel* thumbnail_label(QWidget* parent, const char* name, int side, const QPixmap& pixmap) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // The label is two pixels larger than the pixmap's side, which leaves one pixel around the
    // centred image: a side of 28 gives a 30 by 30 label.
    label->setFixedSize(side + 2, side + 2);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(pixmap);
    return label;
}

// Reaches children at every depth, but only those that exist at the time of the call, so it has to
// run after the whole row has been built.
void set_mouse_tracking_everywhere(QWidget* root) {
    root->setAttribute(Qt::WA_MouseTracking, true);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_MouseTracking, true);
    }
}

}  // namespace

// Side of the square content image in pixels, without the two pixels that thumbnail_label adds.
// None gives 0, and the caller then creates no content label at all.
int layer_content_thumbnail_side(LayerThumbnailSize size) noexcept {
    switch (size) {
    case LayerThumbnailSize::None: return 0;
    case LayerThumbnailSize::Small: return 20;
    case LayerThumbnailSize::Medium: return 28;
    case LayerThumbnailSize::Large: return 48;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it is
    // treated like Medium.
    return 28;
}

int layer_mask_thumbnail_side(LayerThumbnailSize size) noexcept {
    // Masks stay visible when content thumbnails are turned off, so None falls back to 20, the
    // side used for Small, instead of 0.
    return size == LayerThumbnailSize::None ? 20 : layer_content_thumbnail_side(size);
}

// The heights depend on the thumbnail sides and on the vertical margins set in
// make_layer_row_widget. Compact Medium is an exact fit: 34 less two margins of 2 leaves 30, which
// is the 28 pixel image plus 2. Compact Large works out the same way, with 54 - 4 = 50 = 48 + 2.
// Raising a side or a margin therefore means raising the height too.
int layer_main_row_height(LayerThumbnailSize size, bool compact) noexcept {
    switch (size) {
    case LayerThumbnailSize::None:
    case LayerThumbnailSize::Small: return compact ? 26 : 36;
    case LayerThumbnailSize::Medium: return compact ? 34 : 44;
    case LayerThumbnailSize::Large: return compact ? 54 : 60;
    }
    return compact ? 34 : 44;
}

// Creates the row as a child of parent, which also serves as the context for posted callbacks. The
// handlers connected here keep the layer's id and not a reference to the layer, so they do not
// depend on that object staying in place. The item may be null, but otherwise it has to outlive
// the eye button, whose handler holds the plain pointer.
QWidget* make_layer_row_widget(const Layer& layer, QListWidgetItem* item, QWidget* parent,
                               const LayerRowInputs& inputs) {
    // Null when the parent is not a LayerListWidget. The list is used for event filtering and
    // handed on to the badge and sub-row helpers, while callbacks go through parent.
    auto* list = dynamic_cast<LayerListWidget*>(parent);
    const std::uint64_t id = layer.id();
    const bool folder = layer.kind() == LayerKind::group;
    // True only if the layer and all its ancestors are visible. It decides whether the labels and
    // the clipping and link buttons are enabled, and whether badges are dimmed.
    const bool shown = inputs.ancestors_visible && layer.visible();
    const std::uint16_t color_label = layer.color_label();
    // Values outside 1 to 11 count as no colour: they give neither tint nor strip, and the row is
    // not marked as tinted.
    const bool labelled = color_label >= 1 && color_label <= 11;

    // 1. The row and its main line.
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("layerRowWidget"));
    row->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setProperty("layerRowGroup", folder);
    row->setProperty("layerRowArtboard", layer_is_artboard(layer));
    // Rows start out unselected; restyle_layer_rows changes this once the item's selection
    // differs. Properties set before the first polish need no repolish.
    row->setProperty("layerRowSelected", false);
    row->setProperty("layerRowTinted", labelled && inputs.tint_whole_row);
    filter_by_list(row, list);
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* main_row = new QWidget(row);
    main_row->setObjectName(QStringLiteral("layerMainRow"));
    main_row->setFixedHeight(layer_main_row_height(inputs.thumbnail_size, inputs.compact_rows));
    main_row->setAutoFillBackground(false);
    filter_by_list(main_row, list);
    outer->addWidget(main_row);

    // 2. Colour label.
    if (labelled) {
        if (inputs.tint_whole_row) {
            auto* tint = new LayerRowColorTint(row, color_label);
            tint->setObjectName(QStringLiteral("layerRowColorTint"));
            tint->setGeometry(QRect(QPoint(0, 0), row->size()));
            // The tint is not part of the layout and would cover the main line if it were not
            // moved beneath its siblings.
            tint->lower();
            tint->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            tint->setFocusPolicy(Qt::NoFocus);
            // The geometry set above uses the row's size before any layout has run, so the tint
            // also watches the row's events, among them its resizes.
            row->installEventFilter(tint);
        }
        // The strip is made in both colour modes, in addition to the tint when the whole row is
        // coloured.
        auto* strip = new QWidget(main_row);
        strip->setObjectName(QStringLiteral("layerRowColorStrip"));
        strip->setProperty("layerColor",
                           QString::fromLatin1(layer_color_label_id(color_label).data(),
                                               static_cast<int>(layer_color_label_id(color_label).size())));
        strip->setAttribute(Qt::WA_StyledBackground, true);
        strip->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // Placed by hand, so it takes no room in the layout. It covers x 0 to 4, inside the left
        // margin of 6 set below, and the height is already final because setFixedHeight was
        // applied to main_row earlier.
        strip->setGeometry(0, 0, 4, main_row->height());
    }

    // 3. Eye, indent, disclosure, clipping badge, content thumbnail.
    auto* layout = new QHBoxLayout(main_row);
    const int vertical_margin = inputs.compact_rows ? 2 : 4;
    layout->setContentsMargins(6, vertical_margin, 8, vertical_margin);
    layout->setSpacing(4);

    auto* eye = new QToolButton(main_row);
    eye->setObjectName(QStringLiteral("layerVisibilityCheck"));
    eye->setFixedSize(22, 22);
    eye->setIconSize(QSize(20, 20));
    eye->setToolButtonStyle(Qt::ToolButtonIconOnly);
    eye->setCheckable(true);
    eye->setChecked(layer.visible());
    // Called directly because the toggled handler is connected only near the end of this function,
    // so setChecked above did not trigger it.
    update_layer_visibility_button(eye, layer.visible());
    // Depends on the ancestors alone, not on shown: the eye of a hidden layer has to stay
    // clickable, or the layer could not be shown again from its row.
    eye->setEnabled(inputs.ancestors_visible);
    filter_by_list(eye, list);
    layout->addWidget(eye, 0, Qt::AlignVCenter);

    // A negative depth is treated as 0, so the width below cannot shrink under 12 for a layer that
    // needs an indent.
    const int depth = std::max(inputs.depth, 0);
    if (inputs.depth > 0 || (inputs.document_has_folders && !folder)) {
        auto* indent = new LayerTreeIndentWidget(main_row, depth);
        indent->setObjectName(QStringLiteral("layerTreeIndent"));
        // A layer's indent includes the space that a folder spends on its disclosure button, so
        // both kinds line up. At depth 1 a folder has 16 - 4 = 12, then 4 of spacing and a 12 wide
        // button, ending at 28; a layer gets 16 + 12 = 28 at once. At depth 0 a folder needs no
        // indent and a layer gets 12.
        indent->setFixedWidth(inputs.document_has_folders && !folder ? 16 * depth + 12 : 16 * depth - 4);
        indent->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        indent->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        layout->addWidget(indent);
    }

    if (folder) {
        auto* disclosure = new QToolButton(main_row);
        disclosure->setObjectName(QStringLiteral("layerFolderDisclosureButton"));
        disclosure->setFixedSize(12, 20);
        disclosure->setCheckable(true);
        disclosure->setChecked(inputs.folder_expanded);
        disclosure->setArrowType(inputs.folder_expanded ? Qt::DownArrow : Qt::RightArrow);
        disclosure->setToolButtonStyle(Qt::ToolButtonIconOnly);
        disclosure->setToolTip(resolve_modifier_names(
            inputs.folder_expanded
                ? tr_object("Collapse folder (%ALT%-click includes nested folders, %CTRL%+%ALT%-click all folders)")
                : tr_object("Expand folder (%ALT%-click includes nested folders, %CTRL%+%ALT%-click all folders)")));
        // The clicked signal carries no keyboard modifiers, so a recorder watches the button's
        // events. The button is its parent and deletes it.
        disclosure->installEventFilter(new ClickModifierRecorder(disclosure));
        QObject::connect(disclosure, &QToolButton::clicked, row,
                         [disclosure, parent, id, callback = inputs.on_toggle_folder] {
                             const int modifiers = disclosure->property("velmorLastClickModifiers").toInt();
                             // Cleared after each use, so that a later click for which nothing was
                             // recorded reads 0 and toggles this folder alone, instead of reusing
                             // the previous modifiers.
                             disclosure->setProperty("velmorLastClickModifiers", QVariant());
                             const bool control = (modifiers & Qt::ControlModifier) != 0;
                             const bool alt = (modifiers & Qt::AltModifier) != 0;
                             // Ctrl widens the scope only together with Alt; Ctrl by itself still
                             // toggles just this folder.
                             const LayerFolderToggleScope scope = control && alt ? LayerFolderToggleScope::AllFolders
                                                                  : alt ? LayerFolderToggleScope::WithNestedFolders
                                                                        : LayerFolderToggleScope::ThisFolder;
                             post_callback(parent, callback, id, scope);
                         });
        layout->addWidget(disclosure);
    }

    const int s = layer_content_thumbnail_side(inputs.thumbnail_size);
    const int m = layer_mask_thumbnail_side(inputs.thumbnail_size);
    const bool content_shown = inputs.thumbnail_size != LayerThumbnailSize::None;
    if (inputs.clipped) {
        // As wide as the content label that follows it, which is s + 2, so Medium gives 30. With
        // no content thumbnail the badge is a 24 pixel square.
        const QSize size = content_shown ? QSize(s + 2, 24) : QSize(24, 24);
        auto* clip = new LayerRowFixedSizeButton(main_row, size);
        clip->setObjectName(QStringLiteral("layerClippingBadgeButton"));
        clip->setFixedSize(size);
        clip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        clip->setIcon(simple_icon(QStringLiteral("clip"), theme().layer_clip_badge));
        clip->setIconSize(QSize(20, 20));
        clip->setToolButtonStyle(Qt::ToolButtonIconOnly);
        clip->setFocusPolicy(Qt::NoFocus);
        clip->setToolTip(tr_object("Clipped to the layer below. Click to release."));
        clip->setEnabled(shown);
        filter_by_list(clip, list);
        QObject::connect(clip, &QToolButton::clicked, row,
                         [parent, id, callback = inputs.on_toggle_clipping] { post_callback(parent, callback, id); });
        layout->addWidget(clip);
    }

    const int width = inputs.document_size.width();
    const int height = inputs.document_size.height();
    // The crop function is optional and may itself return nothing. Its result shapes the default
    // content thumbnail and also decides further down whether the mask thumbnail is cropped.
    const std::optional<Rect> crop = inputs.thumbnail_crop ? inputs.thumbnail_crop(layer) : std::nullopt;
    if (content_shown) {
        // A supplied thumbnail function replaces the drawing done here and receives only the
        // layer, so size and crop are then its own concern.
        const QPixmap pixmap = inputs.content_thumbnail
                                   ? inputs.content_thumbnail(layer)
                                   : layer_content_thumbnail(layer, width, height, crop, true, s);
        QLabel* content = thumbnail_label(main_row, "layerContentThumbnail", s, pixmap);
        // Text layers and adjustment placeholders are left out, as the tooltip about editing
        // pixels would not describe them. The same goes for a pixel layer without a mask, where
        // there is nothing to switch back from.
        const bool plain_pixels = layer.kind() == LayerKind::pixel && !layer_is_text(layer) &&
                                  adjustment_placeholder_kind(layer).empty();
        content->setToolTip(
            tooltip_shown_as_typed(layer.mask().has_value() && plain_pixels
                                       ? tr_object("Layer pixels. Click to edit them instead of the mask.")
                                       : layer_content_thumbnail_tooltip(layer, true)));
        // Records the revision that this pixmap was made for, so that it can be compared with the
        // layer's later one.
        content->setProperty("velmorContentRevision", QVariant::fromValue<qulonglong>(layer.render_revision()));
        // The same property that update_layer_target_styles maintains; setting it here gives the
        // new row the right mark from the start.
        content->setProperty("layerTargetActive", inputs.content_target_active);
        content->setProperty("layerThumbnailSlot", !folder);
        filter_by_list(content, list);
        layout->addWidget(content);
    }

    // 4. Layer mask and vector mask, each with its link button.
    const auto add_link_button = [&](const char* name, bool vector_mask, bool linked,
                                     std::function<void(std::uint64_t, bool)> callback) {
        auto* button = new LayerRowFixedSizeButton(main_row, QSize(22, 24));
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(22, 24);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setCheckable(true);
        // Set before the toggled handler is connected, otherwise building a linked row would
        // report a change that nobody made.
        button->setChecked(linked);
        button->setText(QString());
        button->setIconSize(QSize(19, 19));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        style_link_button(button, vector_mask, linked);
        button->setEnabled(shown);
        filter_by_list(button, list);
        QObject::connect(button, &QToolButton::toggled, row,
                         [button, vector_mask, parent, id, callback = std::move(callback)](bool checked) {
                             // The button changes its look at once, while the callback follows on
                             // the next turn.
                             style_link_button(button, vector_mask, checked);
                             post_callback(parent, callback, id, checked);
                         });
        layout->addWidget(button);
    };
    if (layer.mask().has_value()) {
        add_link_button("layerMaskLinkButton", false, layer_mask_linked(layer), inputs.on_set_mask_linked);
        std::optional<Rect> mask_crop;
        if (crop.has_value()) {
            // A mask is cropped only when the content is, and to its own bounds within the
            // document. In a document 100 wide, a mask that starts at x 90 and is 40 wide is
            // cropped to x 90 to 100. A mask entirely outside leaves the crop unset instead of
            // passing an empty rectangle.
            const Rect inside = intersect_rect(layer.mask()->bounds, Rect{0, 0, width, height});
            if (!inside.empty()) {
                mask_crop = inside;
            }
        }
        const QPixmap pixmap = inputs.mask_thumbnail ? inputs.mask_thumbnail(layer)
                                                     : layer_mask_thumbnail(layer, width, height, mask_crop, m);
        QLabel* mask = thumbnail_label(main_row, "layerMaskThumbnail", m, pixmap);
        mask->setProperty("velmorMaskRevision", QVariant::fromValue<qulonglong>(layer.render_revision()));
        mask->setToolTip(resolve_modifier_names(tr_object(
            "Layer mask. Click to edit it with the paint tools, %ALT%-click to view it, Shift-click to disable it.")));
        mask->setProperty("layerTargetActive", inputs.mask_target_active);
        filter_by_list(mask, list);
        layout->addWidget(mask);
    }
    if (const LayerVectorMask* vector_mask = layer.vector_mask()) {
        // The vector mask stores the opposite sense, so it is negated to get the linked state that
        // the button and its callback use.
        add_link_button("layerVectorMaskLinkButton", true, !vector_mask->unlinked, inputs.on_set_vector_mask_linked);
        // The vector mask is given no crop, even where the layer mask beside it has one.
        QLabel* label = thumbnail_label(main_row, "layerVectorMaskThumbnail", m,
                                        layer_vector_mask_thumbnail(*vector_mask, width, height, std::nullopt, m));
        label->setProperty("velmorMaskRevision", QVariant::fromValue<qulonglong>(layer.render_revision()));
        label->setToolTip(resolve_modifier_names(
            tr_object("Vector mask. Click to edit its path with the pen and path tools, %CTRL%-click to load it as a "
                      "selection, %ALT%-click to view it, Shift-click to disable it.")));
        label->setProperty("layerTargetActive", inputs.vector_mask_target_active);
        filter_by_list(label, list);
        layout->addWidget(label);
    }

    // 5. Name and details, badges, lock strip.
    auto* text_column = new QVBoxLayout;
    text_column->setContentsMargins(0, 0, 0, 0);
    text_column->setSpacing(0);
    auto* name = new LayerRowElidingLabel(QString::fromStdString(layer.name()), main_row);
    name->setObjectName(QStringLiteral("layerRowName"));
    name->setTextFormat(Qt::PlainText);
    // Keeps room for a few letters and the ellipsis, so a deep indent or many badges cannot
    // squeeze the name away completely.
    name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("Www") + QChar(0x2026)));
    name->setEnabled(shown);
    filter_by_list(name, list);
    text_column->addWidget(name);
    auto* details = new LayerRowElidingLabel(layer_row_details_text(layer, inputs.clipped), main_row);
    details->setObjectName(QStringLiteral("layerRowDetails"));
    details->setTextFormat(Qt::PlainText);
    details->setProperty(kLayerRowDetailsClippedProperty, inputs.clipped);
    details->setEnabled(shown);
    filter_by_list(details, list);
    if (inputs.compact_rows) {
        // In compact rows the label remains as a hidden child of main_row outside any layout, so
        // finding it by name still works and it takes no height.
        details->hide();
    } else {
        auto* details_line = new QHBoxLayout;
        details_line->setContentsMargins(0, 0, 0, 0);
        details_line->setSpacing(3);
        details_line->addWidget(details, 1, Qt::AlignVCenter);
        text_column->addLayout(details_line);
    }
    // The stretch of 1 gives spare width to the text, while the badge box with 0 keeps to its
    // contents.
    layout->addLayout(text_column, 1);

    auto* badge_box = new QHBoxLayout;
    badge_box->setContentsMargins(0, 0, 0, 0);
    badge_box->setSpacing(3);
    // Adds one button to the badge box and returns it, so that the caller can set further
    // properties on it. The callback comes by reference but is copied into the click handler.
    const auto add_badge = [&](const char* object_name, const QString& icon, const QString& tooltip,
                               const LayerRowInputs::IdCallback& callback) {
        auto* badge = new LayerRowBadgeButton(main_row);
        badge->setObjectName(QString::fromLatin1(object_name));
        badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        badge->setToolButtonStyle(Qt::ToolButtonIconOnly);
        badge->setIcon(simple_icon(icon));
        badge->setIconSize(QSize(16, 16));
        badge->setFixedSize(20, 20);
        badge->setFocusPolicy(Qt::NoFocus);
        badge->setToolTip(tooltip_shown_as_typed(tooltip));
        // Badges on a hidden layer are only marked as dimmed and not disabled, unlike the clipping
        // and link buttons, so they still respond to clicks.
        badge->setProperty(kLayerRowBadgeDimmedProperty, !shown);
        filter_by_list(badge, list);
        QObject::connect(badge, &QToolButton::clicked, row,
                         [parent, id, callback] { post_callback(parent, callback, id); });
        badge_box->addWidget(badge);
        return badge;
    };
    if (const QStringList blending = advanced_blending_entries(layer); !blending.isEmpty()) {
        add_badge("layerBlendingBadgeButton", QStringLiteral("badge-blending"),
                  tr_object("Advanced blending: %1. Click to open Blending Options.")
                      .arg(blending.join(QStringLiteral(", "))),
                  inputs.on_edit_layer_style);
    }
    if (layer.layer_style().effect_count() > 0) {
        add_badge("layerFxBadgeButton", QStringLiteral("badge-fx"), tr_object("Layer styles. Click to edit them."),
                  inputs.on_edit_layer_style);
    }
    if (layer_is_smart_object(layer)) {
        const bool external = smart_object_lock_reason(layer) == "external";
        QToolButton* badge =
            add_badge("layerSmartObjectBadgeButton",
                      external ? QStringLiteral("smart-object-linked") : QStringLiteral("smart-object"),
                      external ? tr_object("Linked smart object. Click to open the linked file.")
                               : tr_object("Smart object. Click to edit its contents."),
                      inputs.on_open_smart_object);
        // Tells the linked from the embedded case, since both kinds of badge share one object
        // name.
        badge->setProperty("smartObjectLinked", external);
    }
    const bool fill_layer = layer_is_fill_layer(layer);
    if (fill_layer) {
        // Fill is tested first, so a layer that counts as both a fill layer and a vector shape
        // gets only the fill badge. Both badges lead to the same callback.
        add_badge("layerFillBadgeButton", QStringLiteral("badge-fill"),
                  tr_object("Fill layer. Click to edit its fill settings."), inputs.on_edit_shape_appearance);
    } else if (layer_is_vector_shape(layer)) {
        add_badge("layerVectorBadgeButton", QStringLiteral("badge-vector"),
                  tr_object("Vector shape layer. Click to edit its appearance."), inputs.on_edit_shape_appearance);
    }
    if (inputs.linked) {
        add_badge("layerLinkBadgeButton", QStringLiteral("link"),
                  tr_object("Linked layer. Click to select the layers linked to it."), inputs.on_select_linked_layers);
    }
    layout->addLayout(badge_box, 0);

    auto* strip = new LayerRowLockStrip(main_row);
    strip->setObjectName(QStringLiteral("layerLockStrip"));
    strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Each badge changes the width the strip needs, so the layout is notified and the badges are
    // placed again after every addition.
    const auto add_lock_badge = [&](QLabel* badge) {
        strip->badges.push_back(badge);
        strip->updateGeometry();
        strip->place_badges();
    };
    if (inputs.is_background) {
        // The badge posts its own click to the next turn.
        QLabel* badge = make_layer_lock_badge(0, false, strip, list, inputs.on_make_ordinary_layer);
        badge->setProperty("layerBackgroundBadge", true);
        // The hand cursor appears only if a click can lead to something.
        if (inputs.on_make_ordinary_layer) {
            badge->setCursor(Qt::PointingHandCursor);
        }
        badge->setToolTip(tr_object("Background: it stays at the bottom of the stack, with no transparency or layer "
                                    "styles. Click to make it an ordinary layer."));
        add_lock_badge(badge);
    }
    const unsigned own = layer_lock_flags(layer);
    // A lock applies whether it is set on the layer or comes from a folder above it.
    const unsigned effective = inputs.inherited_lock_flags | own;
    QStringList lock_texts;
    int lock_badges = 0;
    bool all_inherited = true;
    for (const unsigned bit : {1u, 2u, 4u, 8u}) {
        // A background row shows bit 2 at most, next to its own background badge, so it can never
        // reach the two lock badges that call for a summary.
        if ((effective & bit) == 0 || (inputs.is_background && bit != 2u)) {
            continue;
        }
        // A lock counts as inherited only if the layer does not set it too. With inherited flags 3
        // and own flags 1, bit 1 is the layer's own and bit 2 is inherited, so two badges are
        // added and all_inherited ends up false.
        const bool inherited = (inputs.inherited_lock_flags & bit) != 0 && (own & bit) == 0;
        all_inherited = all_inherited && inherited;
        add_lock_badge(make_layer_lock_badge(bit, inherited, strip, list, {}));
        lock_texts << layer_lock_flag_tooltip(bit, inherited);
        ++lock_badges;
    }
    // One summary badge can stand for several locks, with their tooltips joined one per line. The
    // background badge is not part of this count.
    if (lock_badges >= 2) {
        QLabel* summary = make_layer_lock_badge(7, all_inherited, strip, list, {});
        summary->setObjectName(QStringLiteral("layerLockSummaryBadge"));
        summary->setToolTip(lock_texts.join(QLatin1Char('\n')));
        // The summary starts hidden and is kept apart from strip->badges; the strip is told of it
        // before its size and placement are worked out again.
        summary->hide();
        strip->summary_badge = summary;
        strip->updateGeometry();
        strip->place_badges();
    }
    if (strip->badges.empty()) {
        // The strip has not been added to the layout yet, so a row without locks can drop it and
        // keep no empty gap for it.
        delete strip;
    } else {
        // Lets the strip see events of the main line, such as resizes, and not just its own.
        main_row->installEventFilter(strip);
        layout->addWidget(strip, 0, Qt::AlignVCenter);
    }

    // 6. The eye writes the item's check state; the list's item handling applies it.
    QObject::connect(eye, &QToolButton::toggled, row, [eye, item](bool checked) {
        update_layer_visibility_button(eye, checked);
        const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
        // Writing the check state makes the list report a changed item, so it is written only if
        // it differs. This keeps an eye that is merely being brought in line with its item from
        // reporting a second change.
        if (item != nullptr && item->checkState() != state) {
            item->setData(Qt::CheckStateRole, state);
        }
    });

    // 7. Smart filters, then layer effects.
    add_layer_sub_rows(row, outer, layer, list, parent, inputs);

    // Has to stay the last step: the sub-rows were only just added, and a widget created after
    // this call would not get mouse tracking.
    set_mouse_tracking_everywhere(row);
    return row;
}

}  // namespace velmor::ui

// The Customize Tool Palette dialog: a tree of the palette's tools beside the
// layout, scrolling, button and palette-bottom choices with a live preview,
// and a second tab for the Layers panel's footer buttons and row display.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

#include "ui/dialogs/dialog_utils.h"
#include "ui/panels/layer_thumbnail_size_tokens.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/tools/tool_palette_customize_dialog.h"

namespace velmor::ui {

namespace {

// Holds the tool or button id on tree and list items. Cluster headings and group rows carry none,
// as only single tools can be hidden.
constexpr int kIdRole = Qt::UserRole;
// The values kept in hidden_footer_items. Their order must match the check boxes listed in
// build_tools_tab, which are paired with them by index.
constexpr std::array<const char*, 3> kBottomTokens{"colors", "quick_mask", "screen_mode"};
constexpr const char* kDialogSizeKey = "toolPalette/customizeDialogSize";

// Looks texts up in the main window's translation context, so context, text and disambiguation
// must all match the entries there.
[[nodiscard]] QString window_tr(const char* text, const char* disambiguation = nullptr) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text, disambiguation);
}

// Heading rows draw their branch indicator in their bottom band only.
class ToolPaletteCustomizeTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Rows under a heading are drawn as usual. A heading row is taller than its text and the text
    // sits at its bottom, so the indicator is drawn only beside the text line and not in the
    // middle of the row.
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override {
        if (index.parent().isValid()) {
            QTreeWidget::drawBranches(painter, rect, index);
            return;
        }
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        const int line = QFontMetrics(font).height();
        // QRect::bottom() is the last pixel row inside the rectangle, hence the + 1. With a row
        // from 0 to 33 and a line of 16, the band starts at 33 - 16 + 1 = 18 and ends at 33. The
        // intersection keeps it inside a row lower than the line.
        const QRect band = QRect(rect.left(), rect.bottom() - line + 1, rect.width(), line).intersected(rect);
        QTreeWidget::drawBranches(painter, band, index);
    }
};

// Gives the cluster headings, which are the rows without a parent, the secondary text color. The
// color is asked from the theme at each paint instead of being stored.
class HeadingColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.parent().isValid()) {
            option->palette.setColor(QPalette::Text, theme().text_secondary);
        }
    }
};

// Shows the shortcut text in the secondary color with a 12 pixel gap at the right edge, while the
// row background still reaches across the whole cell.
class ShortcutColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The extra 12 pixels are the gap that paint() cuts off the text rectangle. The two numbers
    // must change together, or the shortcut text gets too little room.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(12, 0);
    }

    // Draws the cell twice: first the full background without text, then the text in a narrower
    // rectangle. Narrowing a single pass would also cut the background short.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // An option without a widget falls back to the application style.
        QStyle* style = base.widget != nullptr ? base.widget->style() : QApplication::style();
        QStyleOptionViewItem background = base;
        background.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, base.widget);
        QStyleOptionViewItem text = base;
        // A cell reaching from 0 to 99 gets its text between 0 and 87.
        text.rect.setRight(text.rect.right() - 12);
        text.backgroundBrush = Qt::NoBrush;
        // The first pass has already painted focus, hover and selection over the full cell;
        // keeping these states would paint them again in the narrower rectangle.
        text.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Selected);
        style->drawControl(QStyle::CE_ItemViewItem, &text, painter, base.widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Text, theme().text_secondary);
    }
};

// Falls back to the first entry when no entry holds the value, so the order in which a combo is
// filled also decides its fallback. Changing the index emits currentIndexChanged, which the
// callers must expect.
void select_item_data(QComboBox* box, const QVariant& value) {
    for (int index = 0; index < box->count(); ++index) {
        if (box->itemData(index) == value) {
            box->setCurrentIndex(index);
            return;
        }
    }
    box->setCurrentIndex(0);
}

void add_icon_size_entries(QComboBox* box) {
    constexpr std::array<ToolbarIconSize, 5> sizes{ToolbarIconSize::Smallest, ToolbarIconSize::Small,
                                                   ToolbarIconSize::Normal, ToolbarIconSize::Bigger,
                                                   ToolbarIconSize::Biggest};
    for (const ToolbarIconSize size : sizes) {
        // The entry holds the token and not the enum value; collect_choice turns it back with
        // toolbar_icon_size_from_token.
        box->addItem(toolbar_icon_size_label(size), toolbar_icon_size_token(size));
    }
}

// Everything the dialog's reactions share while it runs.
class CustomizeDialog {
public:
    // The order of the steps matters: fill_tree needs the tree and the heading font from build(),
    // load_choice needs the rows from fill_tree, and the reactions are connected last so that the
    // first load triggers none of them. The catalog is held by reference and must outlive the
    // dialog.
    CustomizeDialog(QWidget* parent, const ToolPaletteCatalog& catalog, const ToolPaletteDialogChoice& current,
                    std::function<void(ToolbarIconSize)> footer_size_changed)
        : dialog_(parent), catalog_(catalog), start_(current), footer_size_changed_(std::move(footer_size_changed)) {
        build();
        fill_tree();
        load_choice(start_);
        tree_->resizeColumnToContents(1);
        connect_reactions();
    }

    std::optional<ToolPaletteDialogChoice> run(ToolPaletteCustomizeTab tab);

private:
    // Ties a tree row to its catalog slot. The tree owns the item, and the slot points into the
    // catalog.
    struct SlotRow {
        QTreeWidgetItem* item = nullptr;
        const ToolPaletteCatalogSlot* slot = nullptr;
    };

    // The first call derives the bold font and later calls reuse it. fill_tree takes the same font
    // for the cluster headings, which works because build() has made its headings by then.
    QLabel* heading(const QString& text) {
        auto* label = new QLabel(text);
        if (!heading_font_) {
            QFont font = label->font();
            font.setWeight(QFont::Bold);
            heading_font_ = font;
        }
        label->setFont(*heading_font_);
        return label;
    }
    QCheckBox* check(const QString& text, const char* name) {
        auto* box = new QCheckBox(text);
        box->setObjectName(QLatin1String(name));
        return box;
    }
    // The box has no parent yet; the layout it is added to hands it to the page.
    QComboBox* combo(const char* name) {
        auto* box = new QComboBox;
        box->setObjectName(QLatin1String(name));
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return box;
    }

    void build();
    QWidget* build_tools_tab();
    QWidget* build_layers_tab();
    void fill_tree();
    void connect_reactions();
    void load_choice(const ToolPaletteDialogChoice& choice);
    [[nodiscard]] ToolPaletteDialogChoice collect_choice() const;
    void refresh_preview();
    void load_footer_list(const ToolPaletteCustomization& customization);
    [[nodiscard]] ToolPaletteCustomization collect_footer_state() const;
    void sync_preset_combo();
    void choose_preset();
    void move_footer_row(int step);
    void update_move_buttons();
    void update_arrow_options();

    QDialog dialog_;
    const ToolPaletteCatalog& catalog_;
    // The choice the dialog opened with. It stays unchanged through Reset, supplies the hidden ids
    // that have no control here, and gives the footer icon size to restore on cancel.
    const ToolPaletteDialogChoice start_;
    // May be empty, so it is checked before use.
    std::function<void(ToolbarIconSize)> footer_size_changed_;
    // True while code fills the controls. It holds back the preview and the preset combo, which
    // would otherwise react to each single tick and read a half-filled dialog.
    bool loading_ = false;
    std::optional<QFont> heading_font_;
    std::vector<SlotRow> slot_rows_;
    // Ids that got a row from the catalog. An id outside this list was not offered to the user, so
    // its absence from the ticks says nothing about it. known_buttons_ does the same for the
    // footer.
    QStringList known_tools_;
    QStringList known_buttons_;
    std::vector<std::pair<QString, QCheckBox*>> bottom_boxes_;

    QTabWidget* tabs_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QRadioButton* one_column_ = nullptr;
    QRadioButton* two_columns_ = nullptr;
    QCheckBox* ungroup_ = nullptr;
    QCheckBox* separators_ = nullptr;
    QCheckBox* wheel_scroll_ = nullptr;
    QCheckBox* scroll_arrows_ = nullptr;
    QCheckBox* expand_button_ = nullptr;
    QComboBox* icon_size_ = nullptr;
    QComboBox* flyout_open_ = nullptr;
    ToolPalettePreview* preview_ = nullptr;
    QComboBox* preset_ = nullptr;
    QComboBox* footer_size_ = nullptr;
    QListWidget* buttons_ = nullptr;
    QPushButton* move_up_ = nullptr;
    QPushButton* move_down_ = nullptr;
    QCheckBox* compact_ = nullptr;
    QCheckBox* tooltips_ = nullptr;
    QCheckBox* show_fill_ = nullptr;
    QComboBox* row_color_ = nullptr;
    QComboBox* thumbnail_size_ = nullptr;
    QComboBox* thumbnail_display_ = nullptr;
    QPushButton* reset_ = nullptr;
};

// Creates the widgets only; their values come from load_choice. OK and Cancel just end the dialog,
// and run() decides what the result means.
void CustomizeDialog::build() {
    dialog_.setObjectName(QStringLiteral("toolPaletteCustomizeDialog"));
    auto* outer = new QVBoxLayout(&dialog_);
    QVBoxLayout* body =
        install_dark_dialog_chrome(dialog_, outer, QObject::tr("Customize Tool Palette"), DialogChromeCloseMode::Close);
    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("toolPaletteCustomizeTabs"));
    tabs_->addTab(build_tools_tab(), QObject::tr("Tools"));
    tabs_->addTab(build_layers_tab(), QObject::tr("Layers Panel"));
    body->addWidget(tabs_, 1);
    body->addSpacing(4);

    auto* row = new QHBoxLayout;
    reset_ = new QPushButton(QObject::tr("Reset to Default"));
    reset_->setObjectName(QStringLiteral("toolPaletteCustomizeResetButton"));
    // Keeps the button from taking the Enter key as the dialog's default button, which would reset
    // the choices where the user expects OK.
    reset_->setAutoDefault(false);
    row->addWidget(reset_);
    row->addStretch(1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->setObjectName(QStringLiteral("toolPaletteCustomizeButtonBox"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog_, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    row->addWidget(box);
    auto* grip = new VisibleSizeGrip(&dialog_);
    grip->setObjectName(QStringLiteral("toolPaletteCustomizeSizeGrip"));
    row->addWidget(grip, 0, Qt::AlignBottom);
    body->addLayout(row);
}

QWidget* CustomizeDialog::build_tools_tab() {
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    auto* hint = new QLabel(QObject::tr("Tick the tools to show. Hidden tools keep their shortcuts."));
    hint->setObjectName(QStringLiteral("toolPaletteCustomizeHint"));
    hint->setWordWrap(true);
    left->addWidget(hint);
    tree_ = new ToolPaletteCustomizeTree;
    tree_->setObjectName(QStringLiteral("toolPaletteCustomizeTree"));
    tree_->setColumnCount(2);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    // Rows act through their tick boxes alone, so there is nothing to select.
    tree_->setSelectionMode(QAbstractItemView::NoSelection);
    tree_->setFocusPolicy(Qt::StrongFocus);
    tree_->setIconSize(QSize(16, 16));
    // Heading rows are higher than tool rows; uniform heights would give all rows the same one.
    tree_->setUniformRowHeights(false);
    tree_->header()->setStretchLastSection(false);
    // The name column takes the spare width, while the shortcut column is as wide as its longest
    // text plus the delegate's gap.
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // The view does not take ownership of its delegates, so the tree is given as their parent to
    // delete them.
    tree_->setItemDelegateForColumn(0, new HeadingColumnDelegate(tree_));
    tree_->setItemDelegateForColumn(1, new ShortcutColumnDelegate(tree_));
    tree_->setMinimumSize(340, 200);
    left->addWidget(tree_, 1);
    columns->addLayout(left, 1);
    columns->addSpacing(8);

    auto* middle = new QVBoxLayout;
    middle->addWidget(heading(QObject::tr("Layout")));
    // The two radio buttons exclude each other because they end up on the same page. Only
    // two_columns_ is read and connected later.
    one_column_ = new QRadioButton(QObject::tr("One column"));
    one_column_->setObjectName(QStringLiteral("toolPaletteOneColumnRadio"));
    two_columns_ = new QRadioButton(QObject::tr("Two columns, tools side by side"));
    two_columns_->setObjectName(QStringLiteral("toolPaletteTwoColumnsRadio"));
    middle->addWidget(one_column_);
    middle->addWidget(two_columns_);
    middle->addSpacing(6);
    ungroup_ = check(QObject::tr("No tool groups: every tool gets its own button"), "toolPaletteUngroupToolsCheck");
    separators_ = check(QObject::tr("Show separators between tool groups"), "toolPaletteShowSeparatorsCheck");
    wheel_scroll_ =
        check(QObject::tr("Mouse wheel scrolls the palette when it overflows"), "toolPaletteWheelScrollCheck");
    middle->addWidget(ungroup_);
    middle->addWidget(separators_);
    middle->addWidget(wheel_scroll_);
    auto* wheel_hint = new QLabel(QObject::tr("Otherwise the > arrow opens more columns."));
    wheel_hint->setObjectName(QStringLiteral("toolPaletteWheelScrollHint"));
    wheel_hint->setIndent(22);
    middle->addWidget(wheel_hint);
    auto* arrows = new QVBoxLayout;
    arrows->setContentsMargins(22, 0, 0, 0);
    scroll_arrows_ = check(QObject::tr("Show the up and down scroll arrows"), "toolPaletteShowScrollArrowsCheck");
    expand_button_ = check(QObject::tr("Show the > arrow that opens more columns"), "toolPaletteShowExpandButtonCheck");
    arrows->addWidget(scroll_arrows_);
    arrows->addWidget(expand_button_);
    middle->addLayout(arrows);
    middle->addSpacing(10);
    middle->addWidget(heading(QObject::tr("Buttons")));
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    icon_size_ = combo("toolPaletteIconSizeCombo");
    icon_size_->setToolTip(window_tr("Size of the tool palette's icons and buttons, relative to the interface scale."));
    add_icon_size_entries(icon_size_);
    form->addRow(window_tr("Toolbar icon size:"), icon_size_);
    flyout_open_ = combo("toolPaletteFlyoutOpenCombo");
    flyout_open_->setToolTip(
        window_tr("How a tool group's menu opens: press and hold its button, click it, or rest the pointer on it."));
    for (const ToolFlyoutOpenMode mode :
         {ToolFlyoutOpenMode::Hold, ToolFlyoutOpenMode::Click, ToolFlyoutOpenMode::Hover}) {
        flyout_open_->addItem(tool_flyout_open_mode_label(mode), tool_flyout_open_mode_token(mode));
    }
    form->addRow(window_tr("Open tool groups on:"), flyout_open_);
    middle->addLayout(form);
    middle->addSpacing(10);
    middle->addWidget(heading(QObject::tr("Bottom of the palette")));
    // Same order as kBottomTokens: color swatches, quick mask, screen mode. Swapping two rows in
    // only one of the arrays would make a box hide the wrong item.
    const std::array<std::pair<QString, const char*>, 3> bottoms{{
        {QObject::tr("Color swatches"), "toolPaletteShowColorsCheck"},
        {QObject::tr("Quick Mask button"), "toolPaletteShowQuickMaskCheck"},
        {QObject::tr("Screen mode button"), "toolPaletteShowScreenModeCheck"},
    }};
    for (std::size_t index = 0; index < bottoms.size(); ++index) {
        QCheckBox* box = check(bottoms[index].first, bottoms[index].second);
        middle->addWidget(box);
        // The token is kept beside its box, so loading and collecting need no lookup by name.
        bottom_boxes_.emplace_back(QLatin1String(kBottomTokens[index]), box);
    }
    middle->addStretch(1);
    columns->addLayout(middle, 0);
    columns->addSpacing(8);

    auto* right = new QVBoxLayout;
    right->addWidget(heading(QObject::tr("Preview")));
    preview_ = new ToolPalettePreview(&catalog_, page);
    right->addWidget(preview_, 1, Qt::AlignLeft);
    columns->addLayout(right, 0);
    return page;
}

// Lists one row per catalog footer button, all ticked and in catalog order; load_footer_list later
// brings order and ticks in line with the record.
QWidget* CustomizeDialog::build_layers_tab() {
    auto* page = new QWidget;
    auto* columns = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    left->addWidget(heading(QObject::tr("Buttons")));
    auto* hint = new QLabel(
        QObject::tr("Tick the buttons the Layers panel shows, and drag them or use Move Up and Move Down to set their "
                    "order. Hidden buttons' commands stay in the menus."));
    hint->setWordWrap(true);
    left->addWidget(hint);
    auto* preset_row = new QHBoxLayout;
    auto* preset_label = new QLabel(QObject::tr("Preset:"));
    preset_ = combo("layerFooterPresetCombo");
    for (const LayerFooterPreset preset : kLayerFooterPresets) {
        preset_->addItem(layer_footer_preset_label(preset), layer_footer_preset_token(preset));
    }
    // The token matches none of the presets, so picking this entry leaves the list as it is.
    // sync_preset_combo selects it when the arrangement matches no preset.
    preset_->addItem(QObject::tr("Custom", "Layers buttons preset: the user's own arrangement"),
                     QStringLiteral("custom"));
    preset_label->setBuddy(preset_);
    preset_row->addWidget(preset_label);
    preset_row->addWidget(preset_);
    preset_row->addSpacing(16);
    auto* size_label = new QLabel(QObject::tr("Icon size:"));
    footer_size_ = combo("layerFooterIconSizeCombo");
    footer_size_->setToolTip(QObject::tr("Size of the Layers panel's buttons, relative to the interface scale."));
    add_icon_size_entries(footer_size_);
    size_label->setBuddy(footer_size_);
    preset_row->addWidget(size_label);
    preset_row->addWidget(footer_size_);
    preset_row->addStretch(1);
    left->addLayout(preset_row);

    auto* list_row = new QHBoxLayout;
    buttons_ = new QListWidget;
    buttons_->setObjectName(QStringLiteral("layerFooterButtonsList"));
    buttons_->setIconSize(QSize(20, 20));
    buttons_->setSelectionMode(QAbstractItemView::SingleSelection);
    buttons_->setDragDropMode(QAbstractItemView::InternalMove);
    buttons_->setDefaultDropAction(Qt::MoveAction);
    for (const LayerFooterCatalogButton& button : catalog_.footer_buttons) {
        auto* item = new QListWidgetItem(button.icon, button.label, buttons_);
        item->setData(kIdRole, button.id);
        // The drop flag is left out on purpose of the drag: a row can land between others but not
        // on top of one, which would overwrite that row.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        item->setCheckState(Qt::Checked);
        known_buttons_.push_back(button.id);
    }
    list_row->addWidget(buttons_, 1);
    auto* move_column = new QVBoxLayout;
    move_up_ = new QPushButton(QObject::tr("Move Up"));
    move_up_->setObjectName(QStringLiteral("layerFooterOrderUpButton"));
    move_up_->setAutoDefault(false);
    move_down_ = new QPushButton(QObject::tr("Move Down"));
    move_down_->setObjectName(QStringLiteral("layerFooterOrderDownButton"));
    move_down_->setAutoDefault(false);
    move_column->addWidget(move_up_);
    move_column->addWidget(move_down_);
    move_column->addStretch(1);
    list_row->addLayout(move_column);
    left->addLayout(list_row, 1);
    columns->addLayout(left, 1);
    columns->addSpacing(12);

    auto* right = new QVBoxLayout;
    right->addWidget(heading(QObject::tr("Rows", "Layers panel rows heading")));
    compact_ = check(QObject::tr("Compact rows: no blend mode and opacity line"), "layerRowsCompactCheck");
    tooltips_ = check(QObject::tr("Show row tooltips"), "layerRowsTooltipsCheck");
    tooltips_->setToolTip(
        QObject::tr("The tip that names the layer, its opacity and its locks when the pointer rests on a row."));
    show_fill_ = check(QObject::tr("Show Fill field"), "layerRowsShowFillCheck");
    show_fill_->setToolTip(
        QObject::tr("The Fill field beside Opacity, above the layer list. Without it the blend "
                    "mode and Opacity fit on one line in a narrow panel."));
    right->addWidget(compact_);
    right->addWidget(tooltips_);
    right->addWidget(show_fill_);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 4, 0, 0);
    row_color_ = combo("layerRowColorCombo");
    row_color_->setToolTip(
        QObject::tr("How a layer's color label shows: a strip at the row's left edge, or a tint over the whole row."));
    row_color_->addItem(QObject::tr("Strip", "layer color label shown as a strip"), QStringLiteral("strip"));
    row_color_->addItem(QObject::tr("Whole row", "layer color label tints the whole row"), QStringLiteral("whole_row"));
    form->addRow(QObject::tr("Row color:"), row_color_);
    thumbnail_size_ = combo("layerThumbnailSizeCombo");
    // The entries hold the tokens that layer_thumbnail_size_from_token reads back in
    // collect_choice.
    for (const auto& [text, token] : std::array<std::pair<const char*, const char*>, 4>{
             {{"None", "none"}, {"Small", "small"}, {"Medium", "medium"}, {"Large", "large"}}}) {
        thumbnail_size_->addItem(window_tr(text), QLatin1String(token));
    }
    form->addRow(QObject::tr("Thumbnail size:"), thumbnail_size_);
    thumbnail_display_ = combo("layerThumbnailDisplayCombo");
    // The data is a plain bool, true for the layer's content, and matches
    // zoom_thumbnails_to_content directly.
    thumbnail_display_->addItem(window_tr("Layer Content"), true);
    thumbnail_display_->addItem(window_tr("Whole Document"), false);
    form->addRow(QObject::tr("Thumbnail display:"), thumbnail_display_);
    right->addLayout(form);
    right->addStretch(1);
    columns->addLayout(right, 0);
    return page;
}

// Builds three levels: cluster headings, one row per slot, and under a grouped slot one row per
// tool. On the way it records the slot rows and the known tool ids that loading and collecting
// work from.
void CustomizeDialog::fill_tree() {
    for (const ToolPaletteCatalogCluster& cluster : catalog_.clusters) {
        auto* head = new QTreeWidgetItem(tree_);
        head->setText(0, cluster.title.toUpper());
        // Without the tick and selection flags a heading is a plain label that can still be
        // folded.
        head->setFlags(Qt::ItemIsEnabled);
        head->setFirstColumnSpanned(true);
        if (heading_font_) {
            head->setFont(0, *heading_font_);
            // Leaves 18 pixels of space above the text, which is aligned to the bottom.
            // ToolPaletteCustomizeTree::drawBranches relies on this arrangement.
            head->setSizeHint(0, QSize(0, QFontMetrics(*heading_font_).height() + 18));
        }
        head->setTextAlignment(0, Qt::AlignLeft | Qt::AlignBottom);
        for (const ToolPaletteCatalogSlot& slot : cluster.tool_slots) {
            // An empty slot gets no row, and front() below needs at least one tool.
            if (slot.tools.isEmpty()) {
                continue;
            }
            const ToolPaletteCatalogTool& first = slot.tools.front();
            auto* row = new QTreeWidgetItem(head);
            row->setText(0, slot.grouped ? slot.label : first.text);
            row->setIcon(0, first.icon);
            row->setText(1, slot.shortcut);
            row->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
            if (slot.grouped) {
                // A group's tick is worked out from its children: all ticked gives a tick, none an
                // empty box, two of three a partial one. That is why no state is set on the group
                // row and ticking it ticks its children.
                row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsAutoTristate);
                for (const ToolPaletteCatalogTool& tool : slot.tools) {
                    auto* child = new QTreeWidgetItem(row);
                    child->setText(0, tool.text);
                    child->setIcon(0, tool.icon);
                    child->setText(1, tool.shortcut);
                    child->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
                    child->setData(0, kIdRole, tool.id);
                    child->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                    child->setCheckState(0, Qt::Checked);
                    known_tools_.push_back(tool.id);
                }
            } else {
                // A slot that is not a group is represented by its first tool alone, so the id
                // sits on the slot row itself.
                row->setData(0, kIdRole, first.id);
                row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
                row->setCheckState(0, Qt::Checked);
                known_tools_.push_back(first.id);
            }
            // The pointer refers to the catalog's own list entry and not to a copy, so it holds as
            // long as the catalog does.
            slot_rows_.push_back({row, &slot});
        }
        head->setExpanded(true);
    }
}

// Puts a whole choice into the controls. It runs once from the constructor, before the reactions
// are connected, and again for each Reset, when they are live.
void CustomizeDialog::load_choice(const ToolPaletteDialogChoice& choice) {
    loading_ = true;
    const ToolPaletteCustomization& custom = choice.customization;
    for (const SlotRow& row : slot_rows_) {
        if (row.slot->grouped) {
            int hidden = 0;
            for (int index = 0; index < row.item->childCount(); ++index) {
                QTreeWidgetItem* child = row.item->child(index);
                const bool hide = custom.hidden_tools.contains(child->data(0, kIdRole).toString());
                child->setCheckState(0, hide ? Qt::Unchecked : Qt::Checked);
                hidden += hide ? 1 : 0;
            }
            // Opens a group only when some but not all of its tools are hidden, so a mixed state
            // is visible at once. With three tools, one or two hidden open it; none or three leave
            // it closed.
            row.item->setExpanded(hidden > 0 && hidden < row.item->childCount());
        } else {
            row.item->setCheckState(
                0, custom.hidden_tools.contains(row.item->data(0, kIdRole).toString()) ? Qt::Unchecked : Qt::Checked);
        }
    }
    (custom.two_columns ? two_columns_ : one_column_)->setChecked(true);
    wheel_scroll_->setChecked(custom.wheel_scroll);
    ungroup_->setChecked(custom.ungroup_tools);
    separators_->setChecked(custom.show_separators);
    expand_button_->setChecked(custom.show_expand_button);
    scroll_arrows_->setChecked(custom.show_scroll_arrows);
    load_footer_list(custom);
    // Reads the arrangement back from the list, so the list must be filled first.
    sync_preset_combo();
    for (const auto& [token, box] : bottom_boxes_) {
        box->setChecked(!custom.hidden_footer_items.contains(token));
    }
    select_item_data(icon_size_, toolbar_icon_size_token(choice.tool_icon_size));
    select_item_data(flyout_open_, tool_flyout_open_mode_token(choice.flyout_open_mode));
    // This combo's reaction does not look at loading_, so a Reset also reports the default size to
    // the caller at once.
    select_item_data(footer_size_, toolbar_icon_size_token(choice.layer_footer_icon_size));
    compact_->setChecked(choice.layer_row_options.compact_rows);
    tooltips_->setChecked(choice.layer_row_options.row_tooltips);
    show_fill_->setChecked(choice.layer_row_options.show_fill);
    select_item_data(row_color_, choice.layer_row_options.row_color_mode == LayerRowOptions::RowColorMode::WholeRow
                                     ? QStringLiteral("whole_row")
                                     : QStringLiteral("strip"));
    select_item_data(thumbnail_size_, layer_thumbnail_size_token(choice.layer_thumbnail_size));
    select_item_data(thumbnail_display_, choice.zoom_thumbnails_to_content);
    loading_ = false;
    // The flag must be cleared before this call, which then draws the preview once for the whole
    // choice.
    refresh_preview();
}

// Builds a complete choice from the controls without changing them. The preview calls it after
// each relevant change, and run() calls it once more for the result.
ToolPaletteDialogChoice CustomizeDialog::collect_choice() const {
    ToolPaletteDialogChoice choice;
    ToolPaletteCustomization& custom = choice.customization;
    custom.hidden_footer_buttons.clear();
    for (const SlotRow& row : slot_rows_) {
        if (row.slot->grouped) {
            // Only the children of a group are read, since the group's own state follows from
            // theirs.
            for (int index = 0; index < row.item->childCount(); ++index) {
                const QTreeWidgetItem* child = row.item->child(index);
                if (child->checkState(0) != Qt::Checked) {
                    custom.hidden_tools.push_back(child->data(0, kIdRole).toString());
                }
            }
        } else if (row.item->checkState(0) != Qt::Checked) {
            custom.hidden_tools.push_back(row.item->data(0, kIdRole).toString());
        }
    }
    // Ids the tree does not show stay as they were.
    for (const QString& id : start_.customization.hidden_tools) {
        if (!known_tools_.contains(id)) {
            custom.hidden_tools.push_back(id);
        }
    }
    custom.two_columns = two_columns_->isChecked();
    custom.wheel_scroll = wheel_scroll_->isChecked();
    custom.ungroup_tools = ungroup_->isChecked();
    custom.show_separators = separators_->isChecked();
    custom.show_expand_button = expand_button_->isChecked();
    custom.show_scroll_arrows = scroll_arrows_->isChecked();
    // Only the two footer fields are taken over; the other fields of that record hold defaults and
    // not the dialog's state.
    const ToolPaletteCustomization footer = collect_footer_state();
    custom.hidden_footer_buttons = footer.hidden_footer_buttons;
    custom.footer_button_order = footer.footer_button_order;
    for (const auto& [token, box] : bottom_boxes_) {
        if (!box->isChecked()) {
            custom.hidden_footer_items.push_back(token);
        }
    }
    // Keeps hidden items for which this dialog has no check box, by the same rule as for unknown
    // tools.
    for (const QString& item : start_.customization.hidden_footer_items) {
        if (std::none_of(kBottomTokens.begin(), kBottomTokens.end(),
                         [&item](const char* token) { return item == QLatin1String(token); })) {
            custom.hidden_footer_items.push_back(item);
        }
    }
    // The list always yields a full button order; normalizing turns it into an empty one when it
    // equals the default, and sorts the hidden ids.
    custom = normalized_tool_palette_customization(custom);
    choice.tool_icon_size = toolbar_icon_size_from_token(icon_size_->currentData().toString());
    choice.layer_footer_icon_size = toolbar_icon_size_from_token(footer_size_->currentData().toString());
    choice.flyout_open_mode = tool_flyout_open_mode_from_token(flyout_open_->currentData().toString());
    choice.layer_row_options.compact_rows = compact_->isChecked();
    choice.layer_row_options.row_tooltips = tooltips_->isChecked();
    choice.layer_row_options.show_fill = show_fill_->isChecked();
    choice.layer_row_options.row_color_mode = row_color_->currentData().toString() == QLatin1String("whole_row")
                                                  ? LayerRowOptions::RowColorMode::WholeRow
                                                  : LayerRowOptions::RowColorMode::Strip;
    choice.layer_thumbnail_size = layer_thumbnail_size_from_token(thumbnail_size_->currentData().toString());
    choice.zoom_thumbnails_to_content = thumbnail_display_->currentData().toBool();
    return choice;
}

// Does nothing during a load, so code that sets loading_ has to call this itself after clearing
// it.
void CustomizeDialog::refresh_preview() {
    if (!loading_) {
        preview_->show_choice(collect_choice());
    }
}

// Reorders the existing rows instead of creating new ones, which keeps their icons and labels. The
// rows before position are already placed. With rows A, B, C and the order C, A, B, row 2 moves to
// 0 and gives C, A, B, then A and B are found in place. Ids without a row are skipped.
void CustomizeDialog::load_footer_list(const ToolPaletteCustomization& customization) {
    int position = 0;
    for (const QString& id : resolved_layer_footer_order(customization.footer_button_order)) {
        for (int row = position; row < buttons_->count(); ++row) {
            if (buttons_->item(row)->data(kIdRole).toString() == id) {
                if (row != position) {
                    // takeItem hands the item over without deleting it, and insertItem gives it
                    // back to the list. The row taken lies behind position, so the target index
                    // stays valid.
                    buttons_->insertItem(position, buttons_->takeItem(row));
                }
                ++position;
                break;
            }
        }
    }
    // Moving rows can shift the current one, so the list ends with none chosen.
    buttons_->setCurrentRow(-1);
    for (int row = 0; row < buttons_->count(); ++row) {
        QListWidgetItem* item = buttons_->item(row);
        item->setCheckState(customization.hidden_footer_buttons.contains(item->data(kIdRole).toString()) ? Qt::Unchecked
                                                                                                         : Qt::Checked);
    }
}

// Reads order and hidden buttons from the rows. It serves both the final choice and the preset
// comparison, and its result is not normalized.
ToolPaletteCustomization CustomizeDialog::collect_footer_state() const {
    ToolPaletteCustomization state;
    // A new record starts with the opt-in buttons hidden. Without the clear, a ticked opt-in
    // button would still count as hidden.
    state.hidden_footer_buttons.clear();
    for (int row = 0; row < buttons_->count(); ++row) {
        const QListWidgetItem* item = buttons_->item(row);
        const QString id = item->data(kIdRole).toString();
        state.footer_button_order.push_back(id);
        if (item->checkState() != Qt::Checked) {
            state.hidden_footer_buttons.push_back(id);
        }
    }
    // Carries over hidden ids for which the catalog has no button.
    for (const QString& id : start_.customization.hidden_footer_buttons) {
        if (!known_buttons_.contains(id)) {
            state.hidden_footer_buttons.push_back(id);
        }
    }
    return state;
}

// Selects the preset that the rows currently amount to, or Custom. Unticking one shown button of a
// preset switches to Custom, and ticking it again switches back. Moving an unticked row changes
// nothing.
void CustomizeDialog::sync_preset_combo() {
    const std::optional<LayerFooterPreset> preset = matching_layer_footer_preset(collect_footer_state());
    const QSignalBlocker quiet(preset_);
    select_item_data(preset_, preset ? layer_footer_preset_token(*preset) : QStringLiteral("custom"));
}

// Runs only on a pick by the user, as the activated signal is not sent for changes made in code.
// That keeps sync_preset_combo from starting it again.
void CustomizeDialog::choose_preset() {
    const QString token = preset_->currentData().toString();
    for (const LayerFooterPreset preset : kLayerFooterPresets) {
        if (token != layer_footer_preset_token(preset)) {
            continue;
        }
        // Starts from the present state and not from an empty record, so hidden ids without a row
        // survive the preset.
        ToolPaletteCustomization state = collect_footer_state();
        apply_layer_footer_preset(state, preset);
        // Holds back the reaction to each changed tick; combo and preview are brought up to date
        // once afterwards.
        loading_ = true;
        load_footer_list(state);
        loading_ = false;
        sync_preset_combo();
        refresh_preview();
        return;
    }
}

// Moves the current row by one place, up for -1 and down for 1. From row 1 of three, a step down
// takes the row out, leaves two, and inserts at 2, which is the end.
void CustomizeDialog::move_footer_row(int step) {
    const int from = buttons_->currentRow();
    const int to = from + step;
    // A current row of -1 means that none is chosen; the other two checks stop at the ends of the
    // list.
    if (from < 0 || to < 0 || to >= buttons_->count()) {
        return;
    }
    buttons_->insertItem(to, buttons_->takeItem(from));
    // Taking the row out passes the current position to a neighbour. Setting it back lets repeated
    // clicks move the same button on.
    buttons_->setCurrentRow(to);
    // Taking and inserting is reported as a removal and an insertion and not as rowsMoved, so the
    // handler for dragged rows does not cover this path.
    update_move_buttons();
    sync_preset_combo();
}

// With no current row, -1, both buttons are disabled; on the first row only Move Down works, on
// the last only Move Up.
void CustomizeDialog::update_move_buttons() {
    const int row = buttons_->currentRow();
    move_up_->setEnabled(row > 0);
    move_down_->setEnabled(row >= 0 && row < buttons_->count() - 1);
}

// With wheel scrolling off, both arrow boxes are disabled and their tooltip explains it. Their
// ticks are left untouched, so the user's setting is back when the wheel option is turned on
// again.
void CustomizeDialog::update_arrow_options() {
    const bool wheel = wheel_scroll_->isChecked();
    const QString tip =
        wheel ? QString()
              : QObject::tr(
                    "Needs \"Mouse wheel scrolls the palette\" on: otherwise these are the only way to reach "
                    "tools that do not fit.");
    for (QCheckBox* box : {scroll_arrows_, expand_button_}) {
        box->setEnabled(wheel);
        box->setToolTip(tip);
    }
}

// Connects the controls to their reactions and then sets the enabled states by hand, because the
// first load ran before any connection existed.
void CustomizeDialog::connect_reactions() {
    QObject::connect(tree_, &QTreeWidget::itemChanged, &dialog_, [this] { refresh_preview(); });
    // The signal comes for each row while code sets the ticks, so the preset comparison waits
    // until the loading is done.
    QObject::connect(buttons_, &QListWidget::itemChanged, &dialog_, [this] {
        if (!loading_) {
            sync_preset_combo();
        }
        refresh_preview();
    });
    QObject::connect(preset_, &QComboBox::activated, &dialog_, [this] { choose_preset(); });
    QObject::connect(buttons_, &QListWidget::currentRowChanged, &dialog_, [this] { update_move_buttons(); });
    // Covers rows dragged by the user; the Move buttons take another path through move_footer_row.
    QObject::connect(buttons_->model(), &QAbstractItemModel::rowsMoved, &dialog_, [this] {
        update_move_buttons();
        if (!loading_) {
            sync_preset_combo();
        }
    });
    QObject::connect(move_up_, &QPushButton::clicked, &dialog_, [this] { move_footer_row(-1); });
    QObject::connect(move_down_, &QPushButton::clicked, &dialog_, [this] { move_footer_row(1); });
    // Without tool groups there is no flyout to open, so the choice of how to open one is
    // disabled.
    QObject::connect(ungroup_, &QCheckBox::toggled, &dialog_, [this](bool on) { flyout_open_->setEnabled(!on); });
    QObject::connect(wheel_scroll_, &QCheckBox::toggled, &dialog_, [this] { update_arrow_options(); });
    // The one-column button is left out because two_columns_ toggles whenever the pair changes;
    // connecting both would refresh the preview twice.
    std::vector<QAbstractButton*> toggles{two_columns_, wheel_scroll_,  ungroup_,
                                          separators_,  scroll_arrows_, expand_button_};
    for (const auto& [token, box] : bottom_boxes_) {
        toggles.push_back(box);
    }
    for (QAbstractButton* button : toggles) {
        QObject::connect(button, &QAbstractButton::toggled, &dialog_, [this] { refresh_preview(); });
    }
    for (QComboBox* box : {icon_size_, flyout_open_}) {
        QObject::connect(box, &QComboBox::currentIndexChanged, &dialog_, [this] { refresh_preview(); });
    }
    if (footer_size_changed_) {
        // Reports the size as soon as it is picked, before OK, so the caller can show it live.
        // run() takes it back on cancel.
        QObject::connect(footer_size_, &QComboBox::currentIndexChanged, &dialog_, [this] {
            footer_size_changed_(toolbar_icon_size_from_token(footer_size_->currentData().toString()));
        });
    }
    // Only the controls change. Nothing is final until OK, and Cancel still returns no choice.
    QObject::connect(reset_, &QPushButton::clicked, &dialog_, [this] { load_choice(ToolPaletteDialogChoice{}); });
    update_move_buttons();
    flyout_open_->setEnabled(!ungroup_->isChecked());
    update_arrow_options();
}

// Sizes the dialog, runs it and turns its end into a result: the collected choice after OK,
// nothing otherwise.
std::optional<ToolPaletteDialogChoice> CustomizeDialog::run(ToolPaletteCustomizeTab tab) {
    tabs_->setCurrentIndex(tab == ToolPaletteCustomizeTab::LayersPanel ? 1 : 0);
    // Polishing comes first, so that the width hints read below already reflect the style and font
    // in use.
    dialog_.ensurePolished();
    for (QComboBox* box : dialog_.findChildren<QComboBox*>()) {
        box->setMinimumWidth(std::max(box->minimumSizeHint().width(), 90));
        fit_combo_popup_to_entries(*box);
    }
    dialog_.adjustSize();
    QSize size = dialog_.size();
    const QSize stored = app_settings().value(QLatin1String(kDialogSizeKey)).toSize();
    // A missing key reads as a size of -1 by -1 and is skipped, which leaves the adjusted size in
    // force.
    if (stored.width() >= 0 && stored.height() >= 0) {
        // A stored 600 x 400 with a minimum of 700 x 350 gives 700 x 400, so content that has
        // grown still fits.
        size = stored.expandedTo(dialog_.minimumSizeHint());
    }
    QWidget* parent = dialog_.parentWidget();
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // Applied last, so the screen wins over both the stored size and the minimum.
        size = size.boundedTo(screen->availableGeometry().size());
    }
    dialog_.resize(size);
    const int result = run_non_modal_dialog(dialog_);
    // Compares with the size set above, so a dialog the user did not resize writes nothing. A new
    // size is kept after Cancel as well.
    if (dialog_.size() != size) {
        app_settings().setValue(QLatin1String(kDialogSizeKey), dialog_.size());
    }
    if (result == QDialog::Accepted) {
        // The widgets belong to this object and not to the closed window on screen, so they can
        // still be read here.
        return collect_choice();
    }
    if (footer_size_changed_) {
        // Takes back a size that was shown live. It is called even if the size was never changed,
        // so the callback must cope with an unchanged value.
        footer_size_changed_(start_.layer_footer_icon_size);
    }
    return std::nullopt;
}

}  // namespace

// The dialog lives only for this call, so the catalog and the parent need to stay valid just that
// long. The choice itself is not stored here: the caller gets it back and has to apply it, and an
// empty result means leave everything as it was.
std::optional<ToolPaletteDialogChoice> request_tool_palette_customization(
    QWidget* parent, const ToolPaletteCatalog& catalog, const ToolPaletteDialogChoice& current,
    ToolPaletteCustomizeTab tab, const std::function<void(ToolbarIconSize)>& footer_size_changed) {
    CustomizeDialog dialog(parent, catalog, current, footer_size_changed);
    return dialog.run(tab);
}

}  // namespace velmor::ui

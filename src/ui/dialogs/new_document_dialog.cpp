/*
 * Lets the user choose the settings of a new document and returns them, or nothing on cancel.
 * Cards, search and fields feed one working state: a size in pixels, a resolution per inch, a
 * background and the id of the card in use. Picking a card overwrites the state and refreshes the
 * fields; editing a size or resolution updates the state and turns the id into custom. Code that
 * fills widgets blocks their signals where a handler would take the change for the user's.
 * Accepting stores the settings for the next opening.
 */
#include "ui/dialogs/new_document_dialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>

#include "core/color/cmyk_working_space.h"
#include "core/model/sample_access.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/document_size_presets.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// Item data roles of the cards. Their numbers must stay clear of the other roles read here, such
// as PresetSizeRole and CardThumbnailRole, or one value would overwrite another.
constexpr int PresetIdRole = Qt::UserRole + 1;
constexpr int ClipboardCardRole = Qt::UserRole + 4;
constexpr int RecentIndexRole = Qt::UserRole + 6;

// Limits of the resolution in pixels per inch, whichever unit the field shows.
constexpr double kMinimumPpi = 0.01;
constexpr double kMaximumPpi = 9999.0;
// Upper limit for the recent row while the list is not visible and its final width is not known.
constexpr int kRecentCardsBeforeShown = 9;

// Ids that can stand in current_preset_id_ beside those of templates. Two more forms are told
// apart by prefix: "user-" for saved presets and "recent-" for older entries of the recent row.
const QString kClipboardId = QStringLiteral("clipboard");
const QString kLastUsedId = QStringLiteral("last-used");
const QString kCustomId = QStringLiteral("custom");
const QString kDefaultTemplateId = QStringLiteral("screen-1024x768");

// Indexed by the number of the PresetCategory, as is kChipNames. The tokens are what the settings
// store, so reordering or renaming them changes which group a stored token opens; index 7 is the
// saved group.
constexpr std::array<const char*, 8> kCategoryTokens{"screen", "mobile", "social", "web",
                                                     "print",  "photo",  "icons",  "saved"};
constexpr std::array<const char*, 8> kChipNames{
    "newDocumentScreenChip", "newDocumentMobileChip", "newDocumentSocialChip", "newDocumentWebChip",
    "newDocumentPrintChip",  "newDocumentPhotoChip",  "newDocumentIconsChip",  "newDocumentSavedChip"};

// A free function, so the texts are looked up in QObject's translation context.
[[nodiscard]] QString tr(const char* text, const char* disambiguation = nullptr) {
    return QObject::tr(text, disambiguation);
}

// Six significant digits without trailing zeros: 72.0 gives "72" and 118.110236 gives "118.11".
[[nodiscard]] QString six_digits(double value) {
    return QString::number(value, 'g', 6);
}

// Three text lines plus 57 fixed pixels. If the text lengths are unscaled this is 43 + 57 = 100:
// the text starts 45 pixels down in paint() and leaves 12 below it. Changing either place means
// changing the other.
[[nodiscard]] int card_height() {
    return ui_text_length(16) + ui_text_length(14) + ui_text_length(13) + 57;
}

// Takes the wide type so that a huge rounded value is limited before it is narrowed to int. Zero
// and negative sides become 1.
[[nodiscard]] int clamp_side(long long side) {
    return static_cast<int>(std::clamp<long long>(side, 1, kNewDocumentMaximumSide));
}

[[nodiscard]] QString settings_key(const char* key) {
    return QStringLiteral("newDocument/") + QLatin1String(key);
}

// Paints a template card: a rounded frame, the thumbnail or an aspect box,
// the title, the size text and the resolution.
class PresetCardDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    ~PresetCardDelegate() override = default;

    // The painter is shared with the other items of the view, so its state is saved here and
    // restored at the end.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ThemePalette& palette = theme();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const bool disabled = index.model() == nullptr || !(index.flags() & Qt::ItemIsEnabled);
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const bool hovered = (option.state & QStyle::State_MouseOver) != 0;
        QColor background = palette.panel_card_bg;
        QColor border = palette.panel_card_border;
        // Disabled wins over selected, and selected over hovered, when several states hold at
        // once.
        if (selected || hovered || disabled) {
            background = disabled ? palette.nd_card_disabled_bg : selected ? palette.nd_card_selected_bg : palette.button_bg;
            border = disabled ? palette.nd_card_disabled_border
                              : selected ? palette.primary_border : palette.nd_card_hover_border;
        }
        const QRect r = option.rect;
        // The half-pixel offset centres the one-pixel border on a pixel row, which keeps it sharp
        // while antialiasing is on.
        const QRectF card(r.x() + 4.5, r.y() + 4.5, r.width() - 9.0, r.height() - 9.0);
        painter->setPen(QPen(border, selected ? 2.0 : 1.0));
        painter->setBrush(background);
        painter->drawRoundedRect(card, 5.0, 5.0);
        painter->setRenderHint(QPainter::Antialiasing, false);
        // The picture area is 32 pixels high. In a cell 116 pixels wide it is 92 wide.
        const QRect area(r.x() + 12, r.y() + 11, r.width() - 24, 32);
        const QVariant thumbnail = index.data(CardThumbnailRole);
        const QSize size = index.data(PresetSizeRole).toSize();
        if (!thumbnail.isNull() && !thumbnail.value<QPixmap>().isNull()) {
            const QPixmap scaled =
                thumbnail.value<QPixmap>().scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Centres the scaled picture: one 57 pixels wide in an area of 92 starts 17 pixels in.
            const QPoint at(area.x() + (area.width() - scaled.width()) / 2,
                            area.y() + (area.height() - scaled.height()) / 2);
            painter->drawPixmap(at, scaled);
            painter->setPen(QPen(palette.nd_thumb_outline, 1.0));
            painter->setBrush(Qt::NoBrush);
            // A pen outline reaches one pixel past the rectangle's width and height, so the
            // rectangle is reduced to keep the frame on the picture.
            painter->drawRect(QRect(at, scaled.size()).adjusted(0, 0, -1, -1));
        } else {
            const QSizeF shape = size.width() > 0 && size.height() > 0 ? QSizeF(size) : QSizeF(3.0, 2.0);
            // Keeps the document's proportions: 1024 x 768 in an area of 92 x 32 becomes a box
            // about 42.7 x 32.
            const QSizeF fitted = shape.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
            const QRectF box(area.x() + (area.width() - fitted.width()) / 2.0,
                             area.y() + (area.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
            QPen pen(disabled ? palette.nd_thumb_border_disabled : palette.nd_thumb_border, 1.0);
            if (size.width() <= 0 || size.height() < 0) {
                pen.setStyle(Qt::DashLine);
            }
            painter->setPen(pen);
            painter->setBrush(disabled ? palette.nd_thumb_fill_disabled : palette.nd_thumb_fill);
            painter->drawRect(box);
        }
        const int left = r.x() + 8;
        const int width = r.width() - 16;
        // Two pixels below the picture area, which ends at 11 + 32 = 43. The three text rows
        // follow one another from here, so a taller row pushes the later ones down.
        int top = r.y() + 45;
        painter->setFont(offset_font(option.font, 0, true));
        painter->setPen(disabled ? palette.nd_card_title_disabled_text : palette.nd_card_title_text);
        const QRect title(left, top, width, ui_text_length(16));
        painter->drawText(title, Qt::AlignCenter,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            title.width()));
        top += title.height();
        painter->setFont(offset_font(option.font, -1, false));
        painter->setPen(disabled ? palette.nd_card_detail_disabled_text : palette.nd_card_detail_text);
        const QRect detail(left, top, width, ui_text_length(14));
        painter->drawText(detail, Qt::AlignCenter,
                          painter->fontMetrics().elidedText(index.data(SizeTextRole).toString(), Qt::ElideRight,
                                                            detail.width()));
        top += detail.height();
        painter->setPen(disabled ? palette.nd_card_meta_disabled_text : palette.nd_card_meta_text);
        painter->drawText(QRect(left, top, width, ui_text_length(13)), Qt::AlignCenter,
                          tr("%1 ppi").arg(six_digits(index.data(PresetPpiRole).toDouble())));
        painter->restore();
    }

    // The same size as the grid cells that build() gives both lists; the two have to change
    // together.
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {ui_text_length(116), card_height()};
    }
};

// Escape clears a search with text; the arrow and page keys move the
// template list.
class SearchKeys final : public QObject {
public:
    // Field and list are borrowed. The dialog owns both widgets and this filter.
    SearchKeys(QLineEdit* field, QListWidget* list, QObject* parent) : QObject(parent), field_(field), list_(list) {}
    ~SearchKeys() override = default;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_ || event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // With an empty field Escape is passed on, so a second press can close the dialog.
        if (key->key() == Qt::Key_Escape && !field_->text().isEmpty()) {
            field_->clear();
            return true;
        }
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
            key->key() == Qt::Key_PageDown) {
            // The list gets a copy of the key press while the focus stays in the search field, so
            // the user can go on typing after moving through the cards.
            QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
            QCoreApplication::sendEvent(list_, &copy);
            return true;
        }
        return false;
    }

private:
    QLineEdit* field_;
    QListWidget* list_;
};

// Calls back on every event of one type; never consumes it.
class ResizeWatcher final : public QObject {
public:
    ResizeWatcher(std::function<void()> callback, QEvent::Type type, QObject* parent)
        : QObject(parent), callback_(std::move(callback)), type_(type) {}
    ~ResizeWatcher() override = default;

    // The watched object plays no part: the type alone decides. Depending on that type the
    // callback follows moves as well as resizes. It runs before the watched widget has handled the
    // event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) {
            callback_();
        }
        return false;
    }

private:
    std::function<void()> callback_;
    QEvent::Type type_;
};

// A null image means that there is nothing to offer, and rebuild_recent_cards() then leaves out
// the Clipboard card.
[[nodiscard]] QImage clipboard_image_now() {
    if (!clipboard_offers_image()) {
        return {};
    }
    return QGuiApplication::clipboard()->image(QClipboard::Clipboard);
}

// Holds the QDialog as a member and is no QObject itself. Its connections name dialog_ as their
// context, so they end with the dialog and cannot call back into a destroyed object.
class NewDocumentDialog {
public:
    NewDocumentDialog(QWidget* parent, const QString& suggested_name);
    std::optional<NewDocumentSettings> run();

private:
    void build();
    void open();
    void check_chip(PresetCategory category, bool run_handler);
    void on_chip_checked(int id);
    void show_category(PresetCategory category);
    QListWidgetItem* add_template_card(const NewDocumentPreset& preset, const QString& tooltip);
    void rebuild_recent_cards();
    void on_current_card(QListWidget* list, QListWidgetItem* item);
    void apply_card(const QListWidgetItem& item);
    void apply_settings_set(const RecentDocumentSettings& settings);
    void on_search(const QString& text);
    QListWidgetItem* show_search_results(const QString& text);
    void on_side_edited();
    void on_resolution_edited();
    void swap_sides();
    void mark_custom();
    void refresh_size_fields();
    void refresh_resolution_field();
    void select_background(const QColor& colour);
    void refresh_swatch();
    void pick_background_color();
    void refresh_profile_label();
    void refresh_summary();
    void refresh_save_button();
    void refresh_empty_layer_box();
    void set_details_enabled(bool on);
    void clear_current(QListWidget* list);
    void save_preset();
    void delete_user_preset(const QString& id);
    void clipboard_changed();
    NewDocumentSettings accept_result();
    [[nodiscard]] RecentDocumentSettings current_document_settings() const;
    [[nodiscard]] MeasurementUnit size_unit() const;
    [[nodiscard]] double resolution_factor() const;
    [[nodiscard]] int chosen_bits() const;
    [[nodiscard]] bool search_has_text() const;

    QDialog dialog_;
    QString starting_name_;
    // Id of the card the working state came from, or kCustomId once the state was edited. The list
    // rebuilds use it to find the card to select again.
    QString current_preset_id_ = kCustomId;
    QString current_preset_name_;
    // Size in pixels, whatever unit the fields show. The fields are a rounded view of it, and it
    // changes only through a card, an edit, a swap or a new resolution.
    QSize working_size_{1024, 768};
    // Pixels per inch even while the field shows pixels per centimetre.
    double working_ppi_ = 72.0;
    QColor working_background_{255, 255, 255};
    // Newest first: entry 0 becomes the Last Used card, and a card's RecentIndexRole is an index
    // into this list.
    QList<RecentDocumentSettings> recent_settings_;
    QList<UserPreset> user_presets_;
    PresetCategory current_category_ = PresetCategory::Screen;
    // Image behind the Clipboard card, taken at construction and again on each clipboard change;
    // null when there is none.
    QImage clipboard_snapshot_;
    std::shared_ptr<const CmykWorkingSpace> cmyk_space_;
    bool cmyk_available_ = false;
    // False while open() applies the first card, so that this card does not replace the remembered
    // unit with its own.
    bool initialised_ = false;

    QLineEdit* search_ = nullptr;
    QButtonGroup* chips_ = nullptr;
    // Indexed by category number. Entry 7, the saved group, is hidden while there are no user
    // presets.
    std::array<QToolButton*, 8> chip_buttons_{};
    QListWidget* recent_list_ = nullptr;
    QListWidget* template_list_ = nullptr;
    QLabel* group_label_ = nullptr;
    QLabel* no_matches_ = nullptr;
    QGridLayout* details_ = nullptr;
    QLineEdit* name_ = nullptr;
    QDoubleSpinBox* width_ = nullptr;
    QDoubleSpinBox* height_ = nullptr;
    QComboBox* unit_ = nullptr;
    QToolButton* swap_ = nullptr;
    QDoubleSpinBox* resolution_ = nullptr;
    QComboBox* resolution_unit_ = nullptr;
    QComboBox* background_ = nullptr;
    QPushButton* swatch_ = nullptr;
    QComboBox* colour_mode_ = nullptr;
    QComboBox* bit_depth_ = nullptr;
    QLabel* profile_ = nullptr;
    QCheckBox* empty_layer_ = nullptr;
    QCheckBox* artboards_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* create_ = nullptr;
};

// The order matters: build() reads the CMYK state and the user presets to set up widgets, and
// open() needs those widgets to exist.
NewDocumentDialog::NewDocumentDialog(QWidget* parent, const QString& suggested_name)
    : dialog_(parent), starting_name_(suggested_name.isEmpty() ? QStringLiteral("Untitled-1") : suggested_name),
      current_preset_name_(tr("Custom")) {
    cmyk_space_ = working_cmyk_space();
    cmyk_available_ = cmyk_space_ != nullptr && cmyk_space_->has_profile();
    clipboard_snapshot_ = clipboard_image_now();
    user_presets_ = load_user_presets();
    build();
    open();
}

void NewDocumentDialog::build() {
    dialog_.setObjectName(QStringLiteral("velmorNewDocumentDialog"));
    dialog_.setWindowTitle(tr("New Document"));
    auto* layout = new QVBoxLayout(&dialog_);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    search_ = new QLineEdit(&dialog_);
    search_->setObjectName(QStringLiteral("newDocumentSearchEdit"));
    search_->setPlaceholderText(tr("Search all templates"));
    search_->setToolTip(resolve_modifier_names(tr("Search every template group by name or size (%CTRL%+F)")));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(160);
    search_->setMaximumWidth(400);
    top->addWidget(search_, 1, Qt::AlignVCenter);
    auto* chip_row = new QWidget(&dialog_);
    chip_row->setObjectName(QStringLiteral("newDocumentChipRow"));
    chip_row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* chip_layout = new QHBoxLayout(chip_row);
    chip_layout->setContentsMargins(0, 0, 0, 0);
    chip_layout->setSpacing(6);
    chips_ = new QButtonGroup(&dialog_);
    chips_->setExclusive(true);
    // The category number serves as button id, as index into the name table and as index into
    // chip_buttons_, so the handlers can turn an id straight back into a category.
    for (const PresetCategory category : kPresetCategories) {
        const int number = static_cast<int>(category);
        auto* chip = new QToolButton(chip_row);
        chip->setObjectName(QLatin1String(kChipNames[static_cast<std::size_t>(number)]));
        // A single ampersand would be taken as a mnemonic marker and vanish from the caption.
        chip->setText(preset_category_name(category).replace(QLatin1Char('&'), QStringLiteral("&&")));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("newDocumentChip", true);
        chips_->addButton(chip, number);
        chip_layout->addWidget(chip);
        chip_buttons_[static_cast<std::size_t>(number)] = chip;
    }
    chip_buttons_[7]->setVisible(!user_presets_.isEmpty());
    top->addWidget(chip_row);
    top->addStretch();
    layout->addLayout(top);

    auto* body = new QHBoxLayout;
    body->setSpacing(18);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    auto* frame = new QFrame(&dialog_);
    frame->setObjectName(QStringLiteral("newDocumentListFrame"));
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(6, 4, 4, 4);
    frame_layout->setSpacing(2);
    auto* recent_label = new QLabel(tr("Recent", "new document recent sizes"), frame);
    recent_label->setObjectName(QStringLiteral("newDocumentRecentLabel"));
    frame_layout->addWidget(recent_label);
    // Both lists share one look and one delegate type; the flow, the wrapping and the scroll bars
    // are set per list below.
    const auto make_list = [frame](const char* name) {
        auto* list = new QListWidget(frame);
        list->setObjectName(QLatin1String(name));
        list->setViewMode(QListView::IconMode);
        list->setMovement(QListView::Static);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true);
        list->setGridSize(QSize(ui_text_length(116), card_height()));
        list->setMouseTracking(true);
        list->setFrameShape(QFrame::NoFrame);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setItemDelegate(new PresetCardDelegate(list));
        return list;
    };
    recent_list_ = make_list("newDocumentRecentList");
    recent_list_->setFlow(QListView::LeftToRight);
    recent_list_->setWrapping(false);
    recent_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two pixels more than card_height(), so one row of cards fits without scrolling.
    const int recent_height = ui_text_length(16) + ui_text_length(14) + ui_text_length(13) + 59;
    recent_list_->setFixedHeight(recent_height);
    frame_layout->addWidget(recent_list_);
    frame_layout->addSpacing(4);
    auto* divider = new QFrame(frame);
    divider->setObjectName(QStringLiteral("newDocumentListDivider"));
    divider->setFixedHeight(1);
    frame_layout->addWidget(divider);
    frame_layout->addSpacing(2);
    group_label_ = new QLabel(frame);
    group_label_->setObjectName(QStringLiteral("newDocumentGroupLabel"));
    group_label_->setTextFormat(Qt::PlainText);
    frame_layout->addWidget(group_label_);
    no_matches_ = new QLabel(tr("No templates match the search."), frame);
    no_matches_->setObjectName(QStringLiteral("newDocumentNoMatchesLabel"));
    no_matches_->hide();
    frame_layout->addWidget(no_matches_);
    template_list_ = make_list("newDocumentPresetList");
    template_list_->setWrapping(true);
    template_list_->setResizeMode(QListView::Adjust);
    // Room for five columns and three rows. The 175 is three times the fixed 57 of a card plus 4.
    const int minimum_width = 5 * ui_text_length(116) + 22;
    const int minimum_height = 3 * (ui_text_length(16) + ui_text_length(14) + ui_text_length(13)) + 175;
    template_list_->setMinimumSize(minimum_width, minimum_height);
    frame_layout->addWidget(template_list_, 1);
    left->addWidget(frame, 1);
    body->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    details_ = new QGridLayout;
    details_->setHorizontalSpacing(8);
    details_->setVerticalSpacing(9);
    const int field_width = ui_text_length(96);
    const int combo_width = ui_text_length(128);
    const auto label = [this](const QString& text, int row) {
        auto* item = new QLabel(text, &dialog_);
        details_->addWidget(item, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    };
    label(tr("Name:"), 0);
    name_ = new QLineEdit(starting_name_, &dialog_);
    name_->setObjectName(QStringLiteral("newDocumentNameEdit"));
    name_->setToolTip(tr("The document's tab title and the file name Save As suggests"));
    name_->setFixedWidth(field_width + combo_width + 8);
    details_->addWidget(name_, 0, 1, 1, 2);
    const auto number_field = [this, field_width](const char* name) {
        auto* spin = new QDoubleSpinBox(&dialog_);
        spin->setObjectName(QLatin1String(name));
        configure_dialog_spinbox(spin, field_width);
        spin->setFixedWidth(field_width);
        return spin;
    };
    label(tr("Width:"), 1);
    width_ = number_field("newDocumentWidthSpin");
    details_->addWidget(width_, 1, 1);
    unit_ = new QComboBox(&dialog_);
    unit_->setObjectName(QStringLiteral("newDocumentUnitCombo"));
    for (const MeasurementUnit unit : {MeasurementUnit::Pixels, MeasurementUnit::Inches, MeasurementUnit::Centimeters,
                                       MeasurementUnit::Millimeters}) {
        // The unit travels as item data, so size_unit() does not depend on the order of the
        // entries or on their translated names.
        unit_->addItem(measurement_unit_name(unit), static_cast<int>(unit));
    }
    unit_->setFixedWidth(combo_width);
    details_->addWidget(unit_, 1, 2, Qt::AlignLeft);
    label(tr("Height:"), 2);
    height_ = number_field("newDocumentHeightSpin");
    details_->addWidget(height_, 2, 1);
    swap_ = new QToolButton(&dialog_);
    swap_->setObjectName(QStringLiteral("newDocumentSwapDimensionsButton"));
    swap_->setIcon(themed_svg_icon(QStringLiteral("swap-dimensions")));
    swap_->setIconSize(QSize(18, 18));
    swap_->setFixedWidth(28);
    swap_->setToolTip(tr("Swap width and height"));
    details_->addWidget(swap_, 2, 2, Qt::AlignLeft);
    label(tr("Resolution:"), 3);
    resolution_ = number_field("newDocumentResolutionSpin");
    resolution_->setDecimals(2);
    resolution_->setRange(kMinimumPpi, kMaximumPpi);
    details_->addWidget(resolution_, 3, 1);
    resolution_unit_ = new QComboBox(&dialog_);
    resolution_unit_->setObjectName(QStringLiteral("newDocumentResolutionUnitCombo"));
    // The item data is the factor from the shown unit to pixels per inch: 100 per centimetre times
    // 2.54 is 254 per inch.
    resolution_unit_->addItem(tr("Pixels/Inch"), 1.0);
    resolution_unit_->addItem(tr("Pixels/Centimeter"), 2.54);
    resolution_unit_->setFixedWidth(combo_width);
    details_->addWidget(resolution_unit_, 3, 2, Qt::AlignLeft);
    label(tr("Background:"), 4);
    auto* background_row = new QHBoxLayout;
    background_row->setSpacing(8);
    background_ = new QComboBox(&dialog_);
    background_->setObjectName(QStringLiteral("newDocumentBackgroundCombo"));
    // Entry 0 is the slot for a free colour; select_background() replaces its data. The handlers
    // below rely on this place, and the fixed colours start at index 1.
    background_->addItem(tr("Other..."), QColor(255, 255, 255));
    background_->addItem(tr("White"), QColor(255, 255, 255));
    background_->addItem(tr("Black"), QColor(0, 0, 0));
    background_->addItem(tr("Transparent"), QColor(0, 0, 0, 0));
    background_row->addWidget(background_, 1);
    swatch_ = new QPushButton(&dialog_);
    swatch_->setObjectName(QStringLiteral("newDocumentBackgroundSwatch"));
    swatch_->setAccessibleName(tr("Background color"));
    swatch_->setToolTip(tr("Choose background color"));
    swatch_->setCursor(Qt::PointingHandCursor);
    swatch_->setFocusPolicy(Qt::StrongFocus);
    swatch_->setAutoDefault(false);
    background_row->addWidget(swatch_);
    details_->addLayout(background_row, 4, 1, 1, 2);
    label(tr("Color Mode:"), 5);
    colour_mode_ = new QComboBox(&dialog_);
    colour_mode_->setObjectName(QStringLiteral("newDocumentColorModeCombo"));
    colour_mode_->addItem(tr("RGB Color"), QStringLiteral("rgb"));
    colour_mode_->addItem(tr("CMYK Proof"), QStringLiteral("cmykProof"));
    colour_mode_->setItemData(1,
                              cmyk_available_ ? tr("The canvas shows the CMYK profile set in Preferences. Saving as "
                                                   "JPEG, TIFF or PDF writes CMYK.")
                                              : tr("CMYK Proof needs a CMYK profile. Choose one in Preferences."),
                              Qt::ToolTipRole);
    // Qt keeps a combo entry's flags in this role, so writing 0 leaves the entry visible but not
    // selectable. Its tooltip says what is needed.
    if (!cmyk_available_) {
        colour_mode_->setItemData(1, 0, Qt::UserRole - 1);  // the entry disabled
    }
    details_->addWidget(colour_mode_, 5, 1, 1, 2);
    bit_depth_ = new QComboBox(&dialog_);
    bit_depth_->setObjectName(QStringLiteral("newDocumentBitDepthCombo"));
    bit_depth_->addItem(tr("8 Bits/Channel"), 8);
    bit_depth_->addItem(tr("16 Bits/Channel"), 16);
    bit_depth_->addItem(tr("32 Bits/Channel"), 32);
    // The combo exists in both cases because other methods read it without a null check. While it
    // is hidden, chosen_bits() answers 8.
    if (deep_editing_enabled()) {
        label(tr("Bit Depth:"), 6);
        details_->addWidget(bit_depth_, 6, 1, 1, 2);
    } else {
        bit_depth_->hide();
    }
    label(tr("Color Profile:"), 7);
    profile_ = new QLabel(&dialog_);
    profile_->setObjectName(QStringLiteral("newDocumentColorProfileLabel"));
    profile_->setTextFormat(Qt::PlainText);
    profile_->setWordWrap(true);
    profile_->setFixedWidth(field_width + combo_width + 8);
    details_->addWidget(profile_, 7, 1, 1, 2);
    empty_layer_ = new QCheckBox(tr("Empty layer above Background"), &dialog_);
    empty_layer_->setObjectName(QStringLiteral("newDocumentEmptyLayerCheck"));
    empty_layer_->setToolTip(tr("Add an empty layer above the Background. The default comes from Preferences; "
                                "changing it here affects only this document."));
    // Read from the settings but not written back on acceptance, unlike the artboards box below.
    empty_layer_->setChecked(app_settings().value(settings_key("addEmptyLayer"), true).toBool());
    details_->addWidget(empty_layer_, 8, 1, 1, 2);
    artboards_ = new QCheckBox(tr("Artboards"), &dialog_);
    artboards_->setObjectName(QStringLiteral("newDocumentArtboardsCheck"));
    artboards_->setToolTip(tr("Start the document as an artboard the size of the canvas"));
    artboards_->setChecked(app_settings().value(settings_key("artboards"), false).toBool());
    details_->addWidget(artboards_, 9, 1, 1, 2);
    details_->setRowMinimumHeight(10, 4);
    save_ = new QPushButton(tr("Save..."), &dialog_);
    save_->setObjectName(QStringLiteral("newDocumentSavePresetButton"));
    save_->setAccessibleName(tr("Save Preset"));
    save_->setToolTip(tr("Save these settings as a preset in the Saved group"));
    save_->setAutoDefault(false);
    details_->addWidget(save_, 11, 0, Qt::AlignTop);
    summary_ = new QLabel(&dialog_);
    summary_->setObjectName(QStringLiteral("newDocumentSummaryLabel"));
    summary_->setTextFormat(Qt::PlainText);
    summary_->setMinimumHeight(52);
    summary_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    details_->addWidget(summary_, 11, 1, 1, 2);
    right->addLayout(details_);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    create_ = new QPushButton(tr("Create"), &dialog_);
    create_->setObjectName(QStringLiteral("newDocumentCreateButton"));
    create_->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), &dialog_);
    cancel->setObjectName(QStringLiteral("newDocumentCancelButton"));
    cancel->setAutoDefault(false);
    buttons->addWidget(create_);
    buttons->addWidget(cancel);
    equalize_button_widths({create_, cancel});
    right->addLayout(buttons);
    body->addLayout(right);
    layout->addLayout(body, 1);

    // Wiring.
    QObject::connect(create_, &QPushButton::clicked, &dialog_, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog_, &QDialog::reject);
    auto* find = new QShortcut(QKeySequence::Find, &dialog_);
    // Selecting the old text lets the next typed letter replace it.
    QObject::connect(find, &QShortcut::activated, &dialog_, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });
    search_->installEventFilter(new SearchKeys(search_, template_list_, &dialog_));
    QObject::connect(search_, &QLineEdit::textChanged, &dialog_, [this](const QString& text) { on_search(text); });
    // In an exclusive group one click toggles two chips. Only the one switched on counts, or the
    // category would be handled twice.
    QObject::connect(chips_, &QButtonGroup::idToggled, &dialog_, [this](int id, bool checked) {
        if (checked) {
            on_chip_checked(id);
        }
    });
    auto* delete_action = new QAction(tr("Delete Preset"), template_list_);
    delete_action->setObjectName(QStringLiteral("newDocumentDeleteCurrentPresetAction"));
    delete_action->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    // Delete and Backspace act only while the template list has the focus, so they still edit text
    // in the search and name fields.
    delete_action->setShortcutContext(Qt::WidgetShortcut);
    template_list_->addAction(delete_action);
    QObject::connect(delete_action, &QAction::triggered, &dialog_, [this] {
        const QListWidgetItem* item = template_list_->currentItem();
        // The built-in templates share this list, so the id prefix decides whether the card can be
        // deleted.
        if (item != nullptr && item->data(PresetIdRole).toString().startsWith(QLatin1String("user-"))) {
            delete_user_preset(item->data(PresetIdRole).toString());
        }
    });
    template_list_->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(template_list_, &QWidget::customContextMenuRequested, &dialog_, [this](const QPoint& at) {
        const QListWidgetItem* item = template_list_->itemAt(at);
        if (item == nullptr || !item->data(PresetIdRole).toString().startsWith(QLatin1String("user-"))) {
            return;
        }
        // Copied before the menu opens, because the menu runs its own event loop and the list can
        // be rebuilt meanwhile, which deletes the item.
        const QString id = item->data(PresetIdRole).toString();
        QMenu menu(&dialog_);
        QAction* remove = menu.addAction(tr("Delete Preset"));
        remove->setObjectName(QStringLiteral("newDocumentDeletePresetAction"));
        if (menu.exec(template_list_->viewport()->mapToGlobal(at)) == remove) {
            delete_user_preset(id);
        }
    });
    for (QListWidget* list : {recent_list_, template_list_}) {
        // The first click of a double click has already made the card current and applied it, so
        // accepting uses that card's values.
        QObject::connect(list, &QListWidget::itemDoubleClicked, create_, &QPushButton::click);
        QObject::connect(list, &QListWidget::currentItemChanged, &dialog_,
                         [this, list](QListWidgetItem* item) { on_current_card(list, item); });
    }
    // Reacts to programmatic changes too, so code that fills these fields has to block their
    // signals.
    for (QDoubleSpinBox* side : {width_, height_}) {
        QObject::connect(side, &QDoubleSpinBox::valueChanged, &dialog_, [this] { on_side_edited(); });
    }
    // A new unit changes how the size is written and not the size, so the card stays selected.
    QObject::connect(unit_, &QComboBox::currentIndexChanged, &dialog_, [this] {
        refresh_size_fields();
        refresh_summary();
    });
    QObject::connect(resolution_, &QDoubleSpinBox::valueChanged, &dialog_, [this] { on_resolution_edited(); });
    // Only the shown number is converted; the working resolution is untouched.
    QObject::connect(resolution_unit_, &QComboBox::currentIndexChanged, &dialog_,
                     [this] { refresh_resolution_field(); });
    QObject::connect(swap_, &QToolButton::clicked, &dialog_, [this] { swap_sides(); });
    // The activated signal also comes when the entry chosen was already current, so picking
    // "Other..." a second time opens the colour picker again.
    QObject::connect(background_, &QComboBox::activated, &dialog_, [this](int index) {
        if (index == 0) {
            pick_background_color();
        }
    });
    // Index 0 is left out because its colour comes from the picker, which updates the state
    // itself.
    QObject::connect(background_, &QComboBox::currentIndexChanged, &dialog_, [this](int index) {
        if (index >= 1) {
            working_background_ = background_->itemData(index).value<QColor>();
            refresh_swatch();
            refresh_save_button();
        }
    });
    QObject::connect(swatch_, &QPushButton::clicked, &dialog_, [this] { pick_background_color(); });
    QObject::connect(colour_mode_, &QComboBox::currentIndexChanged, &dialog_, [this] {
        refresh_profile_label();
        refresh_save_button();
    });
    QObject::connect(artboards_, &QCheckBox::toggled, &dialog_, [this] {
        refresh_save_button();
        refresh_empty_layer_box();
    });
    // Runs for typing and pasting only. The setText() below does not send textEdited, so the
    // handler does not call itself.
    QObject::connect(name_, &QLineEdit::textEdited, &dialog_, [this](const QString& typed) {
        const QString kept = without_illegal_file_name_characters(typed);
        if (kept != typed) {
            // Setting the text moves the cursor to the end, so it is put back, less the number of
            // characters dropped: at position 5 with one dropped it goes to 4. The clamp covers
            // characters dropped behind the cursor.
            const int cursor = name_->cursorPosition() - static_cast<int>(typed.size() - kept.size());
            name_->setText(kept);
            name_->setCursorPosition(std::clamp(cursor, 0, static_cast<int>(kept.size())));
        }
    });
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &dialog_,
                     [this] { clipboard_changed(); });
    // Lines the fields up with the recent list, whose position depends on the label above it. With
    // the list at y = 20 the top margin is 22 / 2 + 2 = 13. An equal margin is not set again,
    // which spares a layout pass.
    const auto align_details = [this] {
        const int margin = (recent_list_->y() + 2) / 2 + 2;
        QMargins margins = details_->contentsMargins();
        if (margins.top() != margin) {
            margins.setTop(margin);
            details_->setContentsMargins(margins);
        }
    };
    recent_list_->installEventFilter(new ResizeWatcher(align_details, QEvent::Move, &dialog_));
    align_details();
    // The number of recent cards depends on the viewport's width, so each resize builds the row
    // anew.
    recent_list_->viewport()->installEventFilter(
        new ResizeWatcher([this] { rebuild_recent_cards(); }, QEvent::Resize, &dialog_));

    append_themed_style(dialog_, QStringLiteral(R"(
QDialog#velmorNewDocumentDialog { background: @window_bg; }
QDialog#velmorNewDocumentDialog QLabel { background: transparent; color: @text_primary; }
QDialog#velmorNewDocumentDialog QLabel#newDocumentSummaryLabel, QDialog#velmorNewDocumentDialog QLabel#newDocumentNoMatchesLabel,
QDialog#velmorNewDocumentDialog QLabel#newDocumentRecentLabel, QDialog#velmorNewDocumentDialog QLabel#newDocumentGroupLabel { color: @nd_section_text; }
QDialog#velmorNewDocumentDialog QLineEdit#newDocumentSearchEdit, QDialog#velmorNewDocumentDialog QLineEdit#newDocumentNameEdit {
  background: @panel_card_bg; border: 1px solid @nd_field_border; border-radius: 3px; color: @text_bright;
  min-height: 22px; padding: 0 6px; }
QDialog#velmorNewDocumentDialog QLineEdit#newDocumentSearchEdit:focus, QDialog#velmorNewDocumentDialog QLineEdit#newDocumentNameEdit:focus { border-color: @primary_border; }
QDialog#velmorNewDocumentDialog QWidget#newDocumentChipRow { background: transparent; }
QDialog#velmorNewDocumentDialog QFrame#newDocumentListFrame { background: @list_surface_bg; border: 1px solid @list_surface_border; border-radius: 5px; }
QDialog#velmorNewDocumentDialog QFrame#newDocumentListDivider { background: @list_surface_border; border: none; }
QDialog#velmorNewDocumentDialog QListWidget#newDocumentRecentList, QDialog#velmorNewDocumentDialog QListWidget#newDocumentPresetList { background: transparent; border: none; padding: 0; }
QToolButton[newDocumentChip="true"] { background: @panel_card_bg; border: 1px solid @nd_chip_border; border-radius: 12px; color: @nd_chip_text; padding: 3px 14px; min-height: 17px; }
QToolButton[newDocumentChip="true"]:hover { background: @button_bg; border-color: @nd_card_hover_border; }
QToolButton[newDocumentChip="true"]:checked { background: @selection_soft_bg; border-color: @primary_border; color: @text_on_raised; }
QDialog#velmorNewDocumentDialog QDoubleSpinBox, QDialog#velmorNewDocumentDialog QComboBox { background: @panel_card_bg; border: 1px solid @nd_field_border; border-radius: 3px; color: @text_bright; min-height: 22px; padding: 0 6px; }
QDialog#velmorNewDocumentDialog QDoubleSpinBox:focus, QDialog#velmorNewDocumentDialog QComboBox:focus { border-color: @primary_border; }
QDialog#velmorNewDocumentDialog QDoubleSpinBox:disabled, QDialog#velmorNewDocumentDialog QComboBox:disabled { background: @nd_field_disabled_bg; border-color: @nd_field_disabled_border; color: @nd_field_disabled_text; }
QDialog#velmorNewDocumentDialog QToolButton#newDocumentSwapDimensionsButton { background: @panel_card_bg; border: 1px solid @nd_field_border; border-radius: 3px; min-height: 24px; max-height: 24px; }
QDialog#velmorNewDocumentDialog QToolButton#newDocumentSwapDimensionsButton:hover { border-color: @primary_border; }
QDialog#velmorNewDocumentDialog QToolButton#newDocumentSwapDimensionsButton:disabled { background: @nd_field_disabled_bg; border-color: @nd_field_disabled_border; }
QDialog#velmorNewDocumentDialog QPushButton { background: @button_bg; border: 1px solid @field_border; border-radius: 13px; color: @text_bright; min-width: 84px; min-height: 26px; padding: 0 16px; }
QDialog#velmorNewDocumentDialog QPushButton:hover { background: @neutral_button_hover_bg; border-color: @neutral_button_hover_border; }
QDialog#velmorNewDocumentDialog QPushButton:disabled { color: @nd_field_disabled_text; border-color: @nd_field_disabled_border; }
QDialog#velmorNewDocumentDialog QPushButton#newDocumentSavePresetButton { min-width: 0; padding: 0 8px; }
QDialog#velmorNewDocumentDialog QPushButton#newDocumentCreateButton { background: @primary_bg; border: 1px solid @primary_border; font-weight: 700; }
QDialog#velmorNewDocumentDialog QPushButton#newDocumentCreateButton:hover { background: @primary_hover_bg; }
QDialog#velmorNewDocumentDialog QPushButton#newDocumentBackgroundSwatch { background: @panel_card_bg; border: 1px solid @nd_field_border; border-radius: 3px; min-width: 40px; max-width: 40px; min-height: 24px; max-height: 24px; padding: 0; }
QDialog#velmorNewDocumentDialog QPushButton#newDocumentBackgroundSwatch:hover { border-color: @primary_border; }
QDialog#velmorNewDocumentDialog QPushButton#newDocumentBackgroundSwatch:disabled { background: @nd_field_disabled_bg; border-color: @nd_field_disabled_border; }
)"));
    // Repeats in the style sheet the sizes set on the lists above, so both must come from the same
    // variables. One arg() call fills both places of %3.
    append_themed_style(dialog_,
                        QStringLiteral("QDialog#velmorNewDocumentDialog QListWidget#newDocumentPresetList { min-width: "
                                       "%1px; min-height: %2px; }\nQDialog#velmorNewDocumentDialog "
                                       "QListWidget#newDocumentRecentList { min-height: %3px; max-height: %3px; }\n")
                            .arg(minimum_width)
                            .arg(minimum_height)
                            .arg(recent_height));
    dialog_.resize(dialog_.sizeHint());
    mark_dialog_always_centered(dialog_);
    width_->setFocus();
    width_->selectAll();
}

// Restores the remembered choices and applies a first card. The steps depend on one another: units
// first, then the recent list, then the id to select, and only then the card lists that look for
// that id.
void NewDocumentDialog::open() {
    QSettings settings = app_settings();
    const QColor stored_background(settings.value(settings_key("lastBackground")).toString());
    // A missing or unreadable value gives an invalid colour and falls back to white.
    // accept_result() writes the colour with its alpha, so a transparent background comes back as
    // such.
    working_background_ = stored_background.isValid() ? stored_background : QColor(255, 255, 255);
    const MeasurementUnit unit =
        remembered_dialog_unit(settings_key("lastUnit"), {MeasurementUnit::Pixels, MeasurementUnit::Inches,
                                                          MeasurementUnit::Centimeters, MeasurementUnit::Millimeters});
    {
        // Blocked because the handler would refresh the fields and the summary from a working
        // state that is not settled yet.
        const QSignalBlocker unit_block(unit_);
        unit_->setCurrentIndex(std::max(0, unit_->findData(static_cast<int>(unit))));
        const QSignalBlocker resolution_block(resolution_unit_);
        resolution_unit_->setCurrentIndex(remembered_resolution_unit_index(settings_key("lastResolutionUnit")));
    }
    if (settings.contains(QLatin1String(kNewDocumentRecentKey))) {
        recent_settings_ = load_recent_document_settings();
    } else {
        // Without a stored recent list, the separately stored last values make up one entry. A
        // missing width or height reads as 0, and then there is no entry.
        const int width = settings.value(settings_key("lastWidth")).toInt();
        const int height = settings.value(settings_key("lastHeight")).toInt();
        if (width > 0 && height > 0) {
            RecentDocumentSettings old;
            old.size = QSize(std::min(width, kNewDocumentMaximumSide), std::min(height, kNewDocumentMaximumSide));
            const double ppi = settings.value(settings_key("lastPpi")).toDouble();
            // A missing resolution reads as 0 and becomes 72; other values are held within the
            // limits of the field.
            old.ppi = std::clamp(ppi > 0.0 ? ppi : 72.0, kMinimumPpi, kMaximumPpi);
            old.unit = size_unit();
            old.resolution_unit = resolution_unit_->currentIndex();
            old.background = working_background_;
            old.bits = settings.value(settings_key("lastBitsPerChannel"), 8).toInt();
            old.artboards = artboards_->isChecked();
            recent_settings_.append(old);
        }
    }
    // The last used settings come first; with no recent entry the default template is looked for
    // instead.
    current_preset_id_ = recent_settings_.isEmpty() ? kDefaultTemplateId : kLastUsedId;
    select_background(working_background_);
    refresh_swatch();
    std::optional<PresetCategory> category;
    const QString token = settings.value(settings_key("lastCategory")).toString();
    for (std::size_t i = 0; i < kCategoryTokens.size(); ++i) {
        // The saved group is not reopened when it has become empty, since its chip is hidden then.
        if (token == QLatin1String(kCategoryTokens[i]) && (i != 7 || !user_presets_.isEmpty())) {
            category = static_cast<PresetCategory>(i);
        }
    }
    // Without a usable stored group, opens the one that holds the current template. The last used
    // id belongs to no template group in this search unless one carries it, and then the screen
    // group is taken below.
    for (std::size_t i = 0; !category && i < kPresetCategories.size(); ++i) {
        for (const NewDocumentPreset& preset : presets_for_category(kPresetCategories[i])) {
            if (preset.id == current_preset_id_) {
                category = kPresetCategories[i];
                break;
            }
        }
    }
    // The handler has to run, because it fills the template list in which a current card is looked
    // for below.
    check_chip(category.value_or(PresetCategory::Screen), true);
    refresh_profile_label();
    rebuild_recent_cards();
    // The recent row comes first. If neither list has a current card, the default working values
    // are shown as they are.
    if (recent_list_->currentItem() != nullptr) {
        apply_card(*recent_list_->currentItem());
    } else if (template_list_->currentItem() != nullptr) {
        apply_card(*template_list_->currentItem());
    } else {
        refresh_size_fields();
        refresh_resolution_field();
        set_details_enabled(true);
        refresh_summary();
    }
    // From here on a template card brings its own unit with it.
    initialised_ = true;
    QObject::connect(bit_depth_, &QComboBox::currentIndexChanged, &dialog_, [this] { refresh_summary(); });
}

void NewDocumentDialog::check_chip(PresetCategory category, bool run_handler) {
    QAbstractButton* chip = chips_->button(static_cast<int>(category));
    if (chip == nullptr) {
        return;
    }
    // Checking a chip that is already checked sends no signal, so the handler is called directly
    // to have the list filled all the same.
    if (chip->isChecked()) {
        if (run_handler) {
            on_chip_checked(static_cast<int>(category));
        }
        return;
    }
    if (run_handler) {
        chip->setChecked(true);
    } else {
        const QSignalBlocker block(chips_);
        chip->setChecked(true);
    }
}

void NewDocumentDialog::on_chip_checked(int id) {
    if (id < 0 || id > 7) {
        return;
    }
    current_category_ = static_cast<PresetCategory>(id);
    app_settings().setValue(settings_key("lastCategory"),
                            QLatin1String(kCategoryTokens[static_cast<std::size_t>(id)]));
    // Choosing a group ends a search. The field is cleared with its signals blocked, since
    // on_search() would otherwise show the group a first time; the label and the exclusive mode
    // that a search changes are therefore reset here.
    if (search_has_text()) {
        const QSignalBlocker block(search_);
        search_->clear();
        no_matches_->hide();
        chips_->setExclusive(true);
    }
    show_category(current_category_);
}

// Selects the new card when it is the one in use. Callers keep the list's signals blocked, or that
// selection would apply the card again and throw away nothing but the user's place in the fields.
QListWidgetItem* NewDocumentDialog::add_template_card(const NewDocumentPreset& preset, const QString& tooltip) {
    auto* item = new QListWidgetItem(preset.name, template_list_);
    item->setData(PresetIdRole, preset.id);
    set_card_size_data(*item, preset.size, preset.ppi, preset.unit);
    item->setData(ClipboardCardRole, false);
    if (preset.size.width() > 0 && preset.size.height() >= 0) {
        item->setToolTip(tooltip);
    }
    if (preset.id == current_preset_id_) {
        template_list_->setCurrentItem(item);
        item->setSelected(true);
    }
    return item;
}

void NewDocumentDialog::show_category(PresetCategory category) {
    // Clearing and filling move the current item, which must not be taken for a choice by the
    // user.
    const QSignalBlocker block(template_list_);
    template_list_->clear();
    group_label_->setText(preset_category_name(category));
    for (const NewDocumentPreset& preset : presets_for_category(category)) {
        QString tooltip = tr("%1: %2 x %3 px at %4 ppi")
                              .arg(preset.name)
                              .arg(preset.size.width())
                              .arg(preset.size.height())
                              .arg(six_digits(preset.ppi));
        // Only the user's own presets can be deleted, so only their tooltips say how.
        if (preset.id.startsWith(QLatin1String("user-"))) {
            tooltip += QLatin1Char('\n') + tr("Press Delete or right-click the card to delete this preset.");
        }
        add_template_card(preset, tooltip);
    }
}

// Builds the row from the clipboard snapshot and the recent settings, then selects the card in use
// again. Signals stay blocked, so a rebuild does not change the working state.
void NewDocumentDialog::rebuild_recent_cards() {
    const QSignalBlocker block(recent_list_);
    recent_list_->clear();
    // Shows as many cards as fit without scrolling, and at least one. A viewport 800 pixels wide
    // with cards of 116 allows 6.
    const int allowed = recent_list_->isVisible()
                            ? std::max(1, recent_list_->viewport()->width() / ui_text_length(116))
                            : kRecentCardsBeforeShown;
    if (!clipboard_snapshot_.isNull()) {
        auto* card = new QListWidgetItem(tr("Clipboard"), recent_list_);
        card->setData(PresetIdRole, kClipboardId);
        set_card_size_data(*card, clipboard_snapshot_.size(), 72.0, MeasurementUnit::Pixels);
        card->setData(ClipboardCardRole, true);
        card->setData(CardThumbnailRole, QPixmap::fromImage(clipboard_snapshot_.scaled(
                                             QSize(112, 64), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        card->setToolTip(tr("Create the document from the clipboard image"));
    }
    // The limit is checked against the cards in the list, so a Clipboard card takes one of the
    // places.
    for (qsizetype i = 0; i < recent_settings_.size() && recent_list_->count() < allowed; ++i) {
        const RecentDocumentSettings& entry = recent_settings_.at(i);
        QString id = kLastUsedId;
        QString text = tr("Last Used");
        QString tooltip = tr("The settings of the last document created here: %1 x %2 px at %3 ppi");
        if (i > 0) {
            // The id names a position in the list and not a fixed document, which is why
            // accept_result() does not store it.
            id = QStringLiteral("recent-%1").arg(i);
            text = tr("Custom");
            bool named = false;
            for (const PresetCategory category : kPresetCategories) {
                for (const NewDocumentPreset& preset : presets_for_category(category)) {
                    // An older entry takes the name of the first preset with the same pixels and
                    // resolution, else "Custom". The tolerance absorbs rounding in the stored
                    // resolution.
                    if (preset.size == entry.size && std::abs(preset.ppi - entry.ppi) < 1e-6) {
                        text = preset.name;
                        named = true;
                        break;
                    }
                }
                if (named) {
                    break;
                }
            }
            tooltip = tr("The settings of a recent document: %1 x %2 px at %3 ppi");
        }
        auto* card = new QListWidgetItem(text, recent_list_);
        card->setData(PresetIdRole, id);
        card->setToolTip(tooltip.arg(entry.size.width()).arg(entry.size.height()).arg(six_digits(entry.ppi)));
        set_card_size_data(*card, entry.size, entry.ppi, entry.unit);
        card->setData(ClipboardCardRole, false);
        card->setData(RecentIndexRole, static_cast<int>(i));
    }
    // When the card in use no longer fits in the row, nothing is selected here, but its id and the
    // working state stay.
    for (int i = 0; i < recent_list_->count(); ++i) {
        QListWidgetItem* card = recent_list_->item(i);
        if (card->data(PresetIdRole).toString() == current_preset_id_) {
            recent_list_->setCurrentItem(card);
            card->setSelected(true);
        }
    }
}

// Blocked so that clearing one list while a card of the other is applied does not come back
// through the change handler.
void NewDocumentDialog::clear_current(QListWidget* list) {
    const QSignalBlocker block(list);
    list->setCurrentItem(nullptr);
    list->clearSelection();
}

void NewDocumentDialog::on_current_card(QListWidget* list, QListWidgetItem* item) {
    // The current item becomes null when a list loses its selection, which is no choice of a card.
    if (item == nullptr) {
        return;
    }
    clear_current(list == recent_list_ ? template_list_ : recent_list_);
    apply_card(*item);
}

// Takes over what a recent entry or a user preset stores beyond size and resolution. apply_card()
// sets those two itself and refreshes the fields afterwards, so this is only half of applying such
// a card.
void NewDocumentDialog::apply_settings_set(const RecentDocumentSettings& settings) {
    {
        const QSignalBlocker unit_block(unit_);
        unit_->setCurrentIndex(std::max(0, unit_->findData(static_cast<int>(settings.unit))));
        const QSignalBlocker resolution_block(resolution_unit_);
        // Two entries exist, so a stored index outside 0 and 1 is pulled to the nearer one.
        resolution_unit_->setCurrentIndex(std::clamp(settings.resolution_unit, 0, 1));
    }
    working_background_ = settings.background;
    select_background(working_background_);
    refresh_swatch();
    const int bits = bit_depth_->findData(settings.bits);
    // A depth that the combo does not list, or any depth while deep editing is off, leaves the
    // combo as it is.
    if (bits >= 0 && deep_editing_enabled()) {
        const QSignalBlocker block(bit_depth_);
        bit_depth_->setCurrentIndex(bits);
    }
    // Not blocked: the toggles refresh the save button, the layer box and the profile label. What
    // they compute from half-applied values is corrected by the refresh_summary() at the end of
    // apply_card().
    artboards_->setChecked(settings.artboards);
    // Settings saved with CMYK proof fall back to RGB when no profile is available now.
    colour_mode_->setCurrentIndex(settings.cmyk_proof && cmyk_available_ ? 1 : 0);
}

// Makes a card's values the working state. Steps that need the final size, resolution and unit
// come last, since the fields are computed from those three.
void NewDocumentDialog::apply_card(const QListWidgetItem& item) {
    current_preset_id_ = item.data(PresetIdRole).toString();
    current_preset_name_ = item.text();
    const QSize size = item.data(PresetSizeRole).toSize();
    // A card without a size, such as the -1 x -1 of a default QSize, keeps the size in use. Others
    // are held to the largest side allowed.
    if (size.width() > 0 && size.height() >= 0) {
        working_size_ = QSize(std::min(size.width(), kNewDocumentMaximumSide),
                              std::clamp(size.height(), 1, kNewDocumentMaximumSide));
    }
    const double ppi = item.data(PresetPpiRole).toDouble();
    if (ppi > 0.0) {
        working_ppi_ = ppi;
    }
    const bool clipboard = item.data(ClipboardCardRole).toBool();
    std::optional<RecentDocumentSettings> settings;
    bool index_ok = false;
    const int recent_index = item.data(RecentIndexRole).toInt(&index_ok);
    // Only recent cards carry an index; on the others the conversion fails and they are examined
    // by id.
    if (index_ok && recent_index >= 0 && recent_index < recent_settings_.size()) {
        settings = recent_settings_.at(recent_index);
    } else if (current_preset_id_.startsWith(QLatin1String("user-"))) {
        for (const UserPreset& preset : user_presets_) {
            if (preset.id == current_preset_id_) {
                settings = preset.settings;
                break;
            }
        }
    }
    if (settings) {
        // A built-in template sets size, resolution and unit but leaves background, depth and
        // colour mode as chosen. The Clipboard card keeps the unit too.
        apply_settings_set(*settings);
    } else if (initialised_ && !clipboard) {
        const QSignalBlocker block(unit_);
        unit_->setCurrentIndex(std::max(0, unit_->findData(item.data(PresetUnitRole).toInt())));
    }
    refresh_size_fields();
    refresh_resolution_field();
    // The fields are locked for the Clipboard card, and choosing another card unlocks them.
    set_details_enabled(!clipboard);
    refresh_summary();
}

bool NewDocumentDialog::search_has_text() const {
    return !search_->text().trimmed().isEmpty();
}

// With text, the search replaces the group view and applies a match at once; without text, the
// last group comes back. Text of blanks alone counts as none.
void NewDocumentDialog::on_search(const QString& text) {
    if (!text.trimmed().isEmpty()) {
        if (QAbstractButton* checked = chips_->checkedButton()) {
            // An exclusive group does not let its checked button be unchecked, so the mode is
            // switched off first. It stays off during the search, when no chip should be lit.
            const QSignalBlocker block(chips_);
            chips_->setExclusive(false);
            checked->setChecked(false);
        }
        QListWidgetItem* first = show_search_results(text);
        // If the card in use is among the matches it is the one returned, and it is not applied
        // again. Without a match the working state stays as it was.
        if (first != nullptr && first->data(PresetIdRole).toString() != current_preset_id_) {
            clear_current(recent_list_);
            apply_card(*first);
        }
        return;
    }
    no_matches_->hide();
    {
        // Restores the chip silently, since its handler would store the category and fill the list
        // a second time.
        const QSignalBlocker block(chips_);
        chips_->setExclusive(true);
        chips_->button(static_cast<int>(current_category_))->setChecked(true);
    }
    show_category(current_category_);
}

// Lists the matches of all groups and returns the card to use, or null when there are none. It
// only marks that card; applying it is left to the caller.
QListWidgetItem* NewDocumentDialog::show_search_results(const QString& text) {
    const QSignalBlocker block(template_list_);
    template_list_->clear();
    group_label_->setText(tr("Search results", "new document template list caption"));
    for (const PresetCategory category : kPresetCategories) {
        const QString group = preset_category_name(category);
        for (const NewDocumentPreset& preset : presets_for_category(category)) {
            if (size_preset_matches_search(preset.name, group, preset.size, text,
                                           preset_size_text(preset.size, preset.ppi, preset.unit))) {
                add_template_card(preset, tr("%1 (%2): %3 x %4 px at %5 ppi")
                                              .arg(preset.name, group)
                                              .arg(preset.size.width())
                                              .arg(preset.size.height())
                                              .arg(six_digits(preset.ppi)));
            }
        }
    }
    no_matches_->setVisible(template_list_->count() == 0);
    if (template_list_->count() == 0) {
        return nullptr;
    }
    // A current item exists already if add_template_card() met the card in use. Otherwise the
    // first match is marked.
    QListWidgetItem* current = template_list_->currentItem();
    if (current == nullptr) {
        current = template_list_->item(0);
        template_list_->setCurrentItem(current);
        current->setSelected(true);
    }
    template_list_->scrollToItem(current);
    return current;
}

MeasurementUnit NewDocumentDialog::size_unit() const {
    return static_cast<MeasurementUnit>(unit_->currentData().toInt());
}

double NewDocumentDialog::resolution_factor() const {
    return resolution_unit_->currentData().toDouble();
}

// Eight while deep editing is off, whatever the hidden combo holds.
int NewDocumentDialog::chosen_bits() const {
    return deep_editing_enabled() ? bit_depth_->currentData().toInt() : 8;
}

// Reads both fields back into pixels and holds each side between 1 and the maximum. The fields are
// not rewritten, so the user's typing is not disturbed.
void NewDocumentDialog::on_side_edited() {
    const auto pixels = [this](const QDoubleSpinBox* field) {
        return clamp_side(std::llround(measurement_unit_to_pixels(field->value(), size_unit(), working_ppi_, 0.0)));
    };
    working_size_ = QSize(pixels(width_), pixels(height_));
    mark_custom();
}

// In a physical unit the printed size is kept and the pixels change; in pixels the pixel size is
// kept and the printed size changes.
void NewDocumentDialog::on_resolution_edited() {
    const double ppi = std::clamp(resolution_->value() * resolution_factor(), kMinimumPpi, kMaximumPpi);
    if (measurement_unit_is_physical(size_unit())) {
        // Uses the old resolution, so working_ppi_ must not be set before both sides are done. 600
        // pixels at 300 ppi are 2 inches and become 300 pixels at 150 ppi.
        const auto rescaled = [this, ppi](int side) { return clamp_side(std::llround(side / working_ppi_ * ppi)); };
        working_size_ = QSize(rescaled(working_size_.width()), rescaled(working_size_.height()));
        // Set before the fields are refreshed, because they convert pixels with this value.
        working_ppi_ = ppi;
        refresh_size_fields();
    }
    working_ppi_ = ppi;
    mark_custom();
}

// Swaps the pixel values and not the field texts, so rounding in the fields does not leak into the
// size.
void NewDocumentDialog::swap_sides() {
    working_size_.transpose();
    mark_custom();
    refresh_size_fields();
}

// Called after each manual change of size or resolution. The first one detaches the state from its
// card; later ones find the id already custom and only refresh the summary.
void NewDocumentDialog::mark_custom() {
    if (current_preset_id_ != kCustomId) {
        current_preset_id_ = kCustomId;
        current_preset_name_ = tr("Custom");
        clear_current(recent_list_);
        clear_current(template_list_);
        // The card left behind may have been the Clipboard card, which had locked the fields.
        set_details_enabled(true);
    }
    refresh_summary();
}

void NewDocumentDialog::refresh_size_fields() {
    const MeasurementUnit unit = size_unit();
    const bool pixels = unit == MeasurementUnit::Pixels;
    for (const auto& [field, side] : {std::pair{width_, working_size_.width()}, std::pair{height_, working_size_.height()}}) {
        // Without the block, setting the range or value would reach on_side_edited(), turn the
        // state custom and replace the exact size with the rounded one.
        const QSignalBlocker block(field);
        // Decimals come first because the spin box rounds its range and value to them, and the
        // range comes before the value because it limits it.
        field->setDecimals(measurement_unit_decimals(unit));
        field->setSingleStep(measurement_unit_single_step(unit));
        field->setRange(pixels ? 1.0 : 0.001, 999999.0);
        field->setValue(pixels_to_measurement_unit(side, unit, working_ppi_, side));
    }
}

// 300 ppi shows as 118.11 per centimetre. The signal is blocked so that this rounded number does
// not flow back into working_ppi_.
void NewDocumentDialog::refresh_resolution_field() {
    const QSignalBlocker block(resolution_);
    resolution_->setValue(working_ppi_ / resolution_factor());
}

// Finds the entry for a colour. The search starts at 1, since entry 0 holds whatever free colour
// was used last; a colour without its own entry is stored there.
void NewDocumentDialog::select_background(const QColor& colour) {
    const QSignalBlocker block(background_);
    for (int i = 1; i < background_->count(); ++i) {
        if (background_->itemData(i).value<QColor>() == colour) {
            background_->setCurrentIndex(i);
            return;
        }
    }
    background_->setItemData(0, colour);
    background_->setCurrentIndex(0);
}

// Draws the colour over a grey checkerboard, so a transparent background can be told from a solid
// one.
void NewDocumentDialog::refresh_swatch() {
    QPixmap picture(34, 18);
    QPainter painter(&picture);
    for (int y = 0; y < 18; y += 6) {
        for (int x = 0; x < 34; x += 6) {
            // Squares of 6 pixels alternate by the sum of column and row. Six columns cover 36
            // pixels and so fill the 34 of the picture, whose contents are undefined until
            // painted.
            const int grey = ((x / 6 + y / 6) % 2 == 0) ? 212 : 150;
            painter.fillRect(x, y, 6, 6, QColor(grey, grey, grey));
        }
    }
    painter.fillRect(picture.rect(), working_background_);
    painter.setPen(QColor(26, 26, 26));
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    painter.end();
    swatch_->setIcon(QIcon(picture));
    swatch_->setIconSize(QSize(34, 18));
}

// The callback shows each colour tried in the swatch at once, so the earlier colour is kept to be
// restored on cancel.
void NewDocumentDialog::pick_background_color() {
    const QColor before = working_background_;
    const std::optional<QColor> chosen =
        request_velmor_color(&dialog_, working_background_, tr("Background Color"), [this](const QColor& colour) {
            working_background_ = colour;
            refresh_swatch();
        });
    working_background_ = chosen ? *chosen : before;
    // Also needed after a cancel: choosing "Other..." has already moved the combo to entry 0, and
    // this puts it back on the entry of the colour in use.
    select_background(working_background_);
    refresh_swatch();
    refresh_save_button();
}

void NewDocumentDialog::refresh_profile_label() {
    if (colour_mode_->currentData().toString() == QLatin1String("cmykProof")) {
        const QString description =
            cmyk_space_ != nullptr ? QString::fromStdString(cmyk_space_->profile_description()) : QString();
        profile_->setText(tr("%1, from Preferences", "new document color profile: the CMYK working profile")
                              .arg(description));
        profile_->setToolTip(tr("CMYK Proof keeps the pixels in RGB and shows them through this profile. Change it "
                                "in Preferences."));
        return;
    }
    profile_->setText(tr("sRGB IEC61966-2.1"));
    profile_->setToolTip(tr("Velmor edits and shows RGB documents in sRGB."));
}

// Builds three lines: the name, the pixels with ratio and memory, and the printed size. It also
// updates the save button and the layer box, so a change of the working state needs only this
// call.
void NewDocumentDialog::refresh_summary() {
    const int width = working_size_.width();
    const int height = working_size_.height();
    const QString separator = QStringLiteral("  \u2022  ");
    QString second = tr("%1 x %2 px").arg(width).arg(height);
    const int divisor = std::gcd(std::max(1, width), std::max(1, height));
    const int ratio_width = std::max(1, width) / divisor;
    const int ratio_height = std::max(1, height) / divisor;
    // Ratios with large terms say little and are left out: 1920 x 1080 divides by 120 to 16:9,
    // while 1366 x 768 only reaches 683:384.
    if (ratio_width <= 20 && ratio_height <= 20) {
        second += separator + QStringLiteral("%1:%2").arg(ratio_width).arg(ratio_height);
    }
    // 30000 x 30000 at 32 bits is 1.4e10 bytes: 64 bits.
    const std::int64_t bytes =
        static_cast<std::int64_t>(std::max(1, chosen_bits() / 8)) * width * static_cast<std::int64_t>(height) * 4;
    // Four channels of the chosen depth are counted. 1024 x 768 at 8 bits is 3145728 bytes, shown
    // as 3.0M; 100 x 100 is 40000 bytes, shown as 39.1K.
    second += separator + (bytes >= 1048576 ? tr("%1M").arg(static_cast<double>(bytes) / 1048576.0, 0, 'f', 1)
                                            : tr("%1K").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1));
    // The printed size needs a physical unit, so inches are used while the fields show pixels.
    const MeasurementUnit printed = measurement_unit_is_physical(size_unit()) ? size_unit() : MeasurementUnit::Inches;
    const QString third = tr("%1 at %2 ppi", "new document summary: printed size, resolution")
                              .arg(preset_size_text(working_size_, working_ppi_, printed), six_digits(working_ppi_));
    summary_->setText(current_preset_name_ + QLatin1Char('\n') + second + QLatin1Char('\n') + third);
    refresh_save_button();
    refresh_empty_layer_box();
}

// Disabling the box leaves its tick as it is, so the choice is still there when the box becomes
// available again.
void NewDocumentDialog::refresh_empty_layer_box() {
    empty_layer_->setEnabled(current_preset_id_ != kClipboardId && !artboards_->isChecked());
}

// Saving is off for the Clipboard card and for settings that a preset already covers. Units are
// not compared: the same pixels and resolution count as equal however they are displayed.
void NewDocumentDialog::refresh_save_button() {
    const RecentDocumentSettings settings = current_document_settings();
    bool disabled = current_preset_id_ == kClipboardId;
    // Built-in presets are compared by size and resolution alone, so they can match only when
    // everything else is plain: opaque white, 8 bits, no artboards and no proof.
    const bool plain = settings.background.rgba() == 0xffffffffu && settings.bits == 8 && !settings.artboards &&
                       !settings.cmyk_proof;
    for (std::size_t i = 0; !disabled && plain && i + 1 < kPresetCategories.size(); ++i) {
        for (const NewDocumentPreset& preset : presets_for_category(kPresetCategories[i])) {
            if (preset.size == settings.size && std::abs(preset.ppi - settings.ppi) < 1e-6) {
                disabled = true;
                break;
            }
        }
    }
    // User presets store the other settings as well, so here each of them has to agree.
    for (const UserPreset& preset : user_presets_) {
        const RecentDocumentSettings& stored = preset.settings;
        if (!disabled && stored.size == settings.size && std::abs(stored.ppi - settings.ppi) < 1e-6 &&
            stored.background.rgba() == settings.background.rgba() && stored.bits == settings.bits &&
            stored.artboards == settings.artboards && stored.cmyk_proof == settings.cmyk_proof) {
            disabled = true;
        }
    }
    save_->setEnabled(!disabled);
}

// Locks the fields that describe the canvas. Name, bit depth and the two check boxes are not in
// the list and keep their own state.
void NewDocumentDialog::set_details_enabled(bool on) {
    for (QWidget* field : std::initializer_list<QWidget*>{width_, height_, unit_, resolution_, resolution_unit_,
                                                          background_, swatch_, swap_, colour_mode_}) {
        field->setEnabled(on);
    }
}

// Snapshot used for comparing, saving a preset and remembering the document, so that the three
// agree on what belongs to the settings.
RecentDocumentSettings NewDocumentDialog::current_document_settings() const {
    RecentDocumentSettings settings;
    settings.size = working_size_;
    settings.ppi = working_ppi_;
    settings.unit = size_unit();
    settings.resolution_unit = resolution_unit_->currentIndex();
    settings.background = working_background_;
    settings.bits = chosen_bits();
    settings.artboards = artboards_->isChecked();
    settings.cmyk_proof = colour_mode_->currentData().toString() == QLatin1String("cmykProof");
    return settings;
}

void NewDocumentDialog::save_preset() {
    const std::optional<QString> entered = request_text_input(
        &dialog_, QStringLiteral("newDocumentSavePresetDialog"), tr("Save Preset"), tr("Preset name:"),
        without_direction_isolates(tr("%1 x %2 px").arg(working_size_.width()).arg(working_size_.height())));
    if (!entered) {
        return;
    }
    // Runs of white space shrink to one blank and the ends are trimmed; a name of blanks alone
    // saves nothing.
    const QString name = without_direction_isolates(*entered).simplified();
    if (name.isEmpty()) {
        return;
    }
    int largest = 0;
    for (const UserPreset& preset : user_presets_) {
        bool ok = false;
        // Skips the five characters of "user-". With user-1 and user-3 the next id is user-4: the
        // gap is not filled, and an id without a number is ignored.
        const int number = preset.id.mid(5).toInt(&ok);
        if (ok) {
            largest = std::max(largest, number);
        }
    }
    const QString id = QStringLiteral("user-%1").arg(std::max(1, largest + 1));
    user_presets_.append({id, name, current_document_settings()});
    // Stored before the list is shown again, because show_category() asks presets_for_category()
    // and does not hand it this list.
    store_user_presets(user_presets_);
    // Set before the group is shown, so that add_template_card() selects the new card.
    current_preset_id_ = id;
    current_preset_name_ = name;
    clear_current(recent_list_);
    chip_buttons_[7]->setVisible(true);
    if (chips_->checkedButton() == chip_buttons_[7]) {
        show_category(PresetCategory::Saved);
    } else {
        // Moving to the saved group also ends a search, so the new card is visible.
        check_chip(PresetCategory::Saved, true);
    }
    set_details_enabled(true);
    refresh_summary();
}

void NewDocumentDialog::delete_user_preset(const QString& id) {
    // Taken before the list changes, since the views below are rebuilt without the preset.
    const bool was_current = id == current_preset_id_;
    user_presets_.removeIf([&id](const UserPreset& preset) { return preset.id == id; });
    store_user_presets(user_presets_);
    chip_buttons_[7]->setVisible(!user_presets_.isEmpty());
    // The last preset is gone and its group was open, so the view moves to the screen group; the
    // saved chip has just been hidden.
    if (user_presets_.isEmpty() && !search_has_text() && current_category_ == PresetCategory::Saved) {
        check_chip(PresetCategory::Screen, true);
    } else if (search_has_text()) {
        show_search_results(search_->text());
        const QListWidgetItem* current = template_list_->currentItem();
        // show_search_results() marks the first match when the card in use is not listed. Nothing
        // applied that match, so the mark is removed again.
        if (current != nullptr && current->data(PresetIdRole).toString() != current_preset_id_) {
            clear_current(template_list_);
        }
    } else {
        show_category(current_category_);
    }
    if (was_current) {
        // The values of the deleted preset stay in the fields as custom settings.
        mark_custom();
    } else {
        refresh_summary();
    }
}

void NewDocumentDialog::clipboard_changed() {
    clipboard_snapshot_ = clipboard_image_now();
    // With its image gone the Clipboard card disappears, so the state becomes custom; it keeps the
    // size and unlocks the fields.
    if (current_preset_id_ == kClipboardId && clipboard_snapshot_.isNull()) {
        mark_custom();
    }
    rebuild_recent_cards();
}

// Stores the choices for the next opening and builds the result. It reads the widgets, so it has
// to run while the dialog object still exists.
NewDocumentSettings NewDocumentDialog::accept_result() {
    const bool clipboard = current_preset_id_ == kClipboardId;
    const int bits = chosen_bits();
    const bool cmyk_proof =
        !clipboard && colour_mode_->currentData().toString() == QLatin1String("cmykProof") && cmyk_available_;
    QSettings settings = app_settings();
    if (clipboard) {
        settings.setValue(settings_key("lastPresetId"), kCustomId);
    } else if (current_preset_id_ != kLastUsedId && !current_preset_id_.startsWith(QLatin1String("recent-"))) {
        settings.setValue(settings_key("lastPresetId"), current_preset_id_);
    }
    settings.setValue(settings_key("lastWidth"), working_size_.width());
    settings.setValue(settings_key("lastHeight"), working_size_.height());
    settings.setValue(settings_key("lastPpi"), working_ppi_);
    RecentDocumentSettings entry;
    // A document from the clipboard remembers only its size and resolution as new; the rest comes
    // from the previous entry, or from the defaults if there is none. The stored background,
    // depth, units and artboards choice are not touched either.
    if (clipboard) {
        if (!recent_settings_.isEmpty()) {
            entry = recent_settings_.front();
        }
        entry.size = working_size_;
        entry.ppi = working_ppi_;
    } else {
        settings.setValue(settings_key("lastBackground"), working_background_.name(QColor::HexArgb));
        settings.setValue(settings_key("lastBitsPerChannel"), bits);
        remember_dialog_unit(settings_key("lastUnit"), size_unit());
        remember_resolution_unit(settings_key("lastResolutionUnit"), resolution_unit_->currentIndex());
        settings.setValue(settings_key("artboards"), artboards_->isChecked());
        entry = current_document_settings();
        entry.bits = bits;
        entry.cmyk_proof = cmyk_proof;
    }
    settings.sync();
    remember_recent_document_settings(entry);

    NewDocumentSettings result;
    result.size = working_size_;
    result.ppi = working_ppi_;
    result.background = working_background_;
    // A depth other than 16 or 32 becomes 8, so callers meet just these three values.
    result.bits = bits == 32 || bits == 16 ? bits : 8;
    result.from_clipboard = clipboard;
    result.clipboard_image = clipboard ? QGuiApplication::clipboard()->image(QClipboard::Clipboard) : QImage();
    result.artboards = !clipboard && artboards_->isChecked();
    result.cmyk_proof = cmyk_proof;
    result.add_empty_layer = empty_layer_->isChecked();
    result.name = sanitized_new_document_name(name_->text());
    // A name that is empty after sanitizing falls back to the suggested one, which goes through
    // the same step.
    if (result.name.isEmpty()) {
        result.name = sanitized_new_document_name(starting_name_);
    }
    return result;
}

std::optional<NewDocumentSettings> NewDocumentDialog::run() {
    QObject::connect(save_, &QPushButton::clicked, &dialog_, [this] { save_preset(); });
    // The dialog has closed by the time this returns, but its widgets live on as children of the
    // member, so accept_result() can still read them.
    if (run_non_modal_dialog(dialog_) != QDialog::Accepted) {
        return std::nullopt;
    }
    return accept_result();
}

}  // namespace

// The dialog lives on the stack for one request; what is kept between requests goes through the
// settings.
std::optional<NewDocumentSettings> request_new_document_settings(QWidget* parent, const QString& suggested_name) {
    NewDocumentDialog dialog(parent, suggested_name);
    return dialog.run();
}

}  // namespace velmor::ui

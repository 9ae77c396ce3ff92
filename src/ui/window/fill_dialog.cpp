/*
 * Runs a modal dialog that asks what to fill with and how to blend it, and carries the answers
 * between runs in the application settings. A request loads the stored settings, replaces a stored
 * choice that is impossible for the current target, builds the widgets from them, and saves and
 * returns a result only once the dialog is accepted. The contents combo and its colour swatch work
 * as one reusable field: each entry carries a text token as item data, and the swatch shows the
 * colour that the current entry paints. The same tokens serve as the stored form of the choice, so
 * they tie the enum, the combo and the settings together. The field also remembers the last
 * settled entry, so that a cancelled colour pick can go back to it.
 */
#include "ui/window/fill_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string>

#include "core/edit/paint_mode.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Renaming a key orphans the value stored under the old one, and the next load then falls back to
// the default for that setting.
const QString kFillContentsKey = QStringLiteral("tools/editFillContents");
const QString kFillColorKey = QStringLiteral("tools/editFillColor");
const QString kFillPatternKey = QStringLiteral("tools/editFillPatternId");
const QString kFillModeKey = QStringLiteral("tools/editFillMode");
const QString kFillOpacityKey = QStringLiteral("tools/editFillOpacity");
const QString kFillPreserveTransparencyKey = QStringLiteral("tools/editFillPreserveTransparency");
const QString kFillContentAwareNewLayerKey = QStringLiteral("tools/editFillContentAwareNewLayer");

// Indexed by the numeric value of FillContents, so the order must follow the enum: content_aware
// is 6 and finds "contentAware". The tokens are also written to the settings, so changing one
// makes a stored choice unreadable.
constexpr std::array<const char*, 10> kTokens{"foreground", "background",   "color",       "black",   "gray50",
                                              "white",      "contentAware", "transparent", "neutral", "pattern"};
// In the same enum order as kTokens. QT_TRANSLATE_NOOP only marks the text for extraction; the
// translation happens in tr_fill when a name is needed.
constexpr std::array<const char*, 10> kNames{QT_TRANSLATE_NOOP("FillDialog", "Foreground Color"),
                                             QT_TRANSLATE_NOOP("FillDialog", "Background Color"),
                                             QT_TRANSLATE_NOOP("FillDialog", "Color..."),
                                             QT_TRANSLATE_NOOP("FillDialog", "Black"),
                                             QT_TRANSLATE_NOOP("FillDialog", "50% Gray"),
                                             QT_TRANSLATE_NOOP("FillDialog", "White"),
                                             QT_TRANSLATE_NOOP("FillDialog", "Content-Aware"),
                                             QT_TRANSLATE_NOOP("FillDialog", "Transparent"),
                                             QT_TRANSLATE_NOOP("FillDialog", "Neutral Color for This Mode"),
                                             QT_TRANSLATE_NOOP("FillDialog", "Pattern")};

// The context has to stay equal to the one in the QT_TRANSLATE_NOOP marks, otherwise the lookup
// finds no translation and returns the source text.
QString tr_fill(const char* text) { return QCoreApplication::translate("FillDialog", text); }

QString fill_contents_name(FillContents contents) {
    const auto value = static_cast<std::size_t>(contents);
    return value < kNames.size() ? tr_fill(kNames[value]) : QString();
}

// Reads the item data of a combo, which may hold the two choices that fill_contents_from_token
// refuses. Empty or unknown text gives the foreground.
FillContents any_fill_contents_from_token(const QString& text) {
    if (text == QLatin1String("transparent")) {
        return FillContents::transparent;
    }
    if (text == QLatin1String("neutral")) {
        return FillContents::neutral;
    }
    return fill_contents_from_token(text, FillContents::foreground);
}

// A disabled entry can be neither chosen nor selected and tells why.
void set_entry_enabled(QComboBox& combo, int index, bool enabled, const QString& reason) {
    auto* model = qobject_cast<QStandardItemModel*>(combo.model());
    // The index is -1 when a findData lookup missed, so callers can pass on the result of a search
    // without checking it first.
    if (index < 0 || model == nullptr) {
        return;
    }
    QStandardItem* item = model->item(index);
    // Only these two flags change; the others the item carries are kept. Both are needed, since
    // the entry has to be greyed out as well as unselectable.
    item->setFlags(enabled ? item->flags() | Qt::ItemIsSelectable | Qt::ItemIsEnabled
                           : item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
    item->setToolTip(enabled ? QString() : reason);
}

}  // namespace

QString fill_contents_token(FillContents contents) {
    const auto value = static_cast<std::size_t>(contents);
    // A value outside the table yields "foreground", so the result is a valid token in every case.
    return QLatin1String(value < kTokens.size() ? kTokens[value] : kTokens[0]);
}

FillContents fill_contents_from_token(const QString& text, FillContents fallback) {
    for (std::size_t i = 0; i < kTokens.size(); ++i) {
        const auto contents = static_cast<FillContents>(i);
        // Skipping these two means that a stored "neutral" or "transparent" comes back as the
        // fallback, which keeps load_fill_dialog_settings from returning a choice the Fill dialog
        // has no entry for.
        if (contents != FillContents::transparent && contents != FillContents::neutral &&
            text == QLatin1String(kTokens[i])) {
            return contents;
        }
    }
    return fallback;
}

QColor fill_contents_color(const FillDialogSettings& settings, const QColor& foreground, const QColor& background) {
    switch (settings.contents) {
        case FillContents::background:
            return background;
        case FillContents::color:
            // The custom colour can be unset, for example when a FillContentsField was given an
            // invalid custom_color.
            return settings.color.isValid() ? settings.color : foreground;
        case FillContents::black:
            return QColor(0, 0, 0);
        case FillContents::gray50:
            return QColor(128, 128, 128);
        case FillContents::white:
            return QColor(255, 255, 255);
        // Content-aware, transparent, neutral and pattern also land here and get the foreground. A
        // caller that must tell "no single colour" apart has to test for them first, as
        // entry_color does.
        default:
            return foreground;
    }
}

void style_color_swatch(QPushButton& swatch, const QColor& color) {
    // The object name is part of the selector, so it must be set before this call or the rule
    // won't match the button. The chained arg calls fill the lowest remaining marker each time, so
    // the name comes last and replaces both uses of %4. Alpha is not shown, as only red, green and
    // blue go into the style.
    set_themed_style(swatch, QStringLiteral("QPushButton#%4 { background: rgb(%1, %2, %3); border: 1px solid "
                                            "@dlg_neutral_border; border-radius: 3px; padding: 0; min-width: 49px; "
                                            "max-width: 49px; min-height: 24px; max-height: 24px; } "
                                            "QPushButton#%4:hover { border-color: @dlg_neutral_border_bright; }")
                                 .arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue())
                                 .arg(swatch.objectName()));
}

FillDialogSettings load_fill_dialog_settings() {
    FillDialogSettings settings;
    const QSettings stored = app_settings();
    // Each setting is checked on its own, so one missing or unreadable value leaves its default in
    // place without affecting the rest.
    settings.contents = fill_contents_from_token(stored.value(kFillContentsKey).toString(), settings.contents);
    // A missing key gives an empty string and so an invalid QColor, which leaves the default black
    // in place.
    const QColor color(stored.value(kFillColorKey).toString());
    if (color.isValid()) {
        settings.color = color;
    }
    settings.pattern_id = stored.value(kFillPatternKey).toString();
    if (const std::optional<PaintMode> mode =
            paint_mode_from_script_id(stored.value(kFillModeKey).toString().toStdString())) {
        settings.mode = *mode;
    }
    // Keeps the value inside the range of the dialog's spin box: a stored 250 becomes 100 and a
    // stored 0 becomes 1. Text that is no number converts to 0 and so also ends up as 1.
    settings.opacity = std::clamp(stored.value(kFillOpacityKey, settings.opacity).toInt(), 1, 100);
    settings.preserve_transparency = stored.value(kFillPreserveTransparencyKey, false).toBool();
    settings.content_aware_new_layer = stored.value(kFillContentAwareNewLayerKey, false).toBool();
    return settings;
}

void save_fill_dialog_settings(const FillDialogSettings& settings) {
    QSettings stored = app_settings();
    stored.setValue(kFillContentsKey, fill_contents_token(settings.contents));
    // The #RRGGBB form drops alpha, so a translucent custom colour comes back opaque on the next
    // load.
    stored.setValue(kFillColorKey, settings.color.name(QColor::HexRgb));
    stored.setValue(kFillPatternKey, settings.pattern_id);
    // The copy into std::string provides the terminating null that fromUtf8 relies on when it is
    // given only a char pointer.
    stored.setValue(kFillModeKey, QString::fromUtf8(std::string(paint_mode_script_id(settings.mode)).c_str()));
    stored.setValue(kFillOpacityKey, settings.opacity);
    stored.setValue(kFillPreserveTransparencyKey, settings.preserve_transparency);
    stored.setValue(kFillContentAwareNewLayerKey, settings.content_aware_new_layer);
}

// The combo becomes the QObject parent once it exists, so the field dies with it and callers need
// not delete it. Both widgets are created as children of the given parent widget and placed in the
// given layout.
FillContentsField::FillContentsField(QWidget* parent, QHBoxLayout* layout, const FillContentsFieldOptions& options)
    : QObject(nullptr), foreground_(options.foreground), background_(options.background) {
    combo_ = new QComboBox(parent);
    combo_->setObjectName(options.combo_name);
    setParent(combo_);
    // Separators go before black, after transparent, and before a run of pattern and
    // content-aware. For the Fill dialog's list this gives foreground 0, background 1, color 2, a
    // separator at 3, black 4, gray50 5, white 6, a separator at 7, pattern 8 and content-aware 9.
    // Combo indices therefore differ from enum values, and entries have to be found through
    // index_of.
    for (std::size_t i = 0; i < options.choices.size(); ++i) {
        const FillContents choice = options.choices[i];
        // Neutral gets no entry here, because its colour is not known yet. Listing it only permits
        // set_neutral_color to add the entry later.
        if (choice == FillContents::neutral) {
            neutral_allowed_ = true;
            continue;
        }
        if (combo_->count() > 0) {
            const bool after_transparent = i > 0 && options.choices[i - 1] == FillContents::transparent;
            const bool previous_special = i > 0 && (options.choices[i - 1] == FillContents::content_aware ||
                                                    options.choices[i - 1] == FillContents::pattern);
            const bool special = choice == FillContents::pattern || choice == FillContents::content_aware;
            if (choice == FillContents::black || after_transparent || (special && !previous_special)) {
                combo_->insertSeparator(combo_->count());
            }
        }
        combo_->addItem(fill_contents_name(choice), fill_contents_token(choice));
    }
    const int initial = index_of(options.initial);
    // A choice missing from the list gives -1 and selects the first entry instead of leaving the
    // combo empty.
    combo_->setCurrentIndex(initial > 0 ? initial : 0);
    last_index_ = combo_->currentIndex();
    // The neutral entry may be added after the combo has been fitted, so its name is handed over
    // separately.
    QStringList extra;
    if (neutral_allowed_) {
        extra << fill_contents_name(FillContents::neutral);
    }
    fit_combo_to_entries(*combo_, extra);
    layout->addWidget(combo_, 1);

    swatch_ = new QPushButton(parent);
    swatch_->setObjectName(options.swatch_name);
    swatch_->setAccessibleName(tr_fill("Fill color"));
    swatch_->setToolTip(tr_fill("Choose a color to fill with"));
    swatch_->setCursor(Qt::PointingHandCursor);
    swatch_->setFocusPolicy(Qt::WheelFocus);
    swatch_->setFixedSize(49, 24);
    // This dynamic property is the only store of the custom colour; chosen_color reads it back. It
    // has to be set before the first refresh_swatch below.
    swatch_->setProperty("fillColor", options.custom_color);
    QSizePolicy policy = swatch_->sizePolicy();
    // The swatch is hidden for choices without a colour; keeping its space stops the row from
    // shifting when that happens.
    policy.setRetainSizeWhenHidden(true);
    swatch_->setSizePolicy(policy);
    layout->addWidget(swatch_);
    refresh_swatch();

    // The activated signal comes only from the user, and also when the current entry is chosen
    // again. So "Color..." can reopen the picker, while setCurrentIndex in code never does. For
    // that entry last_index_ is left alone here, because pick_color needs the previous entry to
    // start from and to return to.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (index == index_of(FillContents::color)) {
            pick_color();
        } else {
            last_index_ = index;
        }
    });
    // Unlike activated, this also fires for changes made in code, so the swatch follows
    // set_contents and pick_color too.
    connect(combo_, &QComboBox::currentIndexChanged, this, [this] { refresh_swatch(); });
    connect(swatch_, &QPushButton::clicked, this, [this] { pick_color(); });
}

int FillContentsField::index_of(FillContents contents) const { return combo_->findData(fill_contents_token(contents)); }

FillContents FillContentsField::contents() const {
    return any_fill_contents_from_token(combo_->currentData().toString());
}

// A choice that is not in the combo is ignored. last_index_ is updated by hand because a change
// made in code sends no activated signal, and setting "Color..." this way opens no picker.
void FillContentsField::set_contents(FillContents contents) {
    const int index = index_of(contents);
    if (index >= 0) {
        combo_->setCurrentIndex(index);
        last_index_ = index;
    }
}

QColor FillContentsField::chosen_color() const { return swatch_->property("fillColor").value<QColor>(); }

// Works on an index rather than on the current choice, so that pick_color can ask for the colour
// of the entry it came from.
QColor FillContentsField::entry_color(int index) const {
    const FillContents contents = any_fill_contents_from_token(combo_->itemData(index).toString());
    switch (contents) {
        case FillContents::content_aware:
        case FillContents::transparent:
        case FillContents::pattern:
            return {};
        case FillContents::neutral:
            return neutral_.value_or(QColor());
        default:
            break;
    }
    // A temporary settings object lets the field share the colour rules of fill_contents_color;
    // only its contents and colour matter here.
    FillDialogSettings settings;
    settings.contents = contents;
    settings.color = chosen_color();
    return fill_contents_color(settings, foreground_, background_);
}

QColor FillContentsField::fill_color() const { return entry_color(combo_->currentIndex()); }

void FillContentsField::refresh_swatch() {
    const QColor color = fill_color();
    swatch_->setVisible(color.isValid());
    if (!color.isValid()) {
        return;
    }
    style_color_swatch(*swatch_, color);
}

void FillContentsField::set_choice_enabled(FillContents contents, bool enabled, const QString& reason) {
    set_entry_enabled(*combo_, index_of(contents), enabled, reason);
}

// Adds, updates or removes the neutral entry together with the separator in front of it. The pair
// sits at the end of the list, so the indices of the other entries stay the same. If the entry is
// already there, a new colour only replaces the stored value.
void FillContentsField::set_neutral_color(const std::optional<QColor>& color) {
    if (!neutral_allowed_) {
        return;
    }
    neutral_ = color;
    const int index = index_of(FillContents::neutral);
    if (color && index < 0) {
        combo_->insertSeparator(combo_->count());
        combo_->addItem(fill_contents_name(FillContents::neutral), fill_contents_token(FillContents::neutral));
        combo_->setItemData(combo_->count() - 1,
                            tr_fill("Fill with the color that leaves the image unchanged in this blend mode"),
                            Qt::ToolTipRole);
    } else if (!color && index >= 0) {
        // The selection and last_index_ must leave the pair before it is removed, or a later
        // cancelled pick would return to an index that is gone.
        if (combo_->currentIndex() == index) {
            combo_->setCurrentIndex(0);
        }
        if (last_index_ >= index - 1) {
            last_index_ = 0;
        }
        // The higher index goes first. With neutral at 9 and its separator at 8, removing 8 first
        // would move neutral to 8, and index 9 would no longer name it.
        combo_->removeItem(index);
        combo_->removeItem(index - 1);
    }
    // Needed even when the selection stays put: a new neutral colour under a selected neutral
    // entry sends no index change.
    refresh_swatch();
}

// Switches to "Color..." while the picker is open, previews live colours in the swatch, and
// settles or undoes both afterwards. Say the custom colour is red and White is selected: the
// picker starts at white, and Cancel brings back both the red and the White entry.
void FillContentsField::pick_color() {
    const int color_index = index_of(FillContents::color);
    if (color_index < 0) {
        return;
    }
    const QColor before = chosen_color();
    QColor start = entry_color(last_index_);
    // The entry left behind may have no colour, such as a pattern; then the previous custom colour
    // is the start, or the foreground if that is unset.
    if (!start.isValid()) {
        start = before.isValid() ? before : foreground_;
    }
    swatch_->setProperty("fillColor", start);
    // last_index_ deliberately still names the earlier entry, as the cancel branch below depends
    // on it.
    combo_->setCurrentIndex(color_index);
    // If "Color..." was already current, setCurrentIndex sends no signal, so the swatch has to be
    // refreshed directly.
    refresh_swatch();
    const std::optional<QColor> picked =
        request_velmor_color(combo_->window(), start, tr_fill("Fill Color"), [this](const QColor& live) {
            swatch_->setProperty("fillColor", live);
            refresh_swatch();
        });
    if (picked) {
        swatch_->setProperty("fillColor", *picked);
        last_index_ = color_index;
    } else {
        swatch_->setProperty("fillColor", before);
        combo_->setCurrentIndex(last_index_);
    }
    refresh_swatch();
}

std::optional<FillDialogSettings> request_fill_settings(QWidget* parent, const QColor& foreground,
                                                        const QColor& background, bool content_aware_possible,
                                                        const FillPatternSource& patterns) {
    const FillDialogSettings loaded = load_fill_dialog_settings();
    // The null test must come first, as the next operand dereferences the library.
    const bool patterns_available =
        patterns.library != nullptr && !patterns.library->entries().empty() && patterns.allows_patterns;
    // Disabling an entry does not stop setCurrentIndex from selecting it, so a remembered choice
    // that can't be used now is replaced before the field is built.
    FillContents initial = loaded.contents;
    if ((initial == FillContents::pattern && !patterns_available) ||
        (initial == FillContents::content_aware && !content_aware_possible)) {
        initial = FillContents::foreground;
    }

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorFillDialog"));
    dialog.setWindowTitle(tr_fill("Fill"));
    auto* layout = new QVBoxLayout(&dialog);

    auto* fill_group = new QGroupBox(tr_fill("Fill"), &dialog);
    auto* fill_form = new QFormLayout(fill_group);
    fill_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* contents_row = new QHBoxLayout;
    // Transparent and neutral are not offered, which matches the tokens that
    // fill_contents_from_token accepts when the choice is loaded again.
    auto* field = new FillContentsField(
        fill_group, contents_row,
        {{FillContents::foreground, FillContents::background, FillContents::color, FillContents::black,
          FillContents::gray50, FillContents::white, FillContents::pattern, FillContents::content_aware},
         initial,
         loaded.color,
         foreground,
         background,
         QStringLiteral("editFillContentsCombo"),
         QStringLiteral("editFillColorSwatch")});
    fill_form->addRow(tr_fill("Contents:"), contents_row);

    auto* pattern_combo = new QComboBox(fill_group);
    pattern_combo->setObjectName(QStringLiteral("editFillPatternCombo"));
    pattern_combo->setIconSize(QSize(24, 24));
    use_scrolling_list_popup(*pattern_combo, 14);
    // Without usable patterns the combo stays empty, and the result code further down takes that
    // as the sign to keep the stored pattern id.
    if (patterns_available) {
        add_pattern_library_items(pattern_combo, *patterns.library);
        const int found = pattern_combo->findData(loaded.pattern_id);
        // An id that is no longer in the library is not found, and the first entry is selected.
        pattern_combo->setCurrentIndex(found > 0 ? found : 0);
    }
    fit_combo_to_entries(*pattern_combo);
    auto* pattern_label = new QLabel(tr_fill("Pattern:"), fill_group);
    fill_form->addRow(pattern_label, pattern_combo);

    auto* new_layer = new QCheckBox(tr_fill("Add to New Layer"), fill_group);
    new_layer->setObjectName(QStringLiteral("editFillContentAwareNewLayerCheck"));
    new_layer->setToolTip(
        tr_fill("Put the content-aware fill on a new layer above this one, transparent outside the selection"));
    new_layer->setChecked(loaded.content_aware_new_layer);
    fill_form->addRow(QString(), new_layer);
    layout->addWidget(fill_group);

    auto* blend_group = new QGroupBox(tr_fill("Blending"), &dialog);
    auto* blend_form = new QFormLayout(blend_group);
    blend_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* mode_combo = new QComboBox(blend_group);
    mode_combo->setObjectName(QStringLiteral("editFillModeCombo"));
    add_paint_mode_items(mode_combo);
    // The separator goes in before the stored mode is looked up, because inserting it shifts the
    // entries from this index on. Nothing is inserted if the entry is missing, comes first or
    // already has a separator above it.
    const int behind_index = mode_combo->findData(paint_mode_item_data({PaintModeKind::behind, BlendMode::normal}));
    if (behind_index > 0 && !is_blend_mode_separator(mode_combo, behind_index - 1)) {
        mode_combo->insertSeparator(behind_index);
    }
    const int mode_index = mode_combo->findData(paint_mode_item_data(loaded.mode));
    mode_combo->setCurrentIndex(mode_index > 0 ? mode_index : 0);
    auto* mode_label = new QLabel(tr_fill("Mode:"), blend_group);
    blend_form->addRow(mode_label, mode_combo);
    QSpinBox* opacity = add_dialog_slider_spin_row(
        blend_form, blend_group, tr_fill("Opacity:"), QStringLiteral("editFillOpacitySlider"),
        QStringLiteral("editFillOpacitySpin"), 1, 100, loaded.opacity, QStringLiteral(" %"), 72);
    auto* preserve = new QCheckBox(tr_fill("Preserve Transparency"), blend_group);
    preserve->setObjectName(QStringLiteral("editFillPreserveTransparencyCheck"));
    preserve->setToolTip(tr_fill("Fill only where the layer already has pixels, keeping their opacity"));
    preserve->setChecked(loaded.preserve_transparency);
    blend_form->addRow(QString(), preserve);
    layout->addWidget(blend_group);
    align_form_label_columns({fill_form, blend_form});

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    equalize_dialog_button_widths(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    if (!content_aware_possible) {
        field->set_choice_enabled(FillContents::content_aware, false,
                                  tr_fill("Make a selection to fill it from its surroundings"));
    }
    if (!patterns_available) {
        // The tooltip depends on which condition failed: the target takes no patterns at all, or
        // it does but there are none to choose from.
        field->set_choice_enabled(FillContents::pattern, false,
                                  patterns.allows_patterns
                                      ? tr_fill("Add a pattern in the Pattern Manager first")
                                      : tr_fill("A pattern fills a layer's pixels, not a mask or a channel"));
    }

    // The lookup goes through the parent of the spin box, as the row may hold a container with
    // slider and spin box. It can return null, which update checks.
    QLabel* opacity_label = qobject_cast<QLabel*>(blend_form->labelForField(opacity->parentWidget()));
    auto set_mode_entry_enabled = [mode_combo](PaintModeKind kind, bool enabled) {
        set_entry_enabled(*mode_combo, mode_combo->findData(paint_mode_item_data({kind, BlendMode::normal})), enabled,
                          QString());
    };
    // Brings the controls in line with one of three cases. A colour or pattern uses all blending
    // controls; content-aware in place uses none; content-aware on a new layer uses mode and
    // opacity but not Preserve Transparency. The widget pointers are captured by value, and the
    // widgets live as long as the dialog that is the context of the connections.
    auto update = [=] {
        const FillContents contents = field->contents();
        const bool content_aware = contents == FillContents::content_aware;
        const bool on_new_layer = content_aware && new_layer->isChecked();
        pattern_combo->setEnabled(contents == FillContents::pattern);
        pattern_label->setEnabled(contents == FillContents::pattern);
        new_layer->setEnabled(content_aware);
        const bool blending = !content_aware || on_new_layer;
        mode_combo->setEnabled(blending);
        mode_label->setEnabled(blending);
        opacity->setEnabled(blending);
        if (opacity->parentWidget() != nullptr) {
            opacity->parentWidget()->setEnabled(blending);
        }
        if (opacity_label != nullptr) {
            opacity_label->setEnabled(blending);
        }
        preserve->setEnabled(!content_aware);
        // On a new layer the mode becomes the blend mode of that layer, and Behind and Clear are
        // ways of painting rather than layer blend modes.
        set_mode_entry_enabled(PaintModeKind::behind, !on_new_layer);
        set_mode_entry_enabled(PaintModeKind::clear, !on_new_layer);
        if (on_new_layer) {
            const PaintMode mode = paint_mode_from_item_data(mode_combo->currentData().toInt());
            // Disabling an entry leaves it selected, so a current Behind or Clear is replaced by
            // the default mode. It is not brought back when the box is unticked.
            if (mode.kind != PaintModeKind::blend) {
                const int normal = mode_combo->findData(paint_mode_item_data(PaintMode{}));
                mode_combo->setCurrentIndex(normal >= 0 ? normal : 0);
            }
            blend_group->setToolTip(tr_fill("Mode and Opacity set the new layer's blend mode and opacity"));
        } else {
            blend_group->setToolTip(content_aware ? tr_fill("Content-Aware fills from the pixels around the selection")
                                                  : QString());
        }
    };
    // Signals report only later changes, so the loaded state has to be applied once by hand.
    update();
    QObject::connect(field->combo(), &QComboBox::currentIndexChanged, &dialog, update);
    QObject::connect(new_layer, &QCheckBox::toggled, &dialog, update);
    field->combo()->setFocus();

    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    FillDialogSettings result;
    result.contents = field->contents();
    // This is the custom colour, not the one the current entry paints: accepting with Black
    // selected still remembers the earlier custom colour.
    result.color = field->chosen_color().isValid() ? field->chosen_color() : loaded.color;
    result.pattern_id = pattern_combo->count() > 0 ? pattern_combo->currentData().toString() : loaded.pattern_id;
    // Disabled controls are read as well, so their values survive until they apply again. A caller
    // has to look at contents first: an in-place content-aware fill may still carry an opacity of
    // 40 that the dialog showed as inactive.
    result.mode = paint_mode_from_item_data(mode_combo->currentData().toInt());
    result.opacity = opacity->value();
    result.preserve_transparency = preserve->isChecked();
    result.content_aware_new_layer = new_layer->isChecked();
    save_fill_dialog_settings(result);
    return result;
}

}  // namespace velmor::ui

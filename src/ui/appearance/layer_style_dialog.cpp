/*
 * Runs the layer style dialog: a list of effect instances beside a stack of settings pages, turned
 * back into one LayerStyleSettings. current_style_ holds the records, and current_settings lays
 * the page on show over a copy of it, so a page has to be folded back before another is loaded.
 * Changes end in settings_changed, which records edits when there is a context, asks for a new
 * swatch and feeds the preview. build must come before run; handler_ready_, loading_ and
 * rebuilding_list_ keep changes made by code from counting as edits. The public helpers at the end
 * size the page stack and the scroll area.
 */
#include "ui/appearance/layer_style_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <tuple>
#include <memory>
#include <span>

#include "core/model/builtin_pattern_presets.h"
#include "core/model/layer.h"
#include "core/model/pattern_store.h"
#include "formats/presets/asl_file.h"
#include "ui/appearance/appearance_mixed.h"
#include "ui/appearance/blend_if_range_editor.h"
#include "ui/appearance/gradient_stops_editor.h"
#include "ui/appearance/layer_style_effect_defaults.h"
#include "ui/appearance/layer_style_pages.h"
#include "ui/appearance/layer_style_pattern_picker.h"
#include "ui/appearance/layer_style_styles_pane.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/coalesced_preview_emitter.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/dialogs/unattended_automation.h"
#include "ui/presets/contour_dialogs.h"
#include "ui/presets/contour_library.h"
#include "ui/presets/contour_manager_dialog.h"
#include "ui/presets/contour_picker.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/pattern_manager_dialog.h"
#include "ui/presets/photo_texture_patterns.h"
#include "ui/presets/preset_grid_widget.h"
#include "ui/presets/style_browser_widget.h"
#include "ui/presets/style_library.h"
#include "ui/presets/style_manager_dialog.h"
#include "ui/presets/style_preview.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/preferences.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// Looks the text up in one fixed translation context. Strings that arrive from a table, such as
// the tips in kind_names, have to be registered under that context by hand; without an entry
// QApplication::translate returns the source text unchanged.
QString tr_dialog(const char* text) { return QApplication::translate("velmor::ui::LayerStyleDialog", text); }

namespace d = layer_style_detail;

using d::kind_default;

// Builds the operations for one record list without naming its type to the caller. The list is a
// template argument, so each list has a table of its own. The table is static and lasts until the
// program ends, which lets the recorded steps of add_effect_instance and remove_effect_instance
// keep the bare pointer.
template <typename R, std::vector<R> LayerStyle::*List>
const EffectVectorOps* ops_of() {
    // The entries are positional: count, add, remove, replay of an add. The add and remove lambdas
    // have the same signature, so swapping them would still compile and only show when a button is
    // pressed.
    static const EffectVectorOps ops{
        [](const LayerStyle& style) { return (style.*List).size(); },
        [](LayerStyle& style, int index) {
            // Copies the record at index, clamped into the list, and puts the copy right after it:
            // with three records and index 1 the copy lands at position 2. An index past the end
            // copies the last record and appends it; an index below -1 copies the first and goes
            // to the front. An empty list gets a default record at position 0.
            std::vector<R>& list = style.*List;
            const int n = static_cast<int>(list.size());
            R record = kind_default<R>();
            int position = 0;
            if (n > 0) {
                record = list[static_cast<std::size_t>(std::clamp(index, 0, n - 1))];
                position = index >= -1 ? std::min(index + 1, n) : 0;
            }
            // The record copied from may be switched off, but an added instance starts switched
            // on. record is a copy, so the source keeps its own flag.
            record.enabled = true;
            list.insert(list.begin() + position, record);
            return position;
        },
        [](LayerStyle& style, int index) {
            // An index outside the list removes nothing. Recorded removals rely on that, since
            // they are replayed on layers that may have fewer instances than the one on show.
            std::vector<R>& list = style.*List;
            if (index >= 0 && index < static_cast<int>(list.size())) {
                list.erase(list.begin() + index);
            }
            // Gives the row to select next: the record that moved into the gap, or the new last
            // one. Removing index 2 of three gives 1, removing index 0 of three gives 0. An
            // emptied list gives 0, the index of the unchecked row that rebuild_category_list
            // shows for it.
            return list.empty() ? 0 : std::min(index, static_cast<int>(list.size()) - 1);
        },
        [](LayerStyle& target, const LayerStyle& source, int index) {
            // Repeats an add on another layer, whose list may be shorter than the one the user
            // saw. source is the dialog's style from before the add. The record copied is the
            // target's own when it has one at that index, so a layer duplicates its own values;
            // the source's record and then the default stand in when it has none.
            std::vector<R>& list = target.*List;
            const std::vector<R>& from = source.*List;
            const std::size_t b = static_cast<std::size_t>(std::max(index, 0));
            R record = b < list.size() ? list[b] : b < from.size() ? from[b] : kind_default<R>();
            record.enabled = true;
            // The position follows the source, so that the new instance gets the index it has in
            // the dialog. For index 2 and a target with one record p is 3: two fillers bring the
            // list to three and the copy goes in at 3. An empty source means that the dialog only
            // showed the placeholder row, and the record goes to the front.
            const std::size_t p = from.empty() ? 0 : b + 1;
            while (list.size() < p) {
                // Fillers only hold the index. They are switched off, because the layer would
                // otherwise gain effects that nobody asked for.
                R filler = kind_default<R>();
                filler.enabled = false;
                list.push_back(filler);
            }
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(p), record);
        },
    };
    return &ops;
}

// The first part of a property key, equal to the name of the LayerStyle list. The keys are
// compared as text in refresh_mixed_values, so a changed string here would cut the rows off from
// their properties. Gradient overlays go by gradient_fills. Kinds that fall to the default give an
// empty string, Contour and Texture among them; effect_property_prefix deals with both cases.
const char* list_name(LayerStyleEffectKind kind) {
    switch (kind) {
        case LayerStyleEffectKind::bevel_emboss: return "bevels";
        case LayerStyleEffectKind::stroke: return "strokes";
        case LayerStyleEffectKind::inner_shadow: return "inner_shadows";
        case LayerStyleEffectKind::inner_glow: return "inner_glows";
        case LayerStyleEffectKind::satin: return "satins";
        case LayerStyleEffectKind::color_overlay: return "color_overlays";
        case LayerStyleEffectKind::gradient_overlay: return "gradient_fills";
        case LayerStyleEffectKind::outer_glow: return "outer_glows";
        case LayerStyleEffectKind::drop_shadow: return "drop_shadows";
        case LayerStyleEffectKind::pattern_overlay: return "pattern_overlays";
        default: return "";
    }
}

// The kinds that can have several instances fill one unbroken range of enum values, nine in all,
// the same nine that effect_vector_ops_for_kind knows. Rows outside it get no + button, and
// remove_selected_instance ignores them. A kind inserted in the middle of the enum would need both
// places changed.
bool multi_instance(LayerStyleEffectKind kind) {
    const int k = static_cast<int>(kind);
    return k >= 2 && k <= 10;
}

// Object names of a category row's check box and + button, with the button's tip. The add strings
// are empty for kinds that take no second instance.
struct KindNames {
    const char* check;
    const char* add;
    const char* add_tip;
};

// These are base names: numbered_object_name adds the instance number from the second instance on.
// Kind none ends in the default; its rows are built without a check box and without a + button, so
// the empty names go unused.
KindNames kind_names(LayerStyleEffectKind kind) {
    switch (kind) {
        case LayerStyleEffectKind::bevel_emboss: return {"layerStyleBevelEmbossCategoryCheck", "", ""};
        case LayerStyleEffectKind::stroke:
            return {"layerStyleStrokeCategoryCheck", "layerStyleAddStrokeInstanceButton", "Add Stroke"};
        case LayerStyleEffectKind::inner_shadow:
            return {"layerStyleInnerShadowCategoryCheck", "layerStyleAddInnerShadowInstanceButton",
                    "Add Inner Shadow"};
        case LayerStyleEffectKind::inner_glow:
            return {"layerStyleInnerGlowCategoryCheck", "layerStyleAddInnerGlowInstanceButton", "Add Inner Glow"};
        case LayerStyleEffectKind::satin:
            return {"layerStyleSatinCategoryCheck", "layerStyleAddSatinInstanceButton", "Add Satin"};
        case LayerStyleEffectKind::color_overlay:
            return {"layerStyleColorOverlayCategoryCheck", "layerStyleAddColorOverlayInstanceButton",
                    "Add Color Overlay"};
        case LayerStyleEffectKind::gradient_overlay:
            return {"layerStyleGradientOverlayCategoryCheck", "layerStyleAddGradientOverlayInstanceButton",
                    "Add Gradient Overlay"};
        case LayerStyleEffectKind::outer_glow:
            return {"layerStyleOuterGlowCategoryCheck", "layerStyleAddOuterGlowInstanceButton", "Add Outer Glow"};
        case LayerStyleEffectKind::drop_shadow:
            return {"layerStyleDropShadowCategoryCheck", "layerStyleAddDropShadowInstanceButton",
                    "Add Drop Shadow"};
        case LayerStyleEffectKind::pattern_overlay:
            return {"layerStylePatternOverlayCategoryCheck", "layerStyleAddPatternOverlayInstanceButton",
                    "Add Pattern Overlay"};
        case LayerStyleEffectKind::bevel_contour: return {"layerStyleBevelContourCategoryCheck", "", ""};
        case LayerStyleEffectKind::bevel_texture: return {"layerStyleBevelTextureCategoryCheck", "", ""};
        default: return {"", "", ""};
    }
}

// Page object names and titles, in stack order.
struct PageName {
    const char* object_name;
    const char* title;
};
// The position in this table is the page number kept in category_page_role, and load_effect_page
// uses that number as the stack index, so moving an entry would open the wrong page. page_layouts_
// has fourteen slots and build_options_column fills one per entry, so the two lengths have to
// agree.
constexpr PageName kPages[] = {
    {"layerStyleBlendingPage", "Blending Options"},   {"layerStyleBevelEmbossPage", "Bevel & Emboss"},
    {"layerStyleStrokePage", "Stroke"},               {"layerStyleInnerShadowPage", "Inner Shadow"},
    {"layerStyleInnerGlowPage", "Inner Glow"},        {"layerStyleSatinPage", "Satin"},
    {"layerStyleColorOverlayPage", "Color Overlay"},  {"layerStyleGradientOverlayPage", "Gradient Overlay"},
    {"layerStyleOuterGlowPage", "Outer Glow"},        {"layerStyleDropShadowPage", "Drop Shadow"},
    {"layerStylePatternOverlayPage", "Pattern Overlay"}, {"layerStyleBevelContourPage", "Contour"},
    {"layerStyleBevelTexturePage", "Texture"},        {"layerStyleStylesPage", "Style Presets"},
};

// Layouts cache their size hints. first_sizing and refresh_dialog_minimum change minimum sizes and
// want the resulting totals straight away, so the layouts below root are marked stale instead of
// waiting for the next layout pass.
void invalidate_layouts(QWidget& root) {
    for (QLayout* layout : root.findChildren<QLayout*>()) {
        layout->invalidate();
    }
    if (root.layout() != nullptr) {
        root.layout()->invalidate();
    }
}

// The names with an @ are theme colours, so the text has to go through set_themed_style and not
// directly to setStyleSheet. Label and check box get a transparent background to let the row's
// colour show through.
constexpr const char* kSelectedRowStyle =
    "QWidget#layerStyleCategoryRow { background: @category_selected_bg; border: 1px solid "
    "@category_selected_border; }QWidget#layerStyleCategoryRow QLabel { background: transparent; color: "
    "@text_on_accent; font-weight: 600; }QWidget#layerStyleCategoryRow QCheckBox { background: transparent; }";
// Counterpart of the selected style with the same selectors, so that applying one fully replaces
// the other when the selection moves.
constexpr const char* kPlainRowStyle =
    "QWidget#layerStyleCategoryRow { background: @field_bg_large; border: 0; border-bottom: 1px solid "
    "@category_list_item_border; }QWidget#layerStyleCategoryRow QLabel { background: transparent; color: "
    "@text_primary; }QWidget#layerStyleCategoryRow QCheckBox { background: transparent; }";
// Here %1 is the label's object name, filled in by banner, which limits the rule to that one
// label. The name therefore has to be usable as a style sheet id.
constexpr const char* kBannerStyle =
    "QLabel#%1 { background: @warning_banner_bg; border: 1px solid @warning_banner_border; border-radius: 3px; "
    "color: @warning_banner_text; padding: 7px 9px; }";

// Names from files are shown as they are, never as markup.
QLabel* banner(QWidget* parent, const QString& name, const QString& text, const char* property) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(property, true);
    set_themed_style(*label, QString::fromLatin1(kBannerStyle).arg(name));
    return label;
}

// The longest list of missing patterns that the banner spells out; build cuts the rest.
constexpr int kMaxListedNames = 10;

// The comparison is exact, including upper and lower case. A value the combo does not offer
// selects the first entry, and that entry's value is then what the next store reads, so a combo
// has to be filled completely before this is called.
void select_item_data(QComboBox* combo, const QVariant& value) {
    const int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

void select_int(QComboBox* combo, int value) { select_item_data(combo, value); }

// With no current entry the data is an invalid QVariant and toInt gives 0, so the field is stored
// as the enum's value 0.
int int_of(const QComboBox* combo) { return combo->currentData().toInt(); }

// Reads back what show_percent wrote: a box at 75 gives 0.75. The division is done in float, so
// the result is a fraction and not an integer quotient.
float percent_of(const QSpinBox* spin) { return static_cast<float>(spin->value()) / 100.0F; }

float whole_of(const QSpinBox* spin) { return static_cast<float>(spin->value()); }

void show_percent(QSpinBox* spin, float fraction) { spin->setValue(d::fraction_percent(fraction)); }

void show_whole(QSpinBox* spin, float value) { spin->setValue(d::whole_value(value)); }

void show_clamped(QSpinBox* spin, int value, int low, int high) { spin->setValue(std::clamp(value, low, high)); }

// The remembered phase while the box still shows it, else the box's value.
float stored_phase(float remembered, const QSpinBox* spin) {
    // A phase of 12.4 is shown as 12. While the box still reads 12, the stored value stays 12.4;
    // once the user enters 15 it becomes 15.0. Rounding and clamping repeat what the box did on
    // loading, so a phase beyond the box's range also survives as long as the box is not touched.
    const int shown = std::clamp(static_cast<int>(std::lroundf(remembered)), spin->minimum(), spin->maximum());
    return shown == spin->value() ? remembered : static_cast<float>(spin->value());
}

// A solid gradient without colour stops gives the controls nothing to show, so make_seed_records
// and load_page_controls put the default gradient in its place. Other forms are left alone even
// when their stop list is empty.
bool solid_without_stops(const LayerStyleGradient& gradient) {
    return gradient.definition.form == GradientForm::solid && gradient.definition.color_stops.empty();
}

// QComboBox::addItem keeps its data argument under Qt::UserRole. The constant has to stay equal to
// that role, or findData would no longer find the contour ids.
constexpr int kContourPresetRole = Qt::UserRole;

// A negative index reads the first record; an index past the end gives null. The pointer goes into
// the caller's vector and is invalid after the next insert or erase.
template <typename R>
const R* instance_at(const std::vector<R>& list, int index) {
    const std::size_t i = static_cast<std::size_t>(std::max(index, 0));
    return i < list.size() ? &list[i] : nullptr;
}

// Returns a copy, so a page can show an effect the style does not have without adding it: with no
// strokes in the style, index 0 gives the default stroke and the list stays empty.
template <typename R>
R instance_or_default(const std::vector<R>& list, int index) {
    const R* found = instance_at(list, index);
    return found != nullptr ? *found : kind_default<R>();
}

// Adds default bevels until index exists, and at least one even for a negative index. Callers that
// only need a place for Contour or Texture switch a bevel created this way off themselves. The
// reference holds until the list is changed again.
LayerBevelEmboss& ensure_bevel(LayerStyle& style, int index) {
    if (index >= 0) {
        while (style.bevels.size() <= static_cast<std::size_t>(index)) {
            style.bevels.push_back(d::default_bevel_emboss());
        }
    }
    if (style.bevels.empty()) {
        style.bevels.push_back(d::default_bevel_emboss());
    }
    return style.bevels[static_cast<std::size_t>(std::max(index, 0))];
}

// Check boxes in two columns when they fit side by side, else in one.
class CheckBoxColumns : public QWidget {
public:
    // The boxes come with another parent. place sets their geometry in this widget's coordinates,
    // so they have to become its children first.
    CheckBoxColumns(QWidget* parent, std::vector<QCheckBox*> first, std::vector<QCheckBox*> second)
        : QWidget(parent), first_column(std::move(first)), second_column(std::move(second)) {
        for (QCheckBox* box : first_column) {
            box->setParent(this);
        }
        for (QCheckBox* box : second_column) {
            box->setParent(this);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells the surrounding layout to ask heightForWidth. Without the flag it would keep one
        // height for all widths, and the taller single column would not fit.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    ~CheckBoxColumns() override = default;

    // No QLayout looks after the boxes, so a change of text, font or style has to be answered
    // here: the parent layout is told that the hints are out of date, and the boxes are placed
    // again at the present width.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
            updateGeometry();
            place();
        }
        return QWidget::event(e);
    }
    // Asks for room for both columns side by side. The width passed on is at least that much, so
    // the height in the hint is that of two columns.
    [[nodiscard]] QSize sizeHint() const override {
        return {two_column_width(), heightForWidth(std::max(width(), two_column_width()))};
    }
    // The widget may shrink to the wider of the two columns, where the boxes stand in one column;
    // the height is the one needed at the present width.
    [[nodiscard]] QSize minimumSizeHint() const override {
        return {std::max(widest(first_column), widest(second_column)), heightForWidth(width())};
    }
    // With boxes 20 high, two in the first column and three in the second: side by side the taller
    // column counts, 3 * 20 + 2 * 6 = 72. Stacked it is 100 for the boxes plus 6 * (2 + 3 - 1) =
    // 24, so 124. place uses the same gaps; if the two drift apart, the last box is cut off or
    // space is left over.
    [[nodiscard]] int heightForWidth(int w) const override {
        if (w >= two_column_width()) {
            return std::max(column_height(first_column), column_height(second_column));
        }
        return heights(first_column) + heights(second_column) +
               6 * (std::max<int>(static_cast<int>(first_column.size()), 1) +
                    std::max<int>(static_cast<int>(second_column.size()), 1) - 1);
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }

    // Stacked, the second group starts below the first and one gap: after two boxes of 20 that is
    // 40 + 12 = 52, and three more boxes end at 124, the height that heightForWidth reports. Side
    // by side it starts at the top, 24 pixels to the right of the widest box of the first column.
    void place() {
        const bool two = width() >= two_column_width();
        int y = 0;
        for (QCheckBox* box : first_column) {
            const QSize hint = box->sizeHint();
            box->setGeometry(0, y, std::max(hint.width(), 0), hint.height());
            y += hint.height() + 6;
        }
        const int x = two ? widest(first_column) + 24 : 0;
        y = two ? 0 : heights(first_column) + 6 * std::max<int>(static_cast<int>(first_column.size()), 1);
        for (QCheckBox* box : second_column) {
            const QSize hint = box->sizeHint();
            box->setGeometry(x, y, std::max(hint.width(), 0), hint.height());
            y += hint.height() + 6;
        }
    }

    std::vector<QCheckBox*> first_column;
    std::vector<QCheckBox*> second_column;
    // The arrangement found by the last resize. resizeEvent compares it with the new one to know
    // whether the height hint has changed.
    bool side_by_side = false;

protected:
    // The height depends on the width only through the step from one column to two, so the parent
    // layout is told just when that step is crossed. The boxes are placed after each resize in
    // either case.
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        const bool two = width() >= two_column_width();
        if (two != side_by_side) {
            side_by_side = two;
            updateGeometry();
        }
        place();
    }

private:
    static int widest(const std::vector<QCheckBox*>& boxes) {
        int w = 0;
        for (const QCheckBox* box : boxes) {
            w = std::max(w, box->sizeHint().width());
        }
        return w;
    }
    static int heights(const std::vector<QCheckBox*>& boxes) {
        int h = 0;
        for (const QCheckBox* box : boxes) {
            h += box->sizeHint().height();
        }
        return h;
    }
    // Gaps lie between boxes, so three boxes have two. An empty column is counted as one box for
    // the gaps, which gives 0 and not -6.
    static int column_height(const std::vector<QCheckBox*>& boxes) {
        return heights(boxes) + 6 * (std::max<int>(static_cast<int>(boxes.size()), 1) - 1);
    }
    // The one threshold that heightForWidth, place and resizeEvent decide by, so that the height
    // asked for fits the arrangement that is drawn.
    [[nodiscard]] int two_column_width() const { return widest(first_column) + 24 + widest(second_column); }
};

// Everything one run of the dialog owns.
class LayerStyleDialogRun {
public:
    // Keeps what it is given; the widgets are made in build. The layer is held by reference and
    // the store, libraries and context by bare pointer, so they have to outlive the run. A null
    // context_ means a run without recorded edits, and a null pattern store, pattern library,
    // contour library or style library turns off the parts that need it.
    LayerStyleDialogRun(QWidget* parent, const Layer& layer, std::function<void(const LayerStyleSettings&)> preview,
                        PatternStore* pattern_store, PatternLibrary* pattern_library,
                        const AppearanceDialogContext<LayerStyleSettings>* context, GradientLibrary* gradient_library,
                        RgbColor foreground, RgbColor background, BitDepth bit_depth,
                        ContourLibrary* contour_library, StyleLibrary* style_library,
                        std::function<void(const QString&, const PixelBuffer&)> open_pattern_as_image)
        : parent_(parent),
          layer_(layer),
          preview_(std::move(preview)),
          pattern_store_(pattern_store),
          pattern_library_(pattern_library),
          context_(context),
          gradient_library_(gradient_library),
          foreground_(foreground),
          background_(background),
          bit_depth_(bit_depth),
          contour_library_(contour_library),
          style_library_(style_library),
          open_pattern_as_image_(std::move(open_pattern_as_image)) {}

    void build(GlobalLight light, std::optional<LayerStyleEffect> start_effect, unsigned long start_instance,
               bool enable_start_effect, LayerStyleStartPage start_page);
    std::optional<LayerStyleSettings> run();

private:
    bool pattern_available(const std::string& id) const;
    void build_left_column(QHBoxLayout* main_row);
    void build_options_column(QHBoxLayout* main_row);
    void first_sizing();
    LayerStyleSettings current_settings(const QListWidgetItem* row) const;
    void load_effect_page(const QListWidgetItem* row);
    void settings_changed(bool immediate);
    void deliver_preview(const LayerStyleSettings& settings);
    void render_swatch();
    void draw_swatch(const LayerStyleSettings& settings);
    void rebuild_category_list(LayerStyleEffectKind kind, int index);
    void add_category_row(const QString& text, LayerStyleCategoryPage page, LayerStyleEffectKind kind, int index,
                          bool checked, bool checkable, bool indented, int& select_row);
    void restyle_category_rows();
    void fit_category_list_width();
    void row_changed(QListWidgetItem* current, QListWidgetItem* previous);
    void check_changed(QListWidgetItem* item);
    void add_instance_from_row(QListWidgetItem* item, LayerStyleEffectKind kind);
    void remove_selected_instance();
    int add_effect_instance(LayerStyleEffectKind kind, int index);
    int remove_effect_instance(LayerStyleEffectKind kind, int index);

    // Effect pages.
    void make_seed_records();
    void build_effect_pages();
    void connect_effect_pages();
    QComboBox* make_contour_picker(QWidget* parent, const QString& name, const StyleContour& current,
                                   const StyleContour& custom);
    // Contour pickers.
    struct ContourPickerTools {
        QComboBox* combo = nullptr;
        StyleContour* custom_contour = nullptr;
        LayerStyleEffectKind effect_kind = LayerStyleEffectKind::none;
        // The last part of the property key that the picker edits. The bevel's gloss picker is the
        // one that differs from this default.
        const char* property_field = "contour";
        QPushButton* edit_button = nullptr;
        QPushButton* library_button = nullptr;
    };
    void fill_contour_combo(QComboBox* combo, const StyleContour& current, const StyleContour& custom) const;
    void show_contour_in_combo(QComboBox* combo, StyleContour& custom, const StyleContour& value) const;
    [[nodiscard]] std::vector<StyleContour> snapshot_picker_contours() const;
    void refresh_pickers(const std::vector<StyleContour>& snapshot);
    void refill_other_pickers(std::size_t except);
    [[nodiscard]] const ContourLibraryEntry* selected_user_contour(const QComboBox* combo) const;
    void complete_contour_pickers();
    void note_contour_change(std::size_t picker, bool flush);
    std::optional<StyleContour> edit_picker_contour(std::size_t picker, const std::optional<StyleContour>& initial,
                                                    ContourLibrary* library, const QString& title);
    void new_contour(std::size_t picker);
    void rename_contour(std::size_t picker);
    void delete_contour(std::size_t picker);
    void load_contours(std::size_t picker);
    void open_contour_manager(std::size_t picker);
    void rebaseline_edits();
    // Colour choosers.
    void bind_color_row(const d::RgbColorRowWidgets& rows, const char* title);
    void choose_bevel_color(bool highlight);
    void repaint_bevel_swatches() const;
    // Canvas dragging of gradient offsets.
    [[nodiscard]] d::LayerStyleGradientControls* current_drag_gradient() const;
    void install_canvas_drag();
    QComboBox* make_pattern_picker(QWidget* parent, const QString& name, const std::string& id,
                                   const std::string& pattern_name);
    // Takes the custom curve from custom_contours_ by combo; the other overload gets it from the
    // caller. The pages use this one, the picker tools the other, and both work on the same slot.
    void show_contour_in_combo(QComboBox* combo, const StyleContour& contour);
    [[nodiscard]] StyleContour contour_in_combo(const QComboBox* combo) const;
    [[nodiscard]] StyleContour contour_in_combo(const QComboBox* combo, const StyleContour& custom) const;
    void show_pattern_in_combo(QComboBox* combo, const std::string& id, const std::string& name);
    // Pattern presets.
    void wire_pattern_buttons();
    void refresh_save_pattern_buttons();
    void refresh_save_pattern_button(QComboBox* combo, QPushButton* button) const;
    void save_pattern_as_preset(QComboBox* combo);
    void manage_patterns(QComboBox* combo);
    void resolve_pattern_clash(PatternResource& resource);
    void refill_pattern_combos();
    void refresh_missing_pattern_banner();
    // Multi-layer edits.
    struct PropertyControl {
        QWidget* control = nullptr;
        // Worked out at the moment of use, not of registration, because the instance in it follows
        // the current row: the size box of the stroke page stands for strokes.0.size or
        // strokes.1.size depending on the row selected. One registration thus serves all
        // instances.
        std::function<std::string()> key;
    };
    void register_property_control(QWidget* control, std::function<std::string()> key, bool edit_intent);
    void register_blending_control(QWidget* control, std::string key);
    void register_effect_control(QWidget* control, LayerStyleEffectKind kind, std::string field, bool edit_intent);
    void register_color_row(const d::RgbColorRowWidgets& rows, LayerStyleEffectKind kind);
    void register_glow_gradient(QComboBox* fill, const d::LayerStyleGradientControls& controls,
                                LayerStyleEffectKind kind);
    void register_gradient_fields(const d::LayerStyleGradientControls& controls, LayerStyleEffectKind kind);
    void register_gradient_definition(const d::LayerStyleGradientControls& controls, LayerStyleEffectKind kind,
                                      const std::string& field);
    void register_property_controls();
    void refresh_mixed_values();
    void apply_all_settings();
    // Style presets.
    void wire_styles_pane();
    void apply_style_preset(const QString& id);
    void clear_style();
    void style_grid_entry_clicked(const QString& id);
    void show_style_export_menu(const QPoint& position);
    void new_style();
    void manage_styles();
    QCheckBox* add_global_light_check(QSpinBox* angle, bool checked);
    void bind_global_light(QCheckBox* check, QSpinBox* angle, QSpinBox* altitude);
    [[nodiscard]] int shown_angle(bool use_global, float angle) const;
    [[nodiscard]] int shown_altitude(bool use_global, float altitude) const;
    void load_page_controls(LayerStyleEffectKind kind, int index);
    void store_effect_page(LayerStyle& style, const QListWidgetItem* row) const;
    void store_page_controls(LayerStyle& style, LayerStyleEffectKind kind, int index, bool checked) const;
    void snap_texture_to_origin();
    void snap_pattern_to_origin();
    // Effect defaults.
    void add_defaults_row(LayerStyleEffectKind kind, const QString& prefix, QBoxLayout* layout);
    void save_effect_default(LayerStyleEffectKind kind);
    void load_effect_default(LayerStyleEffectKind kind);
    void restore_built_in_effect_default(LayerStyleEffectKind kind);
    // Blending options and Blend If.
    void build_blending_page(QVBoxLayout* page);
    void build_blend_if_section(QFormLayout* form, QWidget* box);
    struct BlendIfRowWidgets {
        // The editor and the four boxes show the same thresholds; show_blend_if_thresholds writes
        // them together.
        BlendIfRangeEditorWidget* editor = nullptr;
        QSpinBox* black_low_spin = nullptr;
        QSpinBox* black_high_spin = nullptr;
        QSpinBox* white_low_spin = nullptr;
        QSpinBox* white_high_spin = nullptr;
    };
    BlendIfRowWidgets build_blend_if_row(QVBoxLayout* group, const QString& title, const QString& label,
                                         const QString& prefix, const QString& editor_name);
    void wire_blend_if_row(BlendIfRowWidgets& row, bool is_this_layer);
    void show_blend_if_thresholds(BlendIfRowWidgets& row, BlendIfThresholds t);
    void show_blend_if_channel();
    [[nodiscard]] int blend_if_channel() const;
    void replace_unsupported_blend_if();

    QWidget* parent_;
    const Layer& layer_;
    std::function<void(const LayerStyleSettings&)> preview_;
    PatternStore* pattern_store_;
    PatternLibrary* pattern_library_;
    const AppearanceDialogContext<LayerStyleSettings>* context_;

    // Owner of the widget tree. The bare widget pointers below point into that tree and are of no
    // use once it is gone.
    std::unique_ptr<QDialog> dialog_;
    QListWidget* list_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    // Pane 0 is the scroll area with the settings pages, pane 1 the styles browser;
    // load_effect_page switches between them.
    QStackedWidget* pane_ = nullptr;
    QLabel* swatch_ = nullptr;
    QCheckBox* preview_check_ = nullptr;
    QPushButton* remove_button_ = nullptr;
    QTimer* swatch_timer_ = nullptr;
    // Holds the size limits that first_sizing works out and applies them on the first show and
    // whenever the pages ask for a new layout.
    OptionsPaneScreenCap* cap_ = nullptr;

    // The layer as it was on opening, with the global light added. Without a context it is also
    // what the preview receives while Preview is off.
    LayerStyleSettings initial_settings_;
    // The style as of the last time it was folded back. Effects that are not on show live only
    // here; the widgets of the page on show may be ahead of it until current_settings reads them.
    LayerStyle current_style_;
    // Patterns that were given a new id in this run. They are put into the document's store before
    // each preview and again on OK, as the style refers to them by the new ids.
    std::vector<PatternResource> pending_patterns_;
    // The recorded edits, in the order they are replayed on a layer. gradient_context_ shares this
    // object, so a rollback assigns to what it points to and leaves the pointer alone.
    std::shared_ptr<AppearanceEdits<LayerStyleSettings>> edits_ =
        std::make_shared<AppearanceEdits<LayerStyleSettings>>();
    // The settings after the last recorded step; what differs from them is the next edit. It is
    // only set in runs with a context.
    std::optional<LayerStyleSettings> baseline_settings_;
    // Keys that the next settings_changed has to record even if their value did not move. A
    // handler sets them right before the call, and the call empties them.
    std::vector<std::string> touched_properties_;
    // True while code fills the widgets. The change handlers still fire then, and settings_changed
    // returns at once.
    bool loading_ = false;
    // The same guard for the time in which the category rows are deleted and made anew.
    bool rebuilding_list_ = false;
    // The latest settings waiting for the swatch timer. A newer change overwrites them, so states
    // in between are not drawn.
    std::optional<LayerStyleSettings> swatch_request_;
    std::unique_ptr<CoalescedPreviewEmitter<LayerStyleSettings>> emitter_;
    // False until the pages, signals and rows are in place, which makes settings_changed ignore
    // whatever the widgets emit during construction.
    bool handler_ready_ = false;

    GradientLibrary* gradient_library_;
    RgbColor foreground_;
    RgbColor background_;
    BitDepth bit_depth_;
    QLabel* velmor_only_ = nullptr;
    std::array<QVBoxLayout*, 14> page_layouts_{};
    d::LayerStyleGradientContext gradient_context_;
    d::LayerStylePageContext page_context_;
    d::BevelPageControls bevel_;
    d::BevelContourPageControls bevel_contour_;
    d::BevelTexturePageControls bevel_texture_;
    d::PatternOverlayPageControls pattern_;
    d::StrokePageControls stroke_;
    d::InnerShadowPageControls inner_shadow_;
    d::InnerGlowPageControls inner_glow_;
    d::SatinPageControls satin_;
    d::ColorOverlayPageControls color_overlay_;
    d::GradientPageControls gradient_;
    d::OuterGlowPageControls outer_glow_;
    d::DropShadowPageControls drop_shadow_;
    QCheckBox* drop_shadow_light_ = nullptr;
    QCheckBox* inner_shadow_light_ = nullptr;
    QCheckBox* bevel_light_ = nullptr;
    // The light shared by the effects that have Use Global Light on. bind_global_light moves it,
    // and current_settings applies it to the whole style, so turning one effect's angle turns the
    // others too.
    GlobalLight global_light_;
    // Each contour picker's custom curve; map nodes stay put, so the
    // pickers point at them.
    std::map<const QComboBox*, StyleContour> custom_contours_;
    ContourLibrary* contour_library_ = nullptr;
    StyleLibrary* style_library_ = nullptr;
    std::function<void(const QString&, const PixelBuffer&)> open_pattern_as_image_;
    QLabel* missing_pattern_banner_ = nullptr;
    QPushButton* apply_all_button_ = nullptr;
    std::shared_ptr<std::vector<PropertyControl>> property_controls_;
    // Set only when at least two layers can be edited. Its presence is also the test by which
    // load_effect_page decides whether to take a new baseline.
    std::function<void()> refresh_mixed_;
    LayerStyleStylesPane styles_;
    std::vector<ContourPickerTools> pickers_;
    std::function<void()> rebaseline_function_;
    // Set once the user changes the glow's fill or gradient. Until then store_page_controls keeps
    // the gradient already in the record rather than reading it back from the controls. The outer
    // glow has a flag of its own.
    bool inner_glow_touched_ = false;
    bool outer_glow_touched_ = false;
    // Starting values for the pages: the layer's first instance of a kind, or the default.
    // seed_bevel_ and seed_pattern_ stay in use after build, because stored_phase takes the
    // unrounded offsets from them.
    LayerBevelEmboss seed_bevel_;
    LayerStroke seed_stroke_;
    LayerInnerShadow seed_inner_shadow_;
    LayerInnerGlow seed_inner_glow_;
    LayerSatin seed_satin_;
    LayerColorOverlay seed_color_overlay_;
    LayerGradientFill seed_gradient_;
    LayerPatternOverlay seed_pattern_;
    LayerOuterGlow seed_outer_glow_;
    LayerDropShadow seed_drop_shadow_;
    struct DefaultButtons {
        LayerStyleEffectKind kind = LayerStyleEffectKind::none;
        QPushButton* save_button = nullptr;
        QPushButton* load_button = nullptr;
        QPushButton* restore_button = nullptr;
    };
    // Kept so that saving or forgetting a default can switch the Restore button of that kind on or
    // off.
    std::vector<DefaultButtons> default_buttons_;

    QComboBox* blend_combo_ = nullptr;
    QSpinBox* opacity_spin_ = nullptr;
    QSpinBox* fill_spin_ = nullptr;
    std::array<QCheckBox*, 3> channel_checks_{};
    // False when the layer's channel restriction is of a sort that cannot be edited here; the
    // three boxes are disabled then.
    bool channels_supported_ = true;
    QComboBox* knockout_combo_ = nullptr;
    QCheckBox* show_effects_check_ = nullptr;
    QCheckBox* mask_hides_check_ = nullptr;
    QCheckBox* vector_mask_hides_check_ = nullptr;
    QCheckBox* blend_interior_check_ = nullptr;
    QCheckBox* blend_clipped_check_ = nullptr;

    // The ranges of all four channels. The rows show only the channel chosen in the combo, and the
    // others wait here.
    LayerBlendIf blend_if_;
    // Set when the user agrees to give up a payload that cannot be edited. Until then a preset's
    // Blend If is not taken over for such a layer.
    bool replace_blend_if_ = false;
    BlendIfPayloadStatus blend_if_status_ = BlendIfPayloadStatus::absent;
    // Keeps the range editor and the spin boxes from answering each other while one of them is
    // brought in line with the other.
    bool blend_if_syncing_ = false;
    BlendIfRowWidgets blend_if_this_;
    BlendIfRowWidgets blend_if_under_;
    QComboBox* blend_if_channel_combo_ = nullptr;
    QPushButton* blend_if_reset_ = nullptr;
    QWidget* blend_if_group_ = nullptr;
    QWidget* blend_if_channel_row_ = nullptr;
    QWidget* blend_if_label_ = nullptr;
    QPushButton* blend_if_replace_ = nullptr;
    QLabel* blend_if_warning_ = nullptr;
};

// Looks in the document's store, then in the library, then among the bundled patterns. An empty id
// counts as not available, so callers for whom no pattern at all is fine have to test for that
// first, as the banner code does.
bool LayerStyleDialogRun::pattern_available(const std::string& id) const {
    if (id.empty()) {
        return false;
    }
    if (pattern_store_ != nullptr && pattern_store_->find(id) != nullptr) {
        return true;
    }
    if (pattern_library_ != nullptr &&
        pattern_library_->find_entry_by_pattern_id(QString::fromStdString(id)) != nullptr) {
        return true;
    }
    return is_bundled_pattern_id(id);
}

// The order is fixed: saved defaults before the seed records, seed records before the pages made
// from them, pages before the signals, signals before the first filling of the list.
// handler_ready_ goes on near the end, so the start selection after it acts like a click by the
// user, with page load, recording and preview.
void LayerStyleDialogRun::build(GlobalLight light, std::optional<LayerStyleEffect> start_effect,
                                unsigned long start_instance, bool enable_start_effect,
                                LayerStyleStartPage start_page) {
    const auto started = std::chrono::steady_clock::now();
    // make_seed_records takes effects the layer lacks from kind_default, so the saved defaults
    // have to be loaded before it runs.
    d::load_effect_defaults();
    initial_settings_ = layer_style_settings(layer_);
    // The light comes from the caller. It goes into initial_settings_ as well, because that value
    // is sent as it stands when Preview is switched off.
    initial_settings_.global_light = light;
    global_light_ = light;
    current_style_ = layer_.layer_style();
    blend_if_ = initial_settings_.blend_if;
    blend_if_status_ = layer_.blend_if_payload_status();
    make_seed_records();

    dialog_ = std::make_unique<QDialog>(parent_);
    QDialog& dialog = *dialog_;
    dialog.setObjectName(QStringLiteral("velmorLayerStyleDialog"));
    dialog.resize(840, 560);
    auto* outer = new QVBoxLayout(&dialog);
    QVBoxLayout* content =
        install_dark_dialog_chrome(dialog, outer, tr_dialog("Layer Style"), DialogChromeCloseMode::ApplyAndClose);

    auto* name_row = new QHBoxLayout();
    name_row->addWidget(new QLabel(tr_dialog("Name:"), &dialog));
    auto* name_edit = new QLineEdit(QString::fromStdString(layer_.name()), &dialog);
    name_edit->setObjectName(QStringLiteral("layerStyleLayerNameEdit"));
    name_edit->setReadOnly(true);
    name_row->addWidget(name_edit, 1);
    content->addLayout(name_row);

    // The number of selected layers and the number that can be edited may differ, so the summary
    // gets both. The Apply All button goes by the first, the mixed marks by the second.
    if (context_ != nullptr && context_->selected_count >= 2) {
        QString text = appearance_selection_summary(static_cast<int>(context_->selected_count),
                                                    static_cast<int>(context_->layer_settings.size()),
                                                    QString::fromStdString(layer_.name()), context_->summary_note);
        if (!context_->summary_notices.isEmpty()) {
            text += QLatin1Char('\n') + context_->summary_notices;
        }
        auto* summary = new QLabel(text, &dialog);
        summary->setObjectName(QStringLiteral("layerStyleSelectionSummary"));
        summary->setWordWrap(true);
        summary->setTextFormat(Qt::PlainText);
        content->addWidget(summary);
    }

    // Overlays that are switched off or have no pattern id are passed over, and a name is listed
    // once even if several overlays use it. An overlay without a name is listed by its id.
    QStringList missing;
    for (const LayerPatternOverlay& overlay : layer_.layer_style().pattern_overlays) {
        if (!overlay.enabled || overlay.pattern_id.empty() || pattern_available(overlay.pattern_id)) {
            continue;
        }
        const QString name = QString::fromStdString(overlay.pattern_name.empty() ? overlay.pattern_id
                                                                                 : overlay.pattern_name);
        if (!missing.contains(name)) {
            missing.push_back(name);
        }
    }
    if (!missing.isEmpty()) {
        // Twelve missing patterns become the first ten names and an ellipsis as the last entry.
        if (missing.size() > kMaxListedNames) {
            missing = missing.mid(0, kMaxListedNames);
            missing.push_back(QStringLiteral("…"));
        }
        missing_pattern_banner_ = banner(&dialog, QStringLiteral("layerStyleMissingPatternWarning"),
                                  tr_dialog("Pattern \"%1\" is not embedded in this document, so the effect that "
                                            "references it cannot render until you choose another pattern.")
                                      .arg(missing.join(QStringLiteral("\", \""))),
                                  "warningBanner");
        content->addWidget(missing_pattern_banner_);
    }

    // Made hidden and before the options column: build_effect_pages passes both the label and its
    // text on to the pages, which would otherwise receive a null pointer.
    auto* velmor_only = new QLabel(
        velmor_only_explanation(tr_dialog("renders a regular drop shadow at the Distance value")), &dialog);
    velmor_only->setObjectName(QStringLiteral("layerStyleVelmorOnlyBanner"));
    velmor_only->setWordWrap(true);
    velmor_only->setProperty("infoBanner", true);
    set_themed_style(*velmor_only,
                     QStringLiteral("QLabel#layerStyleVelmorOnlyBanner { background: @info_banner_bg; border: 1px "
                                    "solid @info_banner_border; border-radius: 3px; color: @info_banner_text; "
                                    "padding: 7px 9px; }"));
    velmor_only->hide();
    content->addWidget(velmor_only);
    velmor_only_ = velmor_only;

    // Only a layer with such a payload gets this row. For other layers blend_if_replace_ and
    // blend_if_warning_ stay null, which is why both are tested before use.
    if (layer_.blend_if_payload_status() == BlendIfPayloadStatus::unsupported) {
        auto* row = new QWidget(&dialog);
        row->setObjectName(QStringLiteral("layerStyleBlendIfUnsupportedWarningRow"));
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(8, 6, 8, 6);
        row_layout->setSpacing(8);
        auto* warning = new QLabel(tr_dialog("This layer contains Photoshop Blend If data for an unsupported color "
                                             "mode or payload shape. Velmor preserves it unchanged and does not "
                                             "preview it unless you replace it."),
                                   row);
        warning->setObjectName(QStringLiteral("layerStyleBlendIfUnsupportedWarning"));
        warning->setWordWrap(true);
        warning->setProperty("warningBanner", true);
        row_layout->addWidget(warning, 1);
        blend_if_warning_ = warning;
        auto* replace = new QPushButton(tr_dialog("Replace with Editable Defaults"), row);
        replace->setObjectName(QStringLiteral("layerStyleBlendIfReplaceButton"));
        blend_if_replace_ = replace;
        row_layout->addWidget(replace, 0, Qt::AlignVCenter);
        set_themed_style(*row, QStringLiteral("QWidget#layerStyleBlendIfUnsupportedWarningRow { background: "
                                              "@warning_banner_bg; border: 1px solid @warning_banner_border; "
                                              "border-radius: 3px; }"));
        content->addWidget(row);
    }
    // A folder has a second set of ranges on its closing record. The banner appears if that set
    // cannot be decoded or has an effect; identity ranges change nothing and need no mention.
    const std::vector<std::uint8_t>& boundary = layer_.raw_psd_group_boundary_blending_ranges();
    if (!boundary.empty()) {
        const DecodedLayerBlendIf decoded = decode_layer_blend_if(boundary);
        if (decoded.status == BlendIfPayloadStatus::unsupported || !blend_if_is_identity(decoded.blend_if)) {
            content->addWidget(banner(&dialog, QStringLiteral("layerStyleBlendIfBoundaryWarning"),
                                      tr_dialog("This folder's closing PSD record contains separate Blend If data. "
                                                "Velmor preserves that boundary data unchanged; the controls below "
                                                "edit only the visible folder record."),
                                      "warningBanner"));
        }
    }

    auto* main_row = new QHBoxLayout();
    content->addLayout(main_row, 1);
    // The left column has to come first, because build_options_column gives preview_check_ the
    // height of its own button row.
    build_left_column(main_row);
    build_options_column(main_row);

    // settings_changed uses the emitter and the swatch timer without testing them. Both exist
    // before handler_ready_ goes on, and no earlier call gets that far.
    emitter_ = std::make_unique<CoalescedPreviewEmitter<LayerStyleSettings>>(
        dialog, [this](const LayerStyleSettings& settings) { deliver_preview(settings); });
    swatch_timer_ = new QTimer(&dialog);
    swatch_timer_->setObjectName(QStringLiteral("layerStyleSwatchTimer"));
    swatch_timer_->setSingleShot(true);
    swatch_timer_->setInterval(40);
    QObject::connect(swatch_timer_, &QTimer::timeout, &dialog, [this] { render_swatch(); });
    // Preview itself is no layer setting, but the receiver needs a new value when it changes:
    // without a context either the opening settings or the current ones, with a context the
    // current ones and the flag.
    QObject::connect(preview_check_, &QCheckBox::toggled, &dialog, [this](bool) { settings_changed(true); });

    // The effect list, once every page exists.
    QObject::connect(list_, &QListWidget::itemSelectionChanged, &dialog, [this] { restyle_category_rows(); });
    QObject::connect(list_, &QListWidget::currentItemChanged, &dialog,
                     [this](QListWidgetItem* current, QListWidgetItem* previous) { row_changed(current, previous); });
    QObject::connect(list_, &QListWidget::itemChanged, &dialog, [this](QListWidgetItem* item) { check_changed(item); });
    QObject::connect(remove_button_, &QPushButton::clicked, &dialog, [this] { remove_selected_instance(); });
    connect_effect_pages();
    wire_pattern_buttons();
    wire_styles_pane();
    install_canvas_drag();
    wire_blend_if_row(blend_if_this_, true);
    wire_blend_if_row(blend_if_under_, false);
    QObject::connect(blend_if_channel_combo_, &QComboBox::currentIndexChanged, &dialog,
                     [this](int) { show_blend_if_channel(); });
    // Puts both rows of the channel on show back to the default ranges; the other three channels
    // keep theirs. Showing the channel again raises no change, so settings_changed has to be
    // called here.
    QObject::connect(blend_if_reset_, &QPushButton::clicked, &dialog, [this] {
        blend_if_.channels[static_cast<std::size_t>(blend_if_channel())] = BlendIfChannelRanges{};
        show_blend_if_channel();
        settings_changed(true);
    });
    if (blend_if_replace_ != nullptr) {
        QObject::connect(blend_if_replace_, &QPushButton::clicked, &dialog, [this] { replace_unsupported_blend_if(); });
    }
    // Kind none with index -1 is the Blending Options row, which makes it the first selection.
    rebuild_category_list(LayerStyleEffectKind::none, -1);
    // The list was filled with its signals blocked, so row_changed has not run and the page has to
    // be loaded by hand.
    load_effect_page(list_->currentItem());
    handler_ready_ = true;
    register_property_controls();
    // The baseline has to be taken from the filled widgets. The boxes round what they show, and
    // against the layer's raw values that rounding would look like an edit by the user.
    rebaseline_edits();
    if (refresh_mixed_) {
        refresh_mixed_();
    }

    // Start selection.
    if (start_effect.has_value()) {
        // The effect is translated to the kind number stored in the rows. An effect the layer
        // lacks still has its row at index 0; an instance number with no row matches nothing, and
        // Blending Options stays selected.
        const int kind = static_cast<int>(layer_style_effect_kind(*start_effect));
        for (int row = 0; row < list_->count(); ++row) {
            QListWidgetItem* item = list_->item(row);
            if (item->data(effect_kind_role).toInt() == kind &&
                item->data(instance_index_role).toInt() == static_cast<int>(start_instance)) {
                list_->setCurrentItem(item);
                // Checking the item runs check_changed, so the effect counts as switched on by the
                // user and is recorded and previewed as such.
                if (enable_start_effect && (item->flags() & Qt::ItemIsUserCheckable) &&
                    item->checkState() != Qt::Checked) {
                    item->setCheckState(Qt::Checked);
                }
                break;
            }
        }
    } else if (start_page == LayerStyleStartPage::styles) {
        // Looked up by page and not by kind, because Style Presets and Blending Options share kind
        // none.
        for (int row = 0; row < list_->count(); ++row) {
            if (list_->item(row)->data(category_page_role).toInt() ==
                static_cast<int>(LayerStyleCategoryPage::style_presets)) {
                list_->setCurrentRow(row);
                break;
            }
        }
    }

    align_page_label_columns(*stack_);
    // Measured a second time from the event loop, since labels and buttons can report other size
    // hints once the dialog is on screen.
    QTimer::singleShot(0, &dialog, [this] {
        align_page_label_columns(*stack_);
        for (QDialogButtonBox* box : dialog_->findChildren<QDialogButtonBox*>()) {
            equalize_dialog_button_widths(box);
        }
    });
    first_sizing();
    log_ui_profile("layer_style_dialog_build", elapsed_ms_since(started));
    // Draws the first swatch directly, so the dialog does not open with an empty square until the
    // timer fires.
    draw_swatch(current_settings(list_->currentItem()));
}

// Builds the category list with the swatch, the trash button and the Preview check below it.
// Nothing is connected here; build does that once the pages exist.
void LayerStyleDialogRun::build_left_column(QHBoxLayout* main_row) {
    QDialog& dialog = *dialog_;
    auto* left = new QWidget(&dialog);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->setSpacing(6);
    list_ = new QListWidget(left);
    list_->setObjectName(QStringLiteral("layerStyleCategoryList"));
    // Minimum and maximum lie only 20 apart, so the column keeps its width when the dialog grows.
    // fit_category_list_width raises both later if a row needs more.
    const int width = ui_text_length(230);
    list_->setMinimumWidth(width - 20);
    list_->setMaximumWidth(width);
    left_layout->addWidget(list_, 1);
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(8);
    swatch_ = new QLabel(left);
    swatch_->setObjectName(QStringLiteral("layerStyleSwatch"));
    // draw_swatch renders 72 pixels; the other two are the border of one pixel on each side.
    swatch_->setFixedSize(74, 74);
    swatch_->setAlignment(Qt::AlignCenter);
    swatch_->setToolTip(tr_dialog("The current style on a sample"));
    swatch_->setAccessibleName(tr_dialog("Style preview"));
    set_themed_style(*swatch_, QStringLiteral("QLabel#layerStyleSwatch { border: 1px solid @field_border; }"));
    bottom->addWidget(swatch_);
    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* remove_row = new QHBoxLayout();
    remove_row->addStretch(1);
    remove_button_ = new QPushButton(left);
    remove_button_->setObjectName(QStringLiteral("layerStyleRemoveSelectedInstanceButton"));
    remove_button_->setIcon(dialog.style()->standardIcon(QStyle::SP_TrashIcon));
    remove_button_->setFixedSize(26, 24);
    remove_button_->setToolTip(tr_dialog("Remove Selected Instance"));
    remove_row->addWidget(remove_button_);
    right->addLayout(remove_row);
    right->addStretch(1);
    auto* preview_row = new QHBoxLayout();
    preview_row->setContentsMargins(0, 0, 0, 0);
    preview_check_ = new QCheckBox(tr_dialog("Preview"), left);
    preview_check_->setObjectName(QStringLiteral("layerStylePreviewCheck"));
    // Set before build connects the toggled signal, so no preview is sent for it.
    preview_check_->setChecked(true);
    preview_check_->setToolTip(tr_dialog("Show the changes on the canvas while this dialog is open"));
    preview_row->addWidget(preview_check_);
    preview_row->addStretch(1);
    right->addLayout(preview_row);
    bottom->addLayout(right, 1);
    left_layout->addLayout(bottom);
    main_row->addWidget(left, 0);
}

// Builds the right side: a stack of two panes and the button row below. The pages sit in a scroll
// area, while the styles browser stays outside it, which is why choosing the Styles row switches
// the pane as well as the page.
void LayerStyleDialogRun::build_options_column(QHBoxLayout* main_row) {
    QDialog& dialog = *dialog_;
    auto* column = new QWidget(&dialog);
    column->setObjectName(QStringLiteral("layerStyleOptionsColumn"));
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(6);
    pane_ = new QStackedWidget(column);
    pane_->setObjectName(QStringLiteral("layerStyleOptionsPane"));
    scroll_ = new QScrollArea(pane_);
    scroll_->setObjectName(QStringLiteral("layerStyleOptionsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral(
        "QScrollArea#layerStyleOptionsScroll { background: transparent; }QScrollArea#layerStyleOptionsScroll > "
        "QWidget > QWidget { background: transparent; }"));
    // Made without a parent, since QScrollArea::setWidget takes ownership of it.
    stack_ = new QStackedWidget();
    stack_->setObjectName(QStringLiteral("layerStyleOptionsStack"));
    scroll_->setWidget(stack_);
    pane_->addWidget(scroll_);
    auto* styles_pane = new QWidget(pane_);
    styles_pane->setObjectName(QStringLiteral("layerStyleStylesPane"));
    auto* styles_layout = new QVBoxLayout(styles_pane);
    styles_layout->setContentsMargins(0, 0, 0, 0);
    pane_->addWidget(styles_pane);
    column_layout->addWidget(pane_, 1);

    // All pages are added before any is filled. page_layouts_ can then be indexed by page number,
    // in whatever order the pages are built.
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        page_layouts_[i] = add_settings_page(*stack_, QString::fromLatin1(kPages[i].object_name));
    }
    build_blending_page(page_layouts_[0]);
    build_effect_pages();
    styles_ = build_layer_style_styles_pane(*styles_pane, *styles_layout, style_library_, parent_);
    {
        // The Styles page stands in the stack; its pane shows instead.
        const PageName& styles = kPages[std::size(kPages) - 1];
        auto* box = new QGroupBox(tr_dialog(styles.title));
        box->setObjectName(QString::fromLatin1(styles.object_name) + QStringLiteral("Box"));
        new QFormLayout(box);
        page_layouts_[std::size(kPages) - 1]->addWidget(box);
        page_layouts_[std::size(kPages) - 1]->addStretch(1);
    }
    // Only the current page reports a size, so each switch has to move that role to the new page,
    // or the scroll area would keep the extent of the page left behind. The direct call after it
    // covers the page that is current already.
    QObject::connect(stack_, &QStackedWidget::currentChanged, &dialog,
                     [this](int) { fit_options_stack_to_current_page(*stack_); });
    fit_options_stack_to_current_page(*stack_);

    auto* buttons_row = new QHBoxLayout();
    if (context_ != nullptr && context_->selected_count >= 2) {
        // apply_all_button_ stays null for a single layer; register_property_controls tests it
        // before it connects the handler.
        auto* apply_all = new QPushButton(tr_dialog("Apply All Settings to Selected Layers"), column);
        apply_all->setObjectName(QStringLiteral("layerStyleApplyAllButton"));
        apply_all_button_ = apply_all;
        buttons_row->addWidget(apply_all);
    }
    buttons_row->addStretch(1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, column);
    equalize_dialog_button_widths(box);
    buttons_row->addWidget(box);
    auto* grip = new VisibleSizeGrip(column);
    grip->setObjectName(QStringLiteral("layerStyleSizeGrip"));
    buttons_row->addWidget(grip, 0, Qt::AlignBottom);
    column_layout->addLayout(buttons_row);
    // Gives the Preview check the height of the button row, so that the last lines of the two
    // columns stand level.
    preview_check_->setFixedHeight(std::max(buttons_row->sizeHint().height(), preview_check_->sizeHint().height()));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    main_row->addWidget(column, 1);
}

// Finds a first size that shows the largest page where the screen allows it. The scroll area is
// given the full page size first, so that the dialog's minimum includes it; whatever goes beyond
// the screen's share is then taken off the scroll area again. The cap receives the results and
// repeats the check with real sizes on the first show.
void LayerStyleDialogRun::first_sizing() {
    QDialog& dialog = *dialog_;
    QScreen* screen = parent_ != nullptr && parent_->screen() != nullptr ? parent_->screen()
                                                                         : QGuiApplication::primaryScreen();
    // Hints taken while the pages were being built are out of date by now, so they are dropped
    // before anything is measured.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        widget->updateGeometry();
    }
    invalidate_layouts(dialog);
    const QSize full = options_stack_full_minimum_size(*stack_);
    scroll_->setMinimumSize(full);
    invalidate_layouts(dialog);
    QLayout* layout = dialog.layout();
    QSize minimum = layout->totalMinimumSize();
    cap_ = new OptionsPaneScreenCap(&dialog, scroll_, stack_);
    if (screen != nullptr) {
        const QRect available = screen->availableGeometry();
        // For 1040 usable pixels the dialog may grow to 1000 and aims at 780. For 680 the limit is
        // 640 and the aim 520. Below 360 the limit stays at 320.
        cap_->max_dialog_height = std::max(available.height(), 360) - 40;
        cap_->preferred_height =
            std::min(available.height() < 695 ? 520 : available.height() * 3 / 4, cap_->max_dialog_height);
        const int width = std::min(dialog.width(), std::max(minimum.width(), available.width()));
        // Wrapped labels need more lines in a narrower dialog, so the minimum height is taken at
        // the width just chosen.
        if (layout->hasHeightForWidth()) {
            minimum.setHeight(std::max(minimum.height(), layout->totalHeightForWidth(width)));
        }
        dialog.resize(width, std::min(cap_->preferred_height, dialog.height()));
        // The part by which the dialog's minimum exceeds the aim comes off the scroll area. With a
        // largest page of 700, a dialog minimum of 900 and an aim of 780 the excess is 120 and the
        // pane keeps 580; it does not go below 120.
        const int excess = std::max(0, minimum.height() - cap_->preferred_height);
        cap_->min_scroll_height = std::max(120, full.height() - excess);
        cap_->screen_width = available.width();
    } else {
        // Without a screen there is nothing to fit into, so the pane asks for the full height of
        // the largest page.
        cap_->min_scroll_height = full.height();
    }
    cap_->stored_size = stored_layer_style_dialog_size();
    cap_->styles_views = dialog.findChild<QWidget*>(QStringLiteral("layerStyleStylesViews"));
    // The stack is watched for layout requests and the dialog for its first show. The sync below
    // sets the scroll area's minimum for the time before that.
    stack_->installEventFilter(cap_);
    dialog.installEventFilter(cap_);
    cap_->sync();
}

// Where the change handlers meet: it reads the widgets, records the edit if there is a context,
// folds the style back, asks for a swatch and sends a preview. immediate chooses flush over
// schedule; combos and check boxes pass true, while the plain number boxes pass false because they
// fire many times in a row.
void LayerStyleDialogRun::settings_changed(bool immediate) {
    if (!handler_ready_ || loading_ || rebuilding_list_) {
        return;
    }
    LayerStyleSettings settings = current_settings(list_->currentItem());
    if (context_ != nullptr) {
        const LayerStyleProperties table = layer_style_properties(settings);
        // With no keys named, the edit is whatever differs from the baseline. Named keys are
        // passed along so that a choice equal to the value on show still reaches layers that have
        // another. The baseline then moves up to the present settings, or the same difference
        // would be recorded again next time.
        if (touched_properties_.empty()) {
            if (baseline_settings_.has_value()) {
                capture_appearance_edits(*edits_, table, *baseline_settings_, settings);
            }
        } else {
            capture_appearance_edits(*edits_, table, baseline_settings_.value_or(settings), settings,
                                     touched_properties_);
        }
        touched_properties_.clear();
        baseline_settings_ = settings;
        // The settings carry a copy of the edits. edits_ itself keeps growing and can be rolled
        // back when a colour or curve dialog is cancelled, which must not alter what was already
        // sent.
        settings.edits = std::make_shared<const AppearanceEdits<LayerStyleSettings>>(*edits_);
        if (refresh_mixed_) {
            refresh_mixed_();
        }
    }
    current_style_ = settings.style;
    swatch_request_ = settings;
    // A running timer is not restarted, so during a long drag the swatch is still redrawn about
    // every 40 ms and not only after the user stops.
    if (!swatch_timer_->isActive()) {
        swatch_timer_->start();
    }
    // Without a context, switching Preview off is expressed by sending the settings from the
    // opening. With one, the current settings go out either way and the preview flag tells the
    // receiver what to do.
    LayerStyleSettings value = context_ != nullptr || preview_check_->isChecked() ? settings : initial_settings_;
    if (context_ != nullptr) {
        value.preview = preview_check_->isChecked();
    }
    if (immediate) {
        emitter_->flush(std::move(value));
    } else {
        emitter_->schedule(std::move(value));
    }
}

// The patterns come first: the settings name them by their new ids, and a preview drawn before
// they are in the store would not find them there.
void LayerStyleDialogRun::deliver_preview(const LayerStyleSettings& settings) {
    if (pattern_store_ != nullptr) {
        for (const PatternResource& pattern : pending_patterns_) {
            pattern_store_->adopt(pattern);
        }
    }
    if (preview_) {
        preview_(settings);
    }
}

// The request is taken out before drawing, so a timeout without a further change has nothing left
// to do.
void LayerStyleDialogRun::render_swatch() {
    if (!swatch_request_.has_value()) {
        return;
    }
    LayerStyleSettings settings = std::move(*swatch_request_);
    swatch_request_.reset();
    draw_swatch(settings);
}

// Gathers the patterns the style refers to. The document's copy is preferred to the library's,
// because the two can hold different pixels under one id, as resolve_pattern_clash shows. The
// blending options are passed along, since they change the look of the sample too.
void LayerStyleDialogRun::draw_swatch(const LayerStyleSettings& settings) {
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(settings.style, ids);
    std::vector<PatternResource> patterns;
    for (const std::string& id : ids) {
        if (const PatternResource* found = pattern_store_ != nullptr ? pattern_store_->find(id) : nullptr) {
            patterns.push_back(*found);
        } else if (pattern_library_ != nullptr) {
            if (std::optional<PatternResource> resource = pattern_library_->resource(QString::fromStdString(id))) {
                patterns.push_back(std::move(*resource));
            }
        }
    }
    psd::AslBlendSettings blend;
    blend.opacity = settings.opacity;
    blend.blend_mode = settings.blend_mode;
    blend.blend_if = settings.blend_if;
    blend.fill_opacity = settings.fill_opacity;
    // Text layers are shown on a text sample, layers of another kind on a square.
    const bool text = layer_.kind() == LayerKind::text;
    swatch_->setPixmap(render_style_preview(settings.style, blend, patterns, 72,
                                            text ? StylePreviewSample::text : StylePreviewSample::square));
}

// Makes the rows anew from current_style_ and selects the one with this kind and index; with kind
// none, -1 is Blending Options and -2 Style Presets. If no row matches, the first is selected.
// Signals are blocked all the while, so neither row_changed nor check_changed runs, and the caller
// has to load the page itself.
void LayerStyleDialogRun::rebuild_category_list(LayerStyleEffectKind kind, int index) {
    rebuilding_list_ = true;
    const bool was_blocked = list_->blockSignals(true);
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        // The row widgets are deleted on the spot. Code that reacts to a button inside a row must
        // therefore put off its rebuild, or the sender would vanish in the middle of its own
        // signal.
        if (QWidget* widget = list_->itemWidget(item)) {
            list_->setItemWidget(item, nullptr);
            delete widget;
        }
    }
    list_->clear();
    int select_row = 0;
    const auto add = [&](const char* text, LayerStyleCategoryPage page, LayerStyleEffectKind k, int i, bool checked,
                         bool checkable, bool indented) {
        // The count before a row is added is the number that row will get.
        if (k == kind && i == index) {
            select_row = list_->count();
        }
        add_category_row(tr_dialog(text), page, k, i, checked, checkable, indented, select_row);
    };
    // Contour and Texture belong to the first bevel and have no list of their own, so their rows
    // read their flags from it.
    const LayerBevelEmboss* bevel = current_style_.bevels.empty() ? nullptr : &current_style_.bevels.front();
    add("Style Presets", LayerStyleCategoryPage::style_presets, LayerStyleEffectKind::none, -2, false, false, false);
    add("Blending Options", LayerStyleCategoryPage::blending_options, LayerStyleEffectKind::none, -1, false, false,
        false);
    add("Bevel & Emboss", LayerStyleCategoryPage::bevel_emboss, LayerStyleEffectKind::bevel_emboss, 0,
        bevel != nullptr && bevel->enabled, true, false);
    add("Contour", LayerStyleCategoryPage::bevel_contour, LayerStyleEffectKind::bevel_contour, 0,
        bevel != nullptr && bevel->contour.enabled, true, true);
    // An enabled texture whose pattern id is empty or unknown is shown unchecked.
    add("Texture", LayerStyleCategoryPage::bevel_texture, LayerStyleEffectKind::bevel_texture, 0,
        bevel != nullptr && bevel->texture.enabled && pattern_available(bevel->texture.pattern_id), true, true);
    // The cast relies on kind and page having the same number for these effects. An empty list
    // still gets one unchecked row with index 0, as there would otherwise be nothing to switch the
    // effect on with; the record itself is made when that row is checked.
    const auto add_list = [&](const auto& list, const char* text, LayerStyleEffectKind k) {
        const auto page = static_cast<LayerStyleCategoryPage>(static_cast<int>(k));
        if (list.empty()) {
            add(text, page, k, 0, false, true, false);
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            add(text, page, k, static_cast<int>(i), list[i].enabled, true, false);
        }
    };
    add_list(current_style_.strokes, "Stroke", LayerStyleEffectKind::stroke);
    add_list(current_style_.inner_shadows, "Inner Shadow", LayerStyleEffectKind::inner_shadow);
    add_list(current_style_.inner_glows, "Inner Glow", LayerStyleEffectKind::inner_glow);
    add_list(current_style_.satins, "Satin", LayerStyleEffectKind::satin);
    add_list(current_style_.color_overlays, "Color Overlay", LayerStyleEffectKind::color_overlay);
    add_list(current_style_.gradient_fills, "Gradient Overlay", LayerStyleEffectKind::gradient_overlay);
    // Pattern Overlay stands before Outer Glow here although its page comes after Drop Shadow. The
    // row order is free, since rows are found by the data in them and not by their position.
    add_list(current_style_.pattern_overlays, "Pattern Overlay", LayerStyleEffectKind::pattern_overlay);
    add_list(current_style_.outer_glows, "Outer Glow", LayerStyleEffectKind::outer_glow);
    add_list(current_style_.drop_shadows, "Drop Shadow", LayerStyleEffectKind::drop_shadow);
    list_->setCurrentRow(list_->count() < 2 ? 0 : std::clamp(select_row, 0, list_->count() - 1));
    // With the signals blocked the selection handler has not run, so the styles are set by hand.
    // The width is measured now and once more from the event loop, when the styled rows can report
    // wider hints.
    restyle_category_rows();
    fit_category_list_width();
    QTimer::singleShot(0, dialog_.get(), [this] { fit_category_list_width(); });
    rebuilding_list_ = false;
    list_->blockSignals(was_blocked);
}

// A row exists twice: the list item holds page, kind, index and check state, and the widget on top
// of it is what the user sees. Other methods read the item only. check_changed carries a new state
// from item to box, and the toggled handler below carries it from box to item.
void LayerStyleDialogRun::add_category_row(const QString& text, LayerStyleCategoryPage page,
                                           LayerStyleEffectKind kind, int index, bool checked, bool checkable,
                                           bool indented, int& /*select_row*/) {
    auto* item = new QListWidgetItem(text, list_);
    item->setData(category_page_role, static_cast<int>(page));
    item->setData(effect_kind_role, static_cast<int>(kind));
    item->setData(instance_index_role, index);
    const KindNames names = kind_names(kind);
    if (checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    auto* row = new QWidget(list_);
    // All rows share this object name, because the two row styles select by it. The check box and
    // the + button inside get numbered names instead.
    row->setObjectName(QStringLiteral("layerStyleCategoryRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setMinimumHeight(30);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(indented ? 28 : 10, 0, 10, 0);
    layout->setSpacing(4);
    QCheckBox* check = nullptr;
    if (checkable) {
        check = new QCheckBox(row);
        check->setObjectName(numbered_object_name(QString::fromLatin1(names.check), index));
        check->setChecked(checked);
        check->setMinimumHeight(24);
        layout->addWidget(check, 0, Qt::AlignVCenter);
    }
    auto* label = new QLabel(text, row);
    label->setMinimumHeight(24);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    if (multi_instance(kind)) {
        auto* add_button = new QPushButton(QStringLiteral("+"), row);
        add_button->setObjectName(numbered_object_name(QString::fromLatin1(names.add), index));
        add_button->setToolTip(tr_dialog(names.add_tip));
        configure_compact_symbol_button(add_button);
        layout->addWidget(add_button, 0, Qt::AlignVCenter);
        // The bare item pointer is good for as long as the button exists: rebuild_category_list
        // deletes the row widget before it clears the items.
        QObject::connect(add_button, &QPushButton::clicked, dialog_.get(),
                         [this, item, kind] { add_instance_from_row(item, kind); });
    }
    item->setSizeHint(QSize(0, 30));
    list_->setItemWidget(item, row);
    if (check != nullptr) {
        // Setting the state runs check_changed while the old row is still current, so the page on
        // show is read and the new flag ends up in current_style_. Only then does the selection
        // move here and load this row's page. The other order would load the page before the flag
        // had been taken in.
        QObject::connect(check, &QCheckBox::toggled, dialog_.get(), [this, item](bool on) {
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
            list_->setCurrentItem(item);
        });
    }
}

// The row widgets cover the list's own highlight, so the selection has to be drawn by restyling
// them. All rows are gone through, as the row that lost the selection needs the plain style back.
void LayerStyleDialogRun::restyle_category_rows() {
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (QWidget* widget = list_->itemWidget(item)) {
            set_themed_style(*widget, QString::fromLatin1(item->isSelected() ? kSelectedRowStyle : kPlainRowStyle));
        }
    }
}

// Only widens the list. The maximum is raised along with the minimum where needed, because the
// column was given a narrow range in build_left_column and a minimum above the maximum would not
// hold.
void LayerStyleDialogRun::fit_category_list_width() {
    int width = 0;
    for (int row = 0; row < list_->count(); ++row) {
        if (QWidget* widget = list_->itemWidget(list_->item(row))) {
            width = std::max(width, widget->sizeHint().width());
        }
    }
    width += 2 * list_->frameWidth();
    if (width > list_->minimumWidth()) {
        list_->setMinimumWidth(width);
        list_->setMaximumWidth(std::max(width, list_->maximumWidth()));
    }
}

// At this point the widgets still show the page of the row being left, so it is read with that
// row's kind and index first; loading the new page would overwrite it. A null previous row has no
// page to keep.
void LayerStyleDialogRun::row_changed(QListWidgetItem* current, QListWidgetItem* previous) {
    if (loading_ || rebuilding_list_) {
        return;
    }
    if (previous != nullptr) {
        current_style_ = current_settings(previous).style;
    }
    load_effect_page(current);
    settings_changed(true);
}

// Runs when an item's state changes, whether through its box or in code. With a context the flag
// is named as touched, for example strokes.1.enabled, so that it is recorded even when other
// layers are the ones that differ.
void LayerStyleDialogRun::check_changed(QListWidgetItem* item) {
    if (context_ != nullptr && !rebuilding_list_ && !loading_) {
        const auto kind = static_cast<LayerStyleEffectKind>(item->data(effect_kind_role).toInt());
        touched_properties_ = {effect_property_prefix(kind, item->data(instance_index_role).toInt()) + ".enabled"};
    }
    if (QWidget* widget = list_->itemWidget(item)) {
        if (auto* check = widget->findChild<QCheckBox*>()) {
            // The box is set with its signals blocked; its toggled handler would otherwise set the
            // item again and move the selection.
            const QSignalBlocker blocker(check);
            check->setChecked(item->checkState() == Qt::Checked);
        }
    }
    settings_changed(true);
}

// The settings are read now, with the page still matching the current row. The put-off part works
// on copies of style, kind and index, because the rebuild deletes the item.
void LayerStyleDialogRun::add_instance_from_row(QListWidgetItem* item, LayerStyleEffectKind kind) {
    const LayerStyle style = current_settings(list_->currentItem()).style;
    const int index = item->data(instance_index_role).toInt();
    // The rebuild deletes the clicked button, so it runs after the click.
    QTimer::singleShot(0, dialog_.get(), [this, style, kind, index] {
        current_style_ = style;
        const int n = add_effect_instance(kind, index);
        rebuild_category_list(kind, n);
        load_effect_page(list_->currentItem());
        settings_changed(true);
    });
}

// The page has to be read before the removal. Afterwards the indexes have shifted, and the removed
// instance's values would be written over its neighbour. Rows that cannot have several instances
// are left alone.
void LayerStyleDialogRun::remove_selected_instance() {
    QListWidgetItem* row = list_->currentItem();
    if (row == nullptr) {
        return;
    }
    const auto kind = static_cast<LayerStyleEffectKind>(row->data(effect_kind_role).toInt());
    if (!multi_instance(kind)) {
        return;
    }
    current_style_ = current_settings(row).style;
    const int n = remove_effect_instance(kind, row->data(instance_index_role).toInt());
    rebuild_category_list(kind, n);
    load_effect_page(list_->currentItem());
    settings_changed(true);
}

// Adds to the dialog's own style and returns the index to select. With a context the step is
// recorded as well, holding the style from before the add: replay_add_instance needs it to choose
// position and fallback record, so the copy has to be made before add_instance changes
// current_style_.
int LayerStyleDialogRun::add_effect_instance(LayerStyleEffectKind kind, int index) {
    const EffectVectorOps* ops = effect_vector_ops_for_kind(kind);
    if (ops == nullptr) {
        return 0;
    }
    if (context_ != nullptr) {
        const LayerStyle copy = current_style_;
        edits_->append({std::string(), [ops, copy, index](LayerStyleSettings& s) {
                            ops->replay_add_instance(s.style, copy, index);
                        }});
    }
    return ops->add_instance(current_style_, index);
}

// Only the index is recorded. A layer with fewer instances stays as it is when the step is
// replayed, since remove_instance ignores an index outside the list.
int LayerStyleDialogRun::remove_effect_instance(LayerStyleEffectKind kind, int index) {
    const EffectVectorOps* ops = effect_vector_ops_for_kind(kind);
    if (ops == nullptr) {
        return 0;
    }
    if (context_ != nullptr) {
        edits_->append(
            {std::string(), [ops, index](LayerStyleSettings& s) { (void)ops->remove_instance(s.style, index); }});
    }
    return ops->remove_instance(current_style_, index);
}

// ---- Effect pages --------------------------------------------------------

void LayerStyleDialogRun::make_seed_records() {
    // The pages are built from these records, so an effect the layer lacks opens with its default
    // values instead of blank controls. For a list with several instances the first one is taken;
    // load_page_controls later shows the one that is selected.
    const LayerStyle& s = layer_.layer_style();
    seed_bevel_ = s.bevels.empty() ? d::default_bevel_emboss() : s.bevels.front();
    seed_stroke_ = instance_or_default(s.strokes, 0);
    seed_inner_shadow_ = instance_or_default(s.inner_shadows, 0);
    seed_inner_glow_ = instance_or_default(s.inner_glows, 0);
    seed_satin_ = instance_or_default(s.satins, 0);
    seed_color_overlay_ = instance_or_default(s.color_overlays, 0);
    seed_gradient_ = instance_or_default(s.gradient_fills, 0);
    seed_pattern_ = instance_or_default(s.pattern_overlays, 0);
    seed_outer_glow_ = instance_or_default(s.outer_glows, 0);
    seed_drop_shadow_ = instance_or_default(s.drop_shadows, 0);
    if (solid_without_stops(seed_gradient_.gradient)) {
        seed_gradient_.gradient = d::default_layer_style_gradient();
    }
    // A stroke filled with a colour may keep its empty gradient. The default is needed only where
    // the gradient is what the stroke is filled with.
    if (seed_stroke_.uses_gradient && solid_without_stops(seed_stroke_.gradient)) {
        seed_stroke_.gradient = d::default_layer_style_gradient();
    }
    // Concerns only a layer without pattern overlays, and only a run with a library. If the
    // library does not have the default's pattern, its first pattern is taken, then the document's
    // first; if neither has any, id and name are left empty. An overlay that exists keeps its
    // pattern, even if that is missing.
    if (s.pattern_overlays.empty() && pattern_library_ != nullptr &&
        pattern_library_->find_entry_by_pattern_id(QString::fromStdString(seed_pattern_.pattern_id)) == nullptr) {
        if (!pattern_library_->entries().empty()) {
            seed_pattern_.pattern_id = pattern_library_->entries().front().pattern_id.toStdString();
            seed_pattern_.pattern_name = pattern_library_->entries().front().name.toStdString();
        } else if (pattern_store_ != nullptr && !pattern_store_->patterns.empty()) {
            seed_pattern_.pattern_id = pattern_store_->patterns.front().id;
            seed_pattern_.pattern_name = pattern_store_->patterns.front().name;
        } else {
            seed_pattern_.pattern_id.clear();
            seed_pattern_.pattern_name.clear();
        }
    }
}

// The Custom entry first when the curve is neither a preset nor a saved
// contour, the presets, then the saved contours after a separator.
QComboBox* LayerStyleDialogRun::make_contour_picker(QWidget* parent, const QString& name, const StyleContour& current,
                                                    const StyleContour& custom) {
    auto* combo = new ContourPickerCombo(parent);
    combo->setObjectName(name);
    combo->setIconSize(QSize(32, 24));
    combo->setToolTip(tr_dialog("Click the curve to edit this contour"));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(10);
    // The slot has to be filled before the entries are made, because fill_contour_combo decides
    // from it whether to offer Custom. The subscript creates the slot on this first use.
    StyleContour& slot = custom_contours_[combo];
    slot = custom;
    fill_contour_combo(combo, current, slot);
    return combo;
}

// Makes the entries anew and selects the one for current: a preset first, then a saved contour,
// else Custom. The Custom entry always draws custom and not current, so a new free curve has to be
// put into the slot before the call, as show_contour_in_combo does. Signals are blocked, so
// refilling is no edit.
void LayerStyleDialogRun::fill_contour_combo(QComboBox* combo, const StyleContour& current,
                                             const StyleContour& custom) const {
    const bool was_blocked = combo->blockSignals(true);
    combo->clear();
    const auto matches_library = [this](const StyleContour& c) {
        return contour_library_ != nullptr ? contour_library_->find_matching(c) : nullptr;
    };
    // Once the slot's curve is itself a preset or has been saved, a Custom entry would offer the
    // same curve twice and is left out.
    if (find_builtin_contour_preset(custom) == nullptr && matches_library(custom) == nullptr) {
        combo->addItem(contour_preset_icon(custom), tr_dialog("Custom"), QStringLiteral("custom"));
    }
    for (const ContourPreset& preset : builtin_contour_presets()) {
        combo->addItem(contour_preset_icon(preset.contour), translate_data_text(preset.name),
                       QString::fromLatin1(preset.id));
    }
    if (contour_library_ != nullptr && !contour_library_->entries().empty()) {
        combo->insertSeparator(combo->count());
        // The prefix keeps saved ids apart from the ids of the presets. contour_in_combo and
        // selected_user_contour cut its five characters off again.
        for (const ContourLibraryEntry& entry : contour_library_->entries()) {
            combo->addItem(contour_preset_icon(entry.contour), entry.name, QStringLiteral("user:") + entry.id);
        }
    }
    QString wanted = QStringLiteral("custom");
    if (const ContourPreset* preset = find_builtin_contour_preset(current)) {
        wanted = QString::fromLatin1(preset->id);
    } else if (const ContourLibraryEntry* entry = matches_library(current)) {
        wanted = QStringLiteral("user:") + entry->id;
    }
    // If Custom is wanted but was not added, findData gives -1 and the first entry is selected, so
    // the combo is not left blank.
    combo->setCurrentIndex(std::max(combo->findData(wanted, kContourPresetRole), 0));
    combo->blockSignals(was_blocked);
}

// The slot is overwritten only by a curve that is neither preset nor saved. Trying out presets
// therefore does not cost the user the custom curve drawn before. The address test covers callers
// that pass the slot itself as the value.
void LayerStyleDialogRun::show_contour_in_combo(QComboBox* combo, StyleContour& custom,
                                                const StyleContour& value) const {
    if (find_builtin_contour_preset(value) == nullptr &&
        (contour_library_ == nullptr || contour_library_->find_matching(value) == nullptr) && &value != &custom) {
        custom = value;
    }
    fill_contour_combo(combo, value, custom);
}

void LayerStyleDialogRun::show_contour_in_combo(QComboBox* combo, const StyleContour& contour) {
    show_contour_in_combo(combo, custom_contours_[combo], contour);
}

// Turns the selected id back into a curve. An id that is no longer in the library gives custom.
// That is why the library actions take a snapshot of all pickers first: after a removal the combo
// alone no longer tells which curve was meant.
StyleContour LayerStyleDialogRun::contour_in_combo(const QComboBox* combo, const StyleContour& custom) const {
    const QString data = combo->currentData(kContourPresetRole).toString();
    if (data == QLatin1String("custom")) {
        return custom;
    }
    if (data.startsWith(QLatin1String("user:"))) {
        const QString id = data.mid(5);
        if (contour_library_ != nullptr) {
            for (const ContourLibraryEntry& entry : contour_library_->entries()) {
                if (entry.id == id) {
                    return entry.contour;
                }
            }
        }
        return custom;
    }
    const ContourPreset* preset = find_builtin_contour_preset(std::string_view(data.toStdString()));
    return preset != nullptr ? preset->contour : custom;
}

// A combo without a slot in custom_contours_ reads as a straight line when its id leads to no
// curve. The map is only searched here, not extended, so the method can stay const.
StyleContour LayerStyleDialogRun::contour_in_combo(const QComboBox* combo) const {
    const auto found = custom_contours_.find(combo);
    return contour_in_combo(combo, found != custom_contours_.end() ? found->second : straight_line_contour());
}

// Keeps the curves themselves and not their ids, because the library change that follows can
// remove or rename what the ids stand for. The order is that of pickers_, and refresh_pickers
// pairs the two by position.
std::vector<StyleContour> LayerStyleDialogRun::snapshot_picker_contours() const {
    std::vector<StyleContour> snapshot;
    snapshot.reserve(pickers_.size());
    for (const ContourPickerTools& picker : pickers_) {
        snapshot.push_back(contour_in_combo(picker.combo, *picker.custom_contour));
    }
    return snapshot;
}

// Shows the kept curves against the library as it is now. A curve whose saved entry has gone
// becomes that picker's custom curve; one that matches a new entry is shown under it. No change
// signal is raised, so callers that want an edit recorded have to say so themselves.
void LayerStyleDialogRun::refresh_pickers(const std::vector<StyleContour>& snapshot) {
    for (std::size_t j = 0; j < pickers_.size() && j < snapshot.size(); ++j) {
        show_contour_in_combo(pickers_[j].combo, *pickers_[j].custom_contour, snapshot[j]);
    }
}

// An edit in one picker can add entries to the library, and the other pickers have to offer them
// too. Each is read before it is refilled, so its choice stays. The edited picker is left to the
// caller, which shows the new curve in it.
void LayerStyleDialogRun::refill_other_pickers(std::size_t except) {
    for (std::size_t j = 0; j < pickers_.size(); ++j) {
        if (j != except) {
            const StyleContour current = contour_in_combo(pickers_[j].combo, *pickers_[j].custom_contour);
            fill_contour_combo(pickers_[j].combo, current, *pickers_[j].custom_contour);
        }
    }
}

// Null for a preset, for Custom and without a library. The pointer goes into the library's
// entries, so callers copy the id before they change anything there.
const ContourLibraryEntry* LayerStyleDialogRun::selected_user_contour(const QComboBox* combo) const {
    const QString data = combo->currentData(kContourPresetRole).toString();
    if (contour_library_ == nullptr || !data.startsWith(QLatin1String("user:"))) {
        return nullptr;
    }
    const QString id = data.mid(5);
    for (const ContourLibraryEntry& entry : contour_library_->entries()) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

// Makes the present state of the widgets the point from which the next edit is measured, without
// recording anything. It is needed where widgets changed through code: after a page load, after a
// recorded step that covers the whole change, and after a rollback of the edits.
void LayerStyleDialogRun::rebaseline_edits() {
    if (context_ != nullptr) {
        baseline_settings_ = current_settings(list_->currentItem());
    }
}

// A press on the curve icon (and a margin at the leading edge) edits the
// curve instead of opening the list.
class ContourSwatchClickFilter : public QObject {
public:
    // The combo is its parent, so the filter goes when the combo goes. It has to be installed on
    // that same combo; events of other objects are passed through.
    ContourSwatchClickFilter(QComboBox* combo, std::function<void()> callback)
        : QObject(combo), combo_(combo), callback_(std::move(callback)) {}
    ~ContourSwatchClickFilter() override = default;

    // Swallows a left press on the icon, which keeps the combo from opening its list. A second
    // quick press arrives as a double click and is treated alike. Other buttons, a disabled combo
    // and presses on the rest of the combo go their usual way.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != combo_ || !combo_->isEnabled() ||
            (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)) {
            return QObject::eventFilter(watched, event);
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return QObject::eventFilter(watched, event);
        }
        // With the icon width of 32 set in make_contour_picker the strip runs from x = 0 to 41. In
        // a right-to-left layout the icon is at the other end, and the strip runs from width - 42
        // to width - 1.
        const int w = combo_->iconSize().width();
        const int width = combo_->width();
        const int height = combo_->height();
        const QPoint at(static_cast<int>(std::lround(mouse->position().x())),
                        static_cast<int>(std::lround(mouse->position().y())));
        const bool in_x = combo_->layoutDirection() == Qt::RightToLeft
                              ? at.x() >= width - 1 - w - 9 && at.x() <= width - 1
                              : at.x() >= 0 && at.x() <= w + 9;
        if (!in_x || at.y() < 0 || at.y() > height - 1) {
            return QObject::eventFilter(watched, event);
        }
        // The callback opens a dialog, so it runs from the event loop after the press has been
        // dealt with. Naming combo_ as context drops the call if the combo has been deleted by
        // then.
        QTimer::singleShot(0, Qt::PreciseTimer, combo_, callback_);
        return true;
    }

private:
    QComboBox* combo_;
    std::function<void()> callback_;
};

// Adds the Edit and Library buttons to the contour combos once the pages that own them exist. The
// table ties a combo to the kind and field of its property key. The handlers know a picker by its
// position in pickers_, so the vector must keep its order after this.
void LayerStyleDialogRun::complete_contour_pickers() {
    const std::array<std::tuple<QComboBox*, LayerStyleEffectKind, const char*>, 7> table{{
        {bevel_.gloss_contour_combo, LayerStyleEffectKind::bevel_emboss, "gloss_contour"},
        {bevel_contour_.contour_combo, LayerStyleEffectKind::bevel_contour, "contour"},
        {drop_shadow_.contour_combo, LayerStyleEffectKind::drop_shadow, "contour"},
        {inner_shadow_.contour_combo, LayerStyleEffectKind::inner_shadow, "contour"},
        {inner_glow_.contour_combo, LayerStyleEffectKind::inner_glow, "contour"},
        {outer_glow_.contour_combo, LayerStyleEffectKind::outer_glow, "contour"},
        {satin_.contour_combo, LayerStyleEffectKind::satin, "contour"},
    }};
    pickers_.clear();
    pickers_.reserve(table.size());
    for (const auto& [combo, kind, field] : table) {
        ContourPickerTools tools;
        tools.combo = combo;
        tools.custom_contour = &custom_contours_[combo];
        tools.effect_kind = kind;
        tools.property_field = field;
        pickers_.push_back(tools);
    }
    for (std::size_t i = 0; i < pickers_.size(); ++i) {
        ContourPickerTools& tools = pickers_[i];
        QComboBox* combo = tools.combo;
        QWidget* row = combo->parentWidget();
        const QString name = combo->objectName();
        tools.edit_button = new QPushButton(tr_dialog("Edit\u2026"), row);
        tools.edit_button->setObjectName(name + QStringLiteral("EditButton"));
        tools.edit_button->setToolTip(tr_dialog("Edit this contour's curve"));
        tools.library_button = new QPushButton(tr_dialog("Library"), row);
        tools.library_button->setObjectName(name + QStringLiteral("LibraryButton"));
        tools.library_button->setToolTip(tr_dialog(
            "Make a new contour from a straight line, rename or delete a saved one, or load and save contour files"));
        // In a box layout the buttons are put directly behind the combo. The second index is one
        // higher because the first button has already moved the rest along.
        if (auto* box = row != nullptr ? qobject_cast<QBoxLayout*>(row->layout()) : nullptr) {
            const int at = box->indexOf(combo);
            if (at >= 0) {
                box->insertWidget(at + 1, tools.edit_button);
                box->insertWidget(at + 2, tools.library_button);
            }
        }
        // The buttons were created after the whole page, so by default Tab would reach them last;
        // this puts them right behind their combo.
        QWidget::setTabOrder(combo, tools.edit_button);
        QWidget::setTabOrder(tools.edit_button, tools.library_button);
        // Shared by the Edit button and the press on the icon. No starting curve is given, so the
        // editor opens on the curve the combo shows.
        const auto edit = [this, i] { (void)edit_picker_contour(i, std::nullopt, contour_library_, QString()); };
        QObject::connect(tools.edit_button, &QPushButton::clicked, combo, edit);
        combo->installEventFilter(new ContourSwatchClickFilter(combo, edit));

        auto* menu = new QMenu(tools.library_button);
        menu->setObjectName(name + QStringLiteral("LibraryMenu"));
        const auto add_action = [menu](const char* text, const char* object_name) {
            QAction* action = menu->addAction(tr_dialog(text));
            action->setObjectName(QString::fromLatin1(object_name));
            return action;
        };
        QAction* new_action = add_action("New Contour\u2026", "contourLibraryNewAction");
        QAction* rename_action = add_action("Rename Contour\u2026", "contourLibraryRenameAction");
        QAction* delete_action = add_action("Delete Contour", "contourLibraryDeleteAction");
        menu->addSeparator();
        QAction* load_action = add_action("Load Contours\u2026", "contourLibraryLoadAction");
        QAction* save_action = add_action("Save Contours\u2026", "contourLibrarySaveAction");
        menu->addSeparator();
        QAction* manager_action = add_action("Contour Manager\u2026", "contourLibraryManagerAction");
        tools.library_button->setMenu(menu);
        tools.library_button->setEnabled(contour_library_ != nullptr);
        // Worked out again each time the menu opens, since both the selection and the library can
        // have changed: rename and delete need a saved contour in this combo, saving needs at
        // least one in the library.
        const auto enable = [this, combo, rename_action, delete_action, save_action] {
            const bool user = selected_user_contour(combo) != nullptr;
            rename_action->setEnabled(user);
            delete_action->setEnabled(user);
            save_action->setEnabled(contour_library_ != nullptr && !contour_library_->entries().empty());
        };
        enable();
        QObject::connect(menu, &QMenu::aboutToShow, menu, enable);
        // The handlers below use the library without testing it, so without one they are not
        // connected. The button that opens the menu is disabled in that case.
        if (contour_library_ == nullptr) {
            continue;
        }
        QObject::connect(new_action, &QAction::triggered, combo, [this, i] { new_contour(i); });
        QObject::connect(rename_action, &QAction::triggered, combo, [this, i] { rename_contour(i); });
        QObject::connect(delete_action, &QAction::triggered, combo, [this, i] { delete_contour(i); });
        QObject::connect(load_action, &QAction::triggered, combo, [this, i] { load_contours(i); });
        QObject::connect(save_action, &QAction::triggered, combo, [this] {
            (void)save_contours_to_file(dialog_.get(), *contour_library_,
                                        QStringLiteral("layerStyleSaveContoursFileDialog"));
        });
        QObject::connect(manager_action, &QAction::triggered, combo, [this, i] { open_contour_manager(i); });
    }
}

// Names the picker's contour as touched, for example drop_shadows.1.contour, so that the curve is
// recorded even if the dialog's own value stayed the same. The instance is that of the current row
// if the row is of the picker's kind, else 0. flush is handed on as the immediate flag.
void LayerStyleDialogRun::note_contour_change(std::size_t picker, bool flush) {
    if (context_ != nullptr) {
        const ContourPickerTools& tools = pickers_[picker];
        int index = 0;
        if (const QListWidgetItem* row = list_->currentItem();
            row != nullptr && row->data(effect_kind_role).toInt() == static_cast<int>(tools.effect_kind)) {
            index = row->data(instance_index_role).toInt();
        }
        touched_properties_ = {effect_property_prefix(tools.effect_kind, index) + "." + tools.property_field};
    }
    settings_changed(flush);
}

// Opens the curve editor on one picker, with live preview. Live curves pass through
// settings_changed and are recorded as they come, so custom curve, shown curve and edits are
// copied beforehand, and Cancel puts all three back. The result is the accepted curve, or nothing
// after Cancel.
std::optional<StyleContour> LayerStyleDialogRun::edit_picker_contour(std::size_t picker,
                                                                     const std::optional<StyleContour>& initial,
                                                                     ContourLibrary* library, const QString& title) {
    ContourPickerTools& tools = pickers_[picker];
    const StyleContour kept_custom = *tools.custom_contour;
    const StyleContour kept_current = contour_in_combo(tools.combo, *tools.custom_contour);
    std::optional<AppearanceEdits<LayerStyleSettings>> kept_edits;
    if (context_ != nullptr) {
        kept_edits = *edits_;
    }
    // A given starting curve, such as the straight line of a new contour, is shown and previewed
    // at once. live only runs when the user moves something, so the layer would otherwise still
    // show the old curve while the editor shows the new one.
    if (initial.has_value()) {
        show_contour_in_combo(tools.combo, *tools.custom_contour, *initial);
        note_contour_change(picker, false);
    }
    // Runs for the curves the editor reports while it is open. The false leaves the preview to be
    // scheduled, as such changes come in quick succession.
    const auto live = [this, picker](const StyleContour& curve) {
        show_contour_in_combo(pickers_[picker].combo, *pickers_[picker].custom_contour, curve);
        note_contour_change(picker, false);
    };
    std::optional<StyleContour> result =
        request_contour_edit(dialog_.get(), initial.value_or(kept_current), live, library, nullptr, title);
    if (result.has_value()) {
        // The others are refilled first because the editor was given the library and may have
        // added to it. The accepted curve is then shown and sent with an immediate preview.
        refill_other_pickers(picker);
        show_contour_in_combo(tools.combo, *tools.custom_contour, *result);
        note_contour_change(picker, true);
        return result;
    }
    *tools.custom_contour = kept_custom;
    fill_contour_combo(tools.combo, kept_current, *tools.custom_contour);
    refill_other_pickers(picker);
    // The edits go back to the copy, and the widgets show the old curve again. The baseline still
    // holds the last live curve, though; without a new one the way back would be recorded as an
    // edit.
    if (kept_edits.has_value()) {
        *edits_ = std::move(*kept_edits);
        rebaseline_edits();
    }
    settings_changed(true);
    return std::nullopt;
}

// Asks for a name, then for a curve, and saves last. The curve is drawn on the picker itself, so
// once it is accepted it is in use already. If saving then fails, an error is shown and the curve
// stays as the picker's custom one.
void LayerStyleDialogRun::new_contour(std::size_t picker) {
    const std::optional<QString> name =
        request_contour_name(dialog_.get(), tr_dialog("New Contour"),
                             tr_dialog("Contour %1").arg(contour_library_->entries().size() + 1));
    if (!name.has_value()) {
        return;
    }
    // The edit below puts the new curve into the custom slot. After a successful save that curve
    // has an entry of its own, so the custom curve from before goes back into the slot.
    const StyleContour kept_custom = *pickers_[picker].custom_contour;
    const std::optional<StyleContour> curve =
        edit_picker_contour(picker, straight_line_contour(), nullptr, tr_dialog("New Contour: %1").arg(*name));
    if (!curve.has_value()) {
        return;
    }
    std::vector<StyleContour> snapshot = snapshot_picker_contours();
    const QString id = contour_library_->add_contour(*name, *curve);
    const ContourLibraryEntry* entry = nullptr;
    // The entry is looked up by the id that the add returned. An empty id matches nothing, which
    // leaves entry null and leads to the error message.
    for (const ContourLibraryEntry& e : contour_library_->entries()) {
        if (!id.isEmpty() && e.id == id) {
            entry = &e;
        }
    }
    if (entry == nullptr) {
        show_critical_message(dialog_.get(), tr_dialog("New Contour"), tr_dialog("Could not save the contour."),
                              QStringLiteral("layerStyleContourErrorDialog"));
        return;
    }
    *pickers_[picker].custom_contour = kept_custom;
    // From here on the picker uses the library's version of the curve, and the refresh selects its
    // entry.
    snapshot[picker] = entry->contour;
    refresh_pickers(snapshot);
    note_contour_change(picker, true);
}

void LayerStyleDialogRun::rename_contour(std::size_t picker) {
    const ContourLibraryEntry* selected = selected_user_contour(pickers_[picker].combo);
    if (selected == nullptr) {
        return;
    }
    // selected points into the library's entries, so the id is copied before the rename touches
    // them.
    const QString id = selected->id;
    const std::optional<QString> name =
        request_contour_name(dialog_.get(), tr_dialog("Rename Contour"), selected->name);
    if (!name.has_value()) {
        return;
    }
    std::vector<StyleContour> snapshot = snapshot_picker_contours();
    if (!contour_library_->rename_contour(id, *name)) {
        show_critical_message(dialog_.get(), tr_dialog("Rename Contour"), tr_dialog("Could not rename the contour."),
                              QStringLiteral("layerStyleContourErrorDialog"));
        return;
    }
    for (const ContourLibraryEntry& entry : contour_library_->entries()) {
        if (entry.id == id) {
            // A curve carries its name with it. Pickers that show the same shape get the new name
            // as well; without this the style would go on storing the old one, and the
            // settings_changed below would have nothing new to send.
            for (StyleContour& curve : snapshot) {
                if (style_contours_same_shape(curve, entry.contour)) {
                    curve.name = entry.contour.name;
                }
            }
            break;
        }
    }
    refresh_pickers(snapshot);
    settings_changed(true);
}

// The snapshot has to be taken while the entry still exists. Pickers that used it keep the curve
// as Custom, so the style stays the same, and no edit is recorded. If the removal fails, the
// combos are left as they are.
void LayerStyleDialogRun::delete_contour(std::size_t picker) {
    const ContourLibraryEntry* selected = selected_user_contour(pickers_[picker].combo);
    if (selected == nullptr) {
        return;
    }
    const QString id = selected->id;
    const std::vector<StyleContour> snapshot = snapshot_picker_contours();
    if (contour_library_->remove_contour(id)) {
        refresh_pickers(snapshot);
    }
}

// Loading adds choices but changes no selected curve, so the pickers are refreshed and nothing is
// recorded. A custom curve that equals a loaded one is then shown under the name of that entry.
void LayerStyleDialogRun::load_contours(std::size_t /*picker*/) {
    const std::vector<StyleContour> snapshot = snapshot_picker_contours();
    (void)load_contours_from_file(dialog_.get(), *contour_library_, QStringLiteral("layerStyleLoadContoursFileDialog"));
    refresh_pickers(snapshot);
}

// Passes the selection on as a saved id or as a preset id; for Custom both stay empty. The library
// may have changed even if no contour was chosen, so the pickers are refreshed in both cases,
// while only a choice counts as an edit.
void LayerStyleDialogRun::open_contour_manager(std::size_t picker) {
    std::vector<StyleContour> snapshot = snapshot_picker_contours();
    const QString data = pickers_[picker].combo->currentData(kContourPresetRole).toString();
    QString user_id;
    QString builtin_id;
    if (data.startsWith(QLatin1String("user:"))) {
        user_id = data.mid(5);
    } else if (data != QLatin1String("custom")) {
        builtin_id = data;
    }
    const std::optional<StyleContour> chosen =
        request_contour_manager(dialog_.get(), *contour_library_, user_id, builtin_id, true);
    if (chosen.has_value()) {
        snapshot[picker] = *chosen;
    }
    refresh_pickers(snapshot);
    if (chosen.has_value()) {
        note_contour_change(picker, true);
    }
}

// The document's patterns, then the library's (or the built-in ones).
QComboBox* LayerStyleDialogRun::make_pattern_picker(QWidget* parent, const QString& name, const std::string& id,
                                                    const std::string& pattern_name) {
    auto* combo = new PatternPickerCombo(parent);
    combo->setObjectName(name);
    combo->setIconSize(QSize(24, 24));
    fill_pattern_combo(combo, id, pattern_name, pattern_store_, pattern_library_);
    return combo;
}

// An instance whose pattern the list lacks gets its "(missing)" row, so a
// load never swaps the pattern an instance refers to.
void LayerStyleDialogRun::show_pattern_in_combo(QComboBox* combo, const std::string& id,
                                                const std::string& name) {
    // If the id is listed, selecting it is enough. An empty id that no entry carries takes the
    // first entry, or none at all when the list is empty.
    const int found = combo->findData(QString::fromStdString(id), kPatternIdRole);
    if (found >= 0 || id.empty()) {
        combo->setCurrentIndex(found >= 0 ? found : (combo->count() > 0 ? 0 : -1));
        return;
    }
    // The refill is given the id and name of the instance, so the combo can list a pattern it did
    // not have before. The Save buttons depend on the selected pattern and are worked out again.
    fill_pattern_combo(combo, id, name, pattern_store_, pattern_library_);
    refresh_save_pattern_buttons();
}

// Both pattern pages share their handlers and differ only in the combo passed on. The Save buttons
// follow each change of selection, even while a page is loading, because they describe what is
// shown and record nothing.
void LayerStyleDialogRun::wire_pattern_buttons() {
    QDialog* dialog = dialog_.get();
    bevel_texture_.manage_button->setEnabled(pattern_library_ != nullptr);
    pattern_.manage_button->setEnabled(pattern_library_ != nullptr);
    refresh_save_pattern_buttons();
    QObject::connect(bevel_texture_.save_pattern_button, &QPushButton::clicked, dialog,
                     [this] { save_pattern_as_preset(bevel_texture_.pattern_combo); });
    QObject::connect(pattern_.save_pattern_button, &QPushButton::clicked, dialog,
                     [this] { save_pattern_as_preset(pattern_.pattern_combo); });
    for (QComboBox* combo : {bevel_texture_.pattern_combo, pattern_.pattern_combo}) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, dialog,
                         [this](int) { refresh_save_pattern_buttons(); });
    }
    QObject::connect(bevel_texture_.manage_button, &QPushButton::clicked, dialog,
                     [this] { manage_patterns(bevel_texture_.pattern_combo); });
    QObject::connect(pattern_.manage_button, &QPushButton::clicked, dialog,
                     [this] { manage_patterns(pattern_.pattern_combo); });
}

// Only a pattern the document carries, whose pixels the library lacks, can
// be saved.
void LayerStyleDialogRun::refresh_save_pattern_button(QComboBox* combo, QPushButton* button) const {
    const QString saveable = tr_dialog("Save this pattern as a preset");
    if (pattern_library_ == nullptr) {
        button->setEnabled(false);
        button->setToolTip(saveable);
        return;
    }
    // copy stays null if the document does not have the selected pattern, or has a tile that
    // cannot be drawn; in both cases there is nothing to save.
    const PatternResource* copy = nullptr;
    if (pattern_store_ != nullptr) {
        copy = pattern_store_->find(selected_pattern_id(combo));
        if (copy != nullptr && pattern_tile_is_unrenderable(copy->pixels)) {
            copy = nullptr;
        }
    }
    // A document tile is compared by its pixels, so a pattern is recognised in the library even
    // under another id. Without a tile the id decides, and then only about the tip, since the
    // button needs a copy to be enabled.
    const PatternLibraryEntry* match =
        copy != nullptr ? pattern_library_->find_entry_by_tile(copy->pixels)
                        : pattern_library_->find_entry_by_pattern_id(combo->currentData(kPatternIdRole).toString());
    button->setEnabled(copy != nullptr && match == nullptr);
    button->setToolTip(match != nullptr ? tr_dialog("This pattern is already in the pattern library") : saveable);
}

void LayerStyleDialogRun::refresh_save_pattern_buttons() {
    refresh_save_pattern_button(bevel_texture_.pattern_combo, bevel_texture_.save_pattern_button);
    refresh_save_pattern_button(pattern_.pattern_combo, pattern_.save_pattern_button);
}

// The selections are read before the refill, which replaces the entries they are read from. All
// four values are taken first and both combos filled afterwards, each with its own id and name.
void LayerStyleDialogRun::refill_pattern_combos() {
    const std::string texture_id = selected_pattern_id(bevel_texture_.pattern_combo);
    const std::string texture_name = selected_pattern_name(bevel_texture_.pattern_combo);
    const std::string overlay_id = selected_pattern_id(pattern_.pattern_combo);
    const std::string overlay_name = selected_pattern_name(pattern_.pattern_combo);
    fill_pattern_combo(bevel_texture_.pattern_combo, texture_id, texture_name, pattern_store_, pattern_library_);
    fill_pattern_combo(pattern_.pattern_combo, overlay_id, overlay_name, pattern_store_, pattern_library_);
}

// Saves the document's copy of the selected pattern in the library under a name the user can
// change. The conditions are tested again here and not taken from the state of the button.
void LayerStyleDialogRun::save_pattern_as_preset(QComboBox* combo) {
    if (pattern_library_ == nullptr || pattern_store_ == nullptr) {
        return;
    }
    const PatternResource* found = pattern_store_->find(selected_pattern_id(combo));
    if (found == nullptr || pattern_tile_is_unrenderable(found->pixels)) {
        return;
    }
    // found points into the document's store, so a copy is taken before the name dialog runs its
    // own event loop.
    const PatternResource resource = *found;
    const QString default_name = document_pattern_display_name(resource).trimmed();
    QDialog ask(dialog_.get());
    ask.setObjectName(QStringLiteral("layerStyleSavePatternDialog"));
    ask.setWindowTitle(tr_dialog("Save Pattern as Preset"));
    auto* layout = new QVBoxLayout(&ask);
    auto* form = new QFormLayout();
    auto* edit = new QLineEdit(default_name, &ask);
    edit->setObjectName(QStringLiteral("layerStyleSavePatternNameEdit"));
    edit->setMinimumWidth(240);
    edit->selectAll();
    form->addRow(tr_dialog("Name:"), edit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    layout->addWidget(buttons);
    if (exec_dialog(ask) != QDialog::Accepted) {
        return;
    }
    const QString typed = edit->text().trimmed();
    QString error;
    // A name of blanks only falls back to the pattern's display name. An empty return value means
    // that nothing was saved, and error then holds the reason for the message.
    const QString entry = pattern_library_->add_resource(typed.isEmpty() ? default_name : typed, resource, error);
    if (entry.isEmpty()) {
        show_warning_message(dialog_.get(), tr_dialog("Save Pattern as Preset"), error, QMessageBox::Ok,
                             QMessageBox::Ok, QStringLiteral("layerStyleSavePatternMessageBox"));
        return;
    }
    refill_pattern_combos();
    refresh_save_pattern_buttons();
}

// A pattern whose id the document holds with other pixels takes a new id;
// the same pattern again in this run takes the id it got the first time.
void LayerStyleDialogRun::resolve_pattern_clash(PatternResource& resource) {
    for (const PatternResource& pending : pending_patterns_) {
        // Compared by name and pixels and not by id, as the remembered pattern already has its new
        // id while the incoming one still has the old.
        if (pending.name == resource.name && pattern_tiles_equal(pending.pixels, resource.pixels)) {
            resource = pending;
            return;
        }
    }
    // Repeats until neither the document nor the library has the id. The pattern is then
    // remembered in pending_patterns_, from where preview and OK put it into the store.
    do {
        resource.id = generate_pattern_uuid();
    } while ((pattern_store_ != nullptr && pattern_store_->find(resource.id) != nullptr) ||
             (pattern_library_ != nullptr &&
              pattern_library_->find_entry_by_pattern_id(QString::fromStdString(resource.id)) != nullptr));
    pending_patterns_.push_back(resource);
}

// Lets the user pick a pattern from the library for one combo. Both combos are refilled whether or
// not one was picked, because the library itself may have changed in the manager.
void LayerStyleDialogRun::manage_patterns(QComboBox* combo) {
    if (pattern_library_ == nullptr) {
        return;
    }
    const QString chosen = request_pattern_manager(dialog_.get(), *pattern_library_,
                                                   combo->currentData(kPatternIdRole).toString(),
                                                   open_pattern_as_image_);
    std::string select_id;
    QString chosen_name;
    if (!chosen.isEmpty()) {
        const PatternLibraryEntry* entry = pattern_library_->find_entry(chosen);
        std::optional<PatternResource> resource = pattern_library_->resource_for_entry(chosen);
        if (entry != nullptr && resource.has_value()) {
            chosen_name = entry->name;
            if (pattern_store_ != nullptr) {
                const PatternResource* held = pattern_store_->find(resource->id);
                // The document has other pixels under this id, so choosing it as it is would bring
                // up the document's pattern instead of the one picked. The pattern gets a new id
                // and is adopted at once, so that the refill below already lists it.
                if (held != nullptr && !pattern_tiles_equal(held->pixels, resource->pixels)) {
                    resolve_pattern_clash(*resource);
                    pattern_store_->adopt(*resource);
                }
            }
            select_id = resource->id;
        }
    }
    refill_pattern_combos();
    if (!select_id.empty()) {
        const int found = combo->findData(QString::fromStdString(select_id), kPatternIdRole);
        combo->setCurrentIndex(found >= 0 ? found : 0);
        // The same id may be listed under the document's name for it. The library's name is put on
        // the entry, because the store step takes the pattern name from the combo.
        if (combo->currentIndex() >= 0 && !chosen_name.isEmpty()) {
            combo->setItemData(combo->currentIndex(), chosen_name, kPatternNameRole);
        }
    }
    // The combos were changed in several steps, so the result is sent once more with an immediate
    // preview. Buttons and banner follow last, as they read the final selection.
    settings_changed(true);
    refresh_save_pattern_buttons();
    refresh_missing_pattern_banner();
}

void LayerStyleDialogRun::refresh_missing_pattern_banner() {
    if (missing_pattern_banner_ == nullptr) {
        return;
    }
    // Follows the settings as they are now, not as they were on opening: the banner goes once no
    // enabled overlay or enabled bevel texture names a pattern that cannot be found.
    const LayerStyleSettings settings = current_settings(list_->currentItem());
    bool missing = false;
    for (const LayerPatternOverlay& overlay : settings.style.pattern_overlays) {
        missing = missing || (overlay.enabled && !overlay.pattern_id.empty() && !pattern_available(overlay.pattern_id));
    }
    for (const LayerBevelEmboss& bevel : settings.style.bevels) {
        missing = missing || (bevel.enabled && bevel.texture.enabled && !bevel.texture.pattern_id.empty() &&
                              !pattern_available(bevel.texture.pattern_id));
    }
    missing_pattern_banner_->setVisible(missing);
}

// ---- Multi-layer edits ---------------------------------------------------

void LayerStyleDialogRun::register_property_control(QWidget* control, std::function<std::string()> key,
                                                    bool edit_intent) {
    // Some pages may lack a control; a null one is passed over so that the lists in
    // register_property_controls need no tests.
    if (control == nullptr) {
        return;
    }
    // Registration alone makes refresh_mixed_values mark the control. Recording choices made by
    // hand is added only on request: the colour buttons pass false, because their handlers name
    // the touched key themselves once a colour is picked.
    property_controls_->push_back({control, key});
    if (edit_intent) {
        // Chosen by hand, even to the value shown: every layer gets it.
        install_appearance_edit_intent(control, [this, key] {
            if (loading_ || rebuilding_list_) {
                return;
            }
            touched_properties_ = {key()};
            settings_changed(true);
        });
    }
}

void LayerStyleDialogRun::register_blending_control(QWidget* control, std::string key) {
    register_property_control(control, [key] { return key; }, true);
}

// The instance of the current row when it is of this kind, else instance 0.
void LayerStyleDialogRun::register_effect_control(QWidget* control, LayerStyleEffectKind kind, std::string field,
                                                  bool edit_intent) {
    register_property_control(
        control,
        [this, kind, field] {
            const QListWidgetItem* item = list_->currentItem();
            int index = kind == LayerStyleEffectKind::none ? -1 : 0;
            if (item != nullptr) {
                index = item->data(effect_kind_role).toInt() == static_cast<int>(kind)
                            ? item->data(instance_index_role).toInt()
                            : 0;
            }
            return effect_property_prefix(kind, index) + "." + field;
        },
        edit_intent);
}

// Three boxes and a button stand for one property. A change of the red box alone therefore records
// the whole colour, and other layers take all three channels.
void LayerStyleDialogRun::register_color_row(const d::RgbColorRowWidgets& rows, LayerStyleEffectKind kind) {
    for (QSpinBox* spin : {rows.red, rows.green, rows.blue}) {
        register_effect_control(spin, kind, "color", true);
    }
    register_effect_control(rows.button, kind, "color", false);
}

// The controls that shape the gradient itself share one key, so a change in any of them hands the
// whole definition to the other layers. Channel limits come as lists and are gone through
// separately.
void LayerStyleDialogRun::register_gradient_definition(const d::LayerStyleGradientControls& g,
                                                       LayerStyleEffectKind kind, const std::string& field) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             g.form_combo, g.location_spin, g.opacity_spin, g.midpoint_spin, g.smoothness_spin, g.seed_spin,
             g.roughness_spin, g.color_model_combo, g.transparency_check, g.restrict_colors_check}) {
        register_effect_control(control, kind, field, true);
    }
    for (QSpinBox* spin : g.channel_minimum_spins) {
        register_effect_control(spin, kind, field, true);
    }
    for (QSpinBox* spin : g.channel_maximum_spins) {
        register_effect_control(spin, kind, field, true);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{g.stops_editor, g.hex_edit, g.swatch_button}) {
        register_effect_control(control, kind, field, false);
    }
}

// A glow edits its gradient as one property.
void LayerStyleDialogRun::register_glow_gradient(QComboBox* fill, const d::LayerStyleGradientControls& g,
                                                 LayerStyleEffectKind kind) {
    // Choosing the fill type counts as an edit of the gradient, since store_page_controls drops
    // the gradient altogether when the glow is filled with a colour.
    register_effect_control(fill, kind, "gradient", true);
    register_effect_control(g.method_combo, kind, "gradient", true);
    register_gradient_definition(g, kind, "gradient");
}

// Unlike a glow, a gradient overlay or stroke has its gradient split into fields: changing the
// angle over several layers leaves each with its own colours.
void LayerStyleDialogRun::register_gradient_fields(const d::LayerStyleGradientControls& g, LayerStyleEffectKind kind) {
    const std::pair<QWidget*, const char*> fields[] = {
        {g.reverse_check, "gradient.reverse"},
        {g.dither_check, "gradient.dither"},
        {g.align_check, "gradient.align_with_layer"},
        {g.method_combo, "gradient.interpolation"},
        {g.style_combo, "gradient.type"},
        {g.angle_spin, "gradient.angle_degrees"},
        {g.scale_spin, "gradient.scale"},
        {g.offset_x_spin, "gradient.offset_x_percent"},
        {g.offset_y_spin, "gradient.offset_y_percent"},
    };
    for (const auto& [control, field] : fields) {
        register_effect_control(control, kind, field, true);
    }
    register_gradient_definition(g, kind, "gradient.definition");
}

void LayerStyleDialogRun::register_property_controls() {
    // Connected ahead of the early return below, so the button also works when several layers are
    // selected but only one can be edited.
    if (apply_all_button_ != nullptr && context_ != nullptr && !context_->layer_settings.empty()) {
        QObject::connect(apply_all_button_, &QPushButton::clicked, dialog_.get(), [this] { apply_all_settings(); });
    }
    // With one editable layer nothing can be mixed.
    if (context_ == nullptr || context_->layer_settings.size() < 2) {
        return;
    }
    property_controls_ = std::make_shared<std::vector<PropertyControl>>();
    using K = LayerStyleEffectKind;
    // The text is the tail of a property key and has to match the key table letter by letter. With
    // a wrong one the control would not be marked as mixed, and its edits would be recorded under
    // a name that no property has.
    const auto fields = [this](K kind, std::initializer_list<std::pair<QWidget*, const char*>> list) {
        for (const auto& [control, field] : list) {
            register_effect_control(control, kind, field, true);
        }
    };
    register_blending_control(blend_combo_, "blend_mode");
    register_blending_control(opacity_spin_, "opacity");
    register_blending_control(fill_spin_, "fill_opacity");
    register_blending_control(show_effects_check_, "style.effects_visible");
    register_blending_control(mask_hides_check_, "style.layer_mask_hides_effects");
    register_blending_control(vector_mask_hides_check_, "style.vector_mask_hides_effects");
    register_blending_control(knockout_combo_, "knockout");
    register_blending_control(blend_interior_check_, "style.blend_interior_elements");
    register_blending_control(blend_clipped_check_, "style.blend_clipped_elements");
    for (std::size_t c = 0; c < channel_checks_.size(); ++c) {
        register_blending_control(channel_checks_[c], "restricted_channels." + std::to_string(c));
    }
    fields(K::bevel_emboss, {{bevel_.style_combo, "style"},
                             {bevel_.technique_combo, "technique"},
                             {bevel_.size_spin, "size"},
                             {bevel_.soften_spin, "soften"},
                             {bevel_.depth_spin, "depth"},
                             {bevel_light_, "use_global_light"},
                             {bevel_.angle_spin, "angle_degrees"},
                             {bevel_.altitude_spin, "altitude_degrees"},
                             {bevel_.direction_radios.first, "direction_up"},
                             {bevel_.direction_radios.second, "direction_up"},
                             {bevel_.highlight_blend_combo, "highlight_blend_mode"},
                             {bevel_.highlight_opacity_spin, "highlight_opacity"},
                             {bevel_.shadow_blend_combo, "shadow_blend_mode"},
                             {bevel_.shadow_opacity_spin, "shadow_opacity"},
                             {bevel_.gloss_contour_combo, "gloss_contour"},
                             {bevel_.gloss_anti_aliased_check, "gloss_anti_aliased"}});
    register_effect_control(bevel_.highlight_color_button, K::bevel_emboss, "highlight_color", false);
    register_effect_control(bevel_.shadow_color_button, K::bevel_emboss, "shadow_color", false);
    fields(K::bevel_contour, {{bevel_contour_.contour_combo, "contour"},
                              {bevel_contour_.range_spin, "range"},
                              {bevel_contour_.anti_aliased_check, "anti_aliased"}});
    fields(K::bevel_texture, {{bevel_texture_.pattern_combo, "pattern_id"},
                              {bevel_texture_.scale_spin, "scale"},
                              {bevel_texture_.depth_spin, "depth"},
                              {bevel_texture_.invert_check, "invert"},
                              {bevel_texture_.link_check, "link_with_layer"},
                              {bevel_texture_.offset_x_spin, "phase_x"},
                              {bevel_texture_.offset_y_spin, "phase_y"}});
    fields(K::pattern_overlay, {{pattern_.blend_combo, "blend_mode"},
                                {pattern_.opacity_spin, "opacity"},
                                {pattern_.pattern_combo, "pattern_id"},
                                {pattern_.angle_spin, "angle_degrees"},
                                {pattern_.scale_spin, "scale"},
                                {pattern_.link_check, "link_with_layer"},
                                {pattern_.offset_x_spin, "phase_x"},
                                {pattern_.offset_y_spin, "phase_y"}});
    fields(K::stroke, {{stroke_.blend_combo, "blend_mode"},
                       {stroke_.size_spin, "size"},
                       {stroke_.opacity_spin, "opacity"},
                       {stroke_.position_combo, "position"},
                       {stroke_.overprint_check, "overprint"},
                       {stroke_.fill_combo, "uses_gradient"}});
    fields(K::color_overlay, {{color_overlay_.blend_combo, "blend_mode"}, {color_overlay_.opacity_spin, "opacity"}});
    fields(K::gradient_overlay, {{gradient_.blend_combo, "blend_mode"}, {gradient_.opacity_spin, "opacity"}});
    fields(K::outer_glow, {{outer_glow_.blend_combo, "blend_mode"},
                           {outer_glow_.contour_combo, "contour"},
                           {outer_glow_.anti_aliased_check, "anti_aliased"},
                           {outer_glow_.technique_combo, "technique"},
                           {outer_glow_.opacity_spin, "opacity"},
                           {outer_glow_.size_spin, "size"},
                           {outer_glow_.spread_spin, "spread"},
                           {outer_glow_.range_spin, "range"},
                           {outer_glow_.noise_spin, "noise"}});
    fields(K::inner_glow, {{inner_glow_.blend_combo, "blend_mode"},
                           {inner_glow_.contour_combo, "contour"},
                           {inner_glow_.anti_aliased_check, "anti_aliased"},
                           {inner_glow_.technique_combo, "technique"},
                           {inner_glow_.source_radios.first, "source"},
                           {inner_glow_.source_radios.second, "source"},
                           {inner_glow_.opacity_spin, "opacity"},
                           {inner_glow_.size_spin, "size"},
                           {inner_glow_.choke_spin, "choke"},
                           {inner_glow_.range_spin, "range"},
                           {inner_glow_.noise_spin, "noise"}});
    fields(K::satin, {{satin_.blend_combo, "blend_mode"},
                      {satin_.contour_combo, "contour"},
                      {satin_.anti_aliased_check, "anti_aliased"},
                      {satin_.opacity_spin, "opacity"},
                      {satin_.angle_spin, "angle_degrees"},
                      {satin_.distance_spin, "distance"},
                      {satin_.size_spin, "size"},
                      {satin_.invert_check, "invert"}});
    fields(K::drop_shadow, {{drop_shadow_.blend_combo, "blend_mode"},
                            {drop_shadow_.opacity_spin, "opacity"},
                            {drop_shadow_light_, "use_global_light"},
                            {drop_shadow_.angle_spin, "angle_degrees"},
                            {drop_shadow_.distance_spin, "distance"},
                            {drop_shadow_.size_spin, "size"},
                            {drop_shadow_.spread_spin, "spread"},
                            {drop_shadow_.conceals_check, "layer_conceals"},
                            {drop_shadow_.contour_combo, "contour"},
                            {drop_shadow_.anti_aliased_check, "anti_aliased"},
                            {drop_shadow_.continuous_check, "continuous"},
                            {drop_shadow_.fade_spin, "fade"},
                            {drop_shadow_.noise_spin, "noise"}});
    fields(K::inner_shadow, {{inner_shadow_.blend_combo, "blend_mode"},
                             {inner_shadow_.contour_combo, "contour"},
                             {inner_shadow_.anti_aliased_check, "anti_aliased"},
                             {inner_shadow_.opacity_spin, "opacity"},
                             {inner_shadow_light_, "use_global_light"},
                             {inner_shadow_.angle_spin, "angle_degrees"},
                             {inner_shadow_.distance_spin, "distance"},
                             {inner_shadow_.size_spin, "size"},
                             {inner_shadow_.choke_spin, "choke"},
                             {inner_shadow_.noise_spin, "noise"}});
    register_color_row(stroke_.color_rows, K::stroke);
    register_color_row(color_overlay_.color_rows, K::color_overlay);
    register_color_row(outer_glow_.color_rows, K::outer_glow);
    register_color_row(inner_glow_.color_rows, K::inner_glow);
    register_color_row(satin_.color_rows, K::satin);
    register_color_row(drop_shadow_.color_rows, K::drop_shadow);
    register_color_row(inner_shadow_.color_rows, K::inner_shadow);
    register_glow_gradient(outer_glow_.fill_combo, *outer_glow_.gradient_controls, K::outer_glow);
    register_glow_gradient(inner_glow_.fill_combo, *inner_glow_.gradient_controls, K::inner_glow);
    register_gradient_fields(*gradient_.gradient_controls, K::gradient_overlay);
    register_gradient_fields(*stroke_.gradient_controls, K::stroke);
    for (const auto& [row, name] : {std::pair<const BlendIfRowWidgets*, const char*>{&blend_if_this_, "this_layer"},
                                    {&blend_if_under_, "underlying_layer"}}) {
        const std::pair<QSpinBox*, const char*> thresholds[] = {{row->black_low_spin, "black_low"},
                                                                {row->black_high_spin, "black_high"},
                                                                {row->white_low_spin, "white_low"},
                                                                {row->white_high_spin, "white_high"}};
        for (const auto& [spin, threshold] : thresholds) {
            const std::string tail = std::string(".") + name + "." + threshold;
            register_property_control(
                spin,
                [this, tail] {
                    // Read when the edit happens, since the channel can change between two edits.
                    // With Red chosen, the first box of the first row gives
                    // blend_if.1.this_layer.black_low.
                    const int channel = std::clamp(blend_if_channel_combo_->currentData().toInt(), 0, 3);
                    return "blend_if." + std::to_string(channel) + tail;
                },
                true);
        }
    }
    refresh_mixed_ = [this] { refresh_mixed_values(); };
}

// Compares the layers as they would be after the edits so far: each layer's settings get the
// recorded edits, and each property is compared with the first layer's. Controls whose property
// differs are marked as mixed. The category rows sum up their properties and tell on how many
// layers the instance exists.
void LayerStyleDialogRun::refresh_mixed_values() {
    if (context_ == nullptr || property_controls_ == nullptr) {
        return;
    }
    std::vector<LayerStyleSettings> projected;
    projected.reserve(context_->layer_settings.size());
    for (const LayerStyleSettings& layer_settings : context_->layer_settings) {
        projected.push_back(edits_->applied(layer_settings));
    }
    if (projected.empty()) {
        return;
    }
    // The table is taken from the dialog's current settings, the same source that settings_changed
    // records against, so both speak of the same keys.
    const LayerStyleProperties properties = layer_style_properties(current_settings(list_->currentItem()));
    std::map<std::string, bool, std::less<>> mixed;
    for (const AppearanceProperty<LayerStyleSettings>& property : properties) {
        bool differs = false;
        for (std::size_t k = 1; k < projected.size() && !differs; ++k) {
            differs = !property.equal(projected[0], projected[k]);
        }
        mixed.emplace(property.key, differs);
    }
    for (const PropertyControl& entry : *property_controls_) {
        // A control whose key is not in the table counts as not mixed.
        const auto found = mixed.find(entry.key());
        set_appearance_mixed(entry.control, found != mixed.end() && found->second);
    }
    const int layers = static_cast<int>(projected.size());
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        // The rows of kind 0, Style Presets and Blending Options, stand for no effect instance and
        // have nothing to count.
        if (item == nullptr || item->data(effect_kind_role).toInt() == 0) {
            continue;
        }
        const auto kind = static_cast<LayerStyleEffectKind>(item->data(effect_kind_role).toInt());
        const int index = item->data(instance_index_role).toInt();
        // The closing dot matters: without it strokes.1 would also match strokes.10. The map is
        // sorted, so the keys with this prefix follow lower_bound in one run. The prefix bevels.0.
        // takes in the Contour and Texture keys too, so the bevel's row shows as mixed with them.
        const std::string prefix = effect_property_prefix(kind, index) + ".";
        bool row_mixed = false;
        for (auto it = mixed.lower_bound(prefix); it != mixed.end() && it->first.starts_with(prefix); ++it) {
            row_mixed = row_mixed || it->second;
        }
        QWidget* widget = list_->itemWidget(item);
        if (widget == nullptr) {
            continue;
        }
        set_appearance_mixed(widget, row_mixed);
        const EffectVectorOps* ops = effect_vector_ops_for_kind(kind);
        const std::size_t wanted = static_cast<std::size_t>(std::max(index, 0));
        int present = 0;
        for (const LayerStyleSettings& settings : projected) {
            // Kinds with an operations table are present where the list is longer than the index.
            // The bevel, Contour and Texture have no such table and count as present on a layer
            // that has any bevel.
            present += (ops != nullptr ? ops->count(settings.style) > wanted : !settings.style.bevels.empty()) ? 1 : 0;
        }
        QString tip = tr_dialog("Present on %1 of %2 layers").arg(present).arg(layers);
        if (row_mixed) {
            tip += QLatin1Char('\n') + tr_dialog("Mixed: selected layers have different values");
        }
        widget->setToolTip(tip);
        widget->setAccessibleDescription(widget->toolTip());
        // The label is put together from the item's plain text each time, so repeated refreshes do
        // not pile up suffixes. The number appears only if the first layer has two or more
        // instances: the third stroke, present on three of four layers, reads Stroke 3 (3/4).
        if (auto* label = widget->findChild<QLabel*>()) {
            QString suffix;
            if (ops != nullptr && ops->count(projected.front().style) >= 2) {
                suffix = QStringLiteral(" %1").arg(wanted + 1);
            }
            label->setText(item->text() + suffix + QStringLiteral(" (%1/%2)").arg(present).arg(layers));
        }
    }
}

// Every layer takes the dialog's settings whole; later edits apply on top.
void LayerStyleDialogRun::apply_all_settings() {
    LayerStyleSettings value = current_settings(list_->currentItem());
    // The step replaces the settings whole and names no property, so the two flags that tell an
    // edited opacity from an untouched one are raised by hand.
    value.opacity_edited = true;
    value.fill_opacity_edited = true;
    // The style is that of the first editable layer with the edits so far applied. The one from
    // current_settings would not do: over several layers it includes the page on show even where
    // no such instance exists, and that instance would be given to all layers.
    value.style = edits_->applied(context_->layer_settings.front()).style;
    edits_->append({std::string(), [value](LayerStyleSettings& target) { target = value; }});
    // The step just appended already says everything, so the baseline is moved first;
    // settings_changed is then left with only the preview to send.
    rebaseline_edits();
    settings_changed(true);
}

// ---- Style presets -------------------------------------------------------

void LayerStyleDialogRun::wire_styles_pane() {
    QDialog* dialog = dialog_.get();
    QObject::connect(styles_.browser, &StyleBrowserWidget::style_clicked, dialog,
                     [this](const QString& id) { apply_style_preset(id); });
    QObject::connect(styles_.browser, &StyleBrowserWidget::style_double_clicked, dialog,
                     [this](const QString& id) { apply_style_preset(id); });
    QObject::connect(styles_.browser, &StyleBrowserWidget::no_style_clicked, dialog, [this] { clear_style(); });
    // The grid reports clicks through one callback that includes its No Style entry, while the
    // browser has a signal of its own for that; style_grid_entry_clicked sorts the two cases.
    styles_.grid->set_entry_clicked_callback([this](const QString& id) { style_grid_entry_clicked(id); });
    QObject::connect(styles_.grid, &QWidget::customContextMenuRequested, dialog,
                     [this](const QPoint& position) { show_style_export_menu(position); });
    if (style_library_ != nullptr) {
        // Reloading with the current id keeps the selection. The library outlives the dialog, so
        // the dialog is the context object: the connection ends with it.
        QObject::connect(style_library_, &PresetLibraryBase::changed, dialog,
                         [this] { styles_.grid->reload(styles_.grid->current_id()); });
    }
    QObject::connect(styles_.list_button, &QToolButton::clicked, dialog, [this] { show_styles_view(styles_, false); });
    QObject::connect(styles_.grid_button, &QToolButton::clicked, dialog, [this] { show_styles_view(styles_, true); });
    QObject::connect(styles_.manage_styles_button, &QPushButton::clicked, dialog, [this] { manage_styles(); });
    QObject::connect(styles_.new_style_button, &QPushButton::clicked, dialog, [this] { new_style(); });
}

void LayerStyleDialogRun::style_grid_entry_clicked(const QString& id) {
    if (id == QLatin1String(kNoStyleId)) {
        clear_style();
    } else {
        apply_style_preset(id);
    }
}

// A preset replaces every effect and shows them; the mask and group flags
// stay, and the blending options change only when the preset carries them.
void LayerStyleDialogRun::apply_style_preset(const QString& id) {
    const StyleLibraryEntry* entry = style_library_ != nullptr ? style_library_->find_entry(id) : nullptr;
    if (entry == nullptr) {
        return;
    }
    // Copies of both parts are taken. The pattern ids in the style may be rewritten below, and the
    // library's entry has to keep its own.
    LayerStyle style = entry->style;
    const std::optional<psd::AslBlendSettings> blend = entry->blend;
    if (pattern_store_ != nullptr) {
        // The patterns that come with the preset are put into the document's store. Where the
        // store has other pixels under the same id, the pattern gets a new id, and the overlays
        // and bevel textures in the copied style are pointed to it; with the old id they would
        // draw the document's pattern.
        for (PatternResource pattern : style_library_->patterns_for_entry(id)) {
            const PatternResource* held = pattern_store_->find(pattern.id);
            if (held != nullptr && !pattern_tiles_equal(held->pixels, pattern.pixels)) {
                const std::string old_id = pattern.id;
                resolve_pattern_clash(pattern);
                for (LayerPatternOverlay& overlay : style.pattern_overlays) {
                    if (overlay.pattern_id == old_id) {
                        overlay.pattern_id = pattern.id;
                    }
                }
                for (LayerBevelEmboss& bevel : style.bevels) {
                    if (bevel.texture.pattern_id == old_id) {
                        bevel.texture.pattern_id = pattern.id;
                    }
                }
            }
            pattern_store_->adopt(pattern);
        }
    }
    style.effects_visible = true;
    style.layer_mask_hides_effects = mask_hides_check_->isChecked();
    style.vector_mask_hides_effects = vector_mask_hides_check_->isChecked();
    style.blend_interior_elements = blend_interior_check_->isChecked();
    style.blend_clipped_elements = blend_clipped_check_->isChecked();
    // loading_ keeps the toggled handler from reading the widgets now, when half of the preset is
    // in place and current_style_ is still the old style.
    loading_ = true;
    show_effects_check_->setChecked(true);
    loading_ = false;
    style.apply_global_light(global_light_);
    current_style_ = style;
    if (blend.has_value()) {
        loading_ = true;
        opacity_spin_->setValue(blend->opacity);
        fill_spin_->setValue(blend->fill_opacity);
        // A blend mode that the combo does not offer for this layer falls back to the first entry.
        const int mode = blend_combo_->findData(static_cast<int>(blend->blend_mode));
        blend_combo_->setCurrentIndex(mode >= 0 ? mode : 0);
        loading_ = false;
        // A payload that cannot be edited is kept until the user asks for its replacement, so the
        // preset's ranges are not taken over before that.
        if (blend_if_status_ != BlendIfPayloadStatus::unsupported || replace_blend_if_) {
            blend_if_ = blend->blend_if;
            show_blend_if_channel();
        }
    }
    if (context_ != nullptr) {
        // For the recorded step the four mask and group switches come from the layer it is applied
        // to. The ones in style belong to the layer on show and would overwrite those of the
        // others.
        edits_->append({std::string(), [style, blend](LayerStyleSettings& target) {
                            LayerStyle applied = style;
                            applied.layer_mask_hides_effects = target.style.layer_mask_hides_effects;
                            applied.vector_mask_hides_effects = target.style.vector_mask_hides_effects;
                            applied.blend_interior_elements = target.style.blend_interior_elements;
                            applied.blend_clipped_elements = target.style.blend_clipped_elements;
                            target.style = std::move(applied);
                            if (blend.has_value()) {
                                target.opacity = blend->opacity;
                                target.blend_mode = blend->blend_mode;
                                target.blend_if = blend->blend_if;
                                target.fill_opacity = blend->fill_opacity;
                                target.opacity_edited = true;
                                target.fill_opacity_edited = true;
                            }
                        }});
    }
    // Index -2 keeps the Style Presets row selected, so the user can go on trying presets.
    rebuild_category_list(LayerStyleEffectKind::none, -2);
    load_effect_page(list_->currentItem());
    // The recorded step covers the whole change. Without a new baseline settings_changed would
    // find all the differences and record them a second time, one property after the other.
    rebaseline_edits();
    settings_changed(true);
}

// Removes the effects and keeps the five switches: in the dialog from its check boxes, in the
// recorded step from each layer itself. Opacity, blend mode and Blend If are not touched. The
// baseline is renewed before settings_changed for the same reason as after a preset.
void LayerStyleDialogRun::clear_style() {
    LayerStyle style;
    style.effects_visible = show_effects_check_->isChecked();
    style.layer_mask_hides_effects = mask_hides_check_->isChecked();
    style.vector_mask_hides_effects = vector_mask_hides_check_->isChecked();
    style.blend_interior_elements = blend_interior_check_->isChecked();
    style.blend_clipped_elements = blend_clipped_check_->isChecked();
    current_style_ = style;
    if (context_ != nullptr) {
        edits_->append({std::string(), [](LayerStyleSettings& target) {
                            LayerStyle empty;
                            empty.effects_visible = target.style.effects_visible;
                            empty.layer_mask_hides_effects = target.style.layer_mask_hides_effects;
                            empty.vector_mask_hides_effects = target.style.vector_mask_hides_effects;
                            empty.blend_interior_elements = target.style.blend_interior_elements;
                            empty.blend_clipped_elements = target.style.blend_clipped_elements;
                            target.style = std::move(empty);
                        }});
    }
    rebuild_category_list(LayerStyleEffectKind::none, -2);
    load_effect_page(list_->currentItem());
    rebaseline_edits();
    settings_changed(true);
}

// No Style cannot be exported, so it opens no menu and is dropped from the ids. A right click
// outside the selection first selects the entry under the pointer, so that the menu acts on what
// was clicked; a click inside the selection keeps it whole. The position is in the coordinates of
// the viewport.
void LayerStyleDialogRun::show_style_export_menu(const QPoint& position) {
    QListWidgetItem* item = styles_.grid->itemAt(position);
    if (item == nullptr || PresetGridWidget::item_entry_id(item) == QLatin1String(kNoStyleId)) {
        return;
    }
    if (!item->isSelected()) {
        styles_.grid->setCurrentItem(item);
    }
    QStringList ids = styles_.grid->selected_ids();
    ids.removeAll(QString::fromLatin1(kNoStyleId));
    const QString folder = PresetGridWidget::is_folder_item(item) ? item->data(Qt::UserRole).toString() : QString();
    styles_.browser->exec_export_menu(styles_.grid->viewport()->mapToGlobal(position), ids, !folder.isEmpty(),
                                      folder);
}

// Saves the present style as a preset. The settings are read after the name dialog has closed;
// Cancel or a blank name saves nothing.
void LayerStyleDialogRun::new_style() {
    if (style_library_ == nullptr) {
        return;
    }
    QDialog ask(dialog_.get());
    ask.setObjectName(QStringLiteral("layerStyleNewStyleDialog"));
    ask.setWindowTitle(tr_dialog("New Style"));
    auto* form = new QFormLayout(&ask);
    // The suggestion counts the saved styles: with four of them it is Style 5.
    auto* name = new QLineEdit(
        without_direction_isolates(
            tr_dialog("Style %1").arg(static_cast<qsizetype>(style_library_->entries().size()) + 1)),
        &ask);
    name->setObjectName(QStringLiteral("layerStyleNewStyleNameEdit"));
    name->selectAll();
    form->addRow(tr_dialog("Name:"), name);
    auto* folder = new QComboBox(&ask);
    folder->setObjectName(QStringLiteral("layerStyleNewStyleFolderCombo"));
    // Editable, so a folder that does not exist yet can be typed in. The blank first entry is the
    // starting choice and leaves the folder name empty.
    folder->setEditable(true);
    folder->addItem(QString());
    folder->addItems(style_library_->folders());
    form->addRow(tr_dialog("Folder:"), folder);
    auto* include = new QCheckBox(tr_dialog("Include blending options (opacity, Fill, blend mode, Blend If)"), &ask);
    include->setObjectName(QStringLiteral("layerStyleNewStyleIncludeBlendCheck"));
    form->addRow(QString(), include);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    form->addRow(buttons);
    if (ask.exec() != QDialog::Accepted || name->text().trimmed().isEmpty()) {
        return;
    }
    const LayerStyleSettings settings = current_settings(list_->currentItem());
    // Stays without a value unless the box is ticked. apply_style_preset then leaves opacity,
    // blend mode and Blend If of the layer alone.
    std::optional<psd::AslBlendSettings> blend;
    if (include->isChecked()) {
        blend.emplace();
        blend->opacity = settings.opacity;
        blend->blend_mode = settings.blend_mode;
        blend->blend_if = settings.blend_if;
        blend->fill_opacity = settings.fill_opacity;
    }
    std::vector<std::string> ids;
    collect_referenced_pattern_ids(settings.style, ids);
    std::vector<PatternResource> patterns;
    // The preset gets its patterns along, so it can be used in a document that lacks them. The
    // document's copy comes first, since it is what the style draws with here, then the library's,
    // then a bundled one; an id found nowhere is left out.
    for (const std::string& id : ids) {
        if (const PatternResource* held = pattern_store_ != nullptr ? pattern_store_->find(id) : nullptr) {
            patterns.push_back(*held);
        } else if (std::optional<PatternResource> own = pattern_library_ != nullptr
                                                            ? pattern_library_->resource(QString::fromStdString(id))
                                                            : std::nullopt) {
            patterns.push_back(std::move(*own));
        } else if (std::optional<PatternResource> photo = bundled_pattern_resource(id)) {
            patterns.push_back(std::move(*photo));
        }
    }
    const QString added =
        style_library_->add_style(name->text(), settings.style, blend, patterns, folder->currentText());
    if (added.isEmpty()) {
        QMessageBox::warning(dialog_.get(), tr_dialog("New Style"),
                             tr_dialog("Could not save the style. Check that the style library folder is writable."),
                             QMessageBox::Ok);
        return;
    }
    styles_.browser->reload(added);
}

// Without a choice nothing is reloaded or applied. With one, both views show the chosen style as
// selected before it is applied like a click on it.
void LayerStyleDialogRun::manage_styles() {
    if (style_library_ == nullptr) {
        return;
    }
    const QString id = request_style_manager(dialog_.get(), *style_library_, QString(), true);
    if (id.isEmpty()) {
        return;
    }
    styles_.browser->reload(id);
    styles_.grid->reload(id);
    apply_style_preset(id);
}

// Puts the check into the row of the angle box. Its object name is made from the box's name with
// the last nine characters cut off, so that name has to end in a suffix of exactly this length.
QCheckBox* LayerStyleDialogRun::add_global_light_check(QSpinBox* angle, bool checked) {
    QWidget* row = angle->parentWidget();
    auto* check = new QCheckBox(tr_dialog("Use Global Light"), row);
    QString name = angle->objectName();
    name.chop(9);
    check->setObjectName(name + QStringLiteral("GlobalLightCheck"));
    check->setChecked(checked);
    if (auto* layout = qobject_cast<QBoxLayout*>(row->layout())) {
        layout->insertWidget(1, check);
    }
    return check;
}

// While the check is on, turning the effect's angle or altitude turns the shared light. Only
// global_light_ is changed here; sending the edit is left to the handlers connected in
// connect_effect_pages, which must run after these. altitude is null for the two shadows, which
// have no such box.
void LayerStyleDialogRun::bind_global_light(QCheckBox* check, QSpinBox* angle, QSpinBox* altitude) {
    QObject::connect(angle, &QSpinBox::valueChanged, dialog_.get(), [this, check](int v) {
        if (!loading_ && check->isChecked()) {
            global_light_.angle_degrees = v;
        }
    });
    if (altitude != nullptr) {
        QObject::connect(altitude, &QSpinBox::valueChanged, dialog_.get(), [this, check](int v) {
            if (!loading_ && check->isChecked()) {
                global_light_.altitude_degrees = v;
            }
        });
    }
    QObject::connect(check, &QCheckBox::toggled, dialog_.get(), [this, angle, altitude](bool on) {
        if (loading_) {
            return;
        }
        // Switching it on takes over the values of the light. loading_ is set for that, so the
        // boxes neither move the light nor send edits one by one; a single settings_changed
        // follows. Switching it off leaves the angle shown, which then becomes the effect's own.
        if (on) {
            loading_ = true;
            angle->setValue(global_light_.angle_degrees);
            if (altitude != nullptr) {
                altitude->setValue(global_light_.altitude_degrees);
            }
            loading_ = false;
        }
        settings_changed(true);
    });
}

// An effect that follows the global light shows the light's angle whatever its own record says, so
// a change made on another page is visible here at once. shown_altitude does the same for the
// altitude.
int LayerStyleDialogRun::shown_angle(bool use_global, float angle) const {
    return use_global ? global_light_.angle_degrees : d::whole_value(angle);
}

int LayerStyleDialogRun::shown_altitude(bool use_global, float altitude) const {
    return use_global ? global_light_.altitude_degrees : d::whole_value(altitude);
}

// Fills the two contexts, builds the pages from the seed records and then adds what spans several
// pages: light checks, contour buttons and default rows. The contexts are members and not locals
// because they point to each other and to rebaseline_function_, and the controls can use them for
// as long as the dialog is open.
void LayerStyleDialogRun::build_effect_pages() {
    QDialog& dialog = *dialog_;
    gradient_context_.dialog = &dialog;
    gradient_context_.gradient_library = gradient_library_;
    gradient_context_.foreground = foreground_;
    gradient_context_.background = background_;
    // The same object, not a copy, so that a cancelled gradient edit can put the recorded edits
    // back. The callback set below then renews the baseline, as the cancel paths in this class do.
    gradient_context_.edits = edits_;
    rebaseline_function_ = [this] { rebaseline_edits(); };
    gradient_context_.on_edits_restored = &rebaseline_function_;
    page_context_.dialog = &dialog;
    page_context_.page_parent = stack_;
    page_context_.gradient_context = &gradient_context_;
    page_context_.make_contour_picker = [this](QWidget* parent, const QString& name, const StyleContour& current,
                                               const StyleContour& custom) {
        return make_contour_picker(parent, name, current, custom);
    };
    page_context_.make_pattern_picker = [this](QWidget* parent, const QString& name, const std::string& id,
                                               const std::string& pattern_name) {
        return make_pattern_picker(parent, name, id, pattern_name);
    };
    page_context_.program_only_banner = velmor_only_;
    page_context_.program_only_note = velmor_only_->text();
    const auto page = [this](LayerStyleCategoryPage p) { return page_layouts_[static_cast<std::size_t>(p)]; };
    using P = LayerStyleCategoryPage;
    bevel_ = d::build_bevel_page(page_context_, page(P::bevel_emboss), seed_bevel_, seed_bevel_.gloss_contour);
    // The colour buttons have no value of their own, so the page shows the seed colours only after
    // this.
    d::update_color_preview_label(bevel_.highlight_color_button, seed_bevel_.highlight_color.r,
                                  seed_bevel_.highlight_color.g, seed_bevel_.highlight_color.b);
    d::update_color_preview_label(bevel_.shadow_color_button, seed_bevel_.shadow_color.r, seed_bevel_.shadow_color.g,
                                  seed_bevel_.shadow_color.b);
    bevel_contour_ =
        d::build_bevel_contour_page(page_context_, page(P::bevel_contour), seed_bevel_, seed_bevel_.contour.contour);
    bevel_texture_ = d::build_bevel_texture_page(page_context_, page(P::bevel_texture), seed_bevel_);
    pattern_ = d::build_pattern_overlay_page(page_context_, page(P::pattern_overlay), seed_pattern_);
    stroke_ = d::build_stroke_page(page_context_, page(P::stroke), seed_stroke_);
    inner_shadow_ = d::build_inner_shadow_page(page_context_, page(P::inner_shadow), seed_inner_shadow_);
    inner_glow_ = d::build_inner_glow_page(page_context_, page(P::inner_glow), seed_inner_glow_);
    satin_ = d::build_satin_page(page_context_, page(P::satin), seed_satin_);
    color_overlay_ = d::build_color_overlay_page(page_context_, page(P::color_overlay), seed_color_overlay_);
    gradient_ = d::build_gradient_page(page_context_, page(P::gradient_overlay), seed_gradient_);
    outer_glow_ = d::build_outer_glow_page(page_context_, page(P::outer_glow), seed_outer_glow_);
    drop_shadow_ =
        d::build_shadow_page(page_context_, page(P::drop_shadow), seed_drop_shadow_, seed_drop_shadow_.contour);
    // The light checks are inserted into finished rows beside the angle boxes, so the pages have
    // to be built first. The contour buttons below have the same need.
    drop_shadow_light_ = add_global_light_check(drop_shadow_.angle_spin, seed_drop_shadow_.use_global_light);
    inner_shadow_light_ = add_global_light_check(inner_shadow_.angle_spin, seed_inner_shadow_.use_global_light);
    bevel_light_ = add_global_light_check(bevel_.angle_spin, seed_bevel_.use_global_light);
    complete_contour_pickers();

    // The defaults rows, in the order of the effect rows.
    const auto prefix_of = [](LayerStyleEffectKind kind) -> const char* {
        switch (kind) {
            case LayerStyleEffectKind::bevel_emboss:
                return "layerStyleBevel";
            case LayerStyleEffectKind::stroke:
                return "layerStyleStroke";
            case LayerStyleEffectKind::inner_shadow:
                return "layerStyleInnerShadow";
            case LayerStyleEffectKind::inner_glow:
                return "layerStyleInnerGlow";
            case LayerStyleEffectKind::satin:
                return "layerStyleSatin";
            case LayerStyleEffectKind::color_overlay:
                return "layerStyleColorOverlay";
            case LayerStyleEffectKind::gradient_overlay:
                return "layerStyleGradient";
            case LayerStyleEffectKind::pattern_overlay:
                return "layerStylePatternOverlay";
            case LayerStyleEffectKind::outer_glow:
                return "layerStyleOuterGlow";
            case LayerStyleEffectKind::drop_shadow:
                return "layerStyleDropShadow";
            default:
                return "";
        }
    };
    for (const LayerStyleEffectKind kind : d::kEffectDefaultKinds) {
        // The kind's number is used as the page number, as in rebuild_category_list.
        add_defaults_row(kind, QString::fromLatin1(prefix_of(kind)), page_layouts_[static_cast<std::size_t>(kind)]);
    }
}

// Shows the page of a row and fills it from current_style_. Whoever calls it has to have read the
// former page already, because its widgets are overwritten. A null row shows page 0 and loads no
// effect.
void LayerStyleDialogRun::load_effect_page(const QListWidgetItem* row) {
    loading_ = true;
    const int page = row != nullptr ? row->data(category_page_role).toInt() : 0;
    // The view goes back to the top only if the page changes. Between two instances of one effect
    // the scroll position stays, so the same control can be compared.
    if (stack_->currentIndex() != page) {
        stack_->setCurrentIndex(std::clamp(page, 0, stack_->count() - 1));
        scroll_->horizontalScrollBar()->setValue(0);
        scroll_->verticalScrollBar()->setValue(0);
    }
    pane_->setCurrentIndex(stack_->currentIndex() == static_cast<int>(LayerStyleCategoryPage::style_presets) ? 1 : 0);
    const auto kind = row != nullptr ? static_cast<LayerStyleEffectKind>(row->data(effect_kind_role).toInt())
                                     : LayerStyleEffectKind::none;
    const int index = row != nullptr ? std::max(row->data(instance_index_role).toInt(), 0) : 0;
    const EffectVectorOps* ops = effect_vector_ops_for_kind(kind);
    // There has to be a real instance to remove: the placeholder row of an empty list has none,
    // and the bevel rows have no operations table.
    remove_button_->setEnabled(ops != nullptr && ops->count(current_style_) != 0);
    load_page_controls(kind, index);
    // A box that already holds the new value sends no signal, so previews and gradient controls
    // are refreshed by hand instead of relying on the change handlers.
    stroke_.color_rows.update_preview();
    color_overlay_.color_rows.update_preview();
    for (const d::LayerStyleGradientControls* controls :
         {gradient_.gradient_controls.get(), stroke_.gradient_controls.get(), outer_glow_.gradient_controls.get(),
          inner_glow_.gradient_controls.get()}) {
        controls->sync();
    }
    outer_glow_.color_rows.update_preview();
    inner_glow_.color_rows.update_preview();
    satin_.color_rows.update_preview();
    drop_shadow_.color_rows.update_preview();
    inner_shadow_.color_rows.update_preview();
    loading_ = false;
    // Over several layers what a page shows on loading is no edit; over one
    // the shown values are what OK stores.
    if (refresh_mixed_) {
        rebaseline_edits();
        refresh_mixed_();
    }
}

// Shows one instance on its page, or the default if the style has none. The enabled flag is left
// out, as it belongs to the row's check box. loading_ is set by the caller, so the signals raised
// here record nothing. store_page_controls is the counterpart and has to cover the same fields.
void LayerStyleDialogRun::load_page_controls(LayerStyleEffectKind kind, int index) {
    const LayerStyle& style = current_style_;
    switch (kind) {
        case LayerStyleEffectKind::bevel_emboss: {
            const LayerBevelEmboss b = instance_or_default(style.bevels, index);
            select_int(bevel_.style_combo, static_cast<int>(b.style));
            select_int(bevel_.technique_combo, static_cast<int>(b.technique));
            show_whole(bevel_.size_spin, b.size);
            show_whole(bevel_.soften_spin, b.soften);
            show_percent(bevel_.depth_spin, b.depth);
            bevel_light_->setChecked(b.use_global_light);
            bevel_.angle_spin->setValue(shown_angle(b.use_global_light, b.angle_degrees));
            bevel_.altitude_spin->setValue(shown_altitude(b.use_global_light, b.altitude_degrees));
            bevel_.direction_radios.set_first(b.direction_up);
            select_int(bevel_.highlight_blend_combo, static_cast<int>(b.highlight_blend_mode));
            // Kept in bevel_, since a colour button shows the colour but cannot be asked for it
            // when the page is stored.
            bevel_.highlight_color = b.highlight_color;
            show_percent(bevel_.highlight_opacity_spin, b.highlight_opacity);
            select_int(bevel_.shadow_blend_combo, static_cast<int>(b.shadow_blend_mode));
            bevel_.shadow_color = b.shadow_color;
            show_percent(bevel_.shadow_opacity_spin, b.shadow_opacity);
            show_contour_in_combo(bevel_.gloss_contour_combo, b.gloss_contour);
            bevel_.gloss_anti_aliased_check->setChecked(b.gloss_anti_aliased);
            d::update_color_preview_label(bevel_.highlight_color_button, b.highlight_color.r, b.highlight_color.g,
                                          b.highlight_color.b);
            d::update_color_preview_label(bevel_.shadow_color_button, b.shadow_color.r, b.shadow_color.g,
                                          b.shadow_color.b);
            break;
        }
        case LayerStyleEffectKind::bevel_contour: {
            // Read from the first bevel whatever the index; store_page_controls writes there too.
            const LayerBevelContour c =
                style.bevels.empty() ? d::default_bevel_emboss().contour : style.bevels.front().contour;
            show_contour_in_combo(bevel_contour_.contour_combo, c.contour);
            bevel_contour_.anti_aliased_check->setChecked(c.anti_aliased);
            // Shown as a percentage from 1 to 100, so a stored range of 0 appears as 1.
            show_clamped(bevel_contour_.range_spin, d::fraction_percent(c.range), 1, 100);
            break;
        }
        case LayerStyleEffectKind::bevel_texture: {
            const LayerBevelTexture t =
                style.bevels.empty() ? d::default_bevel_emboss().texture : style.bevels.front().texture;
            // May refill the combo if the pattern is not listed, which is why id and name are both
            // handed over.
            show_pattern_in_combo(bevel_texture_.pattern_combo, t.pattern_id, t.pattern_name);
            show_clamped(bevel_texture_.scale_spin, d::fraction_percent(t.scale), 1, 1000);
            show_clamped(bevel_texture_.depth_spin, d::fraction_percent(t.depth), -1000, 1000);
            bevel_texture_.invert_check->setChecked(t.invert);
            bevel_texture_.link_check->setChecked(t.link_with_layer);
            // The boxes hold whole numbers. The exact offsets are remembered in the seed record,
            // from where stored_phase takes them back if the boxes are not changed.
            seed_bevel_.texture.phase_x = t.phase_x;
            seed_bevel_.texture.phase_y = t.phase_y;
            bevel_texture_.offset_x_spin->setValue(static_cast<int>(std::lroundf(t.phase_x)));
            bevel_texture_.offset_y_spin->setValue(static_cast<int>(std::lroundf(t.phase_y)));
            break;
        }
        case LayerStyleEffectKind::stroke: {
            const LayerStroke s = instance_or_default(style.strokes, index);
            show_whole(stroke_.size_spin, s.size);
            select_int(stroke_.blend_combo, static_cast<int>(s.blend_mode));
            show_percent(stroke_.opacity_spin, s.opacity);
            stroke_.color_rows.set_value(s.color);
            select_int(stroke_.position_combo, static_cast<int>(s.position));
            stroke_.overprint_check->setChecked(s.overprint);
            // Entry 1 is the gradient, entry 0 the colour. The store step reads the entry's data
            // as a bool, so both ways depend on the order of the two entries.
            stroke_.fill_combo->setCurrentIndex(s.uses_gradient ? 1 : 0);
            stroke_.gradient_controls->load(s.gradient);
            // Called directly, since setting a combo to the entry it already shows raises no
            // signal.
            stroke_.sync_fill_rows();
            break;
        }
        case LayerStyleEffectKind::inner_shadow: {
            const LayerInnerShadow s = instance_or_default(style.inner_shadows, index);
            select_int(inner_shadow_.blend_combo, static_cast<int>(s.blend_mode));
            show_contour_in_combo(inner_shadow_.contour_combo, s.contour);
            inner_shadow_.anti_aliased_check->setChecked(s.anti_aliased);
            show_percent(inner_shadow_.opacity_spin, s.opacity);
            inner_shadow_light_->setChecked(s.use_global_light);
            inner_shadow_.angle_spin->setValue(shown_angle(s.use_global_light, s.angle_degrees));
            show_whole(inner_shadow_.distance_spin, s.distance);
            show_whole(inner_shadow_.size_spin, s.size);
            show_whole(inner_shadow_.choke_spin, s.choke);
            show_whole(inner_shadow_.noise_spin, s.noise);
            inner_shadow_.color_rows.set_value(s.color);
            break;
        }
        case LayerStyleEffectKind::inner_glow: {
            const LayerInnerGlow g = instance_or_default(style.inner_glows, index);
            select_int(inner_glow_.blend_combo, static_cast<int>(g.blend_mode));
            show_contour_in_combo(inner_glow_.contour_combo, g.contour);
            inner_glow_.anti_aliased_check->setChecked(g.anti_aliased);
            show_percent(inner_glow_.opacity_spin, g.opacity);
            show_whole(inner_glow_.size_spin, g.size);
            show_whole(inner_glow_.choke_spin, g.choke);
            select_int(inner_glow_.technique_combo, static_cast<int>(g.technique));
            show_clamped(inner_glow_.range_spin, d::whole_value(g.range), 1, 100);
            inner_glow_.source_radios.set_first(g.source == LayerInnerGlowSource::center);
            show_whole(inner_glow_.noise_spin, g.noise);
            inner_glow_.color_rows.set_value(g.color);
            inner_glow_.fill_combo->setCurrentIndex(g.gradient.has_value() ? 1 : 0);
            // A glow with a plain colour still gets a gradient made from that colour. If the user
            // then switches the fill to a gradient, it starts from the colour seen so far.
            inner_glow_.gradient_controls->load(g.gradient ? *g.gradient : d::glow_gradient_from_color(g.color));
            // Cleared for the instance just loaded. A flag left over from another instance would
            // make the store step replace this one's gradient with what the controls show.
            inner_glow_touched_ = false;
            inner_glow_.sync_fill_rows();
            break;
        }
        case LayerStyleEffectKind::satin: {
            const LayerSatin s = instance_or_default(style.satins, index);
            select_int(satin_.blend_combo, static_cast<int>(s.blend_mode));
            show_contour_in_combo(satin_.contour_combo, s.contour);
            satin_.anti_aliased_check->setChecked(s.anti_aliased);
            show_percent(satin_.opacity_spin, s.opacity);
            show_whole(satin_.angle_spin, s.angle_degrees);
            show_whole(satin_.distance_spin, s.distance);
            show_whole(satin_.size_spin, s.size);
            satin_.invert_check->setChecked(s.invert);
            satin_.color_rows.set_value(s.color);
            break;
        }
        case LayerStyleEffectKind::color_overlay: {
            const LayerColorOverlay c = instance_or_default(style.color_overlays, index);
            select_int(color_overlay_.blend_combo, static_cast<int>(c.blend_mode));
            show_percent(color_overlay_.opacity_spin, c.opacity);
            color_overlay_.color_rows.set_value(c.color);
            break;
        }
        case LayerStyleEffectKind::gradient_overlay: {
            LayerGradientFill g = instance_or_default(style.gradient_fills, index);
            select_int(gradient_.blend_combo, static_cast<int>(g.blend_mode));
            show_percent(gradient_.opacity_spin, g.opacity);
            // Replaced in the local copy only; the record in current_style_ takes the default
            // gradient when the page is stored.
            if (solid_without_stops(g.gradient)) {
                g.gradient = d::default_layer_style_gradient();
            }
            gradient_.gradient_controls->load(g.gradient);
            break;
        }
        case LayerStyleEffectKind::outer_glow: {
            const LayerOuterGlow g = instance_or_default(style.outer_glows, index);
            select_int(outer_glow_.blend_combo, static_cast<int>(g.blend_mode));
            show_contour_in_combo(outer_glow_.contour_combo, g.contour);
            outer_glow_.anti_aliased_check->setChecked(g.anti_aliased);
            select_int(outer_glow_.technique_combo, static_cast<int>(g.technique));
            show_percent(outer_glow_.opacity_spin, g.opacity);
            show_whole(outer_glow_.size_spin, g.size);
            show_whole(outer_glow_.spread_spin, g.spread);
            show_clamped(outer_glow_.range_spin, d::whole_value(g.range), 1, 100);
            show_whole(outer_glow_.noise_spin, g.noise);
            outer_glow_.color_rows.set_value(g.color);
            outer_glow_.fill_combo->setCurrentIndex(g.gradient.has_value() ? 1 : 0);
            outer_glow_.gradient_controls->load(g.gradient ? *g.gradient : d::glow_gradient_from_color(g.color));
            // As for the inner glow, the flag speaks only of the instance on show.
            outer_glow_touched_ = false;
            outer_glow_.sync_fill_rows();
            break;
        }
        case LayerStyleEffectKind::drop_shadow: {
            const LayerDropShadow s = instance_or_default(style.drop_shadows, index);
            select_int(drop_shadow_.blend_combo, static_cast<int>(s.blend_mode));
            show_percent(drop_shadow_.opacity_spin, s.opacity);
            drop_shadow_light_->setChecked(s.use_global_light);
            drop_shadow_.angle_spin->setValue(shown_angle(s.use_global_light, s.angle_degrees));
            show_whole(drop_shadow_.distance_spin, s.distance);
            show_whole(drop_shadow_.size_spin, s.size);
            show_whole(drop_shadow_.spread_spin, s.spread);
            drop_shadow_.conceals_check->setChecked(s.layer_conceals);
            show_contour_in_combo(drop_shadow_.contour_combo, s.contour);
            drop_shadow_.anti_aliased_check->setChecked(s.anti_aliased);
            drop_shadow_.continuous_check->setChecked(s.continuous);
            show_whole(drop_shadow_.fade_spin, s.fade);
            show_whole(drop_shadow_.noise_spin, s.noise);
            // Depends on the Continuous check set above, whose signal does not come if the state
            // was the same for the instance shown before.
            drop_shadow_.sync_long_shadow();
            drop_shadow_.color_rows.set_value(s.color);
            break;
        }
        case LayerStyleEffectKind::pattern_overlay: {
            const LayerPatternOverlay p = instance_or_default(style.pattern_overlays, index);
            // The record is remembered for its unrounded offsets, which stored_phase needs when
            // the page is read back.
            seed_pattern_ = p;
            select_int(pattern_.blend_combo, static_cast<int>(p.blend_mode));
            show_percent(pattern_.opacity_spin, p.opacity);
            show_pattern_in_combo(pattern_.pattern_combo, p.pattern_id, p.pattern_name);
            show_clamped(pattern_.angle_spin, d::whole_value(p.angle_degrees), -180, 180);
            show_clamped(pattern_.scale_spin, d::fraction_percent(p.scale), 1, 1000);
            pattern_.link_check->setChecked(p.link_with_layer);
            pattern_.offset_x_spin->setValue(static_cast<int>(std::lroundf(p.phase_x)));
            pattern_.offset_y_spin->setValue(static_cast<int>(std::lroundf(p.phase_y)));
            break;
        }
        default:
            break;
    }
}

// Writes the page on show into style at the place the row stands for. Rows with a negative index
// or a kind outside 1 to 12 have no effect page, so with Blending Options or Style Presets
// selected nothing is written here.
void LayerStyleDialogRun::store_effect_page(LayerStyle& style, const QListWidgetItem* row) const {
    if (row == nullptr) {
        return;
    }
    const int index = row->data(instance_index_role).toInt();
    const int kind = row->data(effect_kind_role).toInt();
    if (index < 0 || kind < 1 || kind > 12) {
        return;
    }
    store_page_controls(style, static_cast<LayerStyleEffectKind>(kind), index, row->checkState() == Qt::Checked);
}

// Reads a page back into its record, which ensure_effect or ensure_bevel provides. With a single
// layer, an unchecked effect that does not exist is not created, so looking at a page adds nothing
// to the layer. A field that load_page_controls shows and this leaves out would lose the user's
// change.
void LayerStyleDialogRun::store_page_controls(LayerStyle& style, LayerStyleEffectKind kind, int index,
                                              bool checked) const {
    // The window passes a context for one layer too; only several make a page write a missing instance.
    const bool multi = context_ != nullptr && context_->selected_count >= 2;
    // An instance that exists is written even when it is unchecked, so that an effect switched off
    // keeps the values entered for it.
    const auto wanted = [&](const auto& list) {
        return multi || checked || static_cast<std::size_t>(index) < list.size();
    };
    const auto pattern_of = [](const QComboBox* combo, std::string& id, std::string& name) {
        id = selected_pattern_id(combo);
        name = selected_pattern_name(combo);
    };
    switch (kind) {
        case LayerStyleEffectKind::bevel_emboss: {
            if (!wanted(style.bevels)) {
                return;
            }
            LayerBevelEmboss& b = ensure_bevel(style, index);
            b.enabled = checked;
            b.style = static_cast<BevelEmbossStyleKind>(int_of(bevel_.style_combo));
            b.technique = static_cast<BevelTechnique>(int_of(bevel_.technique_combo));
            b.size = whole_of(bevel_.size_spin);
            b.soften = whole_of(bevel_.soften_spin);
            b.depth = percent_of(bevel_.depth_spin);
            b.use_global_light = bevel_light_->isChecked();
            b.angle_degrees = whole_of(bevel_.angle_spin);
            b.altitude_degrees = whole_of(bevel_.altitude_spin);
            b.direction_up = bevel_.direction_radios.first->isChecked();
            b.highlight_blend_mode = static_cast<BlendMode>(int_of(bevel_.highlight_blend_combo));
            b.highlight_color = bevel_.highlight_color;
            b.highlight_opacity = percent_of(bevel_.highlight_opacity_spin);
            b.shadow_blend_mode = static_cast<BlendMode>(int_of(bevel_.shadow_blend_combo));
            b.shadow_color = bevel_.shadow_color;
            b.shadow_opacity = percent_of(bevel_.shadow_opacity_spin);
            b.gloss_contour = contour_in_combo(bevel_.gloss_contour_combo);
            b.gloss_anti_aliased = bevel_.gloss_anti_aliased_check->isChecked();
            return;
        }
        case LayerStyleEffectKind::bevel_contour:
        case LayerStyleEffectKind::bevel_texture: {
            if (!multi && !checked && style.bevels.empty()) {
                return;
            }
            // A bevel made here only carries the Contour or Texture and is switched off. Otherwise
            // ticking Contour on a layer without a bevel would bring the whole bevel effect with
            // it; that is for the bevel's own row to decide.
            const bool had_bevel = !style.bevels.empty();
            LayerBevelEmboss& b = ensure_bevel(style, 0);
            if (!had_bevel) {
                b.enabled = false;
            }
            if (kind == LayerStyleEffectKind::bevel_contour) {
                b.contour.enabled = checked;
                b.contour.contour = contour_in_combo(bevel_contour_.contour_combo);
                b.contour.anti_aliased = bevel_contour_.anti_aliased_check->isChecked();
                b.contour.range = percent_of(bevel_contour_.range_spin);
            } else {
                LayerBevelTexture& t = b.texture;
                t.enabled = checked;
                pattern_of(bevel_texture_.pattern_combo, t.pattern_id, t.pattern_name);
                t.scale = percent_of(bevel_texture_.scale_spin);
                t.depth = percent_of(bevel_texture_.depth_spin);
                t.invert = bevel_texture_.invert_check->isChecked();
                t.link_with_layer = bevel_texture_.link_check->isChecked();
                // The seed record holds the offsets of the texture loaded last. A page is read
                // back before another is loaded, so they belong to this one.
                t.phase_x = stored_phase(seed_bevel_.texture.phase_x, bevel_texture_.offset_x_spin);
                t.phase_y = stored_phase(seed_bevel_.texture.phase_y, bevel_texture_.offset_y_spin);
            }
            return;
        }
        case LayerStyleEffectKind::stroke: {
            if (!wanted(style.strokes)) {
                return;
            }
            LayerStroke& s = ensure_effect(style.strokes, index, &kind_default<LayerStroke>);
            s.enabled = checked;
            s.size = whole_of(stroke_.size_spin);
            s.blend_mode = static_cast<BlendMode>(int_of(stroke_.blend_combo));
            s.opacity = percent_of(stroke_.opacity_spin);
            s.color = stroke_.color_rows.value();
            s.position = static_cast<LayerStrokePosition>(int_of(stroke_.position_combo));
            s.overprint = stroke_.overprint_check->isChecked();
            s.uses_gradient = stroke_.fill_combo->currentData().toBool();
            s.gradient = stroke_.gradient_controls->value();
            return;
        }
        case LayerStyleEffectKind::inner_shadow: {
            if (!wanted(style.inner_shadows)) {
                return;
            }
            LayerInnerShadow& s = ensure_effect(style.inner_shadows, index, &kind_default<LayerInnerShadow>);
            s.enabled = checked;
            s.blend_mode = static_cast<BlendMode>(int_of(inner_shadow_.blend_combo));
            s.contour = contour_in_combo(inner_shadow_.contour_combo);
            s.anti_aliased = inner_shadow_.anti_aliased_check->isChecked();
            s.opacity = percent_of(inner_shadow_.opacity_spin);
            s.use_global_light = inner_shadow_light_->isChecked();
            s.angle_degrees = whole_of(inner_shadow_.angle_spin);
            s.distance = whole_of(inner_shadow_.distance_spin);
            s.size = whole_of(inner_shadow_.size_spin);
            s.choke = whole_of(inner_shadow_.choke_spin);
            s.noise = whole_of(inner_shadow_.noise_spin);
            s.color = inner_shadow_.color_rows.value();
            return;
        }
        case LayerStyleEffectKind::inner_glow: {
            if (!wanted(style.inner_glows)) {
                return;
            }
            LayerInnerGlow& g = ensure_effect(style.inner_glows, index, &kind_default<LayerInnerGlow>);
            g.enabled = checked;
            g.blend_mode = static_cast<BlendMode>(int_of(inner_glow_.blend_combo));
            g.contour = contour_in_combo(inner_glow_.contour_combo);
            g.anti_aliased = inner_glow_.anti_aliased_check->isChecked();
            g.opacity = percent_of(inner_glow_.opacity_spin);
            g.size = whole_of(inner_glow_.size_spin);
            g.choke = whole_of(inner_glow_.choke_spin);
            g.technique = static_cast<LayerGlowTechnique>(int_of(inner_glow_.technique_combo));
            g.range = whole_of(inner_glow_.range_spin);
            g.source = inner_glow_.source_radios.first->isChecked() ? LayerInnerGlowSource::center
                                                                    : LayerInnerGlowSource::edge;
            g.noise = whole_of(inner_glow_.noise_spin);
            g.color = inner_glow_.color_rows.value();
            // A colour fill drops the gradient. With a gradient fill the controls are read only if
            // the user changed them or if the record has no gradient yet; in the other case the
            // stored gradient stays exactly as it was.
            if (!inner_glow_.fill_combo->currentData().toBool()) {
                g.gradient.reset();
            } else if (inner_glow_touched_ || !g.gradient.has_value()) {
                g.gradient = inner_glow_.gradient_controls->value();
            }
            return;
        }
        case LayerStyleEffectKind::satin: {
            if (!wanted(style.satins)) {
                return;
            }
            LayerSatin& s = ensure_effect(style.satins, index, &kind_default<LayerSatin>);
            s.enabled = checked;
            s.blend_mode = static_cast<BlendMode>(int_of(satin_.blend_combo));
            s.contour = contour_in_combo(satin_.contour_combo);
            s.anti_aliased = satin_.anti_aliased_check->isChecked();
            s.opacity = percent_of(satin_.opacity_spin);
            s.angle_degrees = whole_of(satin_.angle_spin);
            s.distance = whole_of(satin_.distance_spin);
            s.size = whole_of(satin_.size_spin);
            s.invert = satin_.invert_check->isChecked();
            s.color = satin_.color_rows.value();
            return;
        }
        case LayerStyleEffectKind::color_overlay: {
            if (!wanted(style.color_overlays)) {
                return;
            }
            LayerColorOverlay& c = ensure_effect(style.color_overlays, index, &kind_default<LayerColorOverlay>);
            c.enabled = checked;
            c.blend_mode = static_cast<BlendMode>(int_of(color_overlay_.blend_combo));
            c.opacity = percent_of(color_overlay_.opacity_spin);
            c.color = color_overlay_.color_rows.value();
            return;
        }
        case LayerStyleEffectKind::gradient_overlay: {
            if (!wanted(style.gradient_fills)) {
                return;
            }
            LayerGradientFill& g = ensure_effect(style.gradient_fills, index, &kind_default<LayerGradientFill>);
            g.enabled = checked;
            g.blend_mode = static_cast<BlendMode>(int_of(gradient_.blend_combo));
            g.opacity = percent_of(gradient_.opacity_spin);
            g.gradient = gradient_.gradient_controls->value();
            return;
        }
        case LayerStyleEffectKind::outer_glow: {
            if (!wanted(style.outer_glows)) {
                return;
            }
            LayerOuterGlow& g = ensure_effect(style.outer_glows, index, &kind_default<LayerOuterGlow>);
            g.enabled = checked;
            g.blend_mode = static_cast<BlendMode>(int_of(outer_glow_.blend_combo));
            g.contour = contour_in_combo(outer_glow_.contour_combo);
            g.anti_aliased = outer_glow_.anti_aliased_check->isChecked();
            g.technique = static_cast<LayerGlowTechnique>(int_of(outer_glow_.technique_combo));
            g.opacity = percent_of(outer_glow_.opacity_spin);
            g.size = whole_of(outer_glow_.size_spin);
            g.spread = whole_of(outer_glow_.spread_spin);
            g.range = whole_of(outer_glow_.range_spin);
            g.noise = whole_of(outer_glow_.noise_spin);
            g.color = outer_glow_.color_rows.value();
            // The same rule as for the inner glow, with the outer glow's own flag.
            if (!outer_glow_.fill_combo->currentData().toBool()) {
                g.gradient.reset();
            } else if (outer_glow_touched_ || !g.gradient.has_value()) {
                g.gradient = outer_glow_.gradient_controls->value();
            }
            return;
        }
        case LayerStyleEffectKind::drop_shadow: {
            if (!wanted(style.drop_shadows)) {
                return;
            }
            LayerDropShadow& s = ensure_effect(style.drop_shadows, index, &kind_default<LayerDropShadow>);
            s.enabled = checked;
            s.blend_mode = static_cast<BlendMode>(int_of(drop_shadow_.blend_combo));
            s.opacity = percent_of(drop_shadow_.opacity_spin);
            s.use_global_light = drop_shadow_light_->isChecked();
            s.angle_degrees = whole_of(drop_shadow_.angle_spin);
            s.distance = whole_of(drop_shadow_.distance_spin);
            s.size = whole_of(drop_shadow_.size_spin);
            s.spread = whole_of(drop_shadow_.spread_spin);
            s.layer_conceals = drop_shadow_.conceals_check->isChecked();
            s.contour = contour_in_combo(drop_shadow_.contour_combo);
            s.anti_aliased = drop_shadow_.anti_aliased_check->isChecked();
            s.continuous = drop_shadow_.continuous_check->isChecked();
            s.fade = whole_of(drop_shadow_.fade_spin);
            s.noise = whole_of(drop_shadow_.noise_spin);
            s.color = drop_shadow_.color_rows.value();
            return;
        }
        case LayerStyleEffectKind::pattern_overlay: {
            if (!wanted(style.pattern_overlays)) {
                return;
            }
            LayerPatternOverlay& p = ensure_effect(style.pattern_overlays, index, &kind_default<LayerPatternOverlay>);
            p.enabled = checked;
            p.blend_mode = static_cast<BlendMode>(int_of(pattern_.blend_combo));
            p.opacity = percent_of(pattern_.opacity_spin);
            pattern_of(pattern_.pattern_combo, p.pattern_id, p.pattern_name);
            p.angle_degrees = whole_of(pattern_.angle_spin);
            p.scale = percent_of(pattern_.scale_spin);
            p.link_with_layer = pattern_.link_check->isChecked();
            // seed_pattern_ is the overlay loaded last. It matches the record written here because
            // row_changed stores the row being left before the next one is loaded.
            p.phase_x = stored_phase(seed_pattern_.phase_x, pattern_.offset_x_spin);
            p.phase_y = stored_phase(seed_pattern_.phase_y, pattern_.offset_y_spin);
            return;
        }
        default:
            return;
    }
}

// The remembered offsets have to be cleared together with the boxes. An offset of 0.3 is already
// shown as 0, and stored_phase would hand the 0.3 back if only the box were set.
void LayerStyleDialogRun::snap_texture_to_origin() {
    seed_bevel_.texture.phase_x = 0.0F;
    seed_bevel_.texture.phase_y = 0.0F;
    for (QSpinBox* spin : {bevel_texture_.offset_x_spin, bevel_texture_.offset_y_spin}) {
        // Without the block each box would send its own edit, the first of them with one offset
        // still at the old value.
        const QSignalBlocker blocker(spin);
        spin->setValue(0);
    }
    if (context_ != nullptr) {
        touched_properties_ = {"bevels.0.texture.phase_x", "bevels.0.texture.phase_y"};
    }
    settings_changed(true);
}

// As for the texture, remembered offsets and boxes are cleared together. There can be several
// pattern overlays, so the touched keys take their index from the current row, while the texture's
// are fixed to bevel 0.
void LayerStyleDialogRun::snap_pattern_to_origin() {
    seed_pattern_.phase_x = 0.0F;
    seed_pattern_.phase_y = 0.0F;
    for (QSpinBox* spin : {pattern_.offset_x_spin, pattern_.offset_y_spin}) {
        const QSignalBlocker blocker(spin);
        spin->setValue(0);
    }
    if (context_ != nullptr) {
        const QListWidgetItem* row = list_->currentItem();
        const std::string prefix = effect_property_prefix(LayerStyleEffectKind::pattern_overlay,
                                                          row != nullptr ? row->data(instance_index_role).toInt() : -1);
        touched_properties_ = {prefix + ".phase_x", prefix + ".phase_y"};
    }
    settings_changed(true);
}

// Builds complete settings from the widgets and changes nothing in the dialog: a copy of
// current_style_, then the switches, the check state of the rows, the page of the given row and
// the light. The row is a parameter because row_changed has to read the page of the row being
// left. Edits and preview flag are for the caller to fill in.
LayerStyleSettings LayerStyleDialogRun::current_settings(const QListWidgetItem* current) const {
    LayerStyle s = current_style_;
    s.effects_visible = show_effects_check_->isChecked();
    s.layer_mask_hides_effects = mask_hides_check_->isChecked();
    s.vector_mask_hides_effects = vector_mask_hides_check_->isChecked();
    s.blend_interior_elements = blend_interior_check_->isChecked();
    s.blend_clipped_elements = blend_clipped_check_->isChecked();
    // The rows decide about the enabled flags. A checked row whose record does not exist creates
    // it; an unchecked one without a record, the placeholder, does not.
    for (int row = 0; row < list_->count(); ++row) {
        const QListWidgetItem* item = list_->item(row);
        const bool on = item->checkState() == Qt::Checked;
        const int index = item->data(instance_index_role).toInt();
        const auto kind = static_cast<LayerStyleEffectKind>(item->data(effect_kind_role).toInt());
        const auto set = [&](auto& list) {
            using R = typename std::decay_t<decltype(list)>::value_type;
            if (on || static_cast<std::size_t>(std::max(index, 0)) < list.size()) {
                ensure_effect(list, index, &kind_default<R>).enabled = on;
            }
        };
        switch (kind) {
            case LayerStyleEffectKind::bevel_emboss:
                if (on || !s.bevels.empty()) {
                    ensure_bevel(s, index).enabled = on;
                }
                break;
            case LayerStyleEffectKind::bevel_contour:
            case LayerStyleEffectKind::bevel_texture:
                if (on || !s.bevels.empty()) {
                    // The bevel's row comes before these two in the list, so a bevel that is
                    // checked exists by now. One that has to be made here is switched off, as in
                    // store_page_controls.
                    const bool had_bevel = !s.bevels.empty();
                    LayerBevelEmboss& b = ensure_bevel(s, 0);
                    if (!had_bevel) {
                        b.enabled = false;
                    }
                    (kind == LayerStyleEffectKind::bevel_contour ? b.contour.enabled : b.texture.enabled) = on;
                }
                break;
            case LayerStyleEffectKind::stroke:
                set(s.strokes);
                break;
            case LayerStyleEffectKind::inner_shadow:
                set(s.inner_shadows);
                break;
            case LayerStyleEffectKind::inner_glow:
                set(s.inner_glows);
                break;
            case LayerStyleEffectKind::satin:
                set(s.satins);
                break;
            case LayerStyleEffectKind::color_overlay:
                set(s.color_overlays);
                break;
            case LayerStyleEffectKind::gradient_overlay:
                set(s.gradient_fills);
                break;
            case LayerStyleEffectKind::outer_glow:
                set(s.outer_glows);
                break;
            case LayerStyleEffectKind::drop_shadow:
                set(s.drop_shadows);
                break;
            case LayerStyleEffectKind::pattern_overlay:
                set(s.pattern_overlays);
                break;
            default:
                break;
        }
    }
    // Comes after the loop, so the page writes over records that the rows may have just created.
    // Applying the light comes last of all, so that angles read from the page and those of effects
    // not on show agree with it.
    store_effect_page(s, current);
    s.apply_global_light(global_light_);
    LayerStyleSettings settings;
    settings.opacity = opacity_spin_->value();
    settings.blend_mode = static_cast<BlendMode>(int_of(blend_combo_));
    settings.style = std::move(s);
    settings.blend_if = blend_if_;
    settings.replace_unsupported_blend_if = replace_blend_if_;
    settings.fill_opacity = fill_spin_->value();
    // One bit per channel that is left out, red lowest: with only G unchecked the value is 1 << 1
    // = 2, and with all three checked it is 0.
    settings.restricted_channels = 0;
    if (channels_supported_) {
        for (std::size_t c = 0; c < channel_checks_.size(); ++c) {
            if (!channel_checks_[c]->isChecked()) {
                settings.restricted_channels = static_cast<std::uint8_t>(settings.restricted_channels | (1U << c));
            }
        }
    }
    settings.knockout = static_cast<std::uint8_t>(int_of(knockout_combo_));
    settings.edits = nullptr;
    settings.preview = true;
    settings.opacity_edited = false;
    settings.fill_opacity_edited = false;
    settings.global_light = global_light_;
    return settings;
}

// The effect follows the colour dialog live; Cancel gives back the colour,
// the preview and the recorded edits from the moment of the click.
void LayerStyleDialogRun::bind_color_row(const d::RgbColorRowWidgets& rows, const char* title) {
    // The row's widgets and the title are captured by value, because the handler runs long after
    // this call. The key is built from the row that is current when the button is pressed.
    QObject::connect(rows.button, &QPushButton::clicked, dialog_.get(), [this, rows, title] {
        const RgbColor kept = rows.value();
        const AppearanceEdits<LayerStyleSettings> kept_edits = *edits_;
        const QListWidgetItem* row = list_->currentItem();
        const auto kind = static_cast<LayerStyleEffectKind>(row != nullptr ? row->data(effect_kind_role).toInt() : 0);
        const std::string key =
            effect_property_prefix(kind, row != nullptr ? row->data(instance_index_role).toInt() : -1) + ".color";
        const auto apply = [this, rows, key](const QColor& colour) {
            {
                // With the signals on, setting three boxes would send three edits, two of them
                // with a mixture of old and new colour. The preview patch is refreshed by hand for
                // the same reason.
                const QSignalBlocker r(rows.red);
                const QSignalBlocker g(rows.green);
                const QSignalBlocker b(rows.blue);
                rows.set_value(RgbColor{static_cast<std::uint8_t>(colour.red()),
                                        static_cast<std::uint8_t>(colour.green()),
                                        static_cast<std::uint8_t>(colour.blue())});
                rows.update_preview();
            }
            if (context_ != nullptr) {
                touched_properties_ = {key};
            }
            settings_changed(true);
        };
        // Over several layers an untouched colour must not be recorded.
        bool picked = false;
        const auto live = [&](const QColor& colour) { apply(colour); };
        const std::optional<QColor> chosen = request_velmor_color(
            dialog_.get(), QColor(kept.r, kept.g, kept.b), tr_dialog(title), live, &picked);
        if (chosen.has_value()) {
            // Without a context no edits are recorded, so the colour can be applied either way.
            if (picked || context_ == nullptr) {
                apply(*chosen);
            }
            return;
        }
        {
            const QSignalBlocker r(rows.red);
            const QSignalBlocker g(rows.green);
            const QSignalBlocker b(rows.blue);
            rows.set_value(kept);
            rows.update_preview();
        }
        *edits_ = kept_edits;
        // The boxes show the old colour again, while the baseline still has the last live one; it
        // is renewed before the preview is sent.
        rebaseline_edits();
        settings_changed(true);
    });
}

void LayerStyleDialogRun::repaint_bevel_swatches() const {
    d::update_color_preview_label(bevel_.highlight_color_button, bevel_.highlight_color.r, bevel_.highlight_color.g,
                                  bevel_.highlight_color.b);
    d::update_color_preview_label(bevel_.shadow_color_button, bevel_.shadow_color.r, bevel_.shadow_color.g,
                                  bevel_.shadow_color.b);
}

// The bevel's two colours have no number boxes. They live in bevel_, and value refers to the one
// that was chosen. Live colours are scheduled and the accepted one is flushed; Cancel puts back
// the colour, the recorded edits and the preview.
void LayerStyleDialogRun::choose_bevel_color(bool highlight) {
    RgbColor& value = highlight ? bevel_.highlight_color : bevel_.shadow_color;
    const RgbColor kept = value;
    const AppearanceEdits<LayerStyleSettings> kept_edits = *edits_;
    const std::string key = effect_property_prefix(LayerStyleEffectKind::bevel_emboss, 0) +
                            (highlight ? ".highlight_color" : ".shadow_color");
    const auto apply = [this, &value, key](const QColor& colour, bool immediate) {
        // An invalid QColor has the channels of black and would otherwise be stored as such.
        if (!colour.isValid()) {
            return;
        }
        value = RgbColor{static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                         static_cast<std::uint8_t>(colour.blue())};
        repaint_bevel_swatches();
        if (context_ != nullptr) {
            touched_properties_ = {key};
        }
        settings_changed(immediate);
    };
    bool picked = false;
    const auto live = [&](const QColor& colour) { apply(colour, false); };
    const std::optional<QColor> chosen =
        request_velmor_color(dialog_.get(), QColor(kept.r, kept.g, kept.b),
                             tr_dialog(highlight ? "Choose Highlight Color" : "Choose Shadow Color"), live, &picked);
    if (chosen.has_value()) {
        if (picked || context_ == nullptr) {
            apply(*chosen, true);
        }
        return;
    }
    value = kept;
    repaint_bevel_swatches();
    *edits_ = kept_edits;
    rebaseline_edits();
    settings_changed(true);
}

// Gradient Overlay, or a Stroke filled with a gradient, while its row is current.
d::LayerStyleGradientControls* LayerStyleDialogRun::current_drag_gradient() const {
    // Null makes the canvas filter leave a press to the active tool. The filter's callbacks ask
    // again at each move, so the offsets stop following if the row or the fill changes during a
    // drag.
    const QListWidgetItem* row = list_->currentItem();
    const auto kind = static_cast<LayerStyleEffectKind>(row != nullptr ? row->data(effect_kind_role).toInt() : 0);
    if (kind == LayerStyleEffectKind::gradient_overlay) {
        return gradient_.gradient_controls.get();
    }
    if (kind == LayerStyleEffectKind::stroke && stroke_.fill_combo != nullptr &&
        stroke_.fill_combo->currentData().toBool()) {
        return stroke_.gradient_controls.get();
    }
    return nullptr;
}

// A left drag on the canvas moves the gradient's offsets, in percent of the
// layer's size, instead of reaching the active tool.
class GradientCanvasRepositionFilter : public QObject {
public:
    // The dialog owns the filter, while the canvas belongs to the window. canvas_ is a QPointer,
    // so a canvas that is deleted first reads as null and is not touched.
    GradientCanvasRepositionFilter(QObject* parent, CanvasWidget* canvas, Rect layer_bounds,
                                   std::function<bool()> can_drag, std::function<void(float, float)> move_by)
        : QObject(parent),
          canvas_(canvas),
          layer_bounds_(layer_bounds),
          can_drag_(std::move(can_drag)),
          move_by_(std::move(move_by)) {}
    // A dialog closed in the middle of a drag leaves no grab behind.
    ~GradientCanvasRepositionFilter() override {
        if (dragging_ && canvas_ != nullptr) {
            canvas_->releaseMouse();
        }
    }

    // A left press starts a drag if can_drag_ agrees, and grabs the mouse so that moves outside
    // the canvas still arrive. Each move passes on the step since the one before. The events of a
    // drag are swallowed, so the active tool sees none of them; without a drag they go through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != canvas_.data() || canvas_ == nullptr) {
            return QObject::eventFilter(watched, event);
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton || !can_drag_()) {
                    return false;
                }
                dragging_ = true;
                last_position_ = mouse->position();
                canvas_->grabMouse();
                return true;
            }
            case QEvent::MouseButtonRelease:
                if (!dragging_) {
                    return false;
                }
                dragging_ = false;
                canvas_->releaseMouse();
                return true;
            case QEvent::MouseMove: {
                if (!dragging_) {
                    return false;
                }
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const QPointF delta = mouse->position() - last_position_;
                last_position_ = mouse->position();
                // A width or height below 2 counts as 1, which keeps an empty layer from causing a
                // division by zero.
                const double w = layer_bounds_.width >= 2 ? layer_bounds_.width : 1;
                const double h = layer_bounds_.height >= 2 ? layer_bounds_.height : 1;
                double dx = 0.0;
                double dy = 0.0;
                if (canvas_->view_axis_aligned()) {
                    // The layer's corners on screen give the zoom. A layer 200 wide that is shown
                    // 400 wide has scale 2, so a move of 10 screen pixels is 5 in the document, or
                    // 2.5 percent. The floor of 0.0001 covers a layer whose corners fall on the
                    // same screen pixel.
                    const QPoint p0 =
                        canvas_->widget_position_for_document_point(QPoint(layer_bounds_.x, layer_bounds_.y));
                    const QPoint p1 = canvas_->widget_position_for_document_point(
                        QPoint(layer_bounds_.x + static_cast<int>(w), layer_bounds_.y + static_cast<int>(h)));
                    const double scale_x = std::max(std::abs(p1.x() - p0.x()) / w, 0.0001);
                    const double scale_y = std::max(std::abs(p1.y() - p0.y()) / h, 0.0001);
                    dx = delta.x() / scale_x * 100.0 / w;
                    dy = delta.y() / scale_y * 100.0 / h;
                } else {
                    // In a rotated view a horizontal move affects both axes, so the step goes
                    // through the view transform. It is mapped as a vector, since only the
                    // distance counts and not the position.
                    const QPointF v = canvas_->view_transform().map_vector_to_document(delta);
                    dx = v.x() * 100.0 / w;
                    dy = v.y() * 100.0 / h;
                }
                move_by_(static_cast<float>(dx), static_cast<float>(dy));
                return true;
            }
            default:
                return QObject::eventFilter(watched, event);
        }
    }

private:
    QPointer<CanvasWidget> canvas_;
    Rect layer_bounds_;
    std::function<bool()> can_drag_;
    std::function<void(float, float)> move_by_;
    bool dragging_ = false;
    QPointF last_position_;
};

// Takes the first visible canvas below the parent window. Without a parent or such a canvas the
// dialog works as usual, only without dragging.
void LayerStyleDialogRun::install_canvas_drag() {
    if (parent_ == nullptr) {
        return;
    }
    CanvasWidget* canvas = nullptr;
    for (CanvasWidget* candidate : parent_->findChildren<CanvasWidget*>()) {
        if (candidate->isVisible()) {
            canvas = candidate;
            break;
        }
    }
    if (canvas == nullptr) {
        return;
    }
    // The dialog is the parent, so the filter is destroyed with it and Qt stops calling it for the
    // canvas.
    auto* filter = new GradientCanvasRepositionFilter(
        dialog_.get(), canvas, layer_.bounds(), [this] { return current_drag_gradient() != nullptr; },
        [this](float dx, float dy) {
            if (d::LayerStyleGradientControls* controls = current_drag_gradient()) {
                QSpinBox* x = controls->offset_x_spin;
                QSpinBox* y = controls->offset_y_spin;
                // The step is added to what the boxes show, so a drag takes the same way as typing
                // new offsets, range limits included.
                x->setValue(x->value() + static_cast<int>(std::lroundf(dx)));
                y->setValue(y->value() + static_cast<int>(std::lroundf(dy)));
            }
        });
    canvas->installEventFilter(filter);
}

// Ties the widgets of the effect pages to settings_changed. Number boxes pass false, so quick
// steps can be gathered into one preview; combos and toggles pass true. The handlers also fire
// while a page is being loaded, and settings_changed turns those calls away.
void LayerStyleDialogRun::connect_effect_pages() {
    QDialog* dialog = dialog_.get();
    // The light moves before the same edit is collected.
    bind_global_light(drop_shadow_light_, drop_shadow_.angle_spin, nullptr);
    // Qt calls the slots of a signal in the order they were connected, so these lines have to stay
    // ahead of the spins call below. Otherwise an edit would be collected with the light's old
    // angle and the box's new one.
    bind_global_light(inner_shadow_light_, inner_shadow_.angle_spin, nullptr);
    bind_global_light(bevel_light_, bevel_.angle_spin, bevel_.altitude_spin);
    const auto spins = [this, dialog](std::initializer_list<QSpinBox*> list) {
        for (QSpinBox* spin : list) {
            QObject::connect(spin, &QSpinBox::valueChanged, dialog, [this](int) { settings_changed(false); });
        }
    };
    const auto colours = [this, dialog](const d::RgbColorRowWidgets& rows) {
        for (QSpinBox* spin : {rows.red, rows.green, rows.blue}) {
            // The colour patch follows the boxes even while a page is loading; whether the change
            // counts as an edit is tested inside settings_changed.
            QObject::connect(spin, &QSpinBox::valueChanged, dialog, [this, rows](int) {
                rows.update_preview();
                settings_changed(false);
            });
        }
    };
    const auto combos = [this, dialog](std::initializer_list<QComboBox*> list) {
        for (QComboBox* combo : list) {
            QObject::connect(combo, &QComboBox::currentIndexChanged, dialog, [this](int) { settings_changed(true); });
        }
    };
    const auto toggles = [this, dialog](std::initializer_list<QAbstractButton*> list) {
        for (QAbstractButton* button : list) {
            QObject::connect(button, &QAbstractButton::toggled, dialog, [this](bool) { settings_changed(true); });
        }
    };
    // The boxes of the gradient controls are not in the list, since those controls report through
    // on_changed further down. The boxes of the blending page are connected where that page is
    // built.
    spins({bevel_.size_spin,
           bevel_.soften_spin,
           bevel_.depth_spin,
           bevel_.angle_spin,
           bevel_.altitude_spin,
           bevel_.highlight_opacity_spin,
           bevel_.shadow_opacity_spin,
           bevel_contour_.range_spin,
           bevel_texture_.scale_spin,
           bevel_texture_.depth_spin,
           bevel_texture_.offset_x_spin,
           bevel_texture_.offset_y_spin,
           pattern_.opacity_spin,
           pattern_.angle_spin,
           pattern_.scale_spin,
           pattern_.offset_x_spin,
           pattern_.offset_y_spin,
           stroke_.size_spin,
           stroke_.opacity_spin,
           inner_shadow_.opacity_spin,
           inner_shadow_.angle_spin,
           inner_shadow_.distance_spin,
           inner_shadow_.size_spin,
           inner_shadow_.choke_spin,
           inner_shadow_.noise_spin,
           inner_glow_.opacity_spin,
           inner_glow_.size_spin,
           inner_glow_.choke_spin,
           inner_glow_.range_spin,
           inner_glow_.noise_spin,
           satin_.opacity_spin,
           satin_.angle_spin,
           satin_.distance_spin,
           satin_.size_spin,
           color_overlay_.opacity_spin,
           gradient_.opacity_spin,
           outer_glow_.opacity_spin,
           outer_glow_.size_spin,
           outer_glow_.spread_spin,
           outer_glow_.range_spin,
           outer_glow_.noise_spin,
           drop_shadow_.opacity_spin,
           drop_shadow_.angle_spin,
           drop_shadow_.distance_spin,
           drop_shadow_.size_spin,
           drop_shadow_.spread_spin,
           drop_shadow_.fade_spin,
           drop_shadow_.noise_spin});
    for (const d::RgbColorRowWidgets* rows :
         {&stroke_.color_rows, &inner_shadow_.color_rows, &inner_glow_.color_rows, &satin_.color_rows,
          &color_overlay_.color_rows, &outer_glow_.color_rows, &drop_shadow_.color_rows}) {
        colours(*rows);
    }
    bind_color_row(stroke_.color_rows, "Choose Stroke Color");
    bind_color_row(color_overlay_.color_rows, "Choose Color Overlay Color");
    bind_color_row(outer_glow_.color_rows, "Choose Outer Glow Color");
    bind_color_row(inner_glow_.color_rows, "Choose Inner Glow Color");
    bind_color_row(satin_.color_rows, "Choose Satin Color");
    bind_color_row(drop_shadow_.color_rows, "Choose Drop Shadow Color");
    bind_color_row(inner_shadow_.color_rows, "Choose Inner Shadow Color");
    QObject::connect(bevel_.highlight_color_button, &QPushButton::clicked, dialog,
                     [this] { choose_bevel_color(true); });
    QObject::connect(bevel_.shadow_color_button, &QPushButton::clicked, dialog, [this] { choose_bevel_color(false); });
    // The fill combos of the stroke and the two glows are missing here, because the rows below
    // them have to be switched before the change is sent. They are connected separately below.
    combos({bevel_.style_combo,           bevel_.technique_combo,      bevel_.highlight_blend_combo,
            bevel_.shadow_blend_combo,    bevel_.gloss_contour_combo,  bevel_contour_.contour_combo,
            bevel_texture_.pattern_combo, pattern_.blend_combo,        pattern_.pattern_combo,
            color_overlay_.blend_combo,   gradient_.blend_combo,       satin_.blend_combo,
            inner_shadow_.blend_combo,    drop_shadow_.blend_combo,    outer_glow_.blend_combo,
            outer_glow_.technique_combo,  inner_glow_.blend_combo,     inner_glow_.technique_combo,
            drop_shadow_.contour_combo,   inner_shadow_.contour_combo, inner_glow_.contour_combo,
            outer_glow_.contour_combo,    satin_.contour_combo,        stroke_.position_combo,
            stroke_.blend_combo});
    // Of each pair of radio buttons only the first is listed: switching either way toggles it, and
    // a second connection would send the change twice. The light checks report through
    // bind_global_light, and Continuous is connected below because it has rows to switch first.
    toggles({bevel_.direction_radios.first, bevel_.gloss_anti_aliased_check, bevel_contour_.anti_aliased_check,
             bevel_texture_.invert_check, bevel_texture_.link_check, pattern_.link_check,
             inner_glow_.source_radios.first, satin_.invert_check, drop_shadow_.conceals_check,
             drop_shadow_.anti_aliased_check, inner_shadow_.anti_aliased_check, inner_glow_.anti_aliased_check,
             outer_glow_.anti_aliased_check, satin_.anti_aliased_check, stroke_.overprint_check});
    QObject::connect(drop_shadow_.continuous_check, &QCheckBox::toggled, dialog, [this](bool) {
        drop_shadow_.sync_long_shadow();
        settings_changed(true);
    });
    QObject::connect(stroke_.fill_combo, &QComboBox::currentIndexChanged, dialog, [this](int) {
        stroke_.sync_fill_rows();
        settings_changed(true);
    });
    for (d::LayerStyleGradientControls* controls :
         {stroke_.gradient_controls.get(), gradient_.gradient_controls.get()}) {
        controls->on_changed = [this](bool immediate) { settings_changed(immediate); };
    }
    // Wires a glow's fill and gradient. touched refers to a member flag and not to a local
    // variable, so the handlers may keep the reference. The flag has to be set before
    // settings_changed, which reaches store_page_controls and there decides whether the controls
    // are read.
    const auto glow = [this, dialog](QComboBox* fill, const std::function<void()>& sync,
                                     d::LayerStyleGradientControls& controls, bool& touched) {
        controls.on_changed = [this, &touched](bool immediate) {
            if (loading_ || rebuilding_list_) {
                return;
            }
            touched = true;
            settings_changed(immediate);
        };
        // The visible rows follow the fill even while a page is being loaded. The flag and the
        // edit do not, as the user has changed nothing then.
        QObject::connect(fill, &QComboBox::currentIndexChanged, dialog, [this, sync, &touched](int) {
            sync();
            if (loading_ || rebuilding_list_) {
                return;
            }
            touched = true;
            settings_changed(true);
        });
    };
    glow(inner_glow_.fill_combo, inner_glow_.sync_fill_rows, *inner_glow_.gradient_controls, inner_glow_touched_);
    glow(outer_glow_.fill_combo, outer_glow_.sync_fill_rows, *outer_glow_.gradient_controls, outer_glow_touched_);
    QObject::connect(bevel_texture_.snap_origin_button, &QPushButton::clicked, dialog,
                     [this] { snap_texture_to_origin(); });
    QObject::connect(pattern_.snap_origin_button, &QPushButton::clicked, dialog, [this] { snap_pattern_to_origin(); });
    for (const DefaultButtons& row : default_buttons_) {
        const LayerStyleEffectKind kind = row.kind;
        QObject::connect(row.save_button, &QPushButton::clicked, dialog, [this, kind] { save_effect_default(kind); });
        QObject::connect(row.load_button, &QPushButton::clicked, dialog, [this, kind] { load_effect_default(kind); });
        QObject::connect(row.restore_button, &QPushButton::clicked, dialog,
                         [this, kind] { restore_built_in_effect_default(kind); });
    }
}

// ---- Effect defaults -----------------------------------------------------

void LayerStyleDialogRun::add_defaults_row(LayerStyleEffectKind kind, const QString& prefix, QBoxLayout* layout) {
    auto* row = new QWidget(layout->parentWidget());
    row->setObjectName(prefix + QStringLiteral("DefaultsRow"));
    // The buttons line up with the contents of the page's first box by taking over the left margin
    // of its layout. A page without such a box gets 0.
    int left = 0;
    if (layout->count() > 0) {
        if (QWidget* first = layout->itemAt(0)->widget(); first != nullptr && first->layout() != nullptr) {
            left = first->layout()->contentsMargins().left();
        }
    }
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(left, 0, 0, 0);
    row_layout->setSpacing(6);
    const auto button = [row, row_layout, &prefix](const char* text, const char* name, const char* tip) {
        auto* b = new QPushButton(tr_dialog(text), row);
        b->setObjectName(prefix + QLatin1String(name));
        b->setToolTip(tr_dialog(tip));
        row_layout->addWidget(b);
        return b;
    };
    DefaultButtons buttons;
    buttons.kind = kind;
    buttons.save_button =
        button("Save as Default", "MakeDefaultButton", "Use these settings whenever this effect is added");
    buttons.load_button = button("Load Default", "ResetToDefaultButton",
                                 "Put back your saved default for this effect, or Velmor's own settings when you "
                                 "have not saved one");
    buttons.restore_button = button("Restore Built-in Default", "RestoreBuiltInDefaultButton",
                                    "Forget your saved default for this effect and put back Velmor's own settings");
    // There is nothing to forget until a default has been saved. save_effect_default and
    // restore_built_in_effect_default switch the button later on.
    buttons.restore_button->setEnabled(d::has_saved_effect_default(kind));
    row_layout->addStretch(1);
    // Pages end in a stretch that pushes the contents up. The row goes in front of it; behind it,
    // it would sink to the bottom of the page.
    int at = layout->count();
    if (at > 0 && layout->itemAt(at - 1)->spacerItem() != nullptr) {
        --at;
    }
    layout->insertWidget(at, row);
    default_buttons_.push_back(buttons);
}

// Does nothing unless the current row is of this kind. All work is done on a copy of the style, so
// saving a default from an effect that the layer does not have leaves the layer without it.
void LayerStyleDialogRun::save_effect_default(LayerStyleEffectKind kind) {
    const QListWidgetItem* row = list_->currentItem();
    if (row == nullptr || row->data(effect_kind_role).toInt() != static_cast<int>(kind)) {
        return;
    }
    LayerStyle work = current_settings(row).style;
    const int index = std::max(row->data(instance_index_role).toInt(), 0);
    // A default can be saved from a page whose kind has no instance yet.
    const bool known = d::with_effect_list(work, kind, [&](auto& list) {
        using R = typename std::decay_t<decltype(list)>::value_type;
        if constexpr (std::is_same_v<R, LayerBevelEmboss>) {
            (void)ensure_bevel(work, index);
        } else {
            (void)ensure_effect(list, index, &kind_default<R>);
        }
    });
    if (!known) {
        return;
    }
    // The instance made just above holds default values, not those on the page: for an unchecked
    // effect without an instance current_settings writes nothing in a single-layer run. The page
    // is therefore stored again, now that there is a record to take it.
    store_page_controls(work, kind, index, row->checkState() == Qt::Checked);
    d::save_effect_default_style(kind, d::single_effect_style(work, kind, static_cast<std::uint64_t>(index)));
    for (const DefaultButtons& buttons : default_buttons_) {
        if (buttons.kind == kind) {
            buttons.restore_button->setEnabled(true);
        }
    }
}

// Puts the default values into the current instance and keeps its enabled flag. The placeholder
// row of an effect that does not exist has no record to fill, so only its page is loaded again.
// The widgets are folded back first, since other pages' values must not be lost.
void LayerStyleDialogRun::load_effect_default(LayerStyleEffectKind kind) {
    const QListWidgetItem* row = list_->currentItem();
    if (row == nullptr || row->data(effect_kind_role).toInt() != static_cast<int>(kind)) {
        return;
    }
    const int index = std::max(row->data(instance_index_role).toInt(), 0);
    current_style_ = current_settings(row).style;
    const bool known = d::with_effect_list(current_style_, kind, [index](auto& list) {
        using R = typename std::decay_t<decltype(list)>::value_type;
        if (static_cast<std::size_t>(index) >= list.size()) {
            return;
        }
        R& instance = list[static_cast<std::size_t>(index)];
        R fresh = kind_default<R>();
        fresh.enabled = instance.enabled;
        // The bevel's page does not show its Contour and Texture.
        if constexpr (std::is_same_v<R, LayerBevelEmboss>) {
            fresh.contour = instance.contour;
            fresh.texture = instance.texture;
        }
        instance = std::move(fresh);
    });
    if (!known) {
        return;
    }
    load_effect_page(row);
    if (context_ != nullptr) {
        // With a context the properties under the instance's prefix are named as touched, so that
        // the other layers take the defaults even where the dialog's value was the default
        // already. The enabled flags are left out, because loading a default does not switch
        // anything on.
        touched_properties_.clear();
        const std::string prefix = effect_property_prefix(kind, index) + ".";
        for (const auto& property : layer_style_properties(current_settings(row))) {
            const std::string& key = property.key;
            if (key.starts_with(prefix) && !key.ends_with(".enabled")) {
                touched_properties_.push_back(key);
            }
        }
    }
    settings_changed(true);
}

// The saved default is dropped first. load_effect_default asks kind_default afterwards, and with
// nothing saved that gives the built-in settings.
void LayerStyleDialogRun::restore_built_in_effect_default(LayerStyleEffectKind kind) {
    const QListWidgetItem* row = list_->currentItem();
    const int current = row != nullptr ? row->data(effect_kind_role).toInt() : 0;
    if (current != static_cast<int>(kind)) {
        return;
    }
    d::forget_effect_default(kind);
    for (const DefaultButtons& buttons : default_buttons_) {
        if (buttons.kind == kind) {
            buttons.restore_button->setEnabled(false);
        }
    }
    load_effect_default(kind);
}

// ---- Blending options ----------------------------------------------------

void LayerStyleDialogRun::build_blending_page(QVBoxLayout* page) {
    QWidget* parent = page->parentWidget();
    auto* box = new QGroupBox(tr_dialog("Blending Options"), parent);
    box->setObjectName(QStringLiteral("layerStyleBlendingPageBox"));
    d::set_page_title_icon(box, simple_icon(QStringLiteral("badge-blending"), QColor()));
    auto* form = new QFormLayout(box);
    // Groups get a blend mode menu of their own, and their fill opacity is shown but disabled
    // further down.
    const bool group = layer_.kind() == LayerKind::group;
    blend_combo_ = new QComboBox(box);
    blend_combo_->setObjectName(QStringLiteral("layerStyleBlendModeCombo"));
    add_blend_mode_items(blend_combo_, group ? BlendModeMenu::GroupLayer : BlendModeMenu::Layer);
    // The list has to be complete, the layer's own mode included, before select_int runs; a mode
    // that is not in it would silently become the first entry.
    set_non_photoshop_blend_modes_offered(blend_combo_, {initial_settings_.blend_mode});
    enable_blend_mode_items_for_depth(blend_combo_, bit_depth_);
    select_int(blend_combo_, static_cast<int>(initial_settings_.blend_mode));
    form->addRow(tr_dialog("Blend Mode:"), blend_combo_);
    opacity_spin_ = d::add_slider_spin_row(form, box, tr_dialog("Opacity:"), QStringLiteral("layerStyleOpacitySpin"), 0,
                                           100, initial_settings_.opacity, QStringLiteral("%"), ui_text_length(72),
                                           std::numeric_limits<int>::max());
    (void)d::add_form_section(form, box, QString(), QStringLiteral("layerStyleOpacitySection"));
    fill_spin_ = d::add_slider_spin_row(
        form, box, tr_dialog("Fill Opacity:"), QStringLiteral("layerStyleFillOpacitySpin"), 0, 100,
        initial_settings_.fill_opacity, QStringLiteral("%"), ui_text_length(72), std::numeric_limits<int>::max());
    if (group) {
        // The form knows the container around the box and not the box itself. The loop climbs from
        // the box until it meets a widget that has a row in the form, and disables that one, so
        // everything in the container goes with it.
        for (QWidget* w = fill_spin_; w != nullptr && w != box; w = w->parentWidget()) {
            int row = -1;
            QFormLayout::ItemRole role{};
            form->getWidgetPosition(w, &row, &role);
            if (row >= 0) {
                w->setEnabled(false);
                break;
            }
        }
    }
    channels_supported_ = layer_.channel_restriction_supported();
    const std::uint8_t restricted = channels_supported_ ? layer_.restricted_channels() : 0;
    auto* channels = new QWidget(box);
    auto* channels_layout = new QHBoxLayout(channels);
    channels_layout->setContentsMargins(0, 0, 0, 0);
    channels_layout->setSpacing(12);
    const char* channel_names[] = {"layerStyleChannelRedCheck", "layerStyleChannelGreenCheck",
                                   "layerStyleChannelBlueCheck"};
    const char* channel_texts[] = {"R", "G", "B"};
    const QString channel_tip = channels_supported_
                                    ? tr_dialog("An unchecked channel keeps the layers below instead of compositing")
                                    : tr_dialog(
                                          "This layer preserves Photoshop channel restrictions Velmor cannot edit for "
                                          "this file's color mode");
    for (std::size_t c = 0; c < 3; ++c) {
        auto* check = new QCheckBox(tr_dialog(channel_texts[c]), channels);
        check->setObjectName(QString::fromLatin1(channel_names[c]));
        // The bits name the channels left out while a tick means that the channel takes part, so
        // the test is turned round: a value of 2 leaves only G unticked.
        check->setChecked((restricted & (1U << c)) == 0);
        check->setToolTip(channel_tip);
        check->setEnabled(channels_supported_);
        channels_layout->addWidget(check);
        channel_checks_[c] = check;
    }
    channels_layout->addStretch(1);
    form->addRow(tr_dialog("Channels:"), channels);
    knockout_combo_ = new QComboBox(box);
    knockout_combo_->setObjectName(QStringLiteral("layerStyleKnockoutCombo"));
    knockout_combo_->addItem(tr_dialog("None"), 0);
    knockout_combo_->addItem(tr_dialog("Shallow"), 1);
    knockout_combo_->addItem(tr_dialog("Deep"), 2);
    // No value means that the layer has a knockout setting which the three entries cannot express.
    // The combo then shows None, is disabled and explains itself in its tip.
    const std::optional<std::uint8_t> knockout = layer_knockout_setting(layer_);
    select_int(knockout_combo_, knockout.value_or(0));
    knockout_combo_->setEnabled(knockout.has_value());
    knockout_combo_->setToolTip(
        knockout.has_value() ? tr_dialog("Shallow cuts through the layers below to the bottom of this layer's "
                                         "group; Deep cuts through to the Background, or to transparency "
                                         "without one")
                             : tr_dialog("This layer preserves a Photoshop knockout setting Velmor cannot edit"));
    form->addRow(tr_dialog("Knockout:"), knockout_combo_);
    const auto switch_box = [box](const char* text, const char* name, const char* tip, bool checked) {
        auto* check = new QCheckBox(tr_dialog(text), box);
        check->setObjectName(QString::fromLatin1(name));
        if (tip != nullptr) {
            check->setToolTip(tr_dialog(tip));
        }
        check->setChecked(checked);
        return check;
    };
    const LayerStyle& style = current_style_;
    show_effects_check_ = switch_box("Show Effects", "layerStyleShowEffectsCheck", nullptr, style.effects_visible);
    mask_hides_check_ = switch_box("Layer Mask Hides Effects", "layerStyleMaskHidesEffectsCheck",
                                   "Clip drop shadows, glows, and strokes with the layer mask instead of only shaping "
                                   "them",
                                   style.layer_mask_hides_effects);
    vector_mask_hides_check_ =
        switch_box("Vector Mask Hides Effects", "layerStyleVectorMaskHidesEffectsCheck",
                   "Hide drop shadows, glows, and strokes where the vector mask hides the layer, instead of letting "
                   "the vector mask shape them",
                   style.vector_mask_hides_effects);
    blend_interior_check_ = switch_box("Blend Interior Effects as Group", "layerStyleBlendInteriorCheck",
                                       "Put the layer's blend mode over its overlays, satin, and inner glow instead "
                                       "of letting them blend with their own modes",
                                       style.blend_interior_elements);
    blend_clipped_check_ = switch_box("Blend Clipped Layers as Group", "layerStyleBlendClippedCheck",
                                      "Keep the layers clipped to this one under its interior effects; turn this off "
                                      "together with Blend Interior Effects as Group to draw them over the overlays "
                                      "instead",
                                      style.blend_clipped_elements);
    // The constructor makes the boxes its children and places them, so they are not added to the
    // form one by one. The first list is the left column, or the upper group when the page is
    // narrow.
    auto* columns = new CheckBoxColumns(box, {blend_interior_check_, blend_clipped_check_},
                                        {mask_hides_check_, vector_mask_hides_check_, show_effects_check_});
    columns->setObjectName(QStringLiteral("layerStyleBlendingChecks"));
    form->addRow(QString(), columns);
    build_blend_if_section(form, box);
    page->addWidget(box);
    page->addStretch(1);

    // The signals are connected after all values are set, so filling the page raises none of them.
    QDialog* dialog = dialog_.get();
    QObject::connect(blend_combo_, &QComboBox::currentIndexChanged, dialog, [this](int) { settings_changed(true); });
    QObject::connect(knockout_combo_, &QComboBox::currentIndexChanged, dialog, [this](int) { settings_changed(true); });
    for (QSpinBox* spin : {opacity_spin_, fill_spin_}) {
        QObject::connect(spin, &QSpinBox::valueChanged, dialog, [this](int) { settings_changed(false); });
    }
    for (QCheckBox* check : {show_effects_check_, mask_hides_check_, vector_mask_hides_check_, blend_interior_check_,
                             blend_clipped_check_, channel_checks_[0], channel_checks_[1], channel_checks_[2]}) {
        QObject::connect(check, &QCheckBox::toggled, dialog, [this](bool) { settings_changed(true); });
    }
}

// ---- Blend If ------------------------------------------------------------

void LayerStyleDialogRun::build_blend_if_section(QFormLayout* form, QWidget* box) {
    (void)d::add_form_section(form, box, QString(), QStringLiteral("layerStyleBlendIfSection"));
    blend_if_channel_row_ = new QWidget(box);
    blend_if_channel_row_->setObjectName(QStringLiteral("layerStyleBlendIfChannelRow"));
    auto* channel_layout = new QHBoxLayout(blend_if_channel_row_);
    channel_layout->setContentsMargins(0, 0, 0, 0);
    blend_if_channel_combo_ = new QComboBox(blend_if_channel_row_);
    blend_if_channel_combo_->setObjectName(QStringLiteral("layerStyleBlendIfChannelCombo"));
    const char* channels[] = {"Gray", "Red", "Green", "Blue"};
    // The data is the index into blend_if_.channels and the number in the property keys: Gray 0,
    // Red 1, Green 2, Blue 3. The order of the names is therefore fixed.
    for (int c = 0; c < 4; ++c) {
        blend_if_channel_combo_->addItem(tr_dialog(channels[c]), c);
    }
    channel_layout->addWidget(blend_if_channel_combo_, 1);
    blend_if_reset_ = new QPushButton(tr_dialog("Reset Channel"), blend_if_channel_row_);
    blend_if_reset_->setObjectName(QStringLiteral("layerStyleBlendIfResetChannelButton"));
    channel_layout->addWidget(blend_if_reset_, 0);
    auto* label = new QLabel(tr_dialog("Blend If:"), box);
    blend_if_label_ = label;
    form->addRow(label, blend_if_channel_row_);
    blend_if_group_ = new QWidget(box);
    blend_if_group_->setObjectName(QStringLiteral("layerStyleBlendIfGroup"));
    auto* group_layout = new QVBoxLayout(blend_if_group_);
    group_layout->setContentsMargins(0, 0, 0, 0);
    group_layout->setSpacing(4);
    blend_if_this_ =
        build_blend_if_row(group_layout, tr_dialog("This Layer"), tr_dialog("This Layer:"),
                           QStringLiteral("layerStyleBlendIfThis"), QStringLiteral("layerStyleBlendIfThisEditor"));
    blend_if_under_ = build_blend_if_row(group_layout, tr_dialog("Underlying Layer"), tr_dialog("Underlying Layer:"),
                                         QStringLiteral("layerStyleBlendIfUnderlying"),
                                         QStringLiteral("layerStyleBlendIfUnderlyingEditor"));
    form->addRow(blend_if_group_);
    // Ranges that could not be decoded are not offered for editing. replace_unsupported_blend_if
    // switches the same three widgets on again.
    if (blend_if_status_ == BlendIfPayloadStatus::unsupported) {
        blend_if_group_->setEnabled(false);
        blend_if_channel_row_->setEnabled(false);
        blend_if_label_->setEnabled(false);
    }
    blend_if_syncing_ = false;
    show_blend_if_channel();
}

// Builds the line with the four boxes and the range editor under it. title is put into the
// accessible names, so that a screen reader can tell the boxes of the two rows apart; prefix does
// the same for the object names.
LayerStyleDialogRun::BlendIfRowWidgets LayerStyleDialogRun::build_blend_if_row(QVBoxLayout* group, const QString& title,
                                                                               const QString& label,
                                                                               const QString& prefix,
                                                                               const QString& editor_name) {
    BlendIfRowWidgets row;
    auto* line = new QHBoxLayout();
    line->setSpacing(5);
    auto* title_label = new QLabel(label, blend_if_group_);
    title_label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    line->addWidget(title_label);
    line->addStretch(1);
    const auto spin = [this, &prefix, &title](const char* name, const char* accessible) {
        auto* s = new QSpinBox(blend_if_group_);
        s->setObjectName(prefix + QLatin1String(name));
        s->setRange(0, 255);
        s->setAccessibleName(tr_dialog(accessible).arg(title));
        configure_dialog_spinbox(s, 48);
        s->setFixedWidth(48);
        set_themed_style(*s, QStringLiteral("QSpinBox { background: @field_bg; border: 1px solid @field_inset_border; "
                                            "border-top-color: @field_bevel_top; border-radius: 2px; color: "
                                            "@text_bright; padding: 0 5px; }QSpinBox:disabled { background: "
                                            "@spinbox_disabled_bg; color: @spinbox_disabled_text; }"));
        return s;
    };
    row.black_low_spin = spin("BlackLowSpin", "%1 black transition start");
    row.black_high_spin = spin("BlackHighSpin", "%1 black transition end");
    row.white_low_spin = spin("WhiteLowSpin", "%1 white transition start");
    row.white_high_spin = spin("WhiteHighSpin", "%1 white transition end");
    auto* black = new QLabel(tr_dialog("Black:"), blend_if_group_);
    black->setBuddy(row.black_low_spin);
    line->addWidget(black);
    line->addWidget(row.black_low_spin);
    line->addWidget(new QLabel(tr_dialog("to"), blend_if_group_));
    line->addWidget(row.black_high_spin);
    line->addSpacing(14);
    auto* white = new QLabel(tr_dialog("White:"), blend_if_group_);
    white->setBuddy(row.white_low_spin);
    line->addWidget(white);
    line->addWidget(row.white_low_spin);
    line->addWidget(new QLabel(tr_dialog("to"), blend_if_group_));
    line->addWidget(row.white_high_spin);
    row.editor = new BlendIfRangeEditorWidget(blend_if_group_);
    row.editor->setObjectName(editor_name);
    const QString description = resolve_modifier_names(
        tr_dialog("Use Page Up or Page Down to select a handle, arrow keys to move it, and %ALT%-drag to split a "
                  "joined handle."));
    row.editor->set_accessibility_text(tr_dialog("%1 Blend If range").arg(title), description);
    row.editor->setToolTip(description);
    group->addLayout(line);
    group->addWidget(row.editor);
    return row;
}

// The clamp keeps the result a valid index for the four channels, whatever the entry's data is.
int LayerStyleDialogRun::blend_if_channel() const {
    return std::clamp(blend_if_channel_combo_->currentData().toInt(), 0, 3);
}

// Shows the thresholds and limits each box by its neighbours, which keeps black_low <= black_high
// <= white_low <= white_high. With 10, 40, 200 and 255 the second box takes 10 to 200. The ranges
// are opened to 0 to 255 first, because new values outside the old limits would be clamped.
void LayerStyleDialogRun::show_blend_if_thresholds(BlendIfRowWidgets& row, BlendIfThresholds t) {
    QSpinBox* spins[] = {row.black_low_spin, row.black_high_spin, row.white_low_spin, row.white_high_spin};
    bool blocked[4];
    for (int i = 0; i < 4; ++i) {
        // The former state is kept and put back at the end, so a box that was already blocked
        // stays blocked.
        blocked[i] = spins[i]->blockSignals(true);
        spins[i]->setRange(0, 255);
    }
    row.black_low_spin->setValue(t.black_low);
    row.black_high_spin->setValue(t.black_high);
    row.white_low_spin->setValue(t.white_low);
    row.white_high_spin->setValue(t.white_high);
    row.black_low_spin->setRange(0, t.black_high);
    row.black_high_spin->setRange(t.black_low, t.white_low);
    row.white_low_spin->setRange(t.black_high, t.white_high);
    row.white_high_spin->setRange(t.white_low, 255);
    row.editor->set_thresholds(t);
    for (int i = 0; i < 4; ++i) {
        spins[i]->blockSignals(blocked[i]);
    }
}

// Brings both rows to the channel chosen in the combo. Blocking signals covers only the spin
// boxes; the range editor reports through a plain callback, and blend_if_syncing_ holds that one
// back.
void LayerStyleDialogRun::show_blend_if_channel() {
    blend_if_syncing_ = true;
    const int channel = blend_if_channel();
    blend_if_this_.editor->set_ramp_channel(static_cast<BlendIfChannel>(channel));
    blend_if_under_.editor->set_ramp_channel(static_cast<BlendIfChannel>(channel));
    const BlendIfChannelRanges& ranges = blend_if_.channels[static_cast<std::size_t>(channel)];
    show_blend_if_thresholds(blend_if_this_, ranges.this_layer);
    show_blend_if_thresholds(blend_if_under_, ranges.underlying_layer);
    blend_if_syncing_ = false;
}

// Connects editor and boxes in both directions. row is captured by reference, so it has to be one
// of the two member rows and not a temporary. target looks the channel up at each call, because
// the user can switch it between two edits.
void LayerStyleDialogRun::wire_blend_if_row(BlendIfRowWidgets& row, bool is_this_layer) {
    const auto target = [this, is_this_layer]() -> BlendIfThresholds& {
        BlendIfChannelRanges& ranges = blend_if_.channels[static_cast<std::size_t>(blend_if_channel())];
        return is_this_layer ? ranges.this_layer : ranges.underlying_layer;
    };
    // The thresholds are stored before the boxes are brought in line. final tells a finished drag
    // from one under way and becomes the immediate flag of the preview.
    row.editor->on_thresholds_changed = [this, &row, target](BlendIfThresholds t, bool final) {
        if (blend_if_syncing_) {
            return;
        }
        target() = t;
        blend_if_syncing_ = true;
        show_blend_if_thresholds(row, t);
        blend_if_syncing_ = false;
        settings_changed(final);
    };
    for (QSpinBox* spin : {row.black_low_spin, row.black_high_spin, row.white_low_spin, row.white_high_spin}) {
        QObject::connect(spin, &QSpinBox::valueChanged, dialog_.get(), [this, &row, target](int) {
            if (blend_if_syncing_) {
                return;
            }
            // Whichever box changed, all four are read and shown again, since the new value also
            // moves the limits of its neighbours. The values fit a byte because no box goes beyond
            // 0 to 255.
            const BlendIfThresholds t{static_cast<std::uint8_t>(row.black_low_spin->value()),
                                      static_cast<std::uint8_t>(row.black_high_spin->value()),
                                      static_cast<std::uint8_t>(row.white_low_spin->value()),
                                      static_cast<std::uint8_t>(row.white_high_spin->value())};
            target() = t;
            blend_if_syncing_ = true;
            show_blend_if_thresholds(row, t);
            blend_if_syncing_ = false;
            settings_changed(false);
        });
    }
}

// Starts again from default ranges and unlocks the controls. The flag travels with the settings,
// which lets the receiver tell a wish to replace the payload from defaults that merely stand in
// for it. The payload itself is not changed here.
void LayerStyleDialogRun::replace_unsupported_blend_if() {
    replace_blend_if_ = true;
    blend_if_ = LayerBlendIf{};
    blend_if_group_->setEnabled(true);
    blend_if_channel_row_->setEnabled(true);
    blend_if_label_->setEnabled(true);
    if (blend_if_replace_ != nullptr) {
        blend_if_replace_->setEnabled(false);
    }
    if (blend_if_warning_ != nullptr) {
        blend_if_warning_->setText(
            tr_dialog("The preserved Photoshop Blend If payload will be replaced with editable "
                      "RGB defaults when you choose OK."));
    }
    show_blend_if_channel();
    settings_changed(true);
}

// Needs build to have run, since it uses the dialog and its cap. Cancel returns nothing. OK
// returns the settings read from the widgets, which include values not yet delivered to the
// preview, and with a context a copy of the recorded edits.
std::optional<LayerStyleSettings> LayerStyleDialogRun::run() {
    QDialog& dialog = *dialog_;
    const auto started = std::chrono::steady_clock::now();
    const int result = run_non_modal_dialog(dialog);
    const QSize last = cap_->last_size;
    // cap_ notes the size it gave the dialog, so a difference means that the user resized it, and
    // only then is the size stored. That happens after Cancel as well. A negative size means that
    // the dialog was never shown.
    if (last.width() >= 0 && last.height() >= 0 && dialog.size() != last) {
        set_stored_layer_style_dialog_size(dialog.size());
    }
    log_ui_profile("layer_style_dialog_exec", elapsed_ms_since(started));
    if (result != QDialog::Accepted) {
        return std::nullopt;
    }
    // Adopted again although the preview does it too: the accepted style must find its patterns
    // even if no preview went out after they were made.
    if (pattern_store_ != nullptr) {
        for (const PatternResource& pattern : pending_patterns_) {
            pattern_store_->adopt(pattern);
        }
    }
    LayerStyleSettings settings = current_settings(list_->currentItem());
    if (context_ != nullptr) {
        settings.edits = std::make_shared<const AppearanceEdits<LayerStyleSettings>>(*edits_);
    }
    return settings;
}

}  // namespace

// Mapped case by case and not by a cast, so the two enums need not have the same order. A number
// outside the enum gives none.
LayerStyleEffectKind layer_style_effect_kind(LayerStyleEffect effect) noexcept {
    switch (effect) {
        case LayerStyleEffect::bevel_emboss: return LayerStyleEffectKind::bevel_emboss;
        case LayerStyleEffect::stroke: return LayerStyleEffectKind::stroke;
        case LayerStyleEffect::inner_shadow: return LayerStyleEffectKind::inner_shadow;
        case LayerStyleEffect::inner_glow: return LayerStyleEffectKind::inner_glow;
        case LayerStyleEffect::satin: return LayerStyleEffectKind::satin;
        case LayerStyleEffect::color_overlay: return LayerStyleEffectKind::color_overlay;
        case LayerStyleEffect::gradient_overlay: return LayerStyleEffectKind::gradient_overlay;
        case LayerStyleEffect::pattern_overlay: return LayerStyleEffectKind::pattern_overlay;
        case LayerStyleEffect::outer_glow: return LayerStyleEffectKind::outer_glow;
        case LayerStyleEffect::drop_shadow: return LayerStyleEffectKind::drop_shadow;
    }
    return LayerStyleEffectKind::none;
}

// The stem of the keys under which an instance is recorded: a stroke with index 1 gives strokes.1.
// Contour and Texture belong to bevel 0 whatever the index. A negative index counts as 0, and a
// kind without a list gives an empty string.
std::string effect_property_prefix(LayerStyleEffectKind kind, int index) {
    if (kind == LayerStyleEffectKind::bevel_contour) {
        return "bevels.0.contour";
    }
    if (kind == LayerStyleEffectKind::bevel_texture) {
        return "bevels.0.texture";
    }
    const std::string name = list_name(kind);
    if (name.empty()) {
        return {};
    }
    return name + "." + std::to_string(std::max(index, 0));
}

// The first instance keeps the bare name, and the second gets a 2, so the numbers count from one.
// Names of single effects thus stay the same when further instances are added.
QString numbered_object_name(const QString& base, int index) {
    return index <= 0 ? base : base + QString::number(index + 1);
}

// Null for kinds without a list of several instances, which includes the bevel with its Contour
// and Texture. Callers take that to mean that nothing can be added or removed.
const EffectVectorOps* effect_vector_ops_for_kind(LayerStyleEffectKind kind) noexcept {
    switch (kind) {
        case LayerStyleEffectKind::stroke: return ops_of<LayerStroke, &LayerStyle::strokes>();
        case LayerStyleEffectKind::inner_shadow: return ops_of<LayerInnerShadow, &LayerStyle::inner_shadows>();
        case LayerStyleEffectKind::inner_glow: return ops_of<LayerInnerGlow, &LayerStyle::inner_glows>();
        case LayerStyleEffectKind::satin: return ops_of<LayerSatin, &LayerStyle::satins>();
        case LayerStyleEffectKind::color_overlay: return ops_of<LayerColorOverlay, &LayerStyle::color_overlays>();
        case LayerStyleEffectKind::gradient_overlay: return ops_of<LayerGradientFill, &LayerStyle::gradient_fills>();
        case LayerStyleEffectKind::outer_glow: return ops_of<LayerOuterGlow, &LayerStyle::outer_glows>();
        case LayerStyleEffectKind::drop_shadow: return ops_of<LayerDropShadow, &LayerStyle::drop_shadows>();
        case LayerStyleEffectKind::pattern_overlay:
            return ops_of<LayerPatternOverlay, &LayerStyle::pattern_overlays>();
        default: return nullptr;
    }
}

// A page that is not active reports no size. QStackedWidget goes by the largest of its pages, so
// without this a short page would scroll as far as the longest one.
// fit_options_stack_to_current_page sets the flag.
QSize LayerStyleSettingsPage::sizeHint() const { return active ? QWidget::sizeHint() : QSize(0, 0); }

QSize LayerStyleSettingsPage::minimumSizeHint() const {
    return active ? QWidget::minimumSizeHint() : QSize(0, 0);
}

int LayerStyleSettingsPage::heightForWidth(int width) const { return active ? QWidget::heightForWidth(width) : 0; }

// The stack owns the page. Page numbers are given out in the order of these calls, so the calls
// have to follow the order of the page enum.
QVBoxLayout* add_settings_page(QStackedWidget& stack, const QString& object_name) {
    auto* page = new LayerStyleSettingsPage(&stack);
    page->setObjectName(object_name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    stack.addWidget(page);
    return layout;
}

// Has to run after each change of the current page. Pages whose flag flips announce a new size,
// and the stack's own layout is invalidated because it still has the old one. Widgets of other
// types are left alone.
void fit_options_stack_to_current_page(QStackedWidget& stack) {
    for (int i = 0; i < stack.count(); ++i) {
        if (auto* page = dynamic_cast<LayerStyleSettingsPage*>(stack.widget(i))) {
            const bool active = i == stack.currentIndex();
            if (page->active != active) {
                page->active = active;
                page->updateGeometry();
            }
        }
    }
    if (stack.layout() != nullptr) {
        stack.layout()->invalidate();
    }
    stack.updateGeometry();
}

// Measures the inactive pages as well. The call is qualified with QWidget:: to go past the
// override that answers zero for them; widgets of another type are asked in the usual way. Width
// and height may come from different pages, and the stack's margins are added at the end.
QSize options_stack_full_minimum_size(const QStackedWidget& stack) {
    QSize largest(0, 0);
    for (int i = 0; i < stack.count(); ++i) {
        QWidget* page = stack.widget(i);
        QSize size;
        if (dynamic_cast<LayerStyleSettingsPage*>(page) != nullptr) {
            size = page->QWidget::minimumSizeHint().expandedTo(page->minimumSize());
        } else {
            size = page->minimumSizeHint();
        }
        largest = largest.expandedTo(size);
    }
    const QMargins margins = stack.contentsMargins();
    return {largest.width() + margins.left() + margins.right(), largest.height() + margins.top() + margins.bottom()};
}

// Gives the labels of all forms one common width, so the fields stay in line when the page
// changes. The minimum of an earlier call is reset before measuring, so the function can be called
// repeatedly, as build does. Rows without a label widget are skipped.
void align_page_label_columns(QWidget& widget) {
    std::vector<QWidget*> labels;
    int widest = 0;
    for (QFormLayout* form : widget.findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            QWidget* label = item != nullptr ? item->widget() : nullptr;
            if (label == nullptr) {
                continue;
            }
            label->setMinimumWidth(0);
            labels.push_back(label);
            widest = std::max(widest, label->sizeHint().width());
        }
    }
    for (QWidget* label : labels) {
        label->setMinimumWidth(widest);
    }
}

// The scroll area owns the object. The limits are plain members that first_sizing fills in before
// it calls sync for the first time.
OptionsPaneScreenCap::OptionsPaneScreenCap(QDialog* dialog_in, QScrollArea* scroll_in, QStackedWidget* stack_in)
    : QObject(scroll_in), dialog(dialog_in), scroll(scroll_in), stack(stack_in) {}

// Sets the scroll area's minimum from the present size of the pages. Once the dialog has been
// shown it also lets the dialog grow when the pages got taller, for instance after rows became
// visible.
void OptionsPaneScreenCap::sync() {
    const QSize full = options_stack_full_minimum_size(*stack);
    if (ready) {
        const int previous = last_stack_height;
        last_stack_height = full.height();
        const int viewport = scroll->viewport()->height();
        // The dialog grows only if the old contents fitted into the viewport; where the user
        // already had to scroll, the size is left as chosen. With contents going from 500 to 560
        // in a viewport of 520 the dialog becomes 40 taller.
        if (dialog->isVisible() && full.height() > previous && viewport >= previous) {
            const int need = full.height() - viewport;
            if (need > 0) {
                int height = dialog->height() + need;
                if (screen_width > 0 && max_dialog_height > 0) {
                    // The outer max keeps a dialog that is already taller than the limit from
                    // being shrunk by an attempt to grow it.
                    height = std::max(dialog->height(), std::min(height, max_dialog_height));
                }
                dialog->resize(dialog->width(), height);
                // Noted so that run does not take this growth for a resize by the user.
                last_size = dialog->size();
            }
        }
    }
    QSize minimum;
    // If the pages may be taller than the pane, the width of the vertical scroll bar is added, so
    // that it does not cover the controls. After the first show the height falls to 120 at most,
    // which lets the user make the dialog small; before it, the height from first_sizing holds.
    if (ready || min_scroll_height < full.height()) {
        minimum = QSize(full.width() + scroll->verticalScrollBar()->sizeHint().width(),
                        ready ? std::min(full.height(), 120) : min_scroll_height);
    } else {
        minimum = full;
    }
    if (max_scroll_width > 0) {
        minimum.setWidth(std::min(minimum.width(), max_scroll_width));
    }
    // Set only if it differs, as a new minimum starts another layout pass, and that can lead back
    // here through eventFilter.
    if (scroll->minimumSize() != minimum) {
        scroll->setMinimumSize(minimum);
    }
}

// Marks the hints on the way from the scroll area up to the dialog as stale and runs the layout at
// once. The callers read the dialog's minimum size right afterwards and would otherwise get the
// old one.
void OptionsPaneScreenCap::refresh_dialog_minimum() {
    for (QWidget* widget = scroll; widget != nullptr && widget != dialog; widget = widget->parentWidget()) {
        widget->updateGeometry();
    }
    invalidate_layouts(*dialog);
    if (dialog->layout() != nullptr) {
        dialog->layout()->activate();
    }
}

// A layout request of the stack means that its pages may have a new size. The first show of the
// dialog settles the final size in fixed order: fit to the screen, make room for the scroll bar,
// then restore the size the user left. Events are only watched and go on to their receiver.
bool OptionsPaneScreenCap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stack && event->type() == QEvent::LayoutRequest) {
        sync();
    } else if (watched == dialog && event->type() == QEvent::Show && !shown) {
        shown = true;
        QLayout* layout = dialog->layout();
        if (screen_width > 0 && max_dialog_height > 0 && layout != nullptr) {
            layout->activate();
            const int target = preferred_height > 0 ? std::min(preferred_height, max_dialog_height)
                                                    : max_dialog_height;
            // Measured again, because fonts and styles are final only now. What is too high comes
            // off the scroll area's minimum, what is too wide comes off its width and allows a
            // horizontal bar; both stop at 120. The dialog itself is resized last, when its
            // minimum has been lowered.
            const int excess_height = dialog->height() - target;
            const int excess_width = dialog->width() - screen_width;
            if (excess_height > 0 || excess_width > 0) {
                if (excess_height > 0) {
                    min_scroll_height =
                        std::max(120, std::min(scroll->minimumHeight() - excess_height, min_scroll_height));
                }
                if (excess_width > 0) {
                    max_scroll_width = std::max(120, scroll->minimumWidth() - excess_width);
                    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                }
                sync();
                refresh_dialog_minimum();
                dialog->resize(excess_width > 0 ? std::max(dialog->minimumWidth(), screen_width) : dialog->width(),
                               excess_height > 0 ? std::max(dialog->minimumHeight(), target) : dialog->height());
            }
        }
        if (layout != nullptr) {
            const QSize full = options_stack_full_minimum_size(*stack);
            last_stack_height = full.height();
            if (screen_width > 0 && max_dialog_height > 0 && max_scroll_width == 0) {
                // Room for the vertical scroll bar beside the widest page. If the screen does not
                // have it, the pane's width is capped and the horizontal bar allowed. A cap set by
                // the step before is not worked out again.
                const int need = scroll->verticalScrollBar()->sizeHint().width() + full.width() -
                                 scroll->minimumWidth();
                const int room = std::max(0, screen_width - dialog->minimumSizeHint().width());
                if (need > room) {
                    max_scroll_width = std::max(120, room + scroll->minimumWidth());
                    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                }
            }
            // From here on sync uses the low minimum height and may let the dialog grow.
            // last_stack_height has been set just before, so the sync below sees no growth yet.
            ready = true;
            if (styles_views) {
                // Lowers the minimum height of the style views, if it is above the limit, so that
                // the pane not on show does not keep the dialog tall.
                styles_views->setMinimumHeight(std::min(styles_views_max_min_height, styles_views->minimumHeight()));
            }
            sync();
            refresh_dialog_minimum();
            // Cut to the screen first and raised to the dialog's minimum second, so the minimum
            // wins if the two conflict. It has to come after refresh_dialog_minimum, which lowers
            // that minimum. A negative stored size means that there is none.
            if (stored_size.width() >= 0 && stored_size.height() >= 0) {
                QSize size = stored_size;
                if (screen_width > 0 && max_dialog_height > 0) {
                    size = size.boundedTo(QSize(screen_width, max_dialog_height));
                }
                size = size.expandedTo(dialog->minimumSizeHint());
                dialog->resize(size);
            }
        }
        // What run compares with in the end to find out whether the user resized the dialog.
        last_size = dialog->size();
    }
    return QObject::eventFilter(watched, event);
}

std::optional<LayerStyleSettings> request_layer_style_settings(
    QWidget* parent, const Layer& layer, const std::function<void(const LayerStyleSettings&)>& preview,
    PatternStore* pattern_store, PatternLibrary* pattern_library, StyleLibrary* style_library,
    const std::function<void(const QString&, const PixelBuffer&)>& open_pattern_as_image,
    GradientLibrary* gradient_library, RgbColor foreground, RgbColor background,
    const AppearanceDialogContext<LayerStyleSettings>* context, BitDepth bit_depth,
    std::optional<LayerStyleEffect> start_effect, unsigned long start_instance, bool enable_start_effect,
    ContourLibrary* contour_library, GlobalLight global_light, LayerStyleStartPage start_page) {
    // An agent's run gets nothing, and nothing is built or stored for it.
    if (const UnattendedAutomation* automation = unattended_automation_of(parent);
        automation != nullptr && automation->unattended_automation()) {
        return std::nullopt;
    }
    // The run object lives on this stack frame and only borrows the layer, store, libraries and
    // context, so they are needed until the call returns. build shows nothing yet; run opens the
    // dialog and waits for OK or Cancel.
    LayerStyleDialogRun run(parent, layer, preview, pattern_store, pattern_library, context, gradient_library,
                            foreground, background, bit_depth, contour_library, style_library, open_pattern_as_image);
    run.build(global_light, start_effect, start_instance, enable_start_effect, start_page);
    return run.run();
}

}  // namespace velmor::ui

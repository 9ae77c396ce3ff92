/*
 * Builds the rows shown under a layer's main row: a header and one row per smart filter, then a
 * header and one row per layer effect, and the texts that name a filter and its settings.
 * add_layer_sub_rows packs pointers and the indent into a context, and two builders create the
 * widgets from it. What a lock or the renderer refuses is worked out at build time and fixed in
 * the controls' states and tooltips. Clicks come later, so handlers hold copies of the layer id,
 * indexes and callbacks and post them to the event loop.
 */
#include "ui/panels/layer_sub_rows_p.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/layers/layer_content.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/panels/layer_row_decorations_p.h"
#include "ui/panels/layer_thumbnails_p.h"
#include "ui/selection/selection_alpha.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Texts are looked up under the translation context "QObject", so the source strings passed here
// have to be catalogued there; a text without a translation comes back unchanged.
QString tr_object(const char* text) { return QCoreApplication::translate("QObject", text); }

// The @ names are not style sheet syntax, so this string has to go through set_themed_style and
// cannot be given to setStyleSheet as it is. The 20 pixel limits match the fixed size the buttons
// set themselves.
const QString kButtonStyle = QStringLiteral(
    "QToolButton { background: transparent; border: 1px solid transparent; border-radius: 3px; padding: 0; "
    "min-width: 20px; max-width: 20px; min-height: 20px; max-height: 20px; } "
    "QToolButton:hover { background: @layer_button_hover_bg; border-color: @layer_button_hover_border; } "
    "QToolButton:disabled { background: transparent; border-color: transparent; }");

// Runs the callback on the next turn, dropped with the list.
template <typename Callback, typename... Args>
void post_callback(QObject* context, const Callback& callback, Args... args) {
    // The inputs may leave a callback unset, and calling an empty std::function throws.
    if (!callback) {
        return;
    }
    // The lambda holds its own copies of the callback and its arguments, so neither the row nor
    // the inputs have to live until it runs. Waiting a turn also lets the button finish its signal
    // before the callback can cause the row to be rebuilt.
    QTimer::singleShot(0, context, [callback, args...] { callback(args...); });
}

void filter_by_list(QWidget* widget, LayerListWidget* list) {
    // Without a layer list there is nobody to watch the parts, and they handle their events
    // unfiltered.
    if (list != nullptr) {
        widget->installEventFilter(list);
    }
}

// Two decimals without trailing zeros: 2.50 is "2.5", 3.00 is "3".
QString short_number(double value) {
    // Rounds first and trims afterwards, so 0.256 gives "0.26". The point is looked for before
    // trimming because infinity and NaN print without one.
    QString text = QString::number(value, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    // A value such as -0.001 rounds to "-0.00" and is trimmed to "-0", so the sign is dropped
    // here.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Six significant digits without trailing zeros: 150 reads "150" and 12.5 reads "12.5", while a
// million turns to exponent form, "1e+06".
QString general_number(double value) { return QString::number(value, 'g', 6); }

QString integer(std::int32_t value) { return QString::number(value); }

// Shared by the filter on its own and by the same filter inside a Filter Gallery entry, so both
// read alike.
QString plastic_wrap_suffix(const PlasticWrapSmartFilter& wrap) {
    return tr_object(" (Highlight %1, Detail %2, Smoothness %3)")
        .arg(integer(wrap.highlight_strength), integer(wrap.detail), integer(wrap.smoothness));
}

QString table_value_text(const SmartFilterTableField& field, const SmartFilterTableValue& value) {
    // The type held by the value picks the format, not the field: whole numbers in full, doubles
    // to two decimals, flags as On or Off. A stored key is turned into its option's translated
    // label.
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return integer(*number);
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return short_number(*number);
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? tr_object("On") : tr_object("Off");
    }
    if (const auto* key = std::get_if<std::string>(&value)) {
        for (const SmartFilterTableOption& option : field.options) {
            if (option.key != nullptr && *key == option.key) {
                return translate_data_text(option.label);
            }
        }
        // A key that matches no option gives an empty text, which the tooltip builder takes as a
        // sign to leave the field out.
        return {};
    }
    return {};
}

}  // namespace

// The menu name stands in when the table row has no display name of its own.
QString table_smart_filter_display_name(const SmartFilterTableRow& table_row) {
    return translate_data_text(table_row.display_name != nullptr ? table_row.display_name : table_row.menu_name);
}

QString table_smart_filter_tooltip_details(const SmartFilterTableRow& table_row, const TableSmartFilter& settings) {
    QStringList items;
    // Fields and values are paired by position, so when the two lists differ in length they are
    // read just as far as both go.
    const std::size_t count = std::min(table_row.fields.size(), settings.values.size());
    for (std::size_t index = 0; index < count; ++index) {
        const SmartFilterTableField& field = table_row.fields[index];
        const QString value = table_value_text(field, settings.values[index]);
        if (value.isEmpty()) {
            continue;
        }
        // The suffix is joined to the value without a space, so a unit that needs one has to carry
        // it: label "Radius", value 2.5 and suffix " px" give "Radius 2.5 px".
        items << QStringLiteral("%1 %2%3").arg(translate_data_text(field.label), value,
                                               field.suffix != nullptr ? translate_data_text(field.suffix) : QString());
    }
    // The result starts with a space because it is appended straight to the name; with no field to
    // show it is empty rather than a pair of brackets.
    return items.isEmpty() ? QString() : QStringLiteral(" (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Compares the plain number with the kinds in the list. A kind that is not there gives an empty
// text, which smart_filter_entry_texts uses to move on to the entry's stored name.
QString parameterless_smart_filter_display_name(std::uint32_t kind) {
    for (const ParameterlessSmartFilter& row : kParameterlessSmartFilters) {
        if (static_cast<std::uint32_t>(row.kind) == kind) {
            return translate_data_text(row.name);
        }
    }
    return {};
}

// Finds the texts in stages: kinds with a case of their own, then the filter table, the schemas,
// three special kinds and the parameterless list, ending with the name stored in the entry. The
// first stage that returns wins, so the order matters for a kind known to several. Kind and
// settings are separate fields, so std::get_if checks the held type before it is read, and on a
// mismatch the switch falls back to the bare name.
SmartFilterEntryTexts smart_filter_entry_texts(const SmartFilterEntry& entry) {
    const SmartFilterSettings& settings = entry.settings;
    // The suffix arrives translated and filled in, while the name is translated here; without a
    // suffix, name and description are equal.
    const auto named = [](const char* name, const QString& suffix = {}) {
        const QString text = tr_object(name);
        return SmartFilterEntryTexts{text, text + suffix};
    };
    switch (entry.kind) {
    case SmartFilterKind::gaussian_blur:
        if (const auto* s = std::get_if<GaussianBlurSmartFilter>(&settings)) {
            return named("Gaussian Blur", tr_object(" (%1 px)").arg(short_number(s->radius)));
        }
        return named("Gaussian Blur");
    case SmartFilterKind::high_pass:
        if (const auto* s = std::get_if<HighPassSmartFilter>(&settings)) {
            return named("High Pass", tr_object(" (%1 px)").arg(short_number(s->radius)));
        }
        return named("High Pass");
    case SmartFilterKind::median:
        if (const auto* s = std::get_if<MedianSmartFilter>(&settings)) {
            return named("Median", tr_object(" (%1 px)").arg(short_number(s->radius)));
        }
        return named("Median");
    case SmartFilterKind::dust_and_scratches:
        if (const auto* s = std::get_if<DustAndScratchesSmartFilter>(&settings)) {
            return named("Dust & Scratches",
                         tr_object(" (Radius %1 px, Threshold %2)").arg(integer(s->radius), integer(s->threshold)));
        }
        return named("Dust & Scratches");
    case SmartFilterKind::surface_blur:
        if (const auto* s = std::get_if<SurfaceBlurSmartFilter>(&settings)) {
            return named("Surface Blur", tr_object(" (Radius %1 px, Threshold %2)")
                                             .arg(short_number(s->radius), integer(s->threshold)));
        }
        return named("Surface Blur");
    case SmartFilterKind::unsharp_mask:
        if (const auto* s = std::get_if<UnsharpMaskSmartFilter>(&settings)) {
            // In %1% the placeholder is followed by a literal percent sign: amount 150, radius 1.5
            // and threshold 0 read " (Amount 150%, Radius 1.5 px, Threshold 0)". Passing the
            // values in one arg call keeps a value's own text from being taken for a placeholder.
            return named("Unsharp Mask", tr_object(" (Amount %1%, Radius %2 px, Threshold %3)")
                                             .arg(general_number(s->amount), short_number(s->radius),
                                                  integer(s->threshold)));
        }
        return named("Unsharp Mask");
    case SmartFilterKind::motion_blur:
        if (const auto* s = std::get_if<MotionBlurSmartFilter>(&settings)) {
            return named("Motion Blur", tr_object(" (Angle %1 degrees, Distance %2 px)")
                                            .arg(integer(s->angle), integer(s->distance)));
        }
        return named("Motion Blur");
    case SmartFilterKind::plastic_wrap:
        if (const auto* s = std::get_if<PlasticWrapSmartFilter>(&settings)) {
            return named("Plastic Wrap", plastic_wrap_suffix(*s));
        }
        return named("Plastic Wrap");
    case SmartFilterKind::mosaic:
        if (const auto* s = std::get_if<MosaicSmartFilter>(&settings)) {
            return named("Mosaic", tr_object(" (Cell Size %1 px)").arg(integer(s->cell_size)));
        }
        return named("Mosaic");
    case SmartFilterKind::emboss:
        if (const auto* s = std::get_if<EmbossSmartFilter>(&settings)) {
            return named("Emboss", tr_object(" (Angle %1 degrees, Height %2 px, Amount %3%)")
                                       .arg(integer(s->angle), integer(s->height), integer(s->amount)));
        }
        return named("Emboss");
    case SmartFilterKind::box_blur:
        if (const auto* s = std::get_if<BoxBlurSmartFilter>(&settings)) {
            return named("Box Blur", tr_object(" (%1 px)").arg(short_number(s->radius)));
        }
        return named("Box Blur");
    case SmartFilterKind::radial_blur:
        if (const auto* s = std::get_if<RadialBlurSmartFilter>(&settings)) {
            // Quality 0 is Draft and 1 is Good; any other number reads as Best.
            const QString quality = s->quality == 0   ? tr_object("Draft")
                                    : s->quality == 1 ? tr_object("Good")
                                                      : tr_object("Best");
            // Zoom and Spin have a whole phrase each, so a translation can order the words freely.
            const char* text = s->zoom ? " (Amount %1, Zoom, %2 quality)" : " (Amount %1, Spin, %2 quality)";
            return named("Radial Blur", tr_object(text).arg(integer(s->amount), quality));
        }
        return named("Radial Blur");
    case SmartFilterKind::add_noise:
        if (const auto* s = std::get_if<AddNoiseSmartFilter>(&settings)) {
            // The third placeholder follows the second directly because the monochromatic text
            // brings its own comma: 12.5, Gaussian and monochromatic give " (12.5%, Gaussian,
            // Monochromatic)", and otherwise nothing trails after the distribution.
            return named("Add Noise", tr_object(" (%1%, %2%3)")
                                          .arg(short_number(s->amount),
                                               s->gaussian ? tr_object("Gaussian") : tr_object("Uniform"),
                                               s->monochromatic ? tr_object(", Monochromatic") : QString()));
        }
        return named("Add Noise");
    // Kinds without a case above go on to the lookups below.
    default: break;
    }
    if (const SmartFilterTableRow* table_row = smart_filter_table_row(entry.kind)) {
        SmartFilterEntryTexts texts;
        texts.name = table_smart_filter_display_name(*table_row);
        texts.description = texts.name;
        // A table kind whose settings are of another type still gets its name, just without
        // details.
        if (const auto* values = std::get_if<TableSmartFilter>(&settings)) {
            texts.description += table_smart_filter_tooltip_details(*table_row, *values);
        }
        return texts;
    }
    if (const SmartFilterSchema* schema = find_smart_filter_schema(entry.kind)) {
        SmartFilterEntryTexts texts;
        texts.name = translate_data_text(schema->display_name);
        texts.description = texts.name;
        if (const auto* values = std::get_if<SchemaSmartFilter>(&settings)) {
            QStringList items;
            const std::size_t count = std::min(schema->field_count, values->values.size());
            for (std::size_t index = 0; index < count; ++index) {
                const SmartFilterField& field = schema->fields[index];
                // The field is skipped but its index is used up, so the fields after it keep their
                // pairing with the values.
                if (field.hidden != 0) {
                    continue;
                }
                const std::int32_t value = values->values[index];
                QString shown;
                // Schema values are read as whole numbers, and the field's type decides what the
                // number means: a flag, an index into the options or an amount with its suffix.
                switch (field.type) {
                case SmartFilterFieldType::toggle: shown = value != 0 ? tr_object("On") : tr_object("Off"); break;
                case SmartFilterFieldType::choice:
                    // The value serves as an array index, so it is checked on both sides before
                    // the options are read.
                    if (value >= 0 && static_cast<std::size_t>(value) < field.option_count) {
                        shown = translate_data_text(field.options[value].label);
                    }
                    break;
                case SmartFilterFieldType::integer:
                    shown = integer(value) + (field.suffix != nullptr ? translate_data_text(field.suffix) : QString());
                    break;
                default: break;
                }
                items << QStringLiteral("%1 %2").arg(translate_data_text(field.label), shown);
            }
            if (!items.isEmpty()) {
                texts.description += QStringLiteral(" (") + items.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
        }
        return texts;
    }
    if (entry.kind == SmartFilterKind::adjustment) {
        if (const auto* adjustment = std::get_if<AdjustmentSmartFilter>(&settings)) {
            // An adjustment lists no settings, so its name serves as the description too.
            const QString name = localized_adjustment_display_name(adjustment->kind);
            return {name, name};
        }
    }
    if (entry.kind == SmartFilterKind::filter_gallery) {
        if (const auto* gallery = std::get_if<FilterGallerySmartFilter>(&settings)) {
            SmartFilterEntryTexts texts{tr_object("Filter Gallery"), tr_object("Filter Gallery")};
            for (const FilterGalleryEffect& effect : gallery->effects) {
                // Effects other than Plastic Wrap are passed over, so the description may stay the
                // bare gallery name. Listed ones start a new line each, in the order of the
                // gallery.
                if (const auto* wrap = std::get_if<PlasticWrapSmartFilter>(&effect.parameters)) {
                    texts.description += QLatin1Char('\n') + tr_object("Plastic Wrap") + plastic_wrap_suffix(*wrap);
                }
            }
            return texts;
        }
    }
    if (entry.kind == SmartFilterKind::smart_sharpen) {
        if (const auto* sharpen = std::get_if<SmartSharpenSmartFilter>(&settings)) {
            return named("Smart Sharpen", tr_object(" (Amount %1%, Radius %2 px, Legacy)")
                                              .arg(general_number(sharpen->amount), short_number(sharpen->radius)));
        }
    }
    // Reached by kinds that nothing above returned for, including a special kind whose settings
    // are of another type. The name stored in the entry is shown untranslated, and an empty one
    // gives way to a fixed text.
    QString name = parameterless_smart_filter_display_name(static_cast<std::uint32_t>(entry.kind));
    if (name.isEmpty()) {
        name = entry.name.empty() ? tr_object("Unsupported Smart Filter") : QString::fromStdString(entry.name);
    }
    return {name, name};
}

namespace {

// The stack as it would be with `on`, one entry's flag flipped and one entry
// left out; each change optional.
bool stack_renders(const SmartFilterStack& stack, bool on, std::optional<std::size_t> flipped,
                   std::optional<std::size_t> removed) {
    // A linked mask is a part the renderer does not model.
    if (stack.editable != 1 || stack.mask.linked) {
        return false;
    }
    // The on argument stands for the stack's own switch and need not match stack.enabled, which
    // lets callers ask about a click before it happens. Take three enabled entries with an unknown
    // kind at index 1: with on true the answer is false, flipping or removing index 1 makes it
    // true, and flipping index 0 leaves it false. With on false nothing runs, so the unknown entry
    // is no obstacle.
    std::size_t count = 0;
    bool runs_unknown = false;
    for (std::size_t index = 0; index < stack.entries.size(); ++index) {
        // An empty optional equals no index, so nullopt means that no entry is left out; the flip
        // below works the same way.
        if (removed == index) {
            continue;
        }
        ++count;
        const SmartFilterEntry& entry = stack.entries[index];
        const bool enabled = flipped == index ? !entry.enabled : entry.enabled;
        runs_unknown = runs_unknown || (enabled && entry.kind == SmartFilterKind::unknown);
    }
    // An empty stack does not count as rendering, so a caller that asks about removing the last
    // entry has to handle that case itself.
    return count > 0 && !(on && runs_unknown);
}

// What the builders share while the sub-rows of one layer are made. It owns nothing, and inputs
// points at the caller's object, so a signal handler must copy what it needs instead of keeping
// the context.
struct SubRowContext {
    QWidget* row = nullptr;
    QVBoxLayout* layout = nullptr;
    LayerListWidget* list = nullptr;
    QWidget* parent = nullptr;
    const LayerRowInputs* inputs = nullptr;
    int left = 0;

    // Creates an empty sub-row as a child of row, appends it to the layout and hands back the
    // widget, through made, and the box to fill. The order of the calls is the order on screen.
    [[nodiscard]] QHBoxLayout* add(const char* name, int extra_indent, const QString& tooltip, QWidget** made) const {
        auto* sub_row = new QWidget(row);
        sub_row->setObjectName(QString::fromLatin1(name));
        sub_row->setFixedHeight(kLayerSubRowHeight);
        sub_row->setAutoFillBackground(false);
        if (!tooltip.isEmpty()) {
            sub_row->setToolTip(tooltip);
        }
        filter_by_list(sub_row, list);
        auto* box = new QHBoxLayout(sub_row);
        box->setSpacing(5);
        box->setContentsMargins(left + extra_indent, 1, 8, 1);
        layout->addWidget(sub_row);
        *made = sub_row;
        return box;
    }
};

struct EyeTexts {
    QString checked;
    QString unchecked;
};

QIcon sub_row_eye_icon(bool open, bool dimmed) {
    const ThemePalette& palette = theme();
    // Dimmed wins over open for the colour, while the glyph still tells open from closed.
    const QColor color = dimmed ? palette.text_disabled : open ? palette.layer_eye_on : palette.layer_eye_off;
    return simple_icon(open ? QStringLiteral("eye") : QStringLiteral("eyeOff"), color);
}

// Makes the eye without connecting it, so setting the first state posts nothing; connect_eye has
// to follow. The allowed flag picks between the state texts and the refusal, whereas hidden
// ancestors disable the eye without changing its tooltip. Pass the same dimmed value to
// connect_eye, or the first click changes the eye's colouring.
QToolButton* make_eye(QWidget* parent, const char* name, bool checked, const EyeTexts& texts, bool allowed,
                      const QString& not_allowed, bool dimmed, const SubRowContext& context) {
    auto* eye = new QToolButton(parent);
    eye->setObjectName(QString::fromLatin1(name));
    eye->setCheckable(true);
    eye->setChecked(checked);
    eye->setText(QString());
    eye->setIcon(sub_row_eye_icon(checked, dimmed));
    eye->setIconSize(QSize(16, 16));
    eye->setFixedSize(20, 20);
    eye->setFocusPolicy(Qt::NoFocus);
    set_themed_style(*eye, kButtonStyle);
    eye->setToolTip(allowed ? (checked ? texts.checked : texts.unchecked) : not_allowed);
    eye->setEnabled(allowed && context.inputs->ancestors_visible);
    filter_by_list(eye, context.list);
    return eye;
}

// Restyles the eye for its new state, then posts the change.
template <typename Post>
void connect_eye(QToolButton* eye, QWidget* row, EyeTexts texts, bool dimmed, Post post) {
    // The toggled signal also fires when code calls setChecked, so changing the state after this
    // point posts a change just as a click does. The texts are copied into the handler, and having
    // the row as receiver ends the connection when the row goes.
    QObject::connect(eye, &QToolButton::toggled, row, [eye, texts, dimmed, post](bool checked) {
        eye->setIcon(sub_row_eye_icon(checked, dimmed));
        eye->setToolTip(checked ? texts.checked : texts.unchecked);
        post(checked);
    });
}

// State, arrow and tooltip are set once from expanded, and the caller connects the click. The
// width of 12 is part of the entry rows' indent of 17, so the two have to change together.
QToolButton* make_disclosure(QWidget* parent, const char* name, bool expanded, const QString& collapse_tip,
                             const QString& expand_tip, const SubRowContext& context) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setChecked(expanded);
    button->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(12, 20);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(expanded ? collapse_tip : expand_tip);
    filter_by_list(button, context.list);
    return button;
}

// Tooltip, enabled state, list filter and click handler are left to the caller, as they depend on
// the entry.
QToolButton* make_edit_button(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(simple_icon(QStringLiteral("RN")));
    button->setIconSize(QSize(15, 15));
    button->setFixedSize(20, 20);
    button->setFocusPolicy(Qt::NoFocus);
    set_themed_style(*button, kButtonStyle);
    return button;
}

// Returns the button and, through menu, its menu, which is a child of the button and is deleted
// with it. The caller fills the menu and sets the button's tooltip and state.
QToolButton* make_more_button(QWidget* parent, const char* name, QMenu** menu) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("\u22ef"));
    QFont font = button->font();
    font.setWeight(QFont::Bold);
    // A font sized in pixels reports a point size of -1, so it takes this branch too and ends at
    // 11 points.
    if (font.pointSizeF() < 12.0) {
        font.setPointSize(11);
    }
    button->setFont(font);
    button->setFixedSize(20, 20);
    button->setFocusPolicy(Qt::NoFocus);
    set_themed_style(*button, kButtonStyle + QStringLiteral(" QToolButton::menu-indicator { image: none; width: 0px; }"));
    // InstantPopup opens the menu on the press, without triggering the button itself. Tooltips are
    // switched on for the menu because QMenu hides them by default, and a disabled action gives
    // its reason there.
    button->setPopupMode(QToolButton::InstantPopup);
    *menu = new QMenu(button);
    (*menu)->setToolTipsVisible(true);
    button->setMenu(*menu);
    return button;
}

LayerRowElidingLabel* make_label(QWidget* parent, const char* name, const QString& text, bool bold,
                                 const SubRowContext& context) {
    auto* label = new LayerRowElidingLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text keeps a name read from a filter entry from being taken for markup.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
    filter_by_list(label, context.list);
    return label;
}

// The shared mask in a box of 22: the document's extent (or the crop's),
// the mask's pixels placed at their origin, the default grey elsewhere.
QPixmap smart_filter_mask_pixmap(const Layer& layer, const SmartFilterMask& mask, QSize document_size,
                                 const std::optional<Rect>& crop) {
    // The extent is the area the thumbnail covers, and dx and dy say where the mask's first pixel
    // lies inside it. With a crop starting at x 40 and a mask at x 100, dx is 60.
    int extent_w = 0;
    int extent_h = 0;
    int dx = 0;
    int dy = 0;
    const bool coverage = is_coverage_buffer(mask.pixels);
    if (document_size.width() > 0 && document_size.height() > 0) {
        if (crop.has_value() && !crop->empty()) {
            extent_w = crop->width;
            extent_h = crop->height;
            dx = mask.bounds.x - crop->x;
            dy = mask.bounds.y - crop->y;
        } else {
            extent_w = document_size.width();
            extent_h = document_size.height();
            dx = mask.bounds.x;
            dy = mask.bounds.y;
        }
    } else if (coverage) {
        // Without a document size there is no common frame, so the mask fills the thumbnail from
        // its own origin. The layer's pixels or bounds give the shape when the mask holds no
        // coverage.
        extent_w = mask.pixels.width();
        extent_h = mask.pixels.height();
    } else if (!layer.pixels().empty()) {
        extent_w = layer.pixels().width();
        extent_h = layer.pixels().height();
    } else {
        extent_w = layer.bounds().width;
        extent_h = layer.bounds().height;
    }
    int width = 22;
    int height = 22;
    // Scales the longer side to 22 and rounds the other to the nearest pixel: 800 by 600 gives
    // (600 * 22 + 400) / 800 = 17, so 22 by 17. A very flat extent such as 4000 by 50 would come
    // to 0 and is held at 1, since an image without height is a null image. An extent without area
    // keeps the full square.
    if (extent_w >= 1 && extent_h >= 1) {
        // A 64-bit value, like the products below, so that a long side times 22 cannot overflow an
        // int.
        const long long longest = std::max(extent_w, extent_h);
        width = static_cast<int>(std::max<long long>(1, (static_cast<long long>(extent_w) * 22 + longest / 2) / longest));
        height = static_cast<int>(std::max<long long>(1, (static_cast<long long>(extent_h) * 22 + longest / 2) / longest));
    }
    QImage image(width, height, QImage::Format_RGB32);
    // The outside value goes in first, so the loop below writes just the pixels the mask covers; a
    // mask without a coverage buffer shows this grey alone.
    image.fill(QColor(mask.outside_value, mask.outside_value, mask.outside_value));
    if (coverage) {
        for (int y = 0; y < height; ++y) {
            const int sy = static_cast<int>(static_cast<double>(y) / height * extent_h) - dy;
            if (sy < 0 || sy >= mask.pixels.height()) {
                continue;
            }
            for (int x = 0; x < width; ++x) {
                // Takes one source pixel without smoothing. With an extent of 800 over 22 columns
                // and dx 100, column 11 reads 400 - 100 = 300, while column 2 reads 72 - 100 =
                // -28, which is outside the mask and keeps the fill.
                const int sx = static_cast<int>(static_cast<double>(x) / width * extent_w) - dx;
                if (sx < 0 || sx >= mask.pixels.width()) {
                    continue;
                }
                const int grey = coverage8_at(mask.pixels, sx, sy);
                image.setPixel(x, y, qRgb(grey, grey, grey));
            }
        }
    }
    {
        // The inner scope ends the painter before the image is converted. Frame and cross are
        // drawn last so that the mask does not cover them.
        QPainter painter(&image);
        draw_thumbnail_frame(painter, image.size());
        if (!mask.enabled) {
            draw_thumbnail_disabled_cross(painter, image.size());
        }
    }
    return QPixmap::fromImage(image);
}

void add_smart_filter_rows(const SubRowContext& context, const Layer& layer, const SmartFilterStack& stack) {
    const LayerRowInputs& inputs = *context.inputs;
    QWidget* parent = context.parent;
    const std::uint64_t id = layer.id();
    // A lock inherited from above counts like the layer's own, so the flags are joined.
    const unsigned locks = inputs.inherited_lock_flags | layer_lock_flags(layer);
    const std::string reason = smart_object_lock_reason(layer);
    const bool image_lock = (locks & 2u) != 0;
    const bool modelled = stack.editable == 1;
    const bool unsupported_data = !modelled;
    // Two separate permissions: filters_editable governs settings, moving, duplicating and the
    // mask, while usable governs switching and deleting. They differ just in the lock reasons they
    // accept, so a new control has to pick the one that fits its action.
    const bool filters_editable = !unsupported_data && !image_lock && (reason.empty() || reason == "external");
    const bool usable = modelled && smart_object_lock_allows_smart_filter_edits(reason) && !image_lock;
    // One reason is given, the first that applies: locked pixels, then unsupported data, then the
    // object's own lock. The text is built even when nothing is refused, so it must be used behind
    // a check of the permissions above.
    const QString lock_message =
        image_lock ? tr_object("Layer pixels are locked.")
        : unsupported_data
            ? tr_object("This Smart Filter stack contains unsupported Photoshop data. Velmor preserves it unchanged, "
                        "so the controls are disabled.")
            : tr_object("This Smart Object is preview-locked. Its Smart Filters are preserved unchanged.");
    const QString row_tooltip = usable ? QString() : lock_message;
    const bool row_visible = inputs.ancestors_visible && layer.visible();
    const std::size_t count = stack.entries.size();

    QWidget* header = nullptr;
    QHBoxLayout* box = context.add("layerSmartFiltersRow", 0, row_tooltip, &header);
    QToolButton* disclosure =
        make_disclosure(header, "layerSmartFiltersDisclosureButton", inputs.smart_filters_expanded,
                        tr_object("Collapse the Smart Filter rows"), tr_object("Expand the Smart Filter rows"), context);
    QObject::connect(disclosure, &QToolButton::clicked, context.row,
                     [parent, id, callback = inputs.on_toggle_smart_filters_expanded] {
                         post_callback(parent, callback, id);
                     });
    box->addWidget(disclosure);

    // Tests the state a click would lead to. A running stack can thus be turned off although it
    // holds an unknown filter, while turning such a stack on is refused if that filter is enabled.
    const bool switch_allowed = usable && stack_renders(stack, !stack.enabled, std::nullopt, std::nullopt);
    const EyeTexts stack_texts{tr_object("Smart Filters visible. Click to hide."),
                               tr_object("Smart Filters hidden. Click to show.")};
    // Once the stack is usable, a refusal can come from the render test alone, so the message
    // speaks of that instead of a lock.
    QToolButton* stack_eye =
        make_eye(header, "layerSmartFiltersVisibilityButton", stack.enabled, stack_texts, switch_allowed,
                 usable ? smart_filter_unmodeled_show_message() : lock_message, false, context);
    connect_eye(stack_eye, context.row, stack_texts, false,
                [parent, id, callback = inputs.on_set_smart_filters_enabled](bool checked) {
                    post_callback(parent, callback, id, checked);
                });
    box->addWidget(stack_eye);

    LayerRowElidingLabel* title = make_label(header, "layerSmartFiltersLabel", tr_object("Smart Filters"), true, context);
    title->setEnabled(row_visible);
    box->addWidget(title, 1);

    // A mask without pixels gets no thumbnail, and the crop provider is not called for it.
    if (!stack.mask.pixels.empty()) {
        auto* thumbnail = new QLabel(header);
        thumbnail->setObjectName(QStringLiteral("layerSmartFilterMaskThumbnail"));
        thumbnail->setFixedSize(22, 22);
        thumbnail->setAlignment(Qt::AlignCenter);
        const std::optional<Rect> crop = inputs.thumbnail_crop ? inputs.thumbnail_crop(layer) : std::nullopt;
        thumbnail->setPixmap(smart_filter_mask_pixmap(layer, stack.mask, inputs.document_size, crop));
        // The tooltip has three cases: an editable mask, one that the caller calls editable but a
        // lock holds back, and one that can just be preserved. The modifier names are resolved
        // because the text carries placeholders for them.
        if (inputs.smart_filter_mask_editable && filters_editable) {
            thumbnail->setToolTip(resolve_modifier_names(
                tr_object("Shared Smart Filter mask. Click to edit it, %CTRL%-click to load it as a selection, "
                          "%ALT%-click to view it, or Shift-click to disable it.")));
        } else if (inputs.smart_filter_mask_editable) {
            thumbnail->setToolTip(lock_message);
        } else {
            thumbnail->setToolTip(tr_object("This Smart Filter mask can only be preserved, not edited"));
        }
        thumbnail->setProperty("layerTargetActive", inputs.smart_filter_mask_target_active);
        // Visibility counts here too, though it plays no part in choosing the tooltip.
        thumbnail->setEnabled(inputs.smart_filter_mask_editable && filters_editable && row_visible);
        filter_by_list(thumbnail, context.list);
        box->addWidget(thumbnail);
    }

    QMenu* stack_menu = nullptr;
    QToolButton* stack_more = make_more_button(header, "layerSmartFiltersMoreButton", &stack_menu);
    stack_more->setToolTip(usable ? tr_object("Smart Filters actions") : lock_message);
    stack_more->setEnabled(inputs.ancestors_visible && usable);
    // Text and handler both use the state at build time: a running stack offers Hide and posts
    // false. A click on the eye in between does not change what this action asks for.
    QAction* show_all = stack_menu->addAction(stack.enabled ? tr_object("Hide All Smart Filters")
                                                            : tr_object("Show All Smart Filters"));
    show_all->setObjectName(QStringLiteral("layerSmartFiltersVisibilityAction"));
    show_all->setEnabled(inputs.ancestors_visible && switch_allowed);
    // Given when rendering is the obstacle; under a lock the whole button is disabled and its own
    // tooltip says why.
    if (!switch_allowed && usable) {
        show_all->setToolTip(smart_filter_unmodeled_show_message());
    }
    QObject::connect(show_all, &QAction::triggered, context.row,
                     [parent, id, on = stack.enabled, callback = inputs.on_set_smart_filters_enabled] {
                         post_callback(parent, callback, id, !on);
                     });
    stack_menu->addSeparator();
    QAction* delete_all = stack_menu->addAction(tr_object("Delete All Smart Filters"));
    delete_all->setObjectName(QStringLiteral("layerSmartFiltersDeleteAction"));
    delete_all->setEnabled(inputs.ancestors_visible && usable);
    QObject::connect(delete_all, &QAction::triggered, context.row,
                     [parent, id, callback = inputs.on_delete_smart_filters] { post_callback(parent, callback, id); });
    filter_by_list(stack_more, context.list);
    box->addWidget(stack_more);

    // The header stays when the rows are collapsed, and layer_sub_row_count counts by the same
    // rule.
    if (!inputs.smart_filters_expanded) {
        return;
    }
    // The last filter to run is the top row.
    for (std::size_t index = count; index-- > 0;) {
        const SmartFilterEntry& entry = stack.entries[index];
        // The loop runs from count - 1 down to 0, so index is the entry's execution index and an
        // empty stack makes no rows. The property leads from a widget back to its entry; it is
        // stored as qulonglong, the type to read it back with.
        const QVariant execution_index = QVariant::fromValue<qulonglong>(index);
        QWidget* sub_row = nullptr;
        // The indent of 17 is the disclosure's width of 12 plus the box spacing of 5, which puts
        // these eyes right under the header's eye.
        QHBoxLayout* line = context.add("layerSmartFilterEntryRow", 17, row_tooltip, &sub_row);
        sub_row->setProperty("smartFilterExecutionIndex", execution_index);

        // Asks about the stack after a click on this eye. In a running start with one enabled
        // unknown filter, that filter can be turned off, but a known filter beside it cannot,
        // because the unknown one would still run.
        const bool toggle_allowed = usable && stack_renders(stack, stack.enabled, index, std::nullopt);
        // A sole entry needs its own test, since stack_renders rejects the empty stack its removal
        // leaves; otherwise the remaining entries have to render.
        const bool delete_allowed = usable && (count == 1 || stack_renders(stack, stack.enabled, std::nullopt, index));
        const EyeTexts entry_texts{tr_object("Smart Filter visible. Click to hide."),
                                   tr_object("Smart Filter hidden. Click to show.")};
        // Without a lock the message follows the direction of the click: turning off speaks of
        // what would be left running, turning on of what would be shown.
        const QString eye_refusal = !usable        ? lock_message
                                    : entry.enabled ? smart_filter_unmodeled_left_running_message()
                                                    : smart_filter_unmodeled_show_message();
        QToolButton* eye = make_eye(sub_row, "layerSmartFilterVisibilityButton", entry.enabled, entry_texts,
                                    toggle_allowed, eye_refusal, false, context);
        eye->setProperty("smartFilterExecutionIndex", execution_index);
        connect_eye(eye, context.row, entry_texts, false,
                    [parent, id, index, callback = inputs.on_set_smart_filter_enabled](bool checked) {
                        post_callback(parent, callback, id, index, checked);
                    });
        line->addWidget(eye);

        const SmartFilterEntryTexts texts = smart_filter_entry_texts(entry);
        LayerRowElidingLabel* label = make_label(sub_row, "layerSmartFilterEntryLabel", texts.name, false, context);
        // The name is greyed when something stops the filter from showing: a hidden ancestor or
        // layer, the stack's switch or its own.
        label->setEnabled(row_visible && entry.enabled && stack.enabled);
        // The label holds just the name; the settings go into the tooltip, unless a lock message
        // takes their place.
        label->setToolTip(usable ? tooltip_shown_as_typed(texts.description) : lock_message);
        label->setProperty("smartFilterExecutionIndex", execution_index);
        line->addWidget(label, 1);

        // An unknown kind can be neither edited nor duplicated, yet it may still be moved, since
        // the move actions below test filters_editable instead.
        const bool editable = entry.kind != SmartFilterKind::unknown && filters_editable;
        QToolButton* edit = make_edit_button(sub_row, "layerSmartFilterEditButton");
        if (editable) {
            edit->setToolTip(tr_object("Edit Smart Filter"));
        } else if (usable) {
            // Usable but not editable: either the kind is unknown, or the object's lock reason
            // permits switching but not changing settings.
            edit->setToolTip(entry.kind != SmartFilterKind::unknown ? smart_filter_unmodeled_stack_settings_message()
                                                                    : smart_filter_unmodeled_settings_message());
        } else {
            edit->setToolTip(lock_message);
        }
        edit->setEnabled(editable && inputs.ancestors_visible);
        edit->setProperty("smartFilterExecutionIndex", execution_index);
        filter_by_list(edit, context.list);
        QObject::connect(edit, &QToolButton::clicked, context.row,
                         [parent, id, index, callback = inputs.on_edit_smart_filter] {
                             post_callback(parent, callback, id, index);
                         });
        line->addWidget(edit);

        QMenu* menu = nullptr;
        QToolButton* more = make_more_button(sub_row, "layerSmartFilterMoreButton", &menu);
        // The menu opens when deleting or editing is possible, and its actions are then enabled
        // one by one. The edit permission alone is enough, so a filter that cannot be deleted can
        // still be moved.
        const bool more_enabled = delete_allowed || filters_editable;
        more->setToolTip(more_enabled ? tr_object("Smart Filter actions")
                         : usable     ? smart_filter_unmodeled_left_after_delete_message()
                                      : lock_message);
        more->setEnabled(more_enabled && inputs.ancestors_visible);
        more->setProperty("smartFilterExecutionIndex", execution_index);
        // Captures the loop's locals by reference, so it must not be kept beyond this pass; the
        // handlers connected below capture by value instead.
        const auto add_action = [&](const char* text, const char* name, bool enabled) {
            QAction* action = menu->addAction(tr_object(text));
            action->setObjectName(QString::fromLatin1(name));
            action->setEnabled(enabled);
            action->setProperty("smartFilterExecutionIndex", execution_index);
            return action;
        };
        QAction* duplicate =
            add_action("Duplicate Smart Filter", "layerSmartFilterDuplicateAction", editable && inputs.ancestors_visible);
        QObject::connect(duplicate, &QAction::triggered, context.row,
                         [parent, id, index, callback = inputs.on_duplicate_smart_filter] {
                             post_callback(parent, callback, id, index);
                         });
        // The top row has the highest index, so with three entries index 2 cannot go up and index
        // 0 cannot go down. Comparing index + 1 with count avoids subtracting from an unsigned
        // value.
        QAction* up = add_action("Move Smart Filter up", "layerSmartFilterMoveUpAction",
                                 inputs.ancestors_visible && filters_editable && index + 1 < count);
        QObject::connect(up, &QAction::triggered, context.row,
                         [parent, id, index, callback = inputs.on_move_smart_filter] {
                             post_callback(parent, callback, id, index, -1);
                         });
        QAction* down = add_action("Move Smart Filter down", "layerSmartFilterMoveDownAction",
                                   index > 0 && filters_editable && inputs.ancestors_visible);
        QObject::connect(down, &QAction::triggered, context.row,
                         [parent, id, index, callback = inputs.on_move_smart_filter] {
                             post_callback(parent, callback, id, index, 1);
                         });
        menu->addSeparator();
        QAction* remove =
            add_action("Delete Smart Filter", "layerSmartFilterDeleteAction", inputs.ancestors_visible && delete_allowed);
        // Set just when rendering is the obstacle; a locked stack already has its reason in the
        // row's tooltip.
        if (!delete_allowed && usable) {
            remove->setToolTip(smart_filter_unmodeled_left_after_delete_message());
        }
        QObject::connect(remove, &QAction::triggered, context.row,
                         [parent, id, index, callback = inputs.on_delete_smart_filter] {
                             post_callback(parent, callback, id, index);
                         });
        filter_by_list(more, context.list);
        line->addWidget(more);
    }
}

// Adds the header and, when expanded, one row per effect in the order given. The caller passes a
// non-empty list, so the header does not stand over nothing.
void add_effect_rows(const SubRowContext& context, const Layer& layer, const std::vector<LayerEffectRow>& effects) {
    const LayerRowInputs& inputs = *context.inputs;
    QWidget* parent = context.parent;
    const std::uint64_t id = layer.id();
    const unsigned locks = inputs.inherited_lock_flags | layer_lock_flags(layer);
    // The three lowest lock bits must be set together, whether on the layer or inherited: own
    // flags 5 and inherited 2 give 7 and lock the styles, while 5 alone leaves them editable.
    const bool fully_locked = (locks & 7u) == 7u;
    const QString lock_message = tr_object("The layer is locked, so its layer styles cannot be changed here.");
    const QString row_tooltip = fully_locked ? lock_message : QString();
    const bool styles_visible = layer.layer_style().effects_visible;
    const bool row_visible = inputs.ancestors_visible && layer.visible();

    QWidget* header = nullptr;
    QHBoxLayout* box = context.add("layerEffectsRow", 0, row_tooltip, &header);
    QToolButton* disclosure =
        make_disclosure(header, "layerEffectsDisclosureButton", inputs.effects_expanded,
                        tr_object("Collapse the layer style rows"), tr_object("Expand the layer style rows"), context);
    QObject::connect(disclosure, &QToolButton::clicked, context.row,
                     [parent, id, callback = inputs.on_toggle_effects_expanded] { post_callback(parent, callback, id); });
    box->addWidget(disclosure);
    const EyeTexts styles_texts{tr_object("Layer styles visible. Click to hide them all."),
                                tr_object("Layer styles hidden. Click to show them.")};
    // Effects need no render test as the filters do; the full lock and hidden ancestors are what
    // disable their eyes.
    QToolButton* styles_eye = make_eye(header, "layerEffectsVisibilityButton", styles_visible, styles_texts,
                                       !fully_locked, lock_message, false, context);
    connect_eye(styles_eye, context.row, styles_texts, false,
                [parent, id, callback = inputs.on_set_effects_visible](bool checked) {
                    post_callback(parent, callback, id, checked);
                });
    box->addWidget(styles_eye);
    auto* icon = new IconMark(simple_icon(QStringLiteral("badge-fx")), QSize(16, 16), header);
    icon->setObjectName(QStringLiteral("layerEffectsIcon"));
    // Icon and title grey out with the styles switch, but the eye does not, so the styles can be
    // shown again from here.
    icon->setEnabled(row_visible && styles_visible);
    box->addWidget(icon);
    LayerRowElidingLabel* title = make_label(header, "layerEffectsLabel", tr_object("Layer Styles"), true, context);
    title->setEnabled(row_visible && styles_visible);
    box->addWidget(title, 1);

    if (!inputs.effects_expanded) {
        return;
    }
    const EyeTexts shown_texts{tr_object("Effect visible. Click to hide."), tr_object("Effect hidden. Click to show.")};
    // An effect's own switch still works while the styles as a whole are hidden, so these texts
    // tell the two switches apart.
    const EyeTexts hidden_texts{tr_object("Effect on, but the layer styles are hidden. Click to turn it off."),
                                tr_object("Effect off, and the layer styles are hidden. Click to turn it on.")};
    for (const LayerEffectRow& effect : effects) {
        QWidget* sub_row = nullptr;
        QHBoxLayout* line = context.add("layerEffectEntryRow", 17, row_tooltip, &sub_row);
        // Kind and index belong together: two effects of one kind differ just in the index.
        sub_row->setProperty("layerEffectKind", static_cast<int>(effect.effect));
        sub_row->setProperty("layerEffectIndex", QVariant::fromValue<qulonglong>(effect.index));
        // A reference will do, because connect_eye copies the texts into its handler.
        const EyeTexts& texts = styles_visible ? shown_texts : hidden_texts;
        QToolButton* eye = make_eye(sub_row, "layerEffectVisibilityButton", effect.enabled, texts, !fully_locked,
                                    lock_message, !styles_visible, context);
        eye->setProperty("layerEffectEyeDimmed", !styles_visible);
        // Kind and index are copied out of the effect because the vector that holds it ends with
        // add_layer_sub_rows, before a click can arrive.
        connect_eye(eye, context.row, texts, !styles_visible,
                    [parent, id, kind = effect.effect, index = static_cast<std::size_t>(effect.index),
                     callback = inputs.on_set_effect_enabled](bool checked) {
                        post_callback(parent, callback, id, kind, index, checked);
                    });
        line->addWidget(eye);
        // Used for the icon and the label; the eye and the edit button do not depend on it, so an
        // effect that is not showing can still be turned on or edited.
        const bool entry_shown = row_visible && effect.enabled && styles_visible;
        auto* mark = new IconMark(layer_style_effect_menu_icon(effect.effect), QSize(16, 16), sub_row);
        mark->setObjectName(QStringLiteral("layerEffectEntryIcon"));
        mark->setEnabled(entry_shown);
        line->addWidget(mark);
        LayerRowElidingLabel* label =
            make_label(sub_row, "layerEffectEntryLabel", layer_effect_display_name(effect.effect), false, context);
        label->setEnabled(entry_shown);
        label->setToolTip(fully_locked
                              ? lock_message
                              : tr_object("Double-click to edit this effect in the Layer Style dialog; right-click for "
                                          "its menu."));
        line->addWidget(label, 1);
        QToolButton* edit = make_edit_button(sub_row, "layerEffectEditButton");
        edit->setToolTip(fully_locked ? lock_message : tr_object("Edit this effect in the Layer Style dialog"));
        edit->setEnabled(!fully_locked && inputs.ancestors_visible);
        filter_by_list(edit, context.list);
        QObject::connect(edit, &QToolButton::clicked, context.row,
                         [parent, id, kind = effect.effect, index = static_cast<std::size_t>(effect.index),
                          callback = inputs.on_edit_effect] { post_callback(parent, callback, id, kind, index); });
        line->addWidget(edit);
    }
}

}  // namespace

// Asks about the stack as it is stored, with no click assumed.
bool smart_filter_stack_would_render(const SmartFilterStack& stack) {
    return stack_renders(stack, stack.enabled, std::nullopt, std::nullopt);
}

// Has to agree with the rows that add_layer_sub_rows makes, so a change to one needs the same
// change in the other. An expanded stack of three filters and two collapsed effects give 4 + 1 =
// 5. A stack without entries still counts its header, whereas a layer without effects has none.
int layer_sub_row_count(const Layer& layer, bool effects_expanded, bool smart_filters_expanded) {
    int rows = 0;
    if (const SmartFilterStack* stack = layer.smart_filter_stack()) {
        rows += 1 + (smart_filters_expanded ? static_cast<int>(stack->entries.size()) : 0);
    }
    if (const std::size_t effects = layer_effect_rows(layer.layer_style()).size(); effects > 0) {
        rows += 1 + (effects_expanded ? static_cast<int>(effects) : 0);
    }
    return rows;
}

void add_layer_sub_rows(QWidget* row, QVBoxLayout* layout, const Layer& layer, LayerListWidget* list, QWidget* parent,
                        const LayerRowInputs& inputs) {
    SubRowContext context;
    context.row = row;
    context.layout = layout;
    context.list = list;
    context.parent = parent;
    // Points at the caller's inputs for the length of this call; the handlers connected by the
    // builders keep copies of single callbacks, not this pointer.
    context.inputs = &inputs;
    // Starts at 32, adds 16 per tree level and 16 more when the document has folders or the layer
    // is a group. Depth 2 in a document with folders gives 32 + 32 + 16 = 80; a negative depth
    // counts as 0.
    context.left = 32 + 16 * std::max(inputs.depth, 0) +
                   (inputs.document_has_folders || layer.kind() == LayerKind::group ? 16 : 0);
    // Filter rows stand above effect rows because they are added to the layout first. A stack
    // without entries still gets its header.
    if (const SmartFilterStack* stack = layer.smart_filter_stack()) {
        add_smart_filter_rows(context, layer, *stack);
    }
    if (const std::vector<LayerEffectRow> effects = layer_effect_rows(layer.layer_style()); !effects.empty()) {
        add_effect_rows(context, layer, effects);
    }
}

}  // namespace velmor::ui

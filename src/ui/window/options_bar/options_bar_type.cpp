// The Type and Type Mask tools' group of the options bar. Font, style and
// size reach the live editor (or the targeted text layers) and new text;
// the character buttons, alignment, orientation, direction and Apply and
// Cancel call the window's text commands; Character and Paragraph open the
// window's dialogs; Colour and Warp run the window's text colour and Warp
// Text commands.

#include "ui/window/options_bar/options_bar_type.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/text_size_units.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/fonts/font_picker.h"
#include "ui/fonts/text_family_match.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/ui_text_size.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_character_edits.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_metadata.h"
#include "ui/text/text_render_document.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

using T = CanvasTool;

// Builds the type group and keeps it in step with the text being edited. A TypeOptions object
// under the bar holds the controls; their signals call the window's text commands, and nothing
// here edits the text itself. In the other direction, refresh reads the live editor, or else the
// first targeted layer, or else the orientation kept for new text, and sets the buttons from it.
// New text asks new_text_options, which reports just the fields changed since the build. The group
// has to be built before a refresh can show anything.
const ToolList kTypeTools{T::Type, T::TypeMask};

// Finds the running edit session, or null without a canvas or editor. An editor marked as finished
// counts as none even while it is still a child of the canvas.
[[nodiscard]] QTextEdit* live_editor(const MainWindow& window) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return nullptr;
    }
    auto* editor = canvas->findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    return editor != nullptr && !editor->property("velmor.textEditorFinished").toBool() ? editor : nullptr;
}

// Points at the document's text resolution, as whole pixels (at least 1).
[[nodiscard]] int points_to_pixels(const MainWindow& window, double points) {
    if (window.has_active_document()) {
        return std::max(1, text_points_to_pixels(points, window.document()));
    }
    // Without a document 300 pixels per inch are assumed: 12 points give 12 * 300 / 72 = 50
    // pixels. A size of 0.01 points would round to 0, so the result is raised to 1.
    return std::max(1, static_cast<int>(std::lround(points * 300.0 / 72.0)));
}

// 0 left to right, 1 right to left, 2 automatic (a block that sets none).
[[nodiscard]] int editor_paragraph_direction(const QTextEdit& editor) {
    const QTextBlockFormat format = editor.textCursor().blockFormat();
    // An unset direction would read as left to right, so the property is tested first. The cast
    // relies on Qt's own numbers, 0 for left to right and 1 for right to left.
    return format.hasProperty(QTextFormat::LayoutDirection) ? static_cast<int>(format.layoutDirection()) : 2;
}

// The direction field of the first paragraph record that has one; 2 without.
[[nodiscard]] int layer_paragraph_direction(const Layer& layer) {
    const std::string* runs = text_metadata_value(layer, "velmor.text.paragraph_runs");
    if (runs == nullptr) {
        return 2;
    }
    // Records are lines and their fields are split by tabs; the direction is the tenth field.
    // Trimming also removes tabs at the end, so a record whose tenth field is empty comes out
    // shorter and is passed over. The first record with ten fields decides, even when its value is
    // neither rtl nor ltr.
    for (const QString& line : QString::fromStdString(*runs).split(u'\n')) {
        const QStringList fields = line.trimmed().split(u'\t');
        if (fields.size() >= 10) {
            return fields[9] == u"rtl" ? 1 : fields[9] == u"ltr" ? 0 : 2;
        }
    }
    return 2;
}

// The group's controls and the window's values for it, a child of the bar.
class TypeOptions : public QObject {
public:
    // The bar owns the object, and the name set here is how type_options_of finds it again.
    TypeOptions(OptionsBar& bar, MainWindow& window) : QObject(&bar), bar_(bar), window_(window) {
        setObjectName(QStringLiteral("typeToolOptions"));
    }

    void build();
    void refresh();

    FontPickerCombo* font = nullptr;
    QComboBox* style = nullptr;
    UnitSpinBox* size = nullptr;
    // What the size field held right after the build. New text takes the field's size only when it
    // differs from this.
    double start_size_points = 48.0;
    // Set by the first change signal of the font field after the build and kept until the group is
    // built anew. Until then new text keeps its default family, whatever the field shows.
    // style_chosen does the same for the style.
    bool family_chosen = false;
    bool style_chosen = false;

private:
    void sync_alignment(const QString& name);
    // Vertical and RTL checked from the text; the alignment buttons' tooltips follow the orientation.
    void sync_orientation(bool vertical, int direction);
    void set_alignment_icons(bool vertical);

    OptionsBar& bar_;
    MainWindow& window_;
    // These pointers own nothing: the buttons and the button group are children of the bar's
    // content widget. They are null until build has run.
    QPushButton* left_ = nullptr;
    QPushButton* center_ = nullptr;
    QPushButton* right_ = nullptr;
    QPushButton* justify_ = nullptr;
    QPushButton* vertical_ = nullptr;
    QPushButton* rtl_ = nullptr;
    // The orientation the icons and tooltips were last set for. It starts as false because build
    // sets up the horizontal ones.
    bool vertical_shown_ = false;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QButtonGroup* group_ = nullptr;
};

// The class has no Q_OBJECT macro, so findChild cannot tell it from another QObject and goes by
// the name alone. No other direct child of the bar may carry that name. Gives null before the
// build.
[[nodiscard]] TypeOptions* type_options_of(const OptionsBar& bar) {
    return bar.findChild<TypeOptions*>(QStringLiteral("typeToolOptions"), Qt::FindDirectChildrenOnly);
}

// Splits one name into two independent facts, the side and whether lines are justified.
// "justifyRight" checks Right and Justify, plain "justify" checks Left and Justify, and "left"
// checks Left alone.
void TypeOptions::sync_alignment(const QString& name) {
    const bool left = name == u"left" || name == u"justify";
    const bool center = name == u"center" || name == u"justifyCenter";
    const bool right = name == u"right" || name == u"justifyRight";
    // All three may end unchecked for a name that matches none.
    group_->setExclusive(false);
    set_checked_quietly(left_, left);
    set_checked_quietly(center_, center);
    set_checked_quietly(right_, right);
    group_->setExclusive(true);
    set_checked_quietly(justify_, name.startsWith(u"justify"));
}

// The vertical button acts on toggled, which also fires for changes made in code. It must be set
// through the quiet helper, or a mere refresh would apply an orientation to the text. Directions 0
// and 2 both leave RTL unchecked.
void TypeOptions::sync_orientation(bool vertical, int direction) {
    set_checked_quietly(vertical_, vertical);
    set_checked_quietly(rtl_, direction == 1);
    if (vertical == vertical_shown_) {
        return;
    }
    vertical_shown_ = vertical;
    set_alignment_icons(vertical);
    bind_tooltip(left_, vertical ? "Align Top" : "Align Left");
    bind_tooltip(center_, vertical ? "Align Center (Vertical)" : "Align Center");
    bind_tooltip(right_, vertical ? "Align Bottom" : "Align Right");
}

void TypeOptions::set_alignment_icons(bool vertical) {
    left_->setIcon(text_alignment_icon(Qt::AlignLeft, vertical));
    center_->setIcon(text_alignment_icon(Qt::AlignHCenter, vertical));
    right_->setIcon(text_alignment_icon(Qt::AlignRight, vertical));
    justify_->setIcon(text_alignment_icon(Qt::AlignJustify, vertical));
}

// Creates and fills the controls first and connects them at the end. Filling the font and style
// fields therefore does not count as the user's choice, and a handler cannot run while a control
// it needs is still null.
void TypeOptions::build() {
    const OptionsBarBuilder build = options_bar_builder(bar_);
    build.label("Font:", kTypeTools);
    font = new FontPickerCombo(&build.content);
    font->setObjectName(QStringLiteral("textFontCombo"));
    font->setFixedWidth(ui_text_length(160));
    {
        const QSignalBlocker blocker(font);
        font->setCurrentFont(QFont(default_text_family()));
    }
    build.add(font, kTypeTools);
    style = new QComboBox(&build.content);
    style->setObjectName(QStringLiteral("textStyleCombo"));
    style->setFixedWidth(ui_text_length(104));
    bind_tooltip(style, "Font style");
    build.add(style, kTypeTools);
    // Has to follow the font field's setup, as the styles listed are those of the family selected
    // there.
    window_.fill_text_style_combo(font->currentFont().family(), QString(), false, false);
    build.separator(kTypeTools);

    build.label("Size:", kTypeTools);
    size = new UnitSpinBox(SpinUnit::Points, &build.content);
    size->setObjectName(QStringLiteral("textSizeSpin"));
    size->setRange(0.01, 10000.0);
    size->setDecimals(2);
    size->set_trim_trailing_zeros(true);
    size->setSingleStep(0.25);
    // Typing 120 then gives one change when the entry is finished, not three for 1, 12 and 120,
    // each of which would resize the text.
    size->setKeyboardTracking(false);
    size->setProperty("velmor.popupSliderMax", 200);
    size->setProperty("velmor.toolbarSpinboxWidthSample", QStringLiteral("888.88"));
    const double points = window_.has_active_document() ? text_pixels_to_points(48, window_.document()) : 48.0;
    size->setValue(points);
    // Read back from the field and not taken from points, because the field rounds to two
    // decimals. A computed 34.5678 is held as 34.57, and comparing with the unrounded number would
    // make an untouched field look changed.
    start_size_points = size->value();
    configure_toolbar_spinbox(size, 60);
    build.add(size, kTypeTools);
    build.separator(kTypeTools);

    // Checkable, without keyboard focus: the character styles, Vertical and RTL.
    const auto style_button = [&build](const QIcon& icon, const char* name, const char* tooltip) {
        auto* button = new QPushButton(&build.content);
        button->setObjectName(QLatin1String(name));
        button->setIcon(icon);
        button->setIconSize(QSize(20, 20));
        button->setCheckable(true);
        button->setFixedSize(30, 26);
        // Clicking must not take the keyboard away from the text editor.
        button->setFocusPolicy(Qt::NoFocus);
        bind_tooltip(button, tooltip);
        build.add(button, kTypeTools);
        return button;
    };
    QPushButton* bold =
        style_button(text_character_style_icon(8), "textFauxBoldButton", "Bold (faux bold: thickens the current face)");
    QPushButton* italic = style_button(text_character_style_icon(9), "textFauxItalicButton",
                                       "Italic (faux italic: slants the current face)");
    QPushButton* underline = style_button(text_character_style_icon(4), "textUnderlineButton", "Underline");
    build.separator({T::Type});

    auto* color = new QPushButton(&build.content);
    color->setObjectName(QStringLiteral("textColorButton"));
    color->setProperty("optionsBarSwatch", true);
    color->setIconSize(QSize(28, 16));
    color->setFixedSize(38, 26);
    color->setFocusPolicy(Qt::NoFocus);
    bind_tooltip(color, "Text color");
    connect(color, &QPushButton::clicked, this, [this] { window_.choose_text_color(); });
    build.add(color, {T::Type});
    build.separator(kTypeTools);

    auto* group = new QButtonGroup(&build.content);
    group->setExclusive(true);
    group_ = group;
    const auto align_button = [&build, group](const char* name, const char* tooltip, bool checked) {
        auto* button = new QPushButton(&build.content);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setChecked(checked);
        button->setFixedSize(30, 26);
        // The alignment buttons can be reached with the Tab key, but a click on them leaves the
        // focus in the text.
        button->setFocusPolicy(Qt::TabFocus);
        bind_tooltip(button, tooltip);
        build.add(button, kTypeTools);
        group->addButton(button);
        return button;
    };
    left_ = align_button("textAlignLeftButton", "Align Left", true);
    center_ = align_button("textAlignCenterButton", "Align Center", false);
    right_ = align_button("textAlignRightButton", "Align Right", false);
    build.separator(kTypeTools);
    // Kept out of the exclusive group so that it can be checked together with Left, Center or
    // Right.
    justify_ = new QPushButton(&build.content);
    justify_->setObjectName(QStringLiteral("textJustifyButton"));
    justify_->setCheckable(true);
    justify_->setFixedSize(30, 26);
    justify_->setFocusPolicy(Qt::NoFocus);
    bind_tooltip(justify_, "Justify: spread lines to both edges; the last line follows Left, Center or Right");
    build.add(justify_, kTypeTools);
    // Sets all four icons, so it can only run once the last of the four buttons exists.
    set_alignment_icons(false);

    QPushButton* vertical =
        style_button(text_flow_toggle_icon(true), "textOrientationButton",
                     "Vertical text: columns read top to bottom, right to left");
    QPushButton* rtl =
        style_button(text_flow_toggle_icon(false), "textRtlButton",
                     "Right to left paragraph direction (press again for left to right)");
    vertical_ = vertical;
    rtl_ = rtl;
    // Whether the text may be styled is the window's toggle sync's to say.
    for (QPushButton* toggle : {bold, italic, underline, rtl}) {
        toggle->setProperty(kOptionsBarMirrorsActionProperty, true);
    }
    // Both buttons show just an icon, so they need a name for screen readers. The pointers are
    // guarded because the window may call this after the buttons are gone.
    window_.register_retranslation([v = QPointer<QPushButton>(vertical), r = QPointer<QPushButton>(rtl)] {
        if (v != nullptr) {
            v->setAccessibleName(window_text("Vertical"));
        }
        if (r != nullptr) {
            r->setAccessibleName(window_text("RTL"));
        }
    });
    build.separator({T::Type});
    auto* warp = new QPushButton(window_text("Warp..."), &build.content);
    warp->setObjectName(QStringLiteral("textWarpButton"));
    warp->setFocusPolicy(Qt::NoFocus);
    bind_tooltip(warp, "Warp Text (arc, flag, fish, ...)");
    build.add(warp, {T::Type});
    QObject::connect(warp, &QPushButton::clicked, &window_, [w = &window_] { w->request_warp_text_dialog(); });
    build.separator(kTypeTools);
    const auto panel_button = [&build](const char* text, const char* name, const char* tooltip) {
        auto* button = new QPushButton(window_text(text), &build.content);
        button->setObjectName(QLatin1String(name));
        button->setFocusPolicy(Qt::NoFocus);
        bind_tooltip(button, tooltip);
        build.add(button, kTypeTools);
        return button;
    };
    QPushButton* character =
        panel_button("Character...", "textCharacterButton", "Character panel (leading, tracking, glyph scales)");
    QPushButton* paragraph =
        panel_button("Paragraph...", "textParagraphButton", "Paragraph panel (alignment, indents, spacing)");

    // Makes a button for the running edit. It is added without a tool list and starts hidden and
    // disabled; refresh shows it while a live editor exists.
    const auto session_button = [&build](const char* icon, const char* name, const char* tooltip) {
        auto* button = new QPushButton(&build.content);
        button->setObjectName(QLatin1String(name));
        button->setFixedWidth(30);
        button->setIcon(simple_icon(QLatin1String(icon)));
        button->setIconSize(QSize(20, 20));
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty(kOptionsSessionButtonProperty, true);
        bind_tooltip(button, tooltip);
        build.add_unregistered(button);
        button->hide();
        button->setEnabled(false);
        return button;
    };
    apply_ = session_button("ok", "textApplyButton", "Apply text edit");
    cancel_ = session_button("cancel", "textCancelButton", "Cancel text edit");

    // The style list is refilled for the new family before the family is applied to the text, and
    // the name of the style in use is passed along.
    connect(font, &QFontComboBox::currentFontChanged, this, [this](const QFont& chosen) {
        family_chosen = true;
        window_.refresh_text_style_combo(chosen.family(), window_.current_text_style_name(), false, false);
        window_.apply_text_family_to_active_editor();
    });
    // activated comes only from the user's own pick, even of the same entry, so the keyboard does
    // not jump to the text when code changes the combo.
    connect(font, &QComboBox::activated, this, [this] { window_.return_keyboard_to_text_editor(); });
    connect(style, &QComboBox::activated, this, [this] { window_.return_keyboard_to_text_editor(); });
    connect(style, &QComboBox::currentIndexChanged, this, [this] {
        style_chosen = true;
        window_.apply_text_style_to_active_editor();
    });
    connect(size, &QDoubleSpinBox::valueChanged, this, [this] {
        window_.apply_text_size_to_active_editor();
        refresh_document_info_of(window_);
    });
    // editingFinished comes on Enter and also when the field loses focus. Only after Enter does
    // the field still have it, so a click into another field is not pulled back to the text.
    connect(size, &QDoubleSpinBox::editingFinished, this, [this] {
        if (size->hasFocus()) {
            window_.return_keyboard_to_text_editor();
        }
    });
    // clicked is raised by the user and not by setChecked, so syncing the button from the text
    // cannot apply the style again.
    connect(bold, &QPushButton::clicked, this,
            [this](bool on) { window_.apply_text_character_faux_bold_to_active_editor(on); });
    connect(italic, &QPushButton::clicked, this,
            [this](bool on) { window_.apply_text_character_faux_italic_to_active_editor(on); });
    connect(underline, &QPushButton::clicked, this,
            [this](bool on) { window_.apply_text_character_style_to_active_editor(4, on); });
    // Each button sends just its side, also while Justify is on; Justify in turn sends only its
    // own on or off state.
    for (const auto& [button, base] : {std::pair{left_, "left"}, {center_, "center"}, {right_, "right"}}) {
        connect(button, &QPushButton::clicked, this,
                [this, base = QString::fromLatin1(base)] { window_.apply_text_alignment_base_from_options_bar(base); });
    }
    connect(justify_, &QPushButton::clicked, this,
            [this](bool on) { window_.apply_text_justify_from_options_bar(on); });
    connect(vertical_, &QPushButton::toggled, this, [this](bool on) { window_.apply_text_orientation(on, true); });
    // Switching off asks for left to right, not for automatic. Two clicks on an automatic
    // paragraph request right to left and then an explicit left to right.
    connect(rtl_, &QPushButton::clicked, this, [this](bool on) {
        window_.apply_text_direction_to_active_editor(on ? Qt::RightToLeft : Qt::LeftToRight);
    });
    connect(character, &QPushButton::clicked, &window_, &MainWindow::open_text_character_dialog);
    connect(paragraph, &QPushButton::clicked, &window_, &MainWindow::open_text_paragraph_dialog);
    // The refresh is requested after the commit, so that it looks for a live editor once the
    // session has ended and can hide the two buttons.
    connect(apply_, &QPushButton::clicked, this, [this] {
        window_.commit_active_text_editor();
        bar_.queue_refresh();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        window_.cancel_active_text_editor();
        bar_.queue_refresh();
    });
}

// Apply and Cancel are handled first, ahead of the early returns, because they follow the edit
// session and not the current tool. The rest runs just for the two type tools and takes its state
// from the editor when there is one, otherwise from the targeted layer.
void TypeOptions::refresh() {
    QTextEdit* editor = live_editor(window_);
    const bool session = editor != nullptr;
    for (QPushButton* button : {apply_, cancel_}) {
        if (button != nullptr) {
            button->setVisible(session);
            button->setEnabled(session);
        }
    }
    // justify_ is null until build has run, so it stands for the whole group here. While a batch
    // of character changes is active the controls are left as they are.
    if (justify_ == nullptr || window_.text_character_batch_active()) {
        return;
    }
    const bool type_tool = window_.current_tool() == T::Type;
    if (window_.current_tool() != T::TypeMask && !type_tool) {
        return;
    }
    window_.sync_text_options_bar_toggles();
    if (editor != nullptr) {
        window_.sync_text_options_from_active_editor();
        // Point text and text on a path cannot be justified.
        justify_->setEnabled(window_.current_text_justify_available());
        sync_alignment(window_.current_text_alignment_name());
        sync_orientation(text_editor_is_vertical(*editor), editor_paragraph_direction(*editor));
        return;
    }
    window_.sync_text_options_from_active_layer();
    // With several layers targeted, the first one speaks for all of them. The list is empty
    // without a document, so document() is not reached below in that case.
    const std::vector<std::uint64_t> targets =
        window_.has_active_document() ? window_.text_character_target_layer_ids() : std::vector<std::uint64_t>{};
    const Layer* layer = targets.empty() ? nullptr : window_.document().find_layer(targets.front());
    // Without a layer, and for the Type Mask tool, it is the orientation kept for new text.
    if (type_tool && layer != nullptr) {
        sync_orientation(layer_text_is_vertical(*layer), layer_paragraph_direction(*layer));
    } else {
        sync_orientation(window_.pending_vertical_text_orientation(), 2);
    }
    if (layer == nullptr) {
        // With no layer to restrict it, Justify can be used for the next text, and the alignment
        // buttons keep what they last showed.
        justify_->setEnabled(true);
        return;
    }
    justify_->setEnabled(window_.current_text_justify_available());
    sync_alignment(window_.current_text_alignment_name());
}

}  // namespace

// Joins side and justification into the names that sync_alignment takes apart: "center" with
// justify gives "justifyCenter", and "left" gives plain "justify". Without justify the base comes
// back unchanged, whatever it is.
QString text_alignment_name(const QString& base, bool justify) {
    if (!justify) {
        return base;
    }
    if (base == u"center") {
        return QStringLiteral("justifyCenter");
    }
    if (base == u"right") {
        return QStringLiteral("justifyRight");
    }
    return QStringLiteral("justify");
}

// Center wins if both flags are set, and Left needs no flag because it is what remains. Justify
// with only right_checked gives "justifyRight".
QString text_justify_name(bool justify, bool center_checked, bool right_checked) {
    const QString base = center_checked  ? QStringLiteral("center")
                         : right_checked ? QStringLiteral("right")
                                         : QStringLiteral("left");
    return text_alignment_name(base, justify);
}

// Starts from the defaults of NewTextOptions and overwrites only what was changed in the bar.
// Without a bar, or before the group is built, the defaults are returned as they are.
NewTextOptions new_text_options(const MainWindow& window) {
    NewTextOptions options;
    const OptionsBar* bar = options_bar_of(window);
    const TypeOptions* type = bar != nullptr ? type_options_of(*bar) : nullptr;
    if (type == nullptr || type->font == nullptr || type->size == nullptr) {
        return options;
    }
    if (type->family_chosen) {
        options.family = type->font->currentFont().family();
    }
    if (type->style_chosen && type->style->currentIndex() >= 0) {
        // A weight above 500 is bold.
        const QString family = type->font->currentFont().family();
        // The style name is taken from the item's data, not from its visible text. An empty name
        // leaves bold and italic off.
        const QString name = type->style->currentData().toString();
        options.style_name = name;
        // Medium, at 500, is therefore not bold, while DemiBold, at 600, is. A family and style
        // the font database does not know gives -1 and so is not bold either.
        options.bold = !name.isEmpty() && QFontDatabase::weight(family, name) > 500;
        options.italic = !name.isEmpty() && QFontDatabase::italic(family, name);
    }
    // An exact comparison works here because both numbers come from the same field with the same
    // rounding. Going from 48 to 60 and back to 48 counts as unchanged.
    if (type->size->value() != type->start_size_points) {
        options.size_px = points_to_pixels(window, type->size->value());
    }
    return options;
}

void queue_options_bar_refresh(const MainWindow& window) {
    if (OptionsBar* bar = options_bar_of(window)) {
        bar->queue_refresh();
    }
}

// The old object goes first, since two children with the same name would leave the lookup
// returning the older one. Its connections end with it, and the new object starts with nothing
// chosen.
void build_type_options(OptionsBar& bar, MainWindow& window) {
    if (TypeOptions* old = type_options_of(bar)) {
        delete old;
    }
    auto* options = new TypeOptions(bar, window);
    options->build();
}

// Does nothing before the group is built, so the bar may call it at any time.
void refresh_type_options(OptionsBar& bar, MainWindow& window) {
    Q_UNUSED(window);
    if (TypeOptions* options = type_options_of(bar)) {
        options->refresh();
    }
}

}  // namespace velmor::ui

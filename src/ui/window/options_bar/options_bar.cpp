// The options bar's frame: the tool bar, its flow container, the order of the
// tool groups, registration, the refresh that shows the active tool's
// controls, and the bar's own tool settings keys.

#include "ui/window/options_bar/options_bar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QDoubleSpinBox>
#include <QAction>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "core/edit/paint_mode.h"
#include "ui/appearance/shape_pixel_options.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/tools/brush_presets.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_bar_sync.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar_canvas_stash.h"
#include "ui/window/options_bar/options_bar_crop.h"
#include "ui/window/options_bar/options_bar_gradient_keys.h"
#include "ui/window/options_bar/options_bar_p.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/options_bar/options_bar_type.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

// Counts the lookups that had to walk the whole window, such as a find_control call that misses
// inside the bar. The count only grows here, so a test compares the values before and after.
std::atomic<long long> g_window_searches{0};
// OptionsBarRefreshHold's nesting, GUI thread only.
int g_refresh_holds = 0;

// The shape style decides which size fields a row holds.
[[nodiscard]] int shape_style_key(const MainWindow& window) {
    // A missing record gives 0, the same as a record whose style has that value, so refresh can
    // form its row key before any record exists.
    const ShapePixelOptions* record = find_shape_pixel_options(window);
    return record != nullptr ? static_cast<int>(record->shape_style) : 0;
}

// The hook lives inside a function, so it is constructed on first use and can be set no matter in
// which order the program's static objects are set up. Both the setter and build reach it through
// here.
std::function<void(MainWindow&)>& prebuild_hook() {
    static std::function<void(MainWindow&)> hook;
    return hook;
}

// Has to be a template: the requires test then depends on Window, and a window class without the
// method makes it false and the call vanishes. In a plain function the same expression would stop
// the compilation instead.
template <typename Window>
void call_refresh_document_info(Window& window) {
    if constexpr (requires { window.refresh_document_info(); }) {
        window.refresh_document_info();
    }
}

// An empty tool list means the control serves every tool, not none.
[[nodiscard]] bool serves(const OptionsBar::Registration& entry, CanvasTool tool) {
    return entry.tools.empty() || std::find(entry.tools.begin(), entry.tools.end(), tool) != entry.tools.end();
}

// The object name alone makes a widget a separator. Renaming it would turn it into an ordinary
// control for shown_for_tool, and the separators around it would then show in the wrong places.
[[nodiscard]] bool is_separator(const QWidget* widget) {
    return widget != nullptr && widget->objectName() == u"optionSeparator";
}

// Rule 1 and the separator rule for one tool: which registrations show.
[[nodiscard]] std::vector<bool> shown_for_tool(const std::vector<OptionsBar::Registration>& entries,
                                               CanvasTool tool, const std::function<bool(const QWidget*, CanvasTool)>& visible) {
    // Example: control, separator, separator, control, separator gives shown, shown, hidden,
    // shown, hidden. The first separator waits as pending, the second is passed over because no
    // control came between, the next control releases the pending one, and the last has nothing
    // after it. A separator at the very start is passed over too.
    std::vector<bool> shown(entries.size(), false);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t pending_separator = kNone;
    bool control_since_separator = false;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const OptionsBar::Registration& entry = entries[index];
        // A skipped entry leaves the separator state as it is, so the separators on both sides of
        // a hidden group shrink to one. The null test comes first because the visible callback is
        // handed the widget unchecked.
        if (entry.widget == nullptr || !serves(entry, tool) || !visible(entry.widget, tool)) {
            continue;
        }
        if (is_separator(entry.widget)) {
            // A separator shows only once a control follows it.
            if (control_since_separator) {
                pending_separator = index;
                control_since_separator = false;
            }
            continue;
        }
        if (pending_separator != kNone) {
            shown[pending_separator] = true;
            pending_separator = kNone;
        }
        shown[index] = true;
        control_since_separator = true;
    }
    return shown;
}

// Asks isHidden, which speaks for the widget itself; isVisible would also be false while a parent
// is hidden, and every refresh of an unshown window would then set the widget again. Returning
// early when nothing changes saves layout work.
void set_shown(QWidget* widget, bool shown) {
    if (widget == nullptr || widget->isHidden() == !shown) {
        return;
    }
    widget->setVisible(shown);
    // An action has its own visible state and can sit in other places than this button. Hiding it
    // along with the button also stops its shortcut, so a tool that lacks the control cannot
    // trigger it from the keyboard.
    if (auto* button = qobject_cast<QToolButton*>(widget); button != nullptr && button->defaultAction() != nullptr) {
        button->defaultAction()->setVisible(shown);
    }
}

}  // namespace

// ---- Counter and hooks.

void note_options_bar_window_search() { g_window_searches.fetch_add(1); }

long long options_bar_window_searches_for_testing() { return g_window_searches.load(); }

// The hook stays until it is replaced. Passing an empty function removes it, since build tests it
// before the call.
void set_options_bar_prebuild_hook_for_testing(std::function<void(MainWindow&)> hook) {
    prebuild_hook() = std::move(hook);
}

void refresh_document_info_of(MainWindow& window) { call_refresh_document_info(window); }

void make_options_menu_button(QToolButton* button) {
    if (button == nullptr) {
        return;
    }
    button->setIcon(simple_icon(QStringLiteral("gear")));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setProperty(kOptionsBarMenuButtonProperty, true);
    // A tool button can be reached with Tab by default; this takes it out of the Tab order as
    // well.
    button->setFocusPolicy(Qt::NoFocus);
    // Opens the menu as soon as the button is pressed. The menu itself is not made here, so the
    // caller still has to set one.
    button->setPopupMode(QToolButton::InstantPopup);
}

// ---- CheckGlyphBox.

CheckGlyphBox::CheckGlyphBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

CheckGlyphBox::~CheckGlyphBox() = default;

QSize CheckGlyphBox::sizeHint() const {
    // Asked for at every layout pass; the text only changes with the language.
    const QString& current = text();
    if (current != measured_text_ || measured_advance_ < 0) {
        measured_text_ = current;
        measured_advance_ = fontMetrics().horizontalAdvance(current);
    }
    // The text is painted from x 27 to 3 pixels before the right edge, so the added 34 leaves it 4
    // spare pixels: an advance of 50 gives a width of 84, of which 84 - 30 = 54 is for the text.
    // The floor of 24 makes 58 the smallest width.
    return {std::max(24, measured_advance_) + 34, 24};
}

// A new font or style changes the text's width but not the text, so the comparison in sizeHint
// would not notice. Setting the advance to -1 makes the next sizeHint measure again.
void CheckGlyphBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measured_advance_ = -1;
    }
    QCheckBox::changeEvent(event);
}

void CheckGlyphBox::paintEvent(QPaintEvent* /*event*/) {
    const ThemePalette& palette = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRect box(7, (height() - 14) / 2, 14, 14);
    const bool checked = isChecked();
    QPen border(checked ? palette.checkbox_accent_border : palette.checkbox_compact_border, 1);
    border.setCapStyle(Qt::SquareCap);
    border.setJoinStyle(Qt::BevelJoin);
    painter.setPen(border);
    painter.setBrush(checked ? palette.accent : palette.checkbox_compact_bg);
    painter.drawRect(box);
    if (checked) {
        QPen mark(palette.text_on_accent, 2);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        const int left = box.left();
        const int top = box.top();
        const int right = box.right();
        const int bottom = box.bottom();
        // QRect's right and bottom are the last pixels inside, one less than left + width. In a
        // row 24 high the box spans 7 to 20 across and 5 to 18 down, so middle is 23 / 2 = 11 by
        // integer division, plus 0.5. The mark then runs from (10, 11.5) through (13, 15) to (18,
        // 8).
        const double middle = (top + bottom) / 2 + 0.5;
        const QPointF corner(left + 6, bottom - 3);
        painter.drawLine(QPointF(left + 3, middle), corner);
        painter.drawLine(corner, QPointF(right - 2, top + 3));
    }
    painter.setPen(isEnabled() ? palette.text_bright : palette.text_disabled);
    painter.drawText(QRect(27, 0, std::max(0, width() - 27 - 3), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    // Focus alone draws no frame; the keyboard focus property has to be set too. Antialiasing is
    // off to keep the line sharp, and the rectangle is one pixel smaller because drawRect with a
    // one pixel pen paints one column and one row beyond the given size.
    if (hasFocus() && property(kOptionsBarKeyboardFocusProperty).toBool()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette.accent_border_bright, 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---- Builder.

OptionsBarBuilder options_bar_builder(OptionsBar& bar) {
    // Usable once build has set the content and its flow layout: the content is followed without a
    // test and the layout is cast without a check. The builder refers to the bar, content and
    // layout rather than owning them, so use it while they exist.
    OptionsFlowContainer* content = bar.content();
    return OptionsBarBuilder{bar, *content, *static_cast<FlowLayout*>(content->layout())};
}

// The place in the bar comes from the order of addWidget calls, and the separator rule in
// shown_for_tool reads the order of registration. Doing both here keeps the two orders the same.
void OptionsBarBuilder::add(QWidget* widget, const ToolList& tools) const {
    layout.addWidget(widget);
    bar.register_option(widget, tools);
}

// A widget added this way is unknown to the tool rules in refresh, which will neither show, hide
// nor enable it. Whoever adds it has to do that, as refresh does for the transform lists.
void OptionsBarBuilder::add_unregistered(QWidget* widget) const { layout.addWidget(widget); }

QLabel* OptionsBarBuilder::unregistered_label(const char* source_text) const {
    auto* label = new QLabel(&content);
    label->setProperty(kTranslationStripsTrailingColonProperty, true);
    bind_widget_text(label, source_text);
    label->setProperty(kOptionLabelProperty, true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout.addWidget(label);
    return label;
}

QLabel* OptionsBarBuilder::label(const char* source_text, const ToolList& tools) const {
    QLabel* made = unregistered_label(source_text);
    bar.register_option(made, tools);
    return made;
}

OptionsBarSeparator* OptionsBarBuilder::unregistered_separator() const {
    auto* separator = new OptionsBarSeparator(&content);
    layout.addWidget(separator);
    return separator;
}

OptionsBarSeparator* OptionsBarBuilder::separator(const ToolList& tools) const {
    OptionsBarSeparator* made = unregistered_separator();
    bar.register_option(made, tools);
    return made;
}

// The spin box comes back neither laid out nor registered, like the results of check and
// swap_dimensions_button. The caller still has to pass it to add, or it never takes a place in the
// flow.
QSpinBox* OptionsBarBuilder::percent_spin(const char* object_name, int minimum, int maximum, int value,
                                          int min_width) const {
    auto* spin = new QSpinBox(&content);
    spin->setObjectName(QLatin1String(object_name));
    // The range goes first because setValue clamps to the range in force. With the default of 0 to
    // 99, a value of 100 would be cut to 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSuffix(percent_suffix());
    configure_toolbar_spinbox(spin, min_width);
    return spin;
}

CheckGlyphBox* OptionsBarBuilder::check(const char* source_text, const char* object_name, bool checked) const {
    auto* box = new CheckGlyphBox(QCoreApplication::translate(kDefaultTranslationContext, source_text), &content);
    box->setMinimumHeight(24);
    bind_widget_text(box, source_text);
    box->setObjectName(QLatin1String(object_name));
    box->setChecked(checked);
    return box;
}

// The action belongs to the bar's parent, the main window, and so does not go away with its
// button. The button takes icon, text and enabled state from the action, which is why refresh and
// set_shown change the action together with the button.
QAction* OptionsBarBuilder::option_action_button(const QIcon& icon, const char* source_text,
                                                 const ToolList& tools) const {
    auto* action = new QAction(icon, QCoreApplication::translate(kDefaultTranslationContext, source_text),
                               bar.parent());
    bind_action_text(action, source_text);
    auto* button = new QToolButton(&content);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(true);
    button->setProperty(kOptionsBarButtonProperty, true);
    add(button, tools);
    return action;
}

QToolButton* OptionsBarBuilder::swap_dimensions_button(const char* object_name) const {
    auto* button = new QToolButton(&content);
    button->setObjectName(QLatin1String(object_name));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(simple_icon(QStringLiteral("swap-dimensions")));
    button->setIconSize(QSize(18, 18));
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(kOptionsBarFramedButtonProperty, true);
    bind_tooltip(button, "Swap width and height (portrait or landscape)");
    return button;
}

QComboBox* OptionsBarBuilder::choice_combo(const char* label_text, const char* object_name, const char* tooltip,
                                           const std::vector<Choice>& choices, int current, CanvasTool tool) const {
    label(label_text, {tool});
    auto* combo = new QComboBox(&content);
    combo->setObjectName(QLatin1String(object_name));
    for (const Choice& choice : choices) {
        combo->addItem(QCoreApplication::translate(kDefaultTranslationContext, choice.text), choice.value);
    }
    const int index = combo->findData(current);
    // A current value that is not among the choices gives index -1 and selects the first entry.
    combo->setCurrentIndex(index >= 0 ? index : 0);
    bind_tooltip(combo, tooltip);
    add(combo, {tool});
    // The constructor makes the MainWindow the bar's QObject parent, and this cast rests on that.
    // Giving the bar another parent would break it.
    auto& window = static_cast<MainWindow&>(*bar.parent());
    // The window keeps this callback, which may run after the combo is gone, so the combo is
    // guarded and the choices are copied instead of referred to.
    window.register_retranslation([guard = QPointer<QComboBox>(combo), choices] {
        if (guard == nullptr) {
            return;
        }
        // Renaming the selected entry can emit a text change, which a listener could take for a
        // new choice. Texts are replaced in place, so the selection and the stored values stay as
        // they are.
        const bool was_blocked = guard->blockSignals(true);
        // The smaller of the two counts keeps the loop within both lists if entries were added to
        // or removed from the combo after it was built.
        const int count = std::min(guard->count(), static_cast<int>(choices.size()));
        for (int item = 0; item < count; ++item) {
            guard->setItemText(item, QCoreApplication::translate(kDefaultTranslationContext,
                                                                 choices[static_cast<std::size_t>(item)].text));
        }
        guard->blockSignals(was_blocked);
    });
    return combo;
}

QPushButton* OptionsBarBuilder::push_button(const char* text, const char* object_name, const char* tooltip,
                                            const ToolList& tools) const {
    auto* button = new QPushButton(QCoreApplication::translate(kDefaultTranslationContext, text), &content);
    button->setObjectName(QLatin1String(object_name));
    bind_widget_text(button, text);
    bind_tooltip(button, tooltip);
    add(button, tools);
    return button;
}

QPushButton* OptionsBarBuilder::canvas_command_button(const char* text, const char* object_name, const char* tooltip,
                                                      std::function<void(CanvasWidget&)> command) const {
    auto* button = new QPushButton(QCoreApplication::translate(kDefaultTranslationContext, text), &content);
    button->setObjectName(QLatin1String(object_name));
    bind_tooltip(button, tooltip);
    // With this property refresh enables the button whenever a document is open, even while a
    // preview dialog locks editing.
    button->setProperty(kOptionsBarAllowedWhileLockedProperty, true);
    add(button, {CanvasTool::Zoom, CanvasTool::Hand});
    auto& window = static_cast<MainWindow&>(*bar.parent());
    // The canvas is looked up at each click, so the command reaches the one that is active then,
    // and without one the click does nothing. Naming the bar as context ends the connection when
    // the bar is destroyed.
    QObject::connect(button, &QPushButton::clicked, &bar, [&window, command = std::move(command)] {
        if (CanvasWidget* canvas = window.active_canvas()) {
            command(*canvas);
        }
    });
    return button;
}

QLabel* OptionsBarBuilder::transform_label(const char* source_text, std::vector<QWidget*>& list) const {
    QLabel* made = unregistered_label(source_text);
    list.push_back(made);
    return made;
}

// ---- ElidingComboBox and FirstUseHook.

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {}

ElidingComboBox::~ElidingComboBox() = default;

void ElidingComboBox::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Leaves 2 pixels of the edit field free, so a field 80 wide gives the text 78, and a field of
    // 2 or less gives 0 rather than a negative width. The cut is made in the style option alone;
    // the combo's own current text stays whole.
    const int room = field.width() > 2 ? field.width() - 2 : 0;
    option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, room);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// The hook is a child of the widget it watches, so it is deleted with that widget and needs no
// other owner.
FirstUseHook::FirstUseHook(QWidget* watched, std::function<void()> callback)
    : QObject(watched), callback_(std::move(callback)) {
    watched->installEventFilter(this);
}

FirstUseHook::~FirstUseHook() = default;

// Runs the callback once, at the first mouse press, key press or wheel turn. It returns false on
// each path, so the event still reaches the widget afterwards and, for example, a combo filled by
// the callback opens with its entries.
bool FirstUseHook::eventFilter(QObject* watched, QEvent* event) {
    if (!callback_) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::KeyPress && type != QEvent::Wheel) {
        return false;
    }
    watched->removeEventFilter(this);
    // Taken out first, so it can never run twice.
    const std::function<void()> callback = std::exchange(callback_, {});
    // The call goes through the local copy, and no member is read after it, so the callback is
    // free to do away with the hook.
    callback();
    return false;
}

// ---- Sample size combos.

QString eyedropper_sample_size_text(int size) {
    if (size == 1) {
        return QCoreApplication::translate(kDefaultTranslationContext, "Point Sample");
    }
    // A single arg call replaces both %1 marks: size 5 reads "5 by 5 Average".
    return QCoreApplication::translate(kDefaultTranslationContext, "%1 by %1 Average").arg(size);
}

void fill_sample_size_combo(QComboBox* combo, int size) {
    // Adds to whatever the combo already holds, so call it once on an empty one. A size outside
    // this list, such as 7, is not found below and selects Point Sample.
    for (const int item : {1, 3, 5, 11, 31, 51, 101}) {
        combo->addItem(eyedropper_sample_size_text(item), item);
    }
    const int index = combo->findData(size);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Shows a stored value without reporting it as a choice of the user, since signals are blocked
// while the index changes. An unknown value selects the first entry; an empty combo is left alone
// because it has no entry to fall back on.
void select_combo_data(QComboBox* combo, const QVariant& value) {
    if (combo == nullptr || combo->count() == 0) {
        return;
    }
    const QSignalBlocker blocker(combo);
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

// ---- The frame.

OptionsBar::OptionsBar(MainWindow& window) : QObject(&window), window_(window) {
    // options_bar_of finds the bar by this name among the window's direct children, so the name
    // and the parent have to stay in step with that lookup.
    setObjectName(QStringLiteral("velmorOptionsBar"));
}

// A tip angle still waiting for its write is kept.
OptionsBar::~OptionsBar() { flush_pending_brush_rotation(); }

OptionsBar* options_bar_of(const MainWindow& window) {
    return window.findChild<OptionsBar*>(QStringLiteral("velmorOptionsBar"), Qt::FindDirectChildrenOnly);
}

void build_options_bar(MainWindow& window, ActionBuildContext& context) {
    // A second call changes nothing and leaves context.options_bar as it was. The bar made below
    // needs no delete, because its constructor hands it to the window as a child.
    if (options_bar_of(window) != nullptr) {
        return;
    }
    (new OptionsBar(window))->build(context);
}

OptionsBarRefreshHold::OptionsBarRefreshHold() noexcept { ++g_refresh_holds; }

// Letting go of the last hold starts no refresh by itself. A refresh asked for while it lasted was
// passed to the window's defer_options_bar_refresh. Holds can nest, and refreshes run directly
// again at a count of 0.
OptionsBarRefreshHold::~OptionsBarRefreshHold() { --g_refresh_holds; }

void refresh_options_bar(MainWindow& window) {
    // Inside a batch of panel refreshes it runs once, when the batch closes.
    if (window.deferred_panel_refresh_depth() > 0 || g_refresh_holds > 0) {
        window.defer_options_bar_refresh();
        return;
    }
    if (OptionsBar* bar = options_bar_of(window)) {
        bar->refresh();
    }
    window.sync_shape_appearance_panel();
}

CanvasWidget* OptionsBar::canvas() const { return window_.active_canvas(); }

// Null is refused here, which lets refresh follow each stored pointer without a test. The list
// does not own the widgets, so a registered one must not be deleted while the bar can still
// refresh.
void OptionsBar::register_option(QWidget* widget, std::vector<CanvasTool> tools) {
    if (widget == nullptr) {
        return;
    }
    registrations_.push_back({widget, std::move(tools)});
}

// Searches the bar first, so a control there wins over one of the same name elsewhere and the
// usual lookup stays short. A miss walks the whole window and is counted. A name that exists
// nowhere costs that walk at every refresh that asks for it.
QWidget* OptionsBar::find_control(const QString& name) const {
    if (content_ != nullptr) {
        if (auto* found = find_named_descendant<QWidget*>(*content_, name)) {
            return found;
        }
    }
    note_options_bar_window_search();
    return find_named_descendant<QWidget*>(window_, name);
}

void OptionsBar::build(ActionBuildContext& context) {
    if (prebuild_hook()) {
        prebuild_hook()(window_);
    }
    auto* bar = new QToolBar(QCoreApplication::translate(kDefaultTranslationContext, "Tool Options"), &window_);
    bar->setObjectName(QStringLiteral("Options"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setAllowedAreas(Qt::TopToolBarArea);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(18, 18));
    window_.addToolBar(Qt::TopToolBarArea, bar);

    auto* content = new OptionsFlowContainer(bar);
    content->setObjectName(QStringLiteral("OptionsContent"));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* flow = new FlowLayout(nullptr, 4, 4);
    flow->setContentsMargins(6, 4, 0, 4);
    flow->set_center_rows(true);
    flow->set_ink_insets(options_bar_ink_insets);
    content->setLayout(flow);
    bar->addWidget(content);
    // Set before the first group is built, because options_bar_builder and find_control both go
    // through content_.
    content_ = content;
    // The handler hides nothing itself: refresh asks wants_collapse and then leaves out the
    // controls marked as collapsible.
    content->set_collapse_handler([this] { refresh(); });

    // The lists start empty so that they hold widgets of this build and no pointers from an
    // earlier one.
    registrations_.clear();
    transform_fields_.clear();
    warp_fields_.clear();
    transform_session_.clear();
    transform_type_buttons_.clear();
    warp_mode_button_ = nullptr;
    marquee_ratio_widgets_.clear();
    marquee_fixed_size_widgets_.clear();
    // All bits set, so the first refresh finds a different key and computes the rows.
    rows_key_ = ~0ULL;

    // Groups in their fixed order. Selection, crop, perspective crop,
    // artboard, pattern stamp, gradient, retouching, eraser, toning, quick
    // select, brush keys, wand, ruler, shapes, bucket, view and type come as
    // their tools' options are built; their places stay in this order.
    build_move_options(context);
    build_transform_session_options();
    build_selection_options(context);
    // The old object goes before the new one is made, so that crop_tool_options_of cannot meet two
    // of them. Shapes and vector paint below follow the same order.
    if (CropToolOptions* old = crop_tool_options_of(*this)) {
        delete old;
    }
    auto* crop = new CropToolOptions(*this, window_);
    crop->build();
    crop->build_perspective();
    build_artboard_options(context);
    build_brush_options(context);
    build_mixer_options(context);
    build_brush_smoothing_options();
    if (ShapeToolOptions* old = shape_tool_options_of(*this)) {
        delete old;
    }
    if (VectorPaintOptions* old = vector_paint_options_of(*this)) {
        delete old;
    }
    // Both objects are made before either builds anything, because their groups take turns:
    // geometry, paint and combine, corners, pixel options, style, appearance button. The order of
    // these calls is the order in the bar, so they cannot be gathered per object.
    auto* shapes = new ShapeToolOptions(*this, window_);
    auto* paint = new VectorPaintOptions(*this, window_);
    shapes->build_geometry();
    paint->build_paint_and_combine();
    shapes->build_corner_options();
    build_shape_pixel_options();
    shapes->build_style();
    paint->build_appearance_button();
    build_pattern_stamp_options();
    build_gradient_options();
    build_retouch_options(context);
    build_color_eraser_options();
    build_toning_options();
    build_selection_tool_options(context);
    build_brush_key_actions();
    build_wand_eyedropper_options(context);
    build_ruler_options();
    build_fill_options();
    build_view_options();
    build_type_options(*this, window_);
    // Both run now and again after every language change.
    window_.register_retranslation([bar = QPointer<OptionsBar>(this)] {
        if (bar != nullptr) {
            bar->refresh_automation_brush_presets();
        }
    });
    window_.register_retranslation([bar = QPointer<OptionsBar>(this)] {
        if (bar != nullptr) {
            bar->retranslate_mixer_combination_combo();
        }
    });

    install_scrub_labels_in(content);
    // Reaches only the combos that exist by now, so it has to follow the building of the groups. A
    // combo with Qt's default of 10 visible entries is given 14, and one already set to 20 keeps
    // 20.
    for (QComboBox* combo : bar->findChildren<QComboBox*>()) {
        if (uses_scrolling_list_popup(*combo)) {
            continue;
        }
        use_scrolling_list_popup(*combo, std::max(combo->maxVisibleItems(), 14));
        fit_combo_popup_to_entries(*combo);
    }
    context.options_bar = bar;
}

// Works in a fixed order: decide what the tool shows, renew the rows if their key changed, hide
// and then show with the layout off, lay out once, and last copy values from the canvas and
// settings into the controls. Inside a batch it just leaves a note with the window and returns.
void OptionsBar::refresh() {
    if (window_.deferred_panel_refresh_depth() > 0 || g_refresh_holds > 0) {
        window_.defer_options_bar_refresh();
        return;
    }
    // The connector's hidden workspace before its first picture: nobody sees
    // the bar, which is brought up to date when the window is first pictured
    // (MainWindow::ensure_layer_row_widgets).
    if (window_.unattended_automation_flag() && !window_.updatesEnabled()) {
        return;
    }
    OptionsFlowContainer* content = content_.data();
    if (content == nullptr) {
        return;
    }
    auto* flow = dynamic_cast<FlowLayout*>(content->layout());
    content->set_updating(true);
    // Restored on every way out, so a nested refresh leaves the outer one's
    // flag and the layout is never left switched off.
    struct EndUpdating {
        OptionsFlowContainer* content;
        // A reference, so the destructor writes to refreshing_ itself. The exchange below sets it
        // to true and keeps the earlier value: in a nested refresh that is true, and it stays true
        // until the outer one ends. Meanwhile queue_refresh ignores requests, so changes made to
        // controls here do not ask for another refresh.
        bool& refreshing;
        bool was_refreshing;
        ~EndUpdating() {
            content->layout()->setEnabled(true);
            refreshing = was_refreshing;
            content->set_updating(false);
        }
    } end_updating{content, refreshing_, std::exchange(refreshing_, true)};

    const bool has_document = window_.has_active_document();
    const bool locked = window_.preview_dialog_edit_locked();
    const CanvasTool current_tool = window_.current_tool();
    // A running Free Transform or Warp replaces every tool's own controls.
    CanvasWidget* active_canvas = has_document && !locked ? canvas() : nullptr;
    // Without a document or under a lock the canvas pointer is null and no session counts as
    // running. The tool's own controls then stay in view, disabled unless they are allowed while
    // locked.
    const std::optional<CanvasWidget::TransformControlsState> transform_state =
        active_canvas != nullptr ? active_canvas->transform_controls_state() : std::nullopt;
    const bool warp_running = active_canvas != nullptr && active_canvas->warp_transform_active();
    // Warp comes first: while it is active this is false, so the fields of the two sessions are
    // not shown together.
    const bool free_transform_running = !warp_running && transform_state && transform_state->session_active;
    const bool session_running = warp_running || free_transform_running;

    const ShapeToolOptions* shapes = shape_tool_options_of(*this);
    const VectorPaintOptions* paint = vector_paint_options_of(*this);
    const int vector_mode = window_.vector_tool_mode();
    const bool pixels_mode = vector_mode == 2;
    const CropToolOptions* crop = crop_tool_options_of(*this);
    // The path selection tools show fill, stroke and size only for selected shape layers.
    const bool shape_selected = has_document && !editable_selected_shape_layer_ids(window_).empty();
    const auto visible = [this, shapes, paint, crop, pixels_mode, vector_mode, shape_selected](const QWidget* widget,
                                                                                               CanvasTool tool) {
        // Each test has to agree, and an options object that does not exist forbids nothing. The
        // same function also fills the rows for the other tools, which are kept until the key
        // below changes. A new condition here that is not part of that key would leave old rows in
        // use.
        return marquee_option_widget_visible(widget) && vector_option_widget_visible(widget, tool) &&
               (crop == nullptr || crop->widget_visible(widget)) &&
               (shapes == nullptr || shapes->widget_visible(widget, tool, pixels_mode)) &&
               (paint == nullptr ||
                paint->widget_visible(widget, vector_option_mode_rules(tool, vector_mode, shape_selected)));
    };
    std::vector<bool> shown = shown_for_tool(registrations_, current_tool, visible);
    // A running session hides every registered control. The rows below are still computed from the
    // tools' own rules, so they are right again when the session ends.
    if (session_running) {
        std::fill(shown.begin(), shown.end(), false);
    }

    // The explicit rows, one per distinct set of controls a tool shows,
    // computed again only when what decides them changed.
    const std::uint64_t key =
        static_cast<std::uint64_t>(vector_mode == 1) * 16ULL +
        static_cast<std::uint64_t>(paint != nullptr ? paint->rows_key() : 0) * 32ULL * 1024ULL * 1024ULL +
        static_cast<std::uint64_t>(pixels_mode) + 2ULL * static_cast<std::uint64_t>(shape_style_key(window_)) +
        64ULL * static_cast<std::uint64_t>(selection_.marquee_style) +
        256ULL * static_cast<std::uint64_t>(crop != nullptr ? crop->settings().style : 0) +
        8192ULL * static_cast<std::uint64_t>(registrations_.size()) +
        (static_cast<std::uint64_t>(shape_selected) << 28U);
    // Each part enters the key with its own factor: pixel mode adds 1, shape style 2 adds 4, and
    // 300 registrations add 300 x 8192 = 2457600. Registering one more control therefore changes
    // the key and renews the rows.
    if (key != rows_key_) {
        rows_key_ = key;
        // A tool that shows no control keeps -1.
        row_of_tool_.assign(kCanvasToolCount, -1);
        std::vector<QSet<QWidget*>> rows;
        for (int value = 0; value < kCanvasToolCount; ++value) {
            const auto tool = static_cast<CanvasTool>(value);
            const std::vector<bool> tool_shown = shown_for_tool(registrations_, tool, visible);
            QSet<QWidget*> row;
            for (std::size_t index = 0; index < registrations_.size(); ++index) {
                if (tool_shown[index]) {
                    row.insert(registrations_[index].widget);
                }
            }
            if (row.isEmpty()) {
                continue;
            }
            // Tools with the same set of controls share a row, and the order within a set does not
            // matter. If tools 0, 1 and 2 show {A, B}, nothing and {A, B}, they get 0, -1 and 0.
            auto found = std::find(rows.begin(), rows.end(), row);
            if (found == rows.end()) {
                rows.push_back(row);
                found = rows.end() - 1;
            }
            row_of_tool_[static_cast<std::size_t>(value)] = static_cast<int>(found - rows.begin());
        }
        if (flow != nullptr) {
            // The numbers in row_of_tool_ are positions in this vector, so it has to be handed
            // over in the order it was filled.
            flow->set_rows(std::move(rows));
        }
    }
    const int tool_index = static_cast<int>(current_tool);
    const int active_row =
        tool_index >= 0 && tool_index < static_cast<int>(row_of_tool_.size()) ? row_of_tool_[tool_index] : -1;
    if (flow != nullptr) {
        flow->set_active_row(session_running ? -1 : active_row);
    }
    const bool collapse = content->wants_collapse();
    content->set_collapse_applied(collapse);

    const bool editable = has_document && !locked;
    // Each show would lay the whole bar out again; once, at the end, is enough.
    content->layout()->setEnabled(false);
    // Hidden first, so the flow never holds the old and the new controls at once.
    for (std::size_t index = 0; index < registrations_.size(); ++index) {
        QWidget* widget = registrations_[index].widget;
        // Clearing the shown mark of a collapsed control matters as much as hiding it, since the
        // next loop would otherwise show it again.
        if (!shown[index] || (collapse && widget->property(kOptionsBarCollapsibleProperty).toBool())) {
            shown[index] = false;
            set_shown(widget, false);
        }
    }
    for (std::size_t index = 0; index < registrations_.size(); ++index) {
        QWidget* widget = registrations_[index].widget;
        const bool show = shown[index];
        set_shown(widget, show);
        if (!show) {
            continue;
        }
        const bool allowed = widget->property(kOptionsBarAllowedWhileLockedProperty).toBool();
        bool enabled = editable;
        // These fields have a further condition: the mix needs a wetness above 0, and the fixed
        // width and height need a marquee style other than 0.
        if (widget == mixer_mix_spin_) {
            enabled = editable && settings_.mixer_wet > 0;
        } else if (widget == fixed_width_spin_ || widget == fixed_height_spin_) {
            enabled = editable && selection_.marquee_style != 0;
        }
        // Comes last so that it overrides the rules above. With a document open under a lock,
        // editable is false, yet a control with this property stays usable.
        if (allowed) {
            enabled = has_document;
        }
        // A control that mirrors an action takes its enabled state from there, and setting it here
        // would let the two drift apart.
        if (!widget->property(kOptionsBarMirrorsActionProperty).toBool()) {
            widget->setEnabled(enabled);
        }
        if (auto* button = qobject_cast<QToolButton*>(widget); button != nullptr && button->defaultAction() != nullptr) {
            button->defaultAction()->setEnabled(allowed ? has_document : editable);
        }
    }
    // These lists follow the session instead of the tool: the first shows for either kind, the
    // other two for one kind each.
    for (QWidget* widget : transform_session_) {
        set_shown(widget, session_running);
    }
    for (QWidget* widget : transform_fields_) {
        set_shown(widget, free_transform_running);
    }
    for (QWidget* widget : warp_fields_) {
        set_shown(widget, warp_running);
    }
    sync_transform_type_buttons();
    // The layout has to be enabled first, because activate does nothing on a disabled one.
    // Invalidating drops the sizes remembered from before the changes, and activating places the
    // controls now instead of at a later event.
    content->layout()->setEnabled(true);
    content->layout()->invalidate();
    content->updateGeometry();
    content->layout()->activate();
    sync_transform_controls_from_canvas();

    if (CanvasWidget* canvas = this->canvas()) {
        if (auto* check = qobject_cast<QCheckBox*>(find_control(QStringLiteral("moveAutoSelectCheck")))) {
            // Signals are blocked so that showing the canvas's value is not taken for a click and
            // written back to the canvas.
            const QSignalBlocker blocker(check);
            check->setChecked(canvas->auto_select_layer());
        }
        if (auto* combo =
                qobject_cast<QComboBox*>(find_control(QStringLiteral("moveAutoSelectTargetCombo")))) {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(canvas->auto_select_target() == MoveAutoSelectTarget::Group ? 1 : 0);
        }
    }
    sync_selection_controls();
    sync_brush_controls_from_canvas();
    sync_toning_controls();
    sync_brush_tip_picker();
    sync_brush_overlay_menu();
    sync_retouch_controls();
    sync_color_replace_controls();
    sync_eraser_tool_controls();
    refresh_gradient_controls_from_canvas();
    set_checked_quietly(qobject_cast<QAbstractButton*>(find_control(QStringLiteral("patternStampAlignedCheck"))),
                        pattern_stamp_.aligned);
    refresh_type_options(*this, window_);
    sync_fill_and_zoom_controls();
    refresh_ruler_readout();
    if (const CanvasWidget* active = canvas()) {
        set_checked_quietly(show_transform_controls_check_, active->show_transform_controls());
    }
    if (CropToolOptions* crop_options = crop_tool_options_of(*this)) {
        crop_options->refresh(editable);
    }
    // Runs when the tool or the vector mode differs from the last pass. The new pair is stored
    // before the call, so if the call leads back into refresh, the inner pass finds nothing
    // changed and the two do not chase each other.
    if (static_cast<int>(current_tool) != vector_sync_tool_ || vector_mode != vector_sync_mode_) {
        vector_sync_tool_ = static_cast<int>(current_tool);
        vector_sync_mode_ = vector_mode;
        refresh_vector_tool_options_visibility(window_);
    }
}

// Several requests before the event loop turns give one refresh. A request made while refresh is
// running is dropped, not postponed. With the bar as the timer's context, nothing runs once the
// bar is gone.
void OptionsBar::queue_refresh() {
    if (refreshing_ || refresh_queued_) {
        return;
    }
    refresh_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        refresh_queued_ = false;
        refresh();
    });
}

// ---- The bar's tool settings.

void OptionsBar::apply_to_canvas(CanvasWidget* canvas) {
    if (canvas == nullptr) {
        return;
    }
    const ToolSettings& s = settings_;
    canvas->set_brush_paint_mode(s.paint_mode);
    canvas->set_smudge_strength(s.smudge_strength);
    canvas->set_brush_smoothing(s.smoothing, s.pulled_string, s.catch_up, s.catch_up_end, s.zoom_adjust);
    apply_selection_to_canvas(canvas);
    apply_toning_to_canvas(canvas);
    // The bar keeps no copy of the sample all layers flag, so the canvas gets its own value back
    // and the flag stays unchanged.
    canvas->set_mixer_settings(s.mixer_wet, s.mixer_load, s.mixer_mix, s.mixer_flow,
                               canvas->mixer_sample_all_layers());
    apply_brush_tip_to_canvas(canvas);
    canvas->set_healing_diffusion(retouch_.healing_diffusion);
    canvas->set_clone_overlay_shown(retouch_.clone_overlay_shown);
    canvas->set_clone_overlay_opacity(retouch_.clone_overlay_opacity);
    apply_brush_overlay_to_canvas(canvas);
    apply_color_eraser_records_to_canvas(canvas);
    apply_pattern_stamp_settings_to_canvas(canvas);
    if (const ShapeToolOptions* shapes = shape_tool_options_of(*this)) {
        shapes->apply_to_canvas(canvas);
    }
    if (const CropToolOptions* crop = crop_tool_options_of(*this)) {
        crop->apply_to_canvas(canvas);
    }
    if (const VectorPaintOptions* paint = vector_paint_options_of(*this)) {
        paint->apply_to_canvas(canvas);
    }
    hand_stashed_canvas_tool_settings(*this, *canvas);
    canvas->set_zoom_scrubby(zoom_.scrubby);
    canvas->set_zoom_tool_zooms_out(zoom_.zooms_out);
}

// A missing key or text that is no number gives the fallback as it stands, while a number outside
// the range is pulled in: for 0 to 100, 250 gives 100.
int stored_int(const QSettings& settings, const char* key, int fallback, int low, int high) {
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toInt(&ok);
    return ok ? std::clamp(value, low, high) : fallback;
}

// Unlike stored_int, a bad text does not lead to the fallback: "abc" in a range of 1 to 100 gives
// 1. A missing key gives the fallback, clamped like a stored value.
int defaulted_int(const QSettings& settings, const char* key, int fallback, int low, int high) {
    // Present but no number reads as 0, then clamped.
    return std::clamp(settings.value(QLatin1String(key), fallback).toInt(), low, high);
}

double defaulted_double(const QSettings& settings, const char* key, double fallback, double low, double high) {
    // Not a number has to be caught here because clamp would let it through, its comparisons all
    // being false. An infinite value also gives the fallback, not the nearest limit.
    const double value = settings.value(QLatin1String(key), fallback).toDouble();
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

bool defaulted_flag(const QSettings& settings, const char* key, bool fallback) {
    return settings.value(QLatin1String(key), fallback).toBool();
}

// Stricter than defaulted_flag: besides 1, true, 0 and false, in any letter case and with blanks
// around them, each text gives the fallback. "yes" is the fallback here but true there, since
// QVariant reads a text as true unless it is empty, 0 or false.
bool stored_flag(const QSettings& settings, const char* key, bool fallback) {
    const QString text = settings.value(QLatin1String(key)).toString().trimmed().toLower();
    if (text == u"1" || text == u"true") {
        return true;
    }
    if (text == u"0" || text == u"false") {
        return false;
    }
    return fallback;
}

QString window_text(const char* source) { return QCoreApplication::translate(kDefaultTranslationContext, source); }

// Blocked signals keep the new value from coming back as if the user had typed it. The other quiet
// setters here work the same way.
void set_spin_quietly(QSpinBox* spin, int value) {
    if (spin != nullptr && spin->value() != value) {
        const QSignalBlocker blocker(spin);
        spin->setValue(value);
    }
}

void set_checked_quietly(QAbstractButton* button, bool checked) {
    if (button != nullptr) {
        const QSignalBlocker blocker(button);
        button->setChecked(checked);
    }
}

void set_checked_quietly(QAction* action, bool checked) {
    if (action != nullptr) {
        const QSignalBlocker blocker(action);
        action->setChecked(checked);
    }
}

void set_slider_quietly(QSlider* slider, int value) {
    if (slider != nullptr && slider->value() != value) {
        const QSignalBlocker blocker(slider);
        slider->setValue(value);
    }
}

void set_double_quietly(QDoubleSpinBox* spin, double value) {
    if (spin != nullptr && spin->value() != value) {
        const QSignalBlocker blocker(spin);
        spin->setValue(value);
    }
}

// Has to run after build, because the shape, crop and vector paint options are looked up and
// passed over when they do not exist. The smoothing and mixer values fall back to what the bar
// already holds, so a missing key changes nothing there.
void OptionsBar::load(const QSettings& settings) {
    ToolSettings& s = settings_;
    // A name that is not exactly a painting mode's keeps the window's mode.
    const QByteArray mode = settings.value(QStringLiteral("tools/brushMode")).toString().toUtf8();
    // The view points into mode, so mode has to be a named variable that lives through the call.
    if (const std::optional<PaintMode> read =
            paint_mode_from_script_id(std::string_view(mode.constData(), static_cast<std::size_t>(mode.size())))) {
        s.paint_mode = *read;
    }
    s.smudge_strength = defaulted_int(settings, "tools/smudgeStrength", s.smudge_strength, 0, 100);
    s.smoothing = defaulted_int(settings, "tools/brushSmoothing", s.smoothing, 0, 100);
    s.pulled_string = defaulted_flag(settings, "tools/brushSmoothingPulledString", s.pulled_string);
    s.catch_up = defaulted_flag(settings, "tools/brushSmoothingCatchUp", s.catch_up);
    s.catch_up_end = defaulted_flag(settings, "tools/brushSmoothingCatchUpEnd", s.catch_up_end);
    s.zoom_adjust = defaulted_flag(settings, "tools/brushSmoothingZoomAdjust", s.zoom_adjust);
    s.mixer_wet = defaulted_int(settings, "tools/mixerWet", s.mixer_wet, 0, 100);
    // Load and flow start at 1, unlike wet and mix, so a stored 0 is raised to 1.
    s.mixer_load = defaulted_int(settings, "tools/mixerLoad", s.mixer_load, 1, 100);
    s.mixer_mix = defaulted_int(settings, "tools/mixerMix", s.mixer_mix, 0, 100);
    s.mixer_flow = defaulted_int(settings, "tools/mixerFlow", s.mixer_flow, 1, 100);
    // Values outside the six interpolations, at either end, read as Bicubic.
    bool ok = false;
    const int interpolation = settings.value(QStringLiteral("tools/transformInterpolation")).toInt(&ok);
    // A missing key is no number either, so -1, 7 and an absent value each give 2.
    s.transform_interpolation = ok && interpolation >= 0 && interpolation <= 5 ? interpolation : 2;

    const QString preset_id = canonical_brush_preset_id(settings.value(QStringLiteral("tools/brushPreset")).toString());
    // An unknown preset id leaves the last one in place. save makes the same test, so an id that
    // no longer names a preset is not written.
    if (find_brush_preset(preset_id).has_value()) {
        last_brush_preset_id_ = preset_id;
    }
    load_toning(settings);
    load_vector_mode(settings);
    load_brush_tip(settings);
    CanvasWidget* canvas = this->canvas();
    load_retouch(settings, canvas);
    load_color_eraser(settings);
    pattern_stamp_.pattern_id = settings.value(QStringLiteral("tools/patternStampPatternId")).toString();
    pattern_stamp_.aligned = stored_flag(settings, "tools/patternStampAligned", pattern_stamp_.aligned);
    if (ShapeToolOptions* shapes = shape_tool_options_of(*this)) {
        shapes->load(settings, canvas);
    }
    if (CropToolOptions* crop = crop_tool_options_of(*this)) {
        crop->load(settings);
    }
    if (VectorPaintOptions* paint = vector_paint_options_of(*this)) {
        paint->load(settings, canvas);
    }
    // Healing mode, auto select, gradient, fill and zoom are set on a canvas, so without one those
    // keys stay unread here. The selection settings are read either way.
    if (canvas == nullptr) {
        load_selection(settings, nullptr);
        return;
    }
    apply_to_canvas(canvas);
    // apply_to_canvas has just passed the canvas its own sample flag back, so the mixer settings
    // are set once more, this time with the stored flag.
    canvas->set_mixer_settings(s.mixer_wet, s.mixer_load, s.mixer_mix, s.mixer_flow,
                               defaulted_flag(settings, "tools/mixerSampleAllLayers", canvas->mixer_sample_all_layers()));
    canvas->set_healing_mode(healing_mode_from_token(
        settings.value(QStringLiteral("tools/healingMode"), QStringLiteral("normal")).toString()));
    canvas->set_auto_select_layer(defaulted_flag(settings, "tools/moveAutoSelect", true));
    canvas->set_auto_select_target(
        move_auto_select_target_from_token(settings.value(QStringLiteral("tools/moveAutoSelectTarget")).toString()));
    load_gradient_tool_keys(settings, *canvas);
    load_fill_and_zoom(settings, canvas);
    load_selection(settings, canvas);
    // Every canvas made or activated later takes these values over.
    stash_from_canvas(canvas);
}

void OptionsBar::save(QSettings& settings) const {
    const ToolSettings& s = settings_;
    // A string view need not end in a null byte, so the length goes along with the pointer below.
    // load turns the same id back into a mode.
    const std::string_view mode = paint_mode_script_id(s.paint_mode);
    settings.setValue(QStringLiteral("tools/brushMode"),
                      QString::fromUtf8(mode.data(), static_cast<qsizetype>(mode.size())));
    settings.setValue(QStringLiteral("tools/smudgeStrength"), s.smudge_strength);
    settings.setValue(QStringLiteral("tools/brushSmoothing"), s.smoothing);
    settings.setValue(QStringLiteral("tools/brushSmoothingPulledString"), s.pulled_string);
    settings.setValue(QStringLiteral("tools/brushSmoothingCatchUp"), s.catch_up);
    settings.setValue(QStringLiteral("tools/brushSmoothingCatchUpEnd"), s.catch_up_end);
    settings.setValue(QStringLiteral("tools/brushSmoothingZoomAdjust"), s.zoom_adjust);
    settings.setValue(QStringLiteral("tools/mixerWet"), s.mixer_wet);
    settings.setValue(QStringLiteral("tools/mixerLoad"), s.mixer_load);
    settings.setValue(QStringLiteral("tools/mixerMix"), s.mixer_mix);
    settings.setValue(QStringLiteral("tools/mixerFlow"), s.mixer_flow);
    settings.setValue(QStringLiteral("tools/transformInterpolation"), s.transform_interpolation);
    // With no known preset the key is left alone and keeps what was stored earlier.
    if (find_brush_preset(last_brush_preset_id_).has_value()) {
        settings.setValue(QStringLiteral("tools/brushPreset"), last_brush_preset_id_);
    }
    save_selection(settings);
    save_toning(settings);
    save_brush_tip(settings);
    save_retouch(settings);
    save_color_eraser(settings);
    settings.setValue(QStringLiteral("tools/patternStampPatternId"), pattern_stamp_.pattern_id);
    settings.setValue(QStringLiteral("tools/patternStampAligned"), pattern_stamp_.aligned);
    if (const ShapeToolOptions* shapes = shape_tool_options_of(*this)) {
        shapes->save(settings);
    }
    if (const CropToolOptions* crop = crop_tool_options_of(*this)) {
        crop->save(settings);
    }
    if (const VectorPaintOptions* paint = vector_paint_options_of(*this)) {
        paint->save(settings);
    }
    settings.setValue(QStringLiteral("tools/vectorToolMode"), vector_tool_mode_token(window_.vector_tool_mode()));
    // These values are read from the active canvas. Without one, their keys are not written and
    // the earlier ones stay for the next load.
    if (const CanvasWidget* canvas = this->canvas()) {
        settings.setValue(QStringLiteral("tools/mixerSampleAllLayers"), canvas->mixer_sample_all_layers());
        settings.setValue(QStringLiteral("tools/healingMode"), healing_mode_token(canvas->healing_mode()));
        settings.setValue(QStringLiteral("tools/moveAutoSelect"), canvas->auto_select_layer());
        settings.setValue(QStringLiteral("tools/moveAutoSelectTarget"),
                          move_auto_select_target_token(canvas->auto_select_target()));
        save_gradient_tool_keys(settings, *canvas);
        save_fill_and_zoom(settings, *canvas);
    }
}

}  // namespace velmor::ui

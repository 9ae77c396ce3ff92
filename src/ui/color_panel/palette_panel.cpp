/*
 * Shows a palette as a grid of swatches and turns clicks, drags, buttons and menu choices into
 * signals. It never edits the palette itself: the owner carries out a request and hands the new
 * colours back through set_palette, which refreshes the grid, the buttons and the readout. The
 * grid owns the selected index and tells the panel of a change through the selection_changed
 * callback, while its mouse handlers emit the panel's own signals. Fixed texts are bound to their
 * source strings so that a language change can translate them again; the combo entries and the
 * readout are rebuilt by hand.
 */
#include "ui/color_panel/palette_panel.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <unordered_set>
#include <utility>

#include "core/retouch/builtin_palettes.h"
#include "core/retouch/palette_lut.h"
#include "ui/dialogs/background_pick_cursor.h"
#include "ui/dialogs/palette_files.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// Must be the same text as the context in the QT_TRANSLATE_NOOP calls below, or the lookups miss
// and the source text is shown.
constexpr const char* kContext = "velmor::ui::PalettePanel";

[[nodiscard]] QString tr_panel(const char* text) { return QCoreApplication::translate(kContext, text); }

[[nodiscard]] QPoint rounded(const QPointF& point) { return point.toPoint(); }

// Gives the lower-case form, so red 255, green 128, blue 0 reads #ff8000.
[[nodiscard]] QString hex_name(RgbColor color) { return QColor(color.r, color.g, color.b).name(QColor::HexRgb); }

}  // namespace

// The panel is both parent and target: the grid emits the panel's signals through panel_, which is
// valid because a parent outlives its child. The custom menu policy passes right clicks to the
// panel, which builds the menu.
PaletteSwatchGrid::PaletteSwatchGrid(PalettePanel* panel) : QWidget(panel), panel_(panel) {
    setObjectName(QStringLiteral("paletteSwatchGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { panel_->show_grid_context_menu(position); });
    new BackgroundPickCursor(this, false);
}

PaletteSwatchGrid::~PaletteSwatchGrid() = default;

// Keeps the selection on a valid index. With entry 9 of 10 selected, a new list of 6 moves it to
// 5; an empty list gives -1, and the next filled list starts at 0.
void PaletteSwatchGrid::set_colors(std::vector<RgbColor> colors, std::vector<std::string> names) {
    colors_ = std::move(colors);
    names_ = std::move(names);
    const int count = static_cast<int>(colors_.size());
    const int before = selected;
    if (selected >= count) {
        selected = count - 1;
    }
    if (count > 0 && selected < 0) {
        selected = 0;
    }
    // The size hint depends on the number of colours, so the layout has to ask for it again.
    updateGeometry();
    update();
    // Reports only a change of index. When the index stays but the colour under it differs,
    // nothing is called, so set_palette refreshes the readout itself.
    if (selected != before && selection_changed) {
        selection_changed();
    }
}

// Rounds the rows up, so kColumns + 1 colours need 2 rows. Two pixels come off each direction
// because no further swatch follows the last one; an empty grid has no height.
QSize PaletteSwatchGrid::sizeHint() const {
    const int count = static_cast<int>(colors_.size());
    const int rows = (count + kColumns - 1) / kColumns;
    return {kColumns * kPitch - 2, rows > 0 ? rows * kPitch - 2 : 0};
}

// As the minimum equals the full size, the scroll area scrolls the grid instead of squeezing it.
QSize PaletteSwatchGrid::minimumSizeHint() const { return sizeHint(); }

// Returns the index of the swatch under a point, or -1 outside the grid, past the last colour or
// in the gap between two swatches.
int PaletteSwatchGrid::hit_test(const QPoint& point) const {
    // Needed before the division: integer division rounds towards zero, so a point at -5 would
    // otherwise count as column 0.
    if (point.x() < 0 || point.y() < 0) {
        return -1;
    }
    const int column = point.x() / kPitch;
    const int row = point.y() / kPitch;
    // Without this test a point to the right of the last column would give the index of a swatch
    // in the next row.
    if (column >= kColumns) {
        return -1;
    }
    const int index = row * kColumns + column;
    if (index >= static_cast<int>(colors_.size())) {
        return -1;
    }
    if (point.x() - column * kPitch > kSwatch - 1 || point.y() - row * kPitch > kSwatch - 1) {
        return -1;
    }
    return index;
}

// The reverse of hit_test: column from the remainder, row from the quotient. The index is not
// checked here.
QRect PaletteSwatchGrid::swatch_rect(int index) const {
    return {(index % kColumns) * kPitch, (index / kColumns) * kPitch, kSwatch, kSwatch};
}

// Stores the index before calling back, because the panel's readout reads `selected` during the
// call. The index is taken as given; callers pass a result of hit_test that is not -1.
void PaletteSwatchGrid::select(int index) {
    const int before = selected;
    selected = index;
    update();
    if (before != selected && selection_changed) {
        selection_changed();
    }
}

// Handles tooltips here because the text depends on the swatch under the pointer, not on the
// widget as a whole. Other events go to the base class.
bool PaletteSwatchGrid::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = hit_test(help->pos());
    if (index < 0) {
        QToolTip::hideText();
        return true;
    }
    const std::size_t at = static_cast<std::size_t>(index);
    // The name list may be shorter than the colour list, so a missing name becomes an empty one.
    const std::string_view name = at < names_.size() ? std::string_view(names_[at]) : std::string_view();
    // Escaping comes before the line breaks are put in; the other way round, the <br> tags would
    // be shown as text. The escaping also keeps markup in a colour name from being interpreted.
    QString text = palette_color_description(colors_[at], name).toHtmlEscaped();
    text.replace(u'\n', QStringLiteral("<br>"));
    QToolTip::showText(help->globalPos(), QStringLiteral("<qt>%1</qt>").arg(text), this);
    return true;
}

// A press with any button selects the swatch, so a right click marks the entry its menu is about.
// Only the left button prepares a drag and emits a click. A press on a gap changes nothing.
void PaletteSwatchGrid::mousePressEvent(QMouseEvent* event) {
    const int hit = hit_test(rounded(event->position()));
    if (hit < 0) {
        return;
    }
    const bool left = event->button() == Qt::LeftButton;
    const int before = selected;
    selected = hit;
    if (left) {
        press_position_ = rounded(event->position());
        dragging_ = false;
        drop_target_ = -1;
    }
    update();
    // The selection is reported before the click signals, so the readout and selected_index()
    // already name the pressed entry when a slot runs.
    if (before != selected && selection_changed) {
        selection_changed();
    }
    if (left) {
        // Alt asks for the colour as background instead of the ordinary click; just one of the two
        // signals is sent.
        if (event->modifiers().testFlag(Qt::AltModifier)) {
            emit panel_->entry_background_requested(hit);
        } else {
            emit panel_->entry_clicked(hit);
        }
    }
}

// Qt delivers an ordinary press before the double click, so entry_clicked has already been emitted
// for the first press by the time editing is requested.
void PaletteSwatchGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int hit = hit_test(rounded(event->position()));
    if (hit < 0) {
        return;
    }
    select(hit);
    emit panel_->entry_edit_requested(hit);
}

// The dragged entry is the selected one, set by the press. Until the pointer has moved the
// platform's drag distance from the press position, the movement counts as a shaky click.
void PaletteSwatchGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton) || selected < 0) {
        return;
    }
    const QPoint point = rounded(event->position());
    if (!dragging_) {
        if ((point - press_position_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        dragging_ = true;
    }
    const int target = hit_test(point);
    // Repaints only when the pointer reaches another swatch or a gap, not on every move. Over a
    // gap the target is -1 and no drop mark is drawn.
    if (target != drop_target_) {
        drop_target_ = target;
        update();
    }
}

void PaletteSwatchGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        return;
    }
    const int target = hit_test(rounded(event->position()));
    // The source is read before select(target) overwrites the selected index, and the drag state
    // is cleared before any signal, so slots find the grid at rest.
    const int source = selected;
    dragging_ = false;
    drop_target_ = -1;
    if (target >= 0 && target != source) {
        // The selection moves first, so it follows the dragged colour once the owner has swapped
        // the two. Dragging entry 3 onto 7 selects 7 and requests a swap of 3 and 7; the colours
        // shown stay as they were until set_palette brings the new order.
        select(target);
        emit panel_->entry_swap_requested(source, target);
        return;
    }
    update();
}

// The selection frame wins over the highlight frame. The highlight is matched by colour, not
// index, so all unselected entries of that colour are framed.
void PaletteSwatchGrid::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    for (int i = 0; i < static_cast<int>(colors_.size()); ++i) {
        const RgbColor color = colors_[static_cast<std::size_t>(i)];
        const QRect cell = swatch_rect(i);
        QColor frame(20, 22, 26);
        int frame_width = 1;
        if (i == selected) {
            frame = theme().accent_pressed_bg;
            frame_width = 2;
        } else if (highlight && *highlight == color) {
            frame = QColor(245, 248, 252);
            frame_width = 2;
        }
        paint_swatch_cell(painter, cell, QColor(color.r, color.g, color.b), frame, frame_width);
        // Marks the drop target with a dashed frame, except over the dragged swatch itself, where
        // a release would do nothing.
        if (dragging_ && i == drop_target_ && i != selected) {
            QPen pen(QColor(245, 248, 252), 2, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
            painter.save();
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(QPoint(cell.x() + 1, cell.y() + 1), QPoint(cell.x() + 15, cell.y() + 15)));
            painter.restore();
        }
    }
}

// Builds the widgets in an order that matters at the end: the readout and copy button exist before
// the grid's callback is set, and the closing set_palette call touches nearly all of them.
PalettePanel::PalettePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("palettePanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* first_row = new QHBoxLayout;
    first_row->setSpacing(4);
    presets_ = new QComboBox(this);
    presets_->setObjectName(QStringLiteral("palettePresetCombo"));
    // Binding records the source text and its context; applying it shows the translation.
    // changeEvent repeats only the second step.
    bind_translated_tooltip(presets_, QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Load a built-in palette"),
                            kContext);
    apply_bound_translation(presets_);
    presets_->addItem(tr_panel(QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Presets...")), QString());
    for (const BuiltinPalettePreset& preset : builtin_palette_presets()) {
        presets_->addItem(translate_data_text(preset.name), QString::fromLatin1(preset.id));
    }
    // The box works as a menu: after a choice it returns to its caption at index 0. Setting the
    // index in code does not emit `activated`, so this cannot call itself, and the caption has no
    // id, so picking it requests nothing.
    connect(presets_, &QComboBox::activated, this, [this](int index) {
        const QString id = presets_->itemData(index).toString();
        presets_->setCurrentIndex(0);
        if (!id.isEmpty()) {
            emit preset_requested(id);
        }
    });
    first_row->addWidget(presets_, 1);
    QToolButton* load =
        make_button("paletteLoadButton", QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Load"),
                    QT_TRANSLATE_NOOP("velmor::ui::PalettePanel",
                                      "Load a palette file (.pal, .gpl, .hex, .act, .aco, .ase, indexed .bmp)"));
    connect(load, &QToolButton::clicked, this, &PalettePanel::load_from_file_requested);
    first_row->addWidget(load);
    QToolButton* save = make_button("paletteSaveButton", QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Save"),
                                    QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Save the palette to a file"));
    connect(save, &QToolButton::clicked, this, &PalettePanel::save_to_file_requested);
    first_row->addWidget(save);
    layout->addLayout(first_row);

    auto* second_row = new QHBoxLayout;
    second_row->setSpacing(4);
    QToolButton* extract =
        make_button("paletteExtractButton", QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Extract"),
                    QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Build the palette from the image's colors"));
    connect(extract, &QToolButton::clicked, this, &PalettePanel::extract_from_image_requested);
    second_row->addWidget(extract);
    QToolButton* add =
        make_button("paletteAddButton", "+", QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Add the foreground color"));
    connect(add, &QToolButton::clicked, this, &PalettePanel::add_from_foreground_requested);
    second_row->addWidget(add);
    remove_button_ = make_button("paletteRemoveButton", "-",
                                 QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Remove the selected color"));
    // The index is checked here because the grid has none to offer (-1) while the palette is
    // empty.
    connect(remove_button_, &QToolButton::clicked, this, [this] {
        if (const int index = selected_index(); index >= 0) {
            emit remove_entry_requested(index);
        }
    });
    second_row->addWidget(remove_button_);
    second_row->addStretch();
    copy_button_ = make_button(
        "paletteCopyHexButton", QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Copy"),
        QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Copy the selected color's hex code to the clipboard"));
    connect(copy_button_, &QToolButton::clicked, this, [this] {
        if (const int index = selected_index(); index >= 0) {
            emit copy_color_requested(index);
        }
    });
    second_row->addWidget(copy_button_);
    layout->addLayout(second_row);

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("paletteCountLabel"));
    // Palette names can come from files, so they are shown as plain text and markup in them has no
    // effect.
    readout_->setTextFormat(Qt::PlainText);
    // The label's own width is ignored in the layout, so a long colour name wraps instead of
    // widening the panel.
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    readout_->setWordWrap(true);
    layout->addWidget(readout_);

    grid_ = new PaletteSwatchGrid(this);
    // Changes of selection made inside the grid, by mouse or by a shorter palette, reach the
    // readout and copy button this way.
    grid_->selection_changed = [this] { update_selection_readout(); };
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("paletteScrollArea"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setMinimumHeight(38);
    scroll_->setWidget(grid_);
    layout->addWidget(scroll_, 1);

    empty_hint_ = new QLabel(this);
    empty_hint_->setObjectName(QStringLiteral("paletteEmptyHint"));
    bind_translated_text(
        empty_hint_,
        QT_TRANSLATE_NOOP("velmor::ui::PalettePanel",
                          "No palette. Pick a preset, load a palette file, or extract one from the image."),
        kContext);
    apply_bound_translation(empty_hint_);
    empty_hint_->setWordWrap(true);
    keep_wrapped_label_height(*empty_hint_);
    layout->addWidget(empty_hint_, 1, Qt::AlignTop);

    convert_button_ = make_button("paletteConvertButton",
                                  QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Convert to Indexed (Palette)..."),
                                  QT_TRANSLATE_NOOP("velmor::ui::PalettePanel", "Constrain painting to this palette"));
    convert_button_->setAutoRaise(false);
    connect(convert_button_, &QToolButton::clicked, this, &PalettePanel::convert_requested);
    layout->addWidget(convert_button_);

    // Puts the panel into its empty state: hint shown, grid, readout and copy button hidden. It
    // must stay last, since it uses widgets created above.
    set_palette({}, false, {});
}

// A text starting with + or - is taken as a sign and stays untranslated, so a word label must not
// begin with either. The buttons take no focus, which leaves the keyboard where it was when one is
// clicked.
QToolButton* PalettePanel::make_button(const char* object_name, const char* text, const char* tooltip) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(object_name));
    if (text[0] == '-' || text[0] == '+') {
        button->setText(QString::fromLatin1(text));
    } else {
        bind_translated_text(button, text, kContext);
    }
    bind_translated_tooltip(button, tooltip, kContext);
    apply_bound_translation(button);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The colours, names and duplicate flag are stored before the grid is updated, because set_colors
// may call update_selection_readout, which reads all three.
void PalettePanel::set_palette(std::vector<RgbColor> colors, bool palette_editing, std::vector<std::string> names) {
    palette_editing_ = palette_editing;
    colors_ = std::move(colors);
    names_ = std::move(names);
    has_duplicates_ = false;
    std::unordered_set<std::uint32_t> keys;
    keys.reserve(colors_.size());
    // Only whether a duplicate exists is kept, so the search stops at the first key already in the
    // set.
    for (const RgbColor& color : colors_) {
        if (!keys.insert(palette_color_key(color)).second) {
            has_duplicates_ = true;
            break;
        }
    }
    grid_->set_colors(colors_, names_);
    const bool any = !colors_.empty();
    scroll_->setVisible(any);
    empty_hint_->setVisible(!any);
    // The last colour cannot be removed, which keeps a palette from becoming empty this way; the
    // context menu applies the same limit.
    remove_button_->setEnabled(colors_.size() >= 2);
    // Converting is offered only while there is a palette and palette editing is not already on.
    convert_button_->setVisible(any && !palette_editing_);
    // Called even though the grid may have done so already: with the same index but a new colour,
    // the grid reports nothing.
    update_selection_readout();
}

// The grid compares this with each entry when painting; no value means no highlight.
void PalettePanel::set_highlight_color(std::optional<RgbColor> color) {
    grid_->highlight = color;
    grid_->update();
}

int PalettePanel::selected_index() const { return grid_->selected; }

int PalettePanel::color_count() const { return static_cast<int>(colors_.size()); }

// Checks the grid's index against the panel's own list, so an empty palette gives no value.
std::optional<RgbColor> PalettePanel::selected_color() const {
    const int index = grid_->selected;
    if (index < 0 || index >= color_count()) {
        return std::nullopt;
    }
    return colors_[static_cast<std::size_t>(index)];
}

// Safe to call with any index: the sign is tested before the converted value is used, and an entry
// beyond the name list gives an empty name. With 3 names for 16 colours, index 5 has none.
std::string PalettePanel::name_at(int index) const {
    const auto at = static_cast<std::size_t>(index);
    return index >= 0 && at < names_.size() ? names_[at] : std::string();
}

// Builds the text from the inside out. Entry 3, named Rust, in a palette with duplicates gives
// "Rust" on the first line and "Index 3: #ff8000 (duplicates)" on the second. The duplicate note
// concerns the whole palette, not just the selected entry.
void PalettePanel::update_selection_readout() {
    const bool any = !colors_.empty();
    readout_->setVisible(any);
    if (!any) {
        readout_->clear();
        readout_->setToolTip(QString());
        copy_button_->hide();
        return;
    }
    copy_button_->show();
    copy_button_->setEnabled(true);
    const int index = grid_->selected;
    QString text;
    if (const std::optional<RgbColor> color = selected_color()) {
        text = tr_panel("Index %1: %2").arg(index).arg(hex_name(*color));
    }
    if (has_duplicates_) {
        text += tr_panel(" (duplicates)");
    }
    const std::string name = name_at(index);
    if (!name.empty()) {
        text = QString::fromStdString(name) + u'\n' + text;
    }
    readout_->setText(text);
    readout_->setToolTip(
        has_duplicates_
            ? tr_panel("Two or more entries share the same color. Identical colors cannot be told apart in the "
                       "artwork: exports and palette remaps always use the first matching index. Nudge one channel "
                       "by 1 (for example #000000 and #010101) to control indexes separately.")
            : QString());
}

// `position` is in grid coordinates, as the grid's menu request delivers it. The actions capture
// the entry hit by value, so they act on the swatch that was clicked whatever the selection is.
// Away from a swatch only adding a colour is offered.
void PalettePanel::show_grid_context_menu(const QPoint& position) {
    QMenu menu(this);
    const int hit = grid_->hit_test(position);
    if (hit >= 0) {
        connect(menu.addAction(tr_panel("Edit Color...")), &QAction::triggered, this,
                [this, hit] { emit entry_edit_requested(hit); });
        QAction* rename = menu.addAction(name_at(hit).empty() ? tr_panel("Set Name") : tr_panel("Rename"));
        rename->setObjectName(QStringLiteral("paletteRenameAction"));
        connect(rename, &QAction::triggered, this, [this, hit] { emit entry_name_requested(hit); });
        connect(menu.addAction(tr_panel("Copy Hex Code")), &QAction::triggered, this,
                [this, hit] { emit copy_color_requested(hit); });
        QAction* remove = menu.addAction(tr_panel("Remove Color"));
        remove->setEnabled(colors_.size() > 1);
        connect(remove, &QAction::triggered, this, [this, hit] { emit remove_entry_requested(hit); });
        menu.addSeparator();
    }
    connect(menu.addAction(tr_panel("Add Foreground Color")), &QAction::triggered, this,
            &PalettePanel::add_from_foreground_requested);
    // exec blocks until the menu closes, so the menu can live on the stack and its actions fire
    // while it still exists.
    menu.exec(grid_->mapToGlobal(position));
}

void PalettePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) {
        return;
    }
    // Applies the translation again to the child objects; their texts were bound when the panel
    // was built.
    for (QObject* child : findChildren<QObject*>()) {
        apply_bound_translation(child);
    }
    // Combo entries have no binding, so they are set here with the signals held back, and the
    // earlier blocking state is restored afterwards.
    const bool blocked = presets_->blockSignals(true);
    presets_->setItemText(0, tr_panel("Presets..."));
    const auto presets = builtin_palette_presets();
    // Entry 0 is the caption, so combo entry k shows preset k - 1. The second condition keeps the
    // index inside the preset list.
    for (int k = 1; k < presets_->count() && static_cast<std::size_t>(k - 1) < presets.size(); ++k) {
        presets_->setItemText(k, translate_data_text(presets[static_cast<std::size_t>(k - 1)].name));
    }
    presets_->blockSignals(blocked);
    // The readout is put together from translated parts, so it has to be built anew instead of
    // being looked up.
    update_selection_readout();
}

}  // namespace velmor::ui

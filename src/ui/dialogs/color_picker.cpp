/*
 * Implements a colour picker widget in which swatches, a saturation-value square, a wheel,
 * sliders, number fields, a hex field and a screen eyedropper edit one shared colour. The private
 * class holds that colour as opaque RGB beside separate hue, saturation and value numbers. An edit
 * goes through set_color or apply_hsv_color, which update this state, call sync_controls to
 * rewrite the fields, and then emit the signals. The document palette and its edit callbacks are
 * process-wide, and changes reach open pickers through a registry. build_ui has to run before a
 * colour is set, because sync_controls writes to the widgets it creates.
 */
#include "ui/dialogs/color_picker.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFrame>
#include <QMenu>
#include <QPixmap>
#include <QHelpEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolTip>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QConicalGradient>
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <QTabletEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/retouch/builtin_palettes.h"
#include "ui/dialogs/background_pick_cursor.h"
#include "ui/dialogs/color_plane.h"
#include "ui/dialogs/desktop_color_portal.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/palette_files.h"
#include "ui/shell/color_preferences.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

// Silent updates the fields without emitting signals, which the constructor uses for the initial
// colour. Notify goes on to emit_change once the fields are in step.
enum class ColorChangeNotification { Silent, Notify };

namespace {

// The picker works without alpha, so incoming colours are brought to this one form. QColor's
// comparison also looks at the colour spec and the alpha, so without this step the equality tests
// in sync_controls and emit_change could report a change where the visible colour is the same.
QColor opaque_rgb(const QColor& color) {
    QColor rgb = color.toRgb();
    rgb.setAlpha(255);
    return rgb;
}

int percent_of_channel(int channel) { return static_cast<int>(std::lround(std::clamp(channel, 0, 255) * 100.0 / 255.0)); }

// Inverse of percent_of_channel for typed values: 50 percent is 127.5 and rounds to 128, which
// shows as 50 again. A typed percentage survives the round trip, but a channel need not: 127 shows
// as 50 and would come back as 128.
int channel_of_percent(int percent) { return static_cast<int>(std::lround(std::clamp(percent, 0, 100) * 255.0 / 100.0)); }

RgbColor rgb_of(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

constexpr char kLastTabKey[] = "colorPanel/lastTab";
constexpr char kLastChoiceKey[] = "palettes/lastPaletteChoice";
constexpr char kLastFileKey[] = "palettes/lastPaletteFile";
constexpr char kCustomColorsKey[] = "colorPanel/customColors";
constexpr int kCustomSlots = 16;

// Eight colours to a row, matching the eight columns that the swatch area fits at its minimum
// width. The entries carry no alpha; QColor::fromRgb ignores that byte and makes them opaque.
constexpr QRgb kBasicColors[48] = {
    0x000000, 0x303030, 0x606060, 0x808080, 0xA0A0A0, 0xC0C0C0, 0xE0E0E0, 0xFFFFFF,
    0xFF0000, 0xFF8000, 0xFFFF00, 0x00FF00, 0x60FFFF, 0x0000FF, 0x800080, 0xFF12FE,
    0xF6AF95, 0xFECEA3, 0xFFF4B1, 0xA5D3B1, 0xA4D7DC, 0xA7B2DE, 0xC1A5D0, 0xE8B1D1,
    0xE84F38, 0xF3993F, 0xFFEA42, 0x19A75E, 0x01ACB7, 0x3F6AB2, 0x8A4B99, 0xD25097,
    0xC00E0F, 0xD25120, 0xDCC301, 0x018236, 0x00858D, 0x02438B, 0x621B71, 0xAC046D,
    0x790E00, 0x7E4500, 0x857900, 0x005320, 0x005356, 0x022856, 0x3F0A45, 0x6D0143,
};

// Upper-case #RRGGBB. The same form serves as clipboard text, swatch tooltip and stored custom
// colour, so load_custom_colors must stay able to parse whatever this returns.
QString hex_name(const QColor& color) { return color.name(QColor::HexRgb).toUpper(); }

// The names belong to the colours by index, and the list may be shorter than the colours, so
// readers check the index against both. When palette_editing goes from false to true, open pickers
// switch to this palette.
struct DocumentPaletteState {
    std::vector<QColor> colors;
    bool palette_editing = false;
    std::vector<std::string> names;
};

// One state for all pickers in the process, created on first use. A picker opened later reads it
// in select_initial_palette, so the palette can be set before any picker exists.
DocumentPaletteState& document_palette_state() {
    static DocumentPaletteState state;
    return state;
}

// Empty until a callback is installed. palette_choice_is_editable tests it, and that test has to
// come before a call, because calling an empty std::function throws.
std::function<void(int, const QColor&)>& document_palette_editor() {
    static std::function<void(int, const QColor&)> editor;
    return editor;
}

std::function<void(int, const QString&)>& document_palette_name_editor() {
    static std::function<void(int, const QString&)> editor;
    return editor;
}

// Carries the colour twice, as Qt colour data and as hex text, so that plain text targets can take
// it too. The caller must hand the object to a QDrag or the clipboard, both of which take
// ownership.
QMimeData* mime_for_color(const QColor& color) {
    auto* mime = new QMimeData;
    mime->setColorData(color);
    mime->setText(hex_name(color));
    return mime;
}

// Tries real colour data first and then the text, so a hex code or colour name copied from a text
// field works as well. An invalid colour payload falls through to the text. A result is always
// opaque; a null object or unreadable content gives nullopt.
std::optional<QColor> color_from_mime(const QMimeData* mime) {
    if (mime == nullptr) {
        return std::nullopt;
    }
    if (mime->hasColor()) {
        const QColor color = qvariant_cast<QColor>(mime->colorData());
        if (color.isValid()) {
            return opaque_rgb(color);
        }
    }
    if (mime->hasText()) {
        const QColor parsed = parse_panel_color(mime->text());
        if (parsed.isValid()) {
            return opaque_rgb(parsed);
        }
    }
    return std::nullopt;
}

// Runs until the drop ends; copies only.
void start_color_drag(QWidget* source, const QColor& color) {
    // The drag object has to live on the heap: Qt deletes it itself once the drag has ended.
    auto* drag = new QDrag(source);
    drag->setMimeData(mime_for_color(color));
    QPixmap pixmap(18, 18);
    pixmap.fill(color);
    {
        // The inner block ends the painter before the pixmap is given to the drag, since a pixmap
        // should not be copied while a painter is still active on it.
        QPainter painter(&pixmap);
        painter.setPen(QColor(20, 22, 26));
        // A one pixel pen draws a rectangle one pixel wider and higher than its size, so 17
        // outlines the full 18 pixel square.
        painter.drawRect(0, 0, 17, 17);
    }
    drag->setPixmap(pixmap);
    drag->exec(Qt::CopyAction);
}

// Compares the distance from the press, summed over both axes, with the platform's drag threshold,
// so a slightly shaky click does not turn into a drag. Both points must be in the same widget's
// coordinates.
bool drag_started(const QPoint& press, const QPointF& now) {
    return (now.toPoint() - press).manhattanLength() >= QApplication::startDragDistance();
}

}  // namespace

class PickerPaletteGrid;
class ColorWellButton;
class ColorWheelWidget;
class ColorChannelSlider;
class ScreenColorOverlay;

// The square and the hue strip see this class through HsvFieldSource: they read hue, saturation
// and value from it and report picks back to it. The other helper widgets in this code hold a
// direct reference and use its members, so it has to outlive any event they handle.
class VelmorColorPickerPrivate final : public HsvFieldSource {
public:
    explicit VelmorColorPickerPrivate(VelmorColorPicker& owner) : q(owner) {}

    [[nodiscard]] int hue() const override { return hue_; }
    [[nodiscard]] int saturation() const override { return saturation_; }
    [[nodiscard]] int value() const override { return value_; }
    bool begin_field_pick(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) override;
    void end_field_pick() override;
    void set_saturation_value_from_point(const QPoint& point, const QSize& size) override;
    void set_hue_from_point(const QPoint& point, const QSize& size) override;

    void build_ui();
    void set_color(const QColor& color, ColorChangeNotification notification);
    void apply_hsv_color();
    void set_hue(int hue);
    void sync_controls();
    void set_cmyk_channel(int channel, int value);
    void set_html_color();
    void refresh_gamut_warning();
    void refresh_color_name();

    QSpinBox* create_spin(const char* object_name, int maximum);
    void emit_change(const QColor& previous);
    ~VelmorColorPickerPrivate() override;

    // Palettes, custom colours and the clipboard.
    void populate_palette_combo();
    void select_initial_palette();
    void set_current_palette_row_enabled();
    void adopt_loaded_palette_file(LoadedPaletteFile loaded);
    int ensure_file_palette_row();
    void refresh_palette_grid();
    [[nodiscard]] bool palette_choice_is_editable(const QString& choice) const;
    [[nodiscard]] QString current_choice() const;
    void write_palette_entry(int index, const QColor& color);
    void restore_last_real_palette_choice();
    void run_load_palette_file_action();
    void run_save_palette_file_action();
    [[nodiscard]] std::vector<QColor> colors_for_palette_choice(const QString& choice) const;
    [[nodiscard]] std::vector<std::string> names_for_palette_choice(const QString& choice) const;
    [[nodiscard]] QString palette_entry_name(int index) const;
    [[nodiscard]] QString palette_entry_tooltip(int index) const;
    void document_palette_changed(bool select_current);
    void rename_palette_entry(int index);
    void palette_combo_changed(int index);
    void load_custom_colors();
    void save_custom_colors() const;
    void refresh_custom_swatch(int index);
    void refresh_custom_controls();
    [[nodiscard]] QColor custom_color(int index) const;
    void set_custom_slot_color(int index, const QColor& color);
    void select_custom_color(int index);
    void set_selected_custom_color();
    QColor copy_color_to_clipboard();
    QColor cut_color_to_clipboard(bool& from_custom_slot);
    std::optional<QColor> paste_color_from_clipboard();

    // Screen picking.
    void start_screen_pick();
    void finish_screen_pick(QPoint global_position, bool sample, bool to_background);
    void sample_screen_color(QPoint global_position, bool to_background);
    void start_portal_screen_picking();

    VelmorColorPicker& q;
    // Opaque RGB at all times; set_color and apply_hsv_color are the places that assign it. Code
    // that changes it elsewhere would leave the fields and the HSV numbers behind.
    QColor current_color = QColor(0, 0, 0);
    // Hue is 0 to 359, saturation and value are 0 to 255. They are kept apart from current_color
    // because RGB cannot hold them fully: a grey has no hue and black has no saturation either,
    // yet the markers should stay where the user left them.
    int hue_ = 0;
    int saturation_ = 0;
    int value_ = 0;
    // True while sync_controls writes to the fields. The field handlers return at once when it is
    // set, so a value written by the program is not taken for user input and fed back into the
    // colour.
    bool updating = false;
    QTabWidget* tabs = nullptr;
    ColorPlaneWidget* plane = nullptr;
    HueSliderWidget* hue_slider = nullptr;
    // The custom painted widgets that read their state only when they paint. sync_controls
    // schedules a repaint for each, so a new one of this kind has to be added here.
    std::vector<QWidget*> field_widgets;
    QFrame* preview = nullptr;
    QPushButton* gamut_button = nullptr;
    // The printable replacement for the current colour. It is valid only while that colour is out
    // of gamut, and the warning button applies it on a click.
    QColor proof_color;
    QSpinBox* hue_spin = nullptr;
    QSpinBox* saturation_spin = nullptr;
    QSpinBox* value_spin = nullptr;
    QSpinBox* red_spin = nullptr;
    QSpinBox* green_spin = nullptr;
    QSpinBox* blue_spin = nullptr;
    QLineEdit* html_edit = nullptr;
    std::array<QSpinBox*, 4> cmyk_spins{};
    // Whole ink percentages, either computed from the colour or typed by the user. They are kept
    // because going from inks to RGB and back need not return the same numbers.
    std::array<int, 4> cmyk_values{};
    // The RGB colour that cmyk_values stands for. While it equals current_color the inks are left
    // alone; an invalid colour here forces them to be computed again.
    QColor cmyk_color;
    std::shared_ptr<const CmykWorkingSpace> cmyk_space;
    QLabel* name_label = nullptr;
    // Slot that Add Custom Color and cut act on, or -1 while none has been selected.
    int selected_custom_index = -1;
    QComboBox* palette_combo = nullptr;
    PickerPaletteGrid* palette_grid = nullptr;
    std::vector<QColor> file_palette_colors;
    std::vector<std::string> file_palette_names;
    QString file_palette_name;
    // Id of the last real palette. The combo box can briefly stand on its load or save row, and
    // this is what restore_last_real_palette_choice goes back to.
    QString palette_choice = QStringLiteral("basic");
    QPushButton* add_custom_button = nullptr;
    std::array<ColorWellButton*, kCustomSlots> custom_buttons{};
    std::array<QColor, kCustomSlots> custom_colors;
    ColorWheelWidget* wheel = nullptr;
    std::array<ColorChannelSlider*, 6> channel_sliders{};
    // A QPointer, so it turns null if the overlay is destroyed by some other route and a new pick
    // can still start.
    QPointer<QWidget> screen_overlay;
    QPushButton* pick_screen_button = nullptr;
    DesktopColorPortal* color_portal = nullptr;  // only where the desktop picks screen colours
    // Receives colours meant for the background. While it is empty, the right button and Alt have
    // no background meaning in the picker.
    std::function<void(const QColor&)> background_pick;
    // Decided at the press and kept until the release, so letting go of Alt in the middle of a
    // drag does not redirect the rest of it to the foreground colour.
    bool pick_to_background = false;
    // Pairs the two drag signals: color_drag_started is emitted only when this turns true and
    // color_drag_finished only when it turns false.
    bool drag_active = false;
};

namespace {

// Pickers enter at the end of build_ui and leave in their destructor, so an entry has all its
// widgets. Process-wide changes to the document palette or the CMYK space are sent to this list.
std::vector<VelmorColorPickerPrivate*>& picker_palette_registry() {
    static std::vector<VelmorColorPickerPrivate*> registry;
    return registry;
}

}  // namespace

// The swatches of the chosen palette: 24 px cells 5 px apart for up to 64
// colours, 16 px cells 3 px apart beyond; gaps hit nothing.
class PickerPaletteGrid : public QWidget {
public:
    PickerPaletteGrid(VelmorColorPickerPrivate& d, QWidget* parent) : QWidget(parent), d_(d) {
        setObjectName(QStringLiteral("velmorColorPaletteGrid"));
        setCursor(Qt::PointingHandCursor);
        setAcceptDrops(true);
        // Focus on click matters for pasting: paste_color_from_clipboard writes into the selected
        // cell only when this grid has the focus.
        setFocusPolicy(Qt::ClickFocus);
        // Without tracking, move events would arrive only while a button is down and the hover
        // ring would not follow the pointer.
        setMouseTracking(true);
        set_selected(-1);
    }

    // The selection survives as long as its index still exists, so rewriting one entry of a
    // palette keeps that cell marked. Hover is dropped because another colour may now lie under
    // the pointer. The height has to follow, since both the count and the cell size can change.
    void set_colors(std::vector<QColor> colors) {
        colors_ = std::move(colors);
        hovered_ = -1;
        if (selected_ >= static_cast<int>(colors_.size())) {
            set_selected(-1);
        }
        update_grid_height();
        update();
    }
    [[nodiscard]] const std::vector<QColor>& colors() const noexcept { return colors_; }
    [[nodiscard]] int selected() const noexcept { return selected_; }
    // Stores the index unchecked, with -1 for none, and mirrors it in a dynamic property that can
    // be read from outside the class.
    void set_selected(int index) {
        selected_ = index;
        setProperty("paletteSelectedIndex", index);
        update();
    }
    [[nodiscard]] int cell_size() const noexcept { return colors_.size() <= 64 ? 24 : 16; }
    [[nodiscard]] int gap() const noexcept { return colors_.size() <= 64 ? 5 : 3; }
    [[nodiscard]] int pitch() const noexcept { return cell_size() + gap(); }
    // The last column needs no gap after it, so one gap is added back before dividing; four pixels
    // stay free. At width 231 with large cells this is (231 - 4 + 5) / 29 = 8. A very narrow grid
    // still gets one column, which keeps the divisions by this number valid.
    [[nodiscard]] int columns() const noexcept { return std::max(1, (width() - 4 + gap()) / pitch()); }
    [[nodiscard]] QRect cell_rect(int index) const {
        const int c = columns();
        return {pitch() * (index % c), pitch() * (index / c), cell_size(), cell_size()};
    }
    // Turns a position into a colour index, or -1 for a gap or an empty place. With a pitch of 29,
    // x = 60 lies 2 pixels into column 2 and hits, while x = 55 lies 26 pixels into column 1, past
    // its 24 pixel cell, and misses.
    [[nodiscard]] int hit(const QPointF& position) const {
        const int x = static_cast<int>(std::lround(position.x()));
        const int y = static_cast<int>(std::lround(position.y()));
        // Integer division rounds towards zero, so x = -5 would otherwise count as column 0 and
        // pass the gap test too.
        if (x < 0 || y < 0) {
            return -1;
        }
        const int column = x / pitch();
        const int row = y / pitch();
        const int index = column + row * columns();
        // The column test is needed on its own: a point to the right of the last column would
        // otherwise give the index of the first cell in the next row.
        if (column >= columns() || index >= static_cast<int>(colors_.size()) || x % pitch() >= cell_size() ||
            y % pitch() >= cell_size()) {
            return -1;
        }
        return index;
    }
    // Rows are rounded up and the last one has no gap below it: 48 colours in 8 columns make 6
    // rows and 29 * 6 - 5 = 169 pixels. The scroll area resizes this widget, so the minimum height
    // is what makes it scroll. The properties publish the layout in use.
    void update_grid_height() {
        const int n = static_cast<int>(colors_.size());
        const int rows = n == 0 ? 0 : (n + columns() - 1) / columns();
        setMinimumHeight(n == 0 ? 0 : pitch() * rows - gap());
        setProperty("paletteCellSize", cell_size());
        setProperty("paletteCellGap", gap());
        setProperty("paletteColumns", columns());
        setProperty("paletteColorCount", n);
    }

protected:
    // The grid is a single widget, so Qt's own tooltip cannot differ by cell and the text is
    // looked up here. It is escaped before it becomes rich text, because a palette name may
    // contain characters such as < or &.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int index = hit(help->pos());
            const QString tip = index < 0 ? QString() : d_.palette_entry_tooltip(index);
            if (tip.isEmpty()) {
                // Over a gap the tooltip of the previous cell is taken away instead of staying on
                // screen with the wrong name.
                QToolTip::hideText();
            } else {
                QToolTip::showText(help->globalPos(),
                                   QStringLiteral("<qt>%1</qt>").arg(tip.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))),
                                   this);
            }
            return true;
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            dragged_ = -1;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Accepts a colour only while the shown palette can be edited. The pointer may still be over a
    // gap at this stage; dropEvent checks the cell.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (d_.palette_choice_is_editable(d_.current_choice()) && color_from_mime(event->mimeData())) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        const int index = hit(event->position());
        const std::optional<QColor> color = color_from_mime(event->mimeData());
        if (index < 0 || !color) {
            event->ignore();
            return;
        }
        d_.write_palette_entry(index, *color);
        set_selected(index);
        event->acceptProposedAction();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if ((event->buttons() & Qt::LeftButton) && dragged_ >= 0) {
            if (drag_started(press_, event->position())) {
                // Copied and disarmed before the drag starts, because start_color_drag returns
                // only after the drop. A drop on this same grid can replace colors_ meanwhile, and
                // the button release may not reach this widget to clear dragged_.
                const QColor color = colors_[static_cast<std::size_t>(dragged_)];
                dragged_ = -1;
                start_color_drag(this, color);
            }
            return;
        }
        const int index = hit(event->position());
        // Repaints only when the pointer enters another cell or a gap, not on each move.
        if (index != hovered_) {
            hovered_ = index;
            update();
        }
        QWidget::mouseMoveEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        if (hovered_ != -1) {
            hovered_ = -1;
            update();
        }
        QWidget::leaveEvent(event);
    }
    // A new width can change the number of columns and so the number of rows and the height.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        update_grid_height();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ThemePalette& palette = theme();
        for (int i = 0; i < static_cast<int>(colors_.size()); ++i) {
            // Selection is tested before hover, so the selected cell keeps its own ring while the
            // pointer is over it.
            if (i == selected_) {
                paint_swatch_cell(painter, cell_rect(i), colors_[i], palette.accent_pressed_bg, 2);
            } else if (i == hovered_) {
                paint_swatch_cell(painter, cell_rect(i), colors_[i], palette.accent_ring, 2);
            } else {
                paint_swatch_cell(painter, cell_rect(i), colors_[i], palette.swatch_border, 1);
            }
        }
    }

private:
    VelmorColorPickerPrivate& d_;
    std::vector<QColor> colors_;
    QPoint press_;
    int dragged_ = -1;
    int hovered_ = -1;
    int selected_ = -1;
};

// One custom colour slot; a click selects it.
class ColorWellButton : public QPushButton {
public:
    ColorWellButton(VelmorColorPickerPrivate& d, int slot, QWidget* parent) : QPushButton(parent), d_(d), slot_(slot) {
        setObjectName(QStringLiteral("velmorCustomColorSwatch"));
        setFixedSize(24, 24);
        setAcceptDrops(true);
        // Taking focus on click is how a later paste knows which slot to write to.
        setFocusPolicy(Qt::ClickFocus);
        setAutoDefault(false);
    }
    [[nodiscard]] int slot() const noexcept { return slot_; }

protected:
    // A background pick returns before QPushButton sees the press. The button therefore does not
    // go down, no click follows, and neither the selection nor the current colour changes;
    // mouseMoveEvent also starts no drag, as it requires isDown.
    void mousePressEvent(QMouseEvent* event) override {
        const bool background = d_.background_pick && (event->button() == Qt::RightButton ||
                                                        (event->button() == Qt::LeftButton &&
                                                         event->modifiers().testFlag(Qt::AltModifier)));
        if (event->button() == Qt::LeftButton) {
            press_ = event->position().toPoint();
        }
        if (background) {
            d_.background_pick(d_.custom_color(slot_));
            event->accept();
            return;
        }
        QPushButton::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if ((event->buttons() & Qt::LeftButton) && isDown() && drag_started(press_, event->position())) {
            // Released without a click, so the drag selects nothing.
            setDown(false);
            start_color_drag(this, d_.custom_color(slot_));
            return;
        }
        QPushButton::mouseMoveEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // A slot refuses its own drag, so pulling a colour out and letting go over the same box
        // does not rewrite and save it.
        if (event->source() != this && color_from_mime(event->mimeData())) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        if (event->source() == this) {
            event->ignore();
            return;
        }
        // Dropping stores the colour, selects the slot and saves the list, but leaves the current
        // colour as it was.
        if (const std::optional<QColor> color = color_from_mime(event->mimeData())) {
            d_.set_custom_slot_color(slot_, *color);
            event->acceptProposedAction();
        }
    }

private:
    VelmorColorPickerPrivate& d_;
    int slot_;
    QPoint press_;
};

// A left click makes the cell's colour current and selects the cell, while Alt with a handler
// sends it to the background and leaves the selection alone. Either way the cell is armed, so the
// same press can grow into a drag.
void PickerPaletteGrid::mousePressEvent(QMouseEvent* event) {
    const int index = hit(event->position());
    if (index >= 0 && event->button() == Qt::LeftButton) {
        const QColor color = opaque_rgb(colors_[index]);
        if (d_.background_pick && event->modifiers().testFlag(Qt::AltModifier)) {
            d_.background_pick(color);
        } else {
            d_.set_color(color, ColorChangeNotification::Notify);
            set_selected(index);
        }
        press_ = event->position().toPoint();
        dragged_ = index;
        event->accept();
        return;
    }
    // On an editable palette the right button is left to the context menu, which offers the
    // background action itself. A palette that cannot be edited has no such menu, so there the
    // right button sets the background directly.
    if (index >= 0 && event->button() == Qt::RightButton && d_.background_pick &&
        !d_.palette_choice_is_editable(d_.current_choice())) {
        d_.background_pick(opaque_rgb(colors_[index]));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PickerPaletteGrid::contextMenuEvent(QContextMenuEvent* event) {
    const int index = hit(event->pos());
    if (index < 0 || !d_.palette_choice_is_editable(d_.current_choice())) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // Selecting first shows the user which cell the menu refers to.
    set_selected(index);
    QMenu menu(this);
    if (d_.background_pick) {
        QAction* background = menu.addAction(VelmorColorPicker::tr("Set as Background Color"));
        background->setObjectName(QStringLiteral("paletteSetBackgroundAction"));
        const QColor color = opaque_rgb(colors_[static_cast<std::size_t>(index)]);
        // The colour is captured by value, so the action does not depend on the grid's list at the
        // time it is chosen. The handler is tested again because it may have been removed while
        // the menu was open.
        QObject::connect(background, &QAction::triggered, this, [this, color] {
            if (d_.background_pick) {
                d_.background_pick(color);
            }
        });
    }
    QAction* rename = menu.addAction(d_.palette_entry_name(index).isEmpty() ? VelmorColorPicker::tr("Set Name")
                                                                           : VelmorColorPicker::tr("Rename"));
    rename->setObjectName(QStringLiteral("paletteRenameAction"));
    QObject::connect(rename, &QAction::triggered, this, [this, index] { d_.rename_palette_entry(index); });
    // Blocks until the menu closes, which is why the menu can live on the stack and its actions
    // can use this grid and the index directly.
    menu.exec(event->globalPos());
}

// Accepts colour names and hex codes of the lengths Qt reads, with or without the leading #, plus
// RGBA codes with 4 or 8 digits. Alpha is kept here and dropped by the callers. Text that fits
// none of these gives an invalid colour, so a caller has to test isValid.
QColor parse_panel_color(const QString& input) {
    QString text = input.trimmed();
    if (!text.startsWith(QLatin1Char('#'))) {
        // Names are tried before the # is added, since afterwards a word such as red could be read
        // only as hex digits.
        const QColor named = QColor::fromString(text);
        if (named.isValid()) {
            return named;
        }
        text.prepend(QLatin1Char('#'));
    }
    // Four digits are expanded by doubling each one, and the result goes on to the eight digit
    // case: #F008 becomes #FF000088, which is red with alpha 136.
    if (text.size() == 5) {
        QString doubled(QStringLiteral("#"));
        for (qsizetype i = 1; i < text.size(); ++i) {
            doubled += text[i];
            doubled += text[i];
        }
        text = doubled;
    }
    // Eight digits are read here by hand because Qt takes that length as alpha first, while this
    // field puts alpha last. Left to Qt, #FF000080 would be blue with full alpha.
    if (text.size() == 9) {
        bool ok = false;
        const uint rgba = text.mid(1).toUInt(&ok, 16);
        if (!ok) {
            return {};
        }
        return QColor(static_cast<int>((rgba >> 24) & 0xff), static_cast<int>((rgba >> 16) & 0xff),
                      static_cast<int>((rgba >> 8) & 0xff), static_cast<int>(rgba & 0xff));
    }
    return QColor::fromString(text);
}

// The large swatch of the current colour: a drag source and a drop target.
class ColorPreviewFrame : public QFrame {
public:
    ColorPreviewFrame(VelmorColorPickerPrivate& d, QWidget* parent) : QFrame(parent), d_(d) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            press_ = event->position().toPoint();
        }
        QFrame::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if ((event->buttons() & Qt::LeftButton) && drag_started(press_, event->position())) {
            start_color_drag(this, d_.current_color);
            return;
        }
        QFrame::mouseMoveEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->source() != this && color_from_mime(event->mimeData())) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        // The preview refuses its own colour, so a drag that ends where it began emits no signals.
        if (const std::optional<QColor> color = color_from_mime(event->mimeData()); color && event->source() != this) {
            d_.set_color(*color, ColorChangeNotification::Notify);
            event->acceptProposedAction();
        }
    }

private:
    VelmorColorPickerPrivate& d_;
    QPoint press_;
};

// A hue ring around a saturation-value square.
class ColorWheelWidget : public QWidget {
public:
    ColorWheelWidget(VelmorColorPickerPrivate& d, QWidget* parent) : QWidget(parent), d_(d) {
        setObjectName(QStringLiteral("velmorColorWheel"));
        setCursor(Qt::CrossCursor);
        setMinimumSize(150, 150);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setFocusPolicy(Qt::ClickFocus);
    }
    [[nodiscard]] QSize sizeHint() const override { return {188, 188}; }

    // Computed anew from the widget's size for painting and for the mouse, so both work from the
    // same circles and square and nothing has to be updated on a resize.
    struct Geometry {
        QPointF centre;
        double outer = 0;
        double inner = 0;
        QPoint square_origin;
        QSize square_size;
    };
    [[nodiscard]] Geometry geometry_now() const {
        Geometry g;
        g.centre = QPointF(width() / 2.0, height() / 2.0);
        g.outer = std::min(width(), height()) / 2.0 - 2;
        g.inner = std::max(0.0, g.outer - 20);
        // A square inside a circle of radius r has sides of r times the root of two; two pixels
        // less keep its corners off the ring. At 188 by 188 the outer radius is 92 and the inner
        // 72, so the side is 99.8, the origin 44 and the rounded size 100. The floor of 8 keeps a
        // tiny widget from giving a zero or negative size.
        const double side = std::max(8.0, std::sqrt(2.0) * g.inner - 2);
        const double left = g.centre.x() - side / 2;
        const double top = g.centre.y() - side / 2;
        g.square_origin = QPoint(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)));
        g.square_size = QSize(static_cast<int>(std::lround(side + (left - g.square_origin.x()) / 2)),
                              static_cast<int>(std::lround(side + (top - g.square_origin.y()) / 2)));
        return g;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override {
        // The zone from the press stays in force, so a hue drag that strays into the square goes
        // on turning the hue instead of jumping to another saturation.
        if (drag_button_ != Qt::NoButton && (event->buttons() & drag_button_) && zone_ != 0) {
            apply(rounded(event->position()));
            event->accept();
            return;
        }
        QWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    static QPoint rounded(const QPointF& p) {
        return {static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))};
    }
    void apply(QPoint point);

    VelmorColorPickerPrivate& d_;
    int zone_ = 0;  // 0 none, 1 ring, 2 square
    // Button that began the drag. Presses of other buttons are passed on until it is released, so
    // they cannot change the drag's target midway.
    Qt::MouseButton drag_button_ = Qt::NoButton;
};

// One channel of the colour as a track: 0 red, 1 green, 2 blue, 3 hue, 4 saturation, 5 value.
class ColorChannelSlider : public QWidget {
public:
    ColorChannelSlider(VelmorColorPickerPrivate& d, int channel, QWidget* parent)
        : QWidget(parent), d_(d), channel_(channel) {
        setMinimumSize(120, 20);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::ClickFocus);
    }
    [[nodiscard]] QSize sizeHint() const override { return {184, 20}; }
    // Hue stops at 359 because 360 would be the same red as 0.
    [[nodiscard]] int maximum() const noexcept { return channel_ == 3 ? 359 : 255; }
    void set_from_x(int x);

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            set_from_x(static_cast<int>(std::lround(event->position().x())));
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) {
            set_from_x(static_cast<int>(std::lround(event->position().x())));
            event->accept();
            return;
        }
        QWidget::mouseMoveEvent(event);
    }
    void paintEvent(QPaintEvent*) override;

private:
    [[nodiscard]] QColor color_at(int v) const;
    [[nodiscard]] int current_value() const;

    VelmorColorPickerPrivate& d_;
    int channel_;
};

// An almost invisible window over every screen that takes the next press.
class ScreenColorOverlay : public QWidget {
public:
    explicit ScreenColorOverlay(VelmorColorPickerPrivate& d)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), d_(d) {
        setObjectName(QStringLiteral("velmorScreenColorOverlay"));
        setAttribute(Qt::WA_TranslucentBackground);
        // With no background drawn by the system and a translucent window, the user still sees the
        // desktop they are picking from.
        setAttribute(Qt::WA_NoSystemBackground);
        // The eyedropper cursors come with the window's cursor set.
        setCursor(Qt::CrossCursor);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Alpha 1 instead of 0: on some platforms a fully transparent pixel lets the mouse press
        // through to the window below, and the overlay would then miss the pick.
        painter.fillRect(rect(), QColor(0, 0, 0, 1));
    }
    void tabletEvent(QTabletEvent* event) override;

private:
    VelmorColorPickerPrivate& d_;
};

// Follows the rules of begin_field_pick: left picks the foreground, Alt with left or the right
// button picks the background when there is a handler. The target and the started signal are
// settled before apply changes any colour, so a listener can note the state before the drag.
void ColorWheelWidget::mousePressEvent(QMouseEvent* event) {
    if (drag_button_ != Qt::NoButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    bool to_background = false;
    if (event->button() == Qt::RightButton) {
        if (!d_.background_pick) {
            QWidget::mousePressEvent(event);
            return;
        }
        to_background = true;
    } else if (event->button() == Qt::LeftButton) {
        to_background = event->modifiers().testFlag(Qt::AltModifier) && d_.background_pick;
    } else {
        QWidget::mousePressEvent(event);
        return;
    }
    d_.pick_to_background = to_background;
    if (!d_.drag_active) {
        d_.drag_active = true;
        emit d_.q.color_drag_started();
    }
    drag_button_ = event->button();
    const QPoint point = rounded(event->position());
    const Geometry g = geometry_now();
    const double distance = std::hypot(point.x() - g.centre.x(), point.y() - g.centre.y());
    // With radii 72 and 92, a distance from 70 to 98 counts as the ring, less than 70 as the
    // square, and beyond 98 as nothing. The slack makes the ring easier to hit. A press between
    // square and ring belongs to the square and is clamped to its edge.
    zone_ = (g.inner - 2 <= distance && distance <= g.outer + 6) ? 1 : (distance < g.inner ? 2 : 0);
    apply(point);
    event->accept();
}

void ColorWheelWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_button_ == Qt::NoButton || event->button() != drag_button_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    zone_ = 0;
    drag_button_ = Qt::NoButton;
    d_.pick_to_background = false;
    // The flag may already be false, since hiding the picker ends the drag early; the finished
    // signal is then not sent twice.
    if (d_.drag_active) {
        d_.drag_active = false;
        emit d_.q.color_drag_finished();
    }
    event->accept();
}

// Maps a point to a colour by the zone of the press. In the square it is clamped to the edges, so
// a drag outside holds the nearest edge value. On the ring only the angle counts, not the distance
// from the centre.
void ColorWheelWidget::apply(QPoint point) {
    const Geometry g = geometry_now();
    if (zone_ == 2) {
        const QPoint local(std::clamp(point.x() - g.square_origin.x(), 0, std::max(g.square_size.width(), 2) - 1),
                           std::clamp(point.y() - g.square_origin.y(), 0, std::max(g.square_size.height(), 2) - 1));
        d_.set_saturation_value_from_point(local, g.square_size);
    } else if (zone_ == 1) {
        // The y difference is reversed because screen y grows downwards; hue then runs
        // anticlockwise from red at the right, like the painted gradient. A point straight above
        // the centre gives 90. atan2 returns negative angles for the lower half, so 360 is added
        // there.
        double degrees = std::atan2(g.centre.y() - point.y(), point.x() - g.centre.x()) * 180.0 / M_PI;
        if (degrees < 0) {
            degrees += 360;
        }
        // The remainder catches rounding at the seam: 359.7 degrees rounds to 360 and has to
        // become 0.
        d_.set_hue(static_cast<int>(std::lround(degrees)) % 360);
    }
}

void ColorWheelWidget::paintEvent(QPaintEvent*) {
    const Geometry g = geometry_now();
    if (g.outer <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QConicalGradient gradient(g.centre, 0);
    // Seven stops for six hues: the last repeats red, so the gradient closes without a visible
    // seam.
    for (int i = 0; i <= 6; ++i) {
        gradient.setColorAt(i / 6.0, QColor::fromHsv((i % 6) * 60, 255, 255));
    }
    QPainterPath ring;
    ring.addEllipse(g.centre, g.outer, g.outer);
    QPainterPath hole;
    hole.addEllipse(g.centre, g.inner, g.inner);
    painter.fillPath(ring.subtracted(hole), gradient);
    painter.setPen(QPen(QColor(26, 26, 26), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(g.centre, g.outer, g.outer);
    painter.drawEllipse(g.centre, g.inner, g.inner);
    painter.drawImage(g.square_origin, render_saturation_value_image(d_.hue(), g.square_size));
    // The outline extends one pixel past its size, so one is taken off to keep it on the image's
    // last row and column.
    painter.drawRect(QRect(g.square_origin, g.square_size - QSize(1, 1)));
    const double theta = d_.hue() * M_PI / 180.0;
    const double middle = (g.outer + g.inner) / 2;
    const QPointF marker(g.centre.x() + middle * std::cos(theta), g.centre.y() - middle * std::sin(theta));
    // A dark ring under a thinner light one keeps the marker visible on bright and dark hues
    // alike.
    painter.setPen(QPen(QColor(20, 20, 20), 3));
    painter.drawEllipse(marker, 6, 6);
    painter.setPen(QPen(QColor(245, 245, 245), 1.5));
    painter.drawEllipse(marker, 6, 6);
    // Saturation runs to the right and value upwards. In a 100 pixel square the span is 99, so
    // full saturation and full value put the crosshair in the top right corner.
    const int w = std::max(g.square_size.width(), 2) - 1;
    const int h = std::max(g.square_size.height(), 2) - 1;
    draw_crosshair_marker(painter, QPointF(g.square_origin.x() + w * d_.saturation() / 255.0,
                                           g.square_origin.y() + h * (255 - d_.value()) / 255.0));
}

// A pointer past either end counts as the end pixel. The RGB channels go through set_color, while
// hue, saturation and value are stored directly and applied with apply_hsv_color; sending those
// through RGB would lose the hue on a grey or black.
void ColorChannelSlider::set_from_x(int x) {
    const int span = std::max(width() - 1, 0);
    const int v = rounded_scaled_channel(std::clamp(x, 0, span), span, maximum());
    if (channel_ < 3) {
        QColor color = d_.current_color;
        if (channel_ == 0) {
            color.setRed(v);
        } else if (channel_ == 1) {
            color.setGreen(v);
        } else {
            color.setBlue(v);
        }
        d_.set_color(color, ColorChangeNotification::Notify);
        return;
    }
    if (channel_ == 3) {
        d_.hue_ = std::min(v, 359);
    } else if (channel_ == 4) {
        d_.saturation_ = std::min(v, 255);
    } else {
        d_.value_ = std::min(v, 255);
    }
    d_.apply_hsv_color();
}

// Gives the track colour for a possible value with the other channels as they are now, so a track
// shows what a drag to that place would produce. The hue track is the exception: it uses full
// saturation and value, or it would be uniform for a grey.
QColor ColorChannelSlider::color_at(int v) const {
    QColor color = d_.current_color;
    switch (channel_) {
    case 0:
        color.setRed(v);
        return color;
    case 1:
        color.setGreen(v);
        return color;
    case 2:
        color.setBlue(v);
        return color;
    case 3:
        return QColor::fromHsv(v, 255, 255);
    case 4:
        return QColor::fromHsv(d_.hue(), v, d_.value());
    default:
        return QColor::fromHsv(d_.hue(), d_.saturation(), v);
    }
}

int ColorChannelSlider::current_value() const {
    switch (channel_) {
    case 0:
        return d_.current_color.red();
    case 1:
        return d_.current_color.green();
    case 2:
        return d_.current_color.blue();
    case 3:
        return d_.hue();
    case 4:
        return d_.saturation();
    default:
        return d_.value();
    }
}

void ColorChannelSlider::paintEvent(QPaintEvent*) {
    if (width() < 1 || height() < 1) {
        return;
    }
    // The track is one pixel high and stretched over the widget, so a colour is computed once per
    // column. It uses the same scaling as set_from_x, so the column under the pointer stands for
    // the value a click there sets.
    QImage track(width(), 1, QImage::Format_RGB32);
    auto* row = reinterpret_cast<QRgb*>(track.scanLine(0));
    for (int x = 0; x < width(); ++x) {
        row[x] = color_at(rounded_scaled_channel(x, width() - 1, maximum())).rgb();
    }
    QPainter painter(this);
    painter.drawImage(rect(), track);
    painter.setPen(QPen(QColor(26, 26, 26), 1));
    painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The knob is 8 pixels wide, so subtracting 4 centres it on the value. At either end half of
    // it lies outside the widget and is cut off.
    const double x = (width() - 1) * static_cast<double>(current_value()) / maximum() - 4;
    painter.setPen(QPen(QColor(20, 20, 20), 2));
    painter.drawRoundedRect(QRectF(x, 0.5, 8, height() - 1), 2, 2);
    painter.setPen(QPen(QColor(245, 245, 245), 1));
    painter.drawRoundedRect(QRectF(x + 1, 1.5, 6, height() - 3), 1.5, 1.5);
}

// The left button samples, and any other button just closes the overlay. Alt counts only when
// there is a background handler; otherwise the pick goes to the current colour.
void ScreenColorOverlay::mousePressEvent(QMouseEvent* event) {
    const QPoint global(static_cast<int>(std::lround(event->globalPosition().x())),
                        static_cast<int>(std::lround(event->globalPosition().y())));
    d_.finish_screen_pick(global, event->button() == Qt::LeftButton,
                          event->modifiers().testFlag(Qt::AltModifier) && static_cast<bool>(d_.background_pick));
    event->accept();
}

// Escape ends the pick without sampling. It arrives here because start_screen_pick gives this
// window the keyboard grab.
void ScreenColorOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        d_.finish_screen_pick({}, false, false);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A pen press acts like a click, and one that reports no button counts as the left button.
// Accepting the tablet events keeps Qt from also making mouse events of them, which would handle
// the same press again.
void ScreenColorOverlay::tabletEvent(QTabletEvent* event) {
    if (event->type() == QEvent::TabletPress) {
        const QPoint global(static_cast<int>(std::lround(event->globalPosition().x())),
                            static_cast<int>(std::lround(event->globalPosition().y())));
        d_.finish_screen_pick(global, event->button() == Qt::NoButton || event->button() == Qt::LeftButton,
                              event->modifiers().testFlag(Qt::AltModifier) && static_cast<bool>(d_.background_pick));
    }
    event->accept();
}

// Where a desktop portal is used the whole pick is left to it, and the colour comes back through
// its signal. Otherwise one overlay covers all screens, and a second call while it is open does
// nothing.
void VelmorColorPickerPrivate::start_screen_pick() {
    if (color_portal != nullptr) {
        (void)color_portal->pick();
        return;
    }
    if (screen_overlay != nullptr) {
        return;
    }
    auto* overlay = new ScreenColorOverlay(*this);
    QRect area;
    for (QScreen* screen : QGuiApplication::screens()) {
        // The union of all screen rectangles, so one window takes presses on any monitor. Its
        // origin can be negative when a screen lies left of or above the primary one.
        area = area.united(screen->geometry());
    }
    if (area.isEmpty() && QGuiApplication::primaryScreen() != nullptr) {
        area = QGuiApplication::primaryScreen()->geometry();
    }
    overlay->setGeometry(area);
    screen_overlay = overlay;
    overlay->show();
    overlay->raise();
    overlay->activateWindow();
    overlay->setFocus();
    // The grab brings Escape here even if the window system does not activate the overlay.
    // finish_screen_pick has to release it.
    overlay->grabKeyboard();
}

// Ends a pick with or without sampling, and can be called when no overlay is open, as the
// destructor does. The pointer is cleared first, so a repeated call finds nothing to close.
// deleteLater is needed because the call usually comes from the overlay's own event handler.
void VelmorColorPickerPrivate::finish_screen_pick(QPoint global_position, bool sample, bool to_background) {
    if (QWidget* overlay = screen_overlay.data()) {
        screen_overlay.clear();
        overlay->releaseKeyboard();
        overlay->hide();
        overlay->deleteLater();
    }
    if (sample) {
        // Reading the screen waits for the event loop, so the hiding of the overlay can be
        // processed first. With the picker as context the call is dropped if the picker is
        // destroyed before then.
        QTimer::singleShot(0, &q, [this, global_position, to_background] {
            sample_screen_color(global_position, to_background);
        });
    }
}

void VelmorColorPickerPrivate::sample_screen_color(QPoint global_position, bool to_background) {
    const std::optional<QColor> color = screen_color_at_global_position(global_position);
    // A position that yields no colour leaves everything unchanged instead of picking black.
    if (!color || !color->isValid()) {
        return;
    }
    if (to_background) {
        if (background_pick) {
            background_pick(opaque_rgb(*color));
        }
        return;
    }
    set_color(*color, ColorChangeNotification::Notify);
}

// The button waits, disabled, until the portal says whether it picks colours.
void VelmorColorPickerPrivate::start_portal_screen_picking() {
    color_portal = new DesktopColorPortal(&q);
    pick_screen_button->setEnabled(false);
    QObject::connect(color_portal, &DesktopColorPortal::availability_known, pick_screen_button,
                     [button = pick_screen_button](bool available) {
                         button->setEnabled(available);
                         button->setToolTip(available ? QString()
                                                      : VelmorColorPicker::tr(
                                                            "Picking a screen color needs the desktop portal's "
                                                            "Screenshot service, which is not available."));
                     });
    QObject::connect(color_portal, &DesktopColorPortal::color_picked, &q,
                     [this](const QColor& color) { set_color(color, ColorChangeNotification::Notify); });
    // Asked last, when both connections are in place, so that even an answer given at once is
    // received.
    color_portal->check_availability();
}

QSpinBox* VelmorColorPickerPrivate::create_spin(const char* object_name, int maximum) {
    auto* spin = new QSpinBox(&q);
    spin->setObjectName(QString::fromLatin1(object_name));
    spin->setRange(0, maximum);
    configure_dialog_spinbox(spin, 44);
    spin->setStyleSheet(QStringLiteral("QSpinBox { padding-left: 2px; padding-right: 2px; }"));
    return spin;
}

// Creates the widgets, then fills and connects them; the order matters in several places. Custom
// colours are loaded before their buttons are painted. The palette is chosen only after the name
// label exists, because refreshing the grid also refreshes the label.
void VelmorColorPickerPrivate::build_ui() {
    q.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    q.setMinimumSize(470, 360);
    load_custom_colors();
    auto* outer = new QHBoxLayout(&q);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(14);

    auto* swatches = new QWidget(&q);
    swatches->setObjectName(QStringLiteral("velmorColorSwatchColumn"));
    auto* swatch_layout = new QVBoxLayout(swatches);
    swatch_layout->setContentsMargins(0, 0, 0, 0);
    swatch_layout->setSpacing(7);
    palette_combo = new QComboBox(swatches);
    palette_combo->setObjectName(QStringLiteral("velmorColorPaletteCombo"));
    palette_combo->setToolTip(VelmorColorPicker::tr("Choose which palette the swatches below show"));
    swatch_layout->addWidget(palette_combo);
    auto* scroll = new QScrollArea(swatches);
    scroll->setObjectName(QStringLiteral("velmorColorPaletteScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    palette_grid = new PickerPaletteGrid(*this, scroll);
    scroll->setWidget(palette_grid);
    // 231 pixels beside the scroll bar are just enough for eight large cells: 8 * 29 - 5 = 227,
    // plus the 4 that the column count leaves free.
    scroll->setMinimumWidth(scroll->verticalScrollBar()->sizeHint().width() + 231);
    // Four rows of large cells: 4 * 29 - 5 = 111.
    scroll->setMinimumHeight(111);
    swatch_layout->addWidget(scroll, 1);
    auto* pick_screen = new QPushButton(VelmorColorPicker::tr("Pick Screen Color"), swatches);
    pick_screen->setObjectName(QStringLiteral("velmorPickScreenColorButton"));
    pick_screen->setAutoDefault(false);
    QObject::connect(pick_screen, &QPushButton::clicked, &q, [this] { start_screen_pick(); });
    swatch_layout->addWidget(pick_screen);
    pick_screen_button = pick_screen;
    // Has to follow the assignment above, since start_portal_screen_picking disables that button
    // and connects to it.
    if (screen_pick_uses_desktop_portal()) {
        start_portal_screen_picking();
    }
    swatch_layout->addWidget(new QLabel(VelmorColorPicker::tr("Custom colors"), swatches));
    auto* slot_grid = new QGridLayout;
    slot_grid->setContentsMargins(0, 0, 0, 0);
    slot_grid->setVerticalSpacing(5);
    slot_grid->setHorizontalSpacing(0);
    for (int i = 0; i < kCustomSlots; ++i) {
        auto* button = new ColorWellButton(*this, i, swatches);
        custom_buttons[i] = button;
        // Buttons take the even columns and leave the odd ones as gaps: slot 9 goes to row 1,
        // column 2. The gaps then stretch, so the slots spread over the width while keeping their
        // fixed size.
        slot_grid->addWidget(button, i / 8, 2 * (i % 8));
        QObject::connect(button, &QPushButton::clicked, &q, [this, i] { select_custom_color(i); });
        refresh_custom_swatch(i);
    }
    for (int column = 1; column < 15; column += 2) {
        slot_grid->setColumnStretch(column, 1);
        slot_grid->setColumnMinimumWidth(column, 5);
    }
    swatch_layout->addLayout(slot_grid);
    add_custom_button = new QPushButton(VelmorColorPicker::tr("Add Custom Color"), swatches);
    add_custom_button->setObjectName(QStringLiteral("velmorSetCustomColorButton"));
    add_custom_button->setToolTip(VelmorColorPicker::tr(
        "Add the current color at the front of the custom colors, or replace the selected box (click a box to select it)"));
    add_custom_button->setAutoDefault(false);
    QObject::connect(add_custom_button, &QPushButton::clicked, &q, [this] { set_selected_custom_color(); });
    swatch_layout->addWidget(add_custom_button);
    outer->addWidget(swatches);

    auto* column = new QWidget(&q);
    column->setObjectName(QStringLiteral("velmorColorPickerColumn"));
    auto* column_layout = new QVBoxLayout(column);
    column_layout->setContentsMargins(0, 0, 0, 0);
    column_layout->setSpacing(12);
    outer->addWidget(column, 1);

    tabs = new QTabWidget(column);
    tabs->setObjectName(QStringLiteral("velmorColorPickerTabs"));
    auto* square = new QWidget(tabs);
    auto* square_layout = new QHBoxLayout(square);
    square_layout->setContentsMargins(2, 6, 2, 2);
    square_layout->setSpacing(10);
    plane = new ColorPlaneWidget(*this, square);
    hue_slider = new HueSliderWidget(*this, square);
    square_layout->addWidget(plane);
    square_layout->addWidget(hue_slider);
    square_layout->addStretch();
    tabs->addTab(square, VelmorColorPicker::tr("Square"));
    auto* wheel_page = new QWidget(tabs);
    auto* wheel_layout = new QHBoxLayout(wheel_page);
    wheel_layout->setContentsMargins(4, 6, 4, 4);
    wheel_layout->setSpacing(0);
    wheel = new ColorWheelWidget(*this, wheel_page);
    wheel_layout->addWidget(wheel);
    tabs->addTab(wheel_page, VelmorColorPicker::tr("Wheel"));
    auto* sliders_page = new QWidget(tabs);
    auto* sliders_layout = new QGridLayout(sliders_page);
    sliders_layout->setContentsMargins(8, 10, 8, 8);
    sliders_layout->setHorizontalSpacing(10);
    sliders_layout->setVerticalSpacing(8);
    sliders_layout->setColumnStretch(1, 1);
    sliders_layout->setRowStretch(6, 1);
    struct SliderRow {
        const char* label;
        int channel;
        const char* name;
    };
    // Listed in display order, which differs from the channel numbers. channel_sliders is
    // therefore indexed by row: entry 0 is the hue slider, channel 3.
    constexpr SliderRow rows[] = {{"Hue", 3, "velmorChannelSliderHue"},     {"Sat", 4, "velmorChannelSliderSat"},
                                  {"Val", 5, "velmorChannelSliderVal"},     {"Red", 0, "velmorChannelSliderRed"},
                                  {"Green", 1, "velmorChannelSliderGreen"}, {"Blue", 2, "velmorChannelSliderBlue"}};
    for (int row = 0; row < 6; ++row) {
        auto* label = new QLabel(VelmorColorPicker::tr(rows[row].label), sliders_page);
        label->setMinimumWidth(40);
        auto* slider = new ColorChannelSlider(*this, rows[row].channel, sliders_page);
        slider->setObjectName(QString::fromLatin1(rows[row].name));
        channel_sliders[row] = slider;
        sliders_layout->addWidget(label, row, 0);
        sliders_layout->addWidget(slider, row, 1);
    }
    tabs->addTab(sliders_page, VelmorColorPicker::tr("Sliders"));
    set_themed_style(*tabs->tabBar(),
                     QStringLiteral("QTabBar::tab { background: @picker_tab_bg; color: @dlg_neutral_border_bright; "
                                    "border: 1px solid @picker_tab_border; padding: 5px 14px; min-height: 20px; } "
                                    "QTabBar::tab:hover:!selected { background: @picker_tab_hover_bg; } "
                                    "QTabBar::tab:selected { background: @picker_tab_selected_bg; "
                                    "color: @text_on_raised; border-bottom-color: @picker_tab_selected_bg; }"));
    const int stored_tab = app_settings().value(QString::fromLatin1(kLastTabKey), 0).toInt();
    // The stored number is clamped in case it lies outside the present tabs. It is applied before
    // the signal is connected, so restoring the tab does not write the setting again.
    tabs->setCurrentIndex(std::clamp(stored_tab, 0, tabs->count() - 1));
    QObject::connect(tabs, &QTabWidget::currentChanged, &q,
                     [](int index) { app_settings().setValue(QString::fromLatin1(kLastTabKey), index); });
    column_layout->addWidget(tabs, 1);

    auto* field_row = new QHBoxLayout;
    field_row->setContentsMargins(0, 0, 0, 0);
    field_row->setSpacing(10);
    column_layout->addLayout(field_row);
    auto* preview_column = new QVBoxLayout;
    preview_column->setContentsMargins(0, 0, 0, 0);
    preview_column->setSpacing(4);
    preview = new ColorPreviewFrame(*this, &q);
    preview->setAcceptDrops(true);
    preview->setObjectName(QStringLiteral("velmorColorPreview"));
    preview->setFixedSize(52, 90);
    preview->setFocusPolicy(Qt::ClickFocus);
    preview->setToolTip(VelmorColorPicker::tr("Current color: drag it to a custom color slot, or drop a color here"));
    preview_column->addWidget(preview);

    gamut_button = new QPushButton(&q);
    gamut_button->setObjectName(QStringLiteral("velmorColorGamutWarningButton"));
    gamut_button->setFixedSize(52, 22);
    gamut_button->setIconSize(QSize(16, 16));
    // Return in a field of a colour window must not take the printable colour.
    gamut_button->setAutoDefault(false);
    gamut_button->setAccessibleName(VelmorColorPicker::tr("Use the closest printable color"));
    QSizePolicy keep = gamut_button->sizePolicy();
    // The hidden button keeps its space, so the layout does not jump when the warning comes and
    // goes during a drag.
    keep.setRetainSizeWhenHidden(true);
    gamut_button->setSizePolicy(keep);
    gamut_button->setIcon(themed_glyph_icon(
        QStringLiteral("cmyk-gamut-warning"), 16, &ThemePalette::warning_banner_text,
        [](QPainter& painter, const QColor& color) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            const QPointF triangle[] = {{8, 2}, {15, 14.5}, {1, 14.5}};
            painter.drawPolygon(triangle, 3);
            painter.drawLine(QPointF(8, 6.5), QPointF(8, 10));
            painter.drawPoint(QPointF(8, 12.3));
        }));
    gamut_button->hide();
    preview_column->addWidget(gamut_button);
    preview_column->addStretch();
    field_row->addLayout(preview_column);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(2, 12);
    grid->setColumnMinimumWidth(5, 12);
    const auto label = [this](const char* text) { return new QLabel(VelmorColorPicker::tr(text), &q); };
    hue_spin = create_spin("velmorColorHueSpin", 359);
    // Percent fields over a 0 to 255 state; the conversion happens in their handlers and in
    // sync_controls.
    saturation_spin = create_spin("velmorColorSaturationSpin", 100);
    value_spin = create_spin("velmorColorValueSpin", 100);
    saturation_spin->setSuffix(QStringLiteral("%"));
    value_spin->setSuffix(QStringLiteral("%"));
    red_spin = create_spin("velmorColorRedSpin", 255);
    green_spin = create_spin("velmorColorGreenSpin", 255);
    blue_spin = create_spin("velmorColorBlueSpin", 255);
    const char* const cmyk_names[] = {"velmorColorCyanSpin", "velmorColorMagentaSpin", "velmorColorYellowSpin",
                                      "velmorColorBlackSpin"};
    const char* const cmyk_accessible[] = {"Cyan", "Magenta", "Yellow", "Black"};
    const char* const cmyk_labels[] = {"C:", "M:", "Y:", "K:"};
    for (int k = 0; k < 4; ++k) {
        cmyk_spins[k] = create_spin(cmyk_names[k], 100);
        cmyk_spins[k]->setAccessibleName(VelmorColorPicker::tr(cmyk_accessible[k]));
        grid->addWidget(label(cmyk_labels[k]), k, 6);
        grid->addWidget(cmyk_spins[k], k, 7);
    }
    grid->addWidget(label("Hue:"), 0, 0);
    grid->addWidget(hue_spin, 0, 1);
    grid->addWidget(label("Sat:"), 1, 0);
    grid->addWidget(saturation_spin, 1, 1);
    grid->addWidget(label("Val:"), 2, 0);
    grid->addWidget(value_spin, 2, 1);
    grid->addWidget(label("Red:"), 0, 3);
    grid->addWidget(red_spin, 0, 4);
    grid->addWidget(label("Green:"), 1, 3);
    grid->addWidget(green_spin, 1, 4);
    grid->addWidget(label("Blue:"), 2, 3);
    grid->addWidget(blue_spin, 2, 4);
    grid->addWidget(label("HTML:"), 3, 0);
    html_edit = new QLineEdit(&q);
    html_edit->setObjectName(QStringLiteral("velmorColorHtmlEdit"));
    html_edit->setMinimumWidth(90);
    select_all_on_focus(*html_edit);
    grid->addWidget(html_edit, 3, 1, 1, 4);
    name_label = new QLabel(&q);
    name_label->setObjectName(QStringLiteral("velmorColorNameLabel"));
    name_label->setTextFormat(Qt::PlainText);
    name_label->setWordWrap(true);
    // The label asks for no width of its own, so a long colour name wraps instead of widening the
    // window.
    name_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(name_label, 4, 0, 1, 5);
    field_row->addLayout(grid);
    field_row->addStretch();

    field_widgets = {plane, hue_slider, wheel};
    field_widgets.insert(field_widgets.end(), channel_sliders.begin(), channel_sliders.end());

    // Wraps each handler in the updating test, so a new number field connected through it cannot
    // answer to the program's own writes.
    const auto connect_spin = [this](QSpinBox* spin, auto handler) {
        QObject::connect(spin, &QSpinBox::valueChanged, &q, [this, handler](int v) {
            if (!updating) {
                handler(v);
            }
        });
    };
    // The three HSV fields write their own number and leave the other two alone, so typing a hue
    // on a grey is remembered and shows as soon as saturation is raised.
    connect_spin(hue_spin, [this](int v) {
        hue_ = std::clamp(v, 0, 359);
        apply_hsv_color();
    });
    connect_spin(saturation_spin, [this](int v) {
        saturation_ = channel_of_percent(v);
        apply_hsv_color();
    });
    connect_spin(value_spin, [this](int v) {
        value_ = channel_of_percent(v);
        apply_hsv_color();
    });
    connect_spin(red_spin, [this](int v) {
        QColor c = current_color;
        c.setRed(v);
        set_color(c, ColorChangeNotification::Notify);
    });
    connect_spin(green_spin, [this](int v) {
        QColor c = current_color;
        c.setGreen(v);
        set_color(c, ColorChangeNotification::Notify);
    });
    connect_spin(blue_spin, [this](int v) {
        QColor c = current_color;
        c.setBlue(v);
        set_color(c, ColorChangeNotification::Notify);
    });
    for (int k = 0; k < 4; ++k) {
        connect_spin(cmyk_spins[k], [this, k](int v) { set_cmyk_channel(k, v); });
    }
    // The text is read when editing ends and not on each key, because an unfinished code can be a
    // valid colour: #FFF on the way to #FFF4B1 would turn the colour white.
    QObject::connect(html_edit, &QLineEdit::editingFinished, &q, [this] {
        if (!updating) {
            set_html_color();
        }
    });
    QObject::connect(gamut_button, &QPushButton::clicked, &q, [this] {
        if (proof_color.isValid()) {
            set_color(proof_color, ColorChangeNotification::Notify);
        }
    });

    // Filled and set before the signal is connected, so opening a picker does not store a palette
    // choice.
    populate_palette_combo();
    select_initial_palette();
    QObject::connect(palette_combo, &QComboBox::currentIndexChanged, &q,
                     [this](int index) { palette_combo_changed(index); });
    // Registered last: a process-wide refresh may call into this object from now on and needs all
    // its widgets.
    picker_palette_registry().push_back(this);
}

// Closes an overlay that is still open, since it holds a reference to this object, and leaves the
// registry so that later palette updates do not reach a dead picker.
VelmorColorPickerPrivate::~VelmorColorPickerPrivate() {
    finish_screen_pick({}, false, false);
    auto& registry = picker_palette_registry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

// Each row carries an id as its data, and the code goes by that id, not by the translated text.
// Two positions are fixed: the current palette must stay in row 1, and a loaded file is inserted
// at row 2. The separator has no id, so palette_combo_changed ignores it.
void VelmorColorPickerPrivate::populate_palette_combo() {
    const QSignalBlocker blocker(palette_combo);
    palette_combo->clear();
    palette_combo->addItem(VelmorColorPicker::tr("Basic colors"), QStringLiteral("basic"));
    palette_combo->addItem(VelmorColorPicker::tr("Current palette"), QStringLiteral("current"));
    for (const BuiltinPalettePreset& preset : builtin_palette_presets()) {
        palette_combo->addItem(translate_data_text(preset.name), QString::fromLatin1(preset.id));
    }
    palette_combo->insertSeparator(palette_combo->count());
    palette_combo->addItem(VelmorColorPicker::tr("Load Palette File..."), QStringLiteral("load"));
    palette_combo->addItem(VelmorColorPicker::tr("Save Palette As..."), QStringLiteral("save"));
    set_current_palette_row_enabled();
}

void VelmorColorPickerPrivate::set_current_palette_row_enabled() {
    // A combo box uses a QStandardItemModel unless given another model, and this allows disabling
    // a single row. With no document colours the row stays visible but cannot be chosen.
    if (auto* model = qobject_cast<QStandardItemModel*>(palette_combo->model())) {
        if (QStandardItem* item = model->item(1)) {
            item->setEnabled(!document_palette_state().colors.empty());
        }
    }
}

// A document palette that is being edited comes first. Otherwise the stored choice is used, and it
// falls back to the basic colours when its file cannot be read or the document has no colours. The
// stored setting is not rewritten, so the choice can work again next time.
void VelmorColorPickerPrivate::select_initial_palette() {
    const DocumentPaletteState& state = document_palette_state();
    QString choice = QStringLiteral("basic");
    if (state.palette_editing && !state.colors.empty()) {
        choice = QStringLiteral("current");
    } else {
        const QString stored = app_settings().value(QString::fromLatin1(kLastChoiceKey)).toString();
        if (!stored.isEmpty()) {
            choice = stored;
        }
        if (choice == QStringLiteral("file")) {
            std::optional<LoadedPaletteFile> loaded =
                read_palette_file_quietly(app_settings().value(QString::fromLatin1(kLastFileKey)).toString());
            if (loaded) {
                adopt_loaded_palette_file(std::move(*loaded));
                (void)ensure_file_palette_row();
            } else {
                choice = QStringLiteral("basic");
            }
        }
        if (choice == QStringLiteral("current") && state.colors.empty()) {
            choice = QStringLiteral("basic");
        }
    }
    const QSignalBlocker blocker(palette_combo);
    // findData returns -1 for an id that is no longer offered, and that becomes row 0.
    // palette_choice is then read back from the row, so the two agree after such a fallback.
    const int index = std::max(0, palette_combo->findData(choice));
    palette_combo->setCurrentIndex(index);
    palette_choice = palette_combo->itemData(index).toString();
    refresh_palette_grid();
}

// Load and save are commands and not palettes, so they return before palette_choice is touched; a
// cancelled dialog can then go back to it. For a real palette the choice is remembered for the
// next picker.
void VelmorColorPickerPrivate::palette_combo_changed(int index) {
    const QString id = palette_combo->itemData(index).toString();
    if (id.isEmpty()) {
        return;
    }
    if (id == QStringLiteral("load")) {
        // Opening the dialog waits for the event loop, so the combo box can finish its own signal
        // and close its list before a modal window appears.
        QTimer::singleShot(0, &q, [this] { run_load_palette_file_action(); });
        return;
    }
    if (id == QStringLiteral("save")) {
        QTimer::singleShot(0, &q, [this] { run_save_palette_file_action(); });
        return;
    }
    palette_choice = id;
    app_settings().setValue(QString::fromLatin1(kLastChoiceKey), id);
    // The old index would mark an unrelated colour in the new palette.
    palette_grid->set_selected(-1);
    refresh_palette_grid();
}

void VelmorColorPickerPrivate::adopt_loaded_palette_file(LoadedPaletteFile loaded) {
    file_palette_colors.clear();
    for (const RgbColor c : loaded.colors) {
        file_palette_colors.emplace_back(c.r, c.g, c.b);
    }
    file_palette_names = std::move(loaded.names);
    file_palette_name = loaded.file_name;
}

// Creates the row for the loaded file once and only changes its text for later files. Inserting it
// above the selected row moves that row's index, which the combo box can report as a change; the
// blocker keeps that from being taken for a choice by the user.
int VelmorColorPickerPrivate::ensure_file_palette_row() {
    int index = palette_combo->findData(QStringLiteral("file"));
    if (index < 0) {
        const QSignalBlocker blocker(palette_combo);
        palette_combo->insertItem(2, QString(), QStringLiteral("file"));
        index = 2;
    }
    palette_combo->setItemText(index, VelmorColorPicker::tr("File: %1").arg(file_palette_name));
    return index;
}

void VelmorColorPickerPrivate::restore_last_real_palette_choice() {
    const QSignalBlocker blocker(palette_combo);
    palette_combo->setCurrentIndex(std::max(0, palette_combo->findData(palette_choice)));
}

// On success the path is stored, so the next picker can read the file again, and the file row
// becomes current. On cancel the combo box goes back to the palette it showed before.
void VelmorColorPickerPrivate::run_load_palette_file_action() {
    std::optional<LoadedPaletteFile> loaded = prompt_load_palette_file(&q);
    if (!loaded) {
        restore_last_real_palette_choice();
        return;
    }
    const QString path = loaded->path;
    adopt_loaded_palette_file(std::move(*loaded));
    app_settings().setValue(QString::fromLatin1(kLastFileKey), path);
    const int index = ensure_file_palette_row();
    // setCurrentIndex emits nothing when the row is already current, so the handler is called
    // directly; otherwise the grid would keep the previous file's colours.
    if (palette_combo->currentIndex() == index) {
        palette_combo_changed(index);
    } else {
        palette_combo->setCurrentIndex(index);
    }
}

// Works from palette_choice because the combo box stands on the save row here. The row is put back
// before the dialog opens, so the picker behind it shows the palette being saved.
void VelmorColorPickerPrivate::run_save_palette_file_action() {
    const std::vector<QColor> colors = colors_for_palette_choice(palette_choice);
    restore_last_real_palette_choice();
    if (colors.empty()) {
        return;
    }
    std::vector<RgbColor> rgb;
    rgb.reserve(colors.size());
    for (const QColor& c : colors) {
        rgb.push_back(rgb_of(c));
    }
    (void)prompt_save_palette_file(&q, rgb, names_for_palette_choice(palette_choice));
}

// The row now shown, which for a moment can be load or save. Code that needs the last real palette
// uses palette_choice instead.
QString VelmorColorPickerPrivate::current_choice() const { return palette_combo->currentData().toString(); }

// Returns a copy, so the result stays usable if the palette changes. An id matched by no branch,
// the basic one or an unknown one, gives the basic colours and not an empty list.
std::vector<QColor> VelmorColorPickerPrivate::colors_for_palette_choice(const QString& choice) const {
    if (choice == QStringLiteral("current")) {
        return document_palette_state().colors;
    }
    if (choice == QStringLiteral("file")) {
        return file_palette_colors;
    }
    if (const BuiltinPalettePreset* preset = find_builtin_palette_preset(choice.toStdString())) {
        std::vector<QColor> colors;
        colors.reserve(preset->colors.size());
        for (const RgbColor c : preset->colors) {
            colors.emplace_back(c.r, c.g, c.b);
        }
        return colors;
    }
    std::vector<QColor> basic;
    for (const QRgb rgb : kBasicColors) {
        basic.emplace_back(QColor::fromRgb(rgb));
    }
    return basic;
}

// Only the document and file palettes supply names here. The result may be empty or shorter than
// the colour list, so an index that is valid for a colour may have no name.
std::vector<std::string> VelmorColorPickerPrivate::names_for_palette_choice(const QString& choice) const {
    if (choice == QStringLiteral("current")) {
        return document_palette_state().names;
    }
    if (choice == QStringLiteral("file")) {
        return file_palette_names;
    }
    return {};
}

// The document palette can be changed only while a callback is installed to carry the change out;
// a file palette is held by the picker itself. Drop, paste and the context menu all rely on this
// answer.
bool VelmorColorPickerPrivate::palette_choice_is_editable(const QString& choice) const {
    if (choice == QStringLiteral("current")) {
        return static_cast<bool>(document_palette_editor()) && !document_palette_state().colors.empty();
    }
    if (choice == QStringLiteral("file")) {
        return !file_palette_colors.empty();
    }
    return false;
}

void VelmorColorPickerPrivate::refresh_palette_grid() {
    palette_grid->set_colors(colors_for_palette_choice(current_choice()));
    refresh_color_name();
}

// A file palette is changed in memory, and the file on disk stays as it is until the user saves. A
// document change is only passed to the callback; the grid shows it when
// set_color_picker_document_palette delivers the new palette.
void VelmorColorPickerPrivate::write_palette_entry(int index, const QColor& color) {
    const QString choice = current_choice();
    if (!palette_choice_is_editable(choice)) {
        return;
    }
    const QColor rgb = opaque_rgb(color);
    if (choice == QStringLiteral("file")) {
        if (index >= 0 && index < static_cast<int>(file_palette_colors.size())) {
            file_palette_colors[static_cast<std::size_t>(index)] = rgb;
            refresh_palette_grid();
        }
    } else if (choice == QStringLiteral("current")) {
        document_palette_editor()(index, rgb);
    }
}

QString VelmorColorPickerPrivate::palette_entry_name(int index) const {
    const std::vector<std::string> names = names_for_palette_choice(current_choice());
    if (index < 0 || index >= static_cast<int>(names.size())) {
        return {};
    }
    return QString::fromStdString(names[static_cast<std::size_t>(index)]);
}

QString VelmorColorPickerPrivate::palette_entry_tooltip(int index) const {
    const std::vector<QColor>& colors = palette_grid->colors();
    if (index < 0 || index >= static_cast<int>(colors.size())) {
        return {};
    }
    return palette_color_description(rgb_of(colors[static_cast<std::size_t>(index)]),
                                     palette_entry_name(index).toStdString());
}

// The prompt is modal, so the index is checked against the file palette after it returns. A
// nullopt answer keeps the old name.
void VelmorColorPickerPrivate::rename_palette_entry(int index) {
    const QString choice = current_choice();
    if (!palette_choice_is_editable(choice)) {
        return;
    }
    const std::optional<QString> name = prompt_palette_color_name(&q, palette_entry_name(index));
    if (!name) {
        return;
    }
    if (choice == QStringLiteral("file")) {
        if (index >= 0 && index < static_cast<int>(file_palette_colors.size())) {
            // A file may bring fewer names than colours. Padding with empty names makes the index
            // valid and keeps each name beside its colour.
            file_palette_names.resize(file_palette_colors.size());
            file_palette_names[static_cast<std::size_t>(index)] = name->toStdString();
            refresh_palette_grid();
        }
    } else if (choice == QStringLiteral("current") && document_palette_name_editor()) {
        document_palette_name_editor()(index, *name);
    }
}

// Called on each open picker after the shared state has changed. With select_current it switches
// to the document palette; otherwise the grid is refreshed only if that palette is already shown.
void VelmorColorPickerPrivate::document_palette_changed(bool select_current) {
    set_current_palette_row_enabled();
    if (select_current && !document_palette_state().colors.empty()) {
        // With the signal blocked, palette_combo_changed does not run, so this automatic switch
        // does not replace the palette choice that the user stored.
        const QSignalBlocker blocker(palette_combo);
        palette_combo->setCurrentIndex(palette_combo->findData(QStringLiteral("current")));
        palette_choice = QStringLiteral("current");
        palette_grid->set_selected(-1);
    }
    if (current_choice() == QStringLiteral("current")) {
        refresh_palette_grid();
    }
    // Needed even when another palette is shown, because the label falls back to the document's
    // colour names.
    refresh_color_name();
}

// Starts from all white, so a short or missing list and unreadable entries leave white slots.
// Entries past the sixteenth are ignored.
void VelmorColorPickerPrivate::load_custom_colors() {
    custom_colors.fill(QColor(Qt::white));
    const QStringList stored = app_settings().value(QString::fromLatin1(kCustomColorsKey)).toStringList();
    for (int i = 0; i < std::min<int>(kCustomSlots, static_cast<int>(stored.size())); ++i) {
        const QColor parsed = QColor::fromString(stored[i]);
        if (!stored[i].isEmpty() && parsed.isValid()) {
            custom_colors[i] = opaque_rgb(parsed);
        }
    }
}

void VelmorColorPickerPrivate::save_custom_colors() const {
    QStringList names;
    for (const QColor& color : custom_colors) {
        names.append(hex_name(color));
    }
    app_settings().setValue(QString::fromLatin1(kCustomColorsKey), names);
}

// The selected slot differs by a thicker, brighter border. The index must be a real slot, as it is
// not checked here.
void VelmorColorPickerPrivate::refresh_custom_swatch(int index) {
    const QColor& color = custom_colors[index];
    const bool selected = index == selected_custom_index;
    set_themed_style(*custom_buttons[index],
                     QStringLiteral("QPushButton { background: %1; border: %2; border-radius: %3px; padding: 0; }"
                                    "QPushButton:hover { border: 2px solid @accent_bright; }")
                         .arg(QStringLiteral("rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue()),
                              selected ? QStringLiteral("2px solid @accent_bright")
                                       : QStringLiteral("1px solid @swatch_border"),
                              selected ? QStringLiteral("1") : QStringLiteral("2")));
    custom_buttons[index]->setToolTip(hex_name(color));
}

// Redraws every slot, since a change of selection alters both the old slot and the new one.
void VelmorColorPickerPrivate::refresh_custom_controls() {
    for (int i = 0; i < kCustomSlots; ++i) {
        refresh_custom_swatch(i);
    }
    add_custom_button->setEnabled(true);
}

QColor VelmorColorPickerPrivate::custom_color(int index) const {
    return index >= 0 && index < kCustomSlots ? custom_colors[index] : QColor(Qt::white);
}

void VelmorColorPickerPrivate::set_custom_slot_color(int index, const QColor& color) {
    if (index < 0 || index >= kCustomSlots) {
        return;
    }
    custom_colors[index] = opaque_rgb(color);
    selected_custom_index = index;
    refresh_custom_controls();
    save_custom_colors();
}

// Picks the slot's colour and makes the slot the target for the add button and for cut.
void VelmorColorPickerPrivate::select_custom_color(int index) {
    selected_custom_index = std::clamp(index, 0, kCustomSlots - 1);
    set_color(custom_colors[selected_custom_index], ColorChangeNotification::Notify);
    refresh_custom_controls();
}

// Replaces the selected slot if there is one. Otherwise the colours move one place back, the last
// drops out, and the new one goes to the front. That slot is then selected, so pressing the button
// again replaces it and does not add another.
void VelmorColorPickerPrivate::set_selected_custom_color() {
    if (selected_custom_index >= 0) {
        custom_colors[selected_custom_index] = current_color;
    } else {
        // Copied from the end because the ranges overlap; a forward copy would spread the first
        // colour over all slots.
        std::copy_backward(custom_colors.begin(), custom_colors.end() - 1, custom_colors.end());
        custom_colors[0] = current_color;
        selected_custom_index = 0;
    }
    refresh_custom_controls();
    save_custom_colors();
}

QColor VelmorColorPickerPrivate::copy_color_to_clipboard() {
    QApplication::clipboard()->setMimeData(mime_for_color(current_color), QClipboard::Clipboard);
    return current_color;
}

// With a selected slot this takes the slot's colour, which may differ from the current one, and
// turns the slot white while the current colour stays. Without one it is a plain copy and leaves
// from_custom_slot untouched, so the caller must set that to false first.
QColor VelmorColorPickerPrivate::cut_color_to_clipboard(bool& from_custom_slot) {
    if (selected_custom_index >= 0) {
        const QColor color = custom_colors[selected_custom_index];
        QApplication::clipboard()->setMimeData(mime_for_color(color), QClipboard::Clipboard);
        custom_colors[selected_custom_index] = QColor(Qt::white);
        refresh_custom_controls();
        save_custom_colors();
        from_custom_slot = true;
        return color;
    }
    return copy_color_to_clipboard();
}

// The focus decides what else is written: a focused custom slot of this picker is replaced, and so
// is the selected cell of a focused, editable palette. In every case the pasted colour also
// becomes current.
std::optional<QColor> VelmorColorPickerPrivate::paste_color_from_clipboard() {
    const std::optional<QColor> color = color_from_mime(QApplication::clipboard()->mimeData(QClipboard::Clipboard));
    if (!color) {
        return std::nullopt;
    }
    QWidget* focus = QApplication::focusWidget();
    if (auto* slot = dynamic_cast<ColorWellButton*>(focus); slot != nullptr && slot->parentWidget() != nullptr &&
                                                             q.isAncestorOf(slot)) {
        set_custom_slot_color(slot->slot(), *color);
    } else if (focus == palette_grid && palette_grid->selected() >= 0 &&
               palette_choice_is_editable(current_choice())) {
        write_palette_entry(palette_grid->selected(), *color);
    }
    set_color(*color, ColorChangeNotification::Notify);
    return color;
}

// currentColorChanged is sent only when the colour differs, colorSelected on each call, so picking
// the same swatch again still counts as a selection. The caller has to save the previous colour
// before it assigns the new one.
void VelmorColorPickerPrivate::emit_change(const QColor& previous) {
    if (current_color != previous) {
        emit q.currentColorChanged(current_color);
    }
    emit q.colorSelected(current_color);
}

// Entry point for colours that arrive as RGB. An invalid colour is ignored. The fields are brought
// up to date before the signals go out, so a listener that reads the picker finds it consistent.
void VelmorColorPickerPrivate::set_color(const QColor& color, ColorChangeNotification notification) {
    if (!color.isValid()) {
        return;
    }
    // Copied first because the argument can be a reference to a member: the warning button passes
    // proof_color, which sync_controls goes on to overwrite.
    const QColor rgb = opaque_rgb(color);
    int h = 0;
    int s = 0;
    int v = 0;
    rgb.getHsv(&h, &s, &v);
    // Qt reports hue -1 for colours without one. For #808080 it gives -1, 0 and 128; the old hue
    // stays, so the square does not jump to red when the user passes through grey.
    if (h != -1) {
        hue_ = std::min(h, 359);
    }
    saturation_ = std::clamp(s, 0, 255);
    value_ = std::clamp(v, 0, 255);
    const QColor previous = current_color;
    current_color = rgb;
    sync_controls();
    if (notification == ColorChangeNotification::Notify) {
        emit_change(previous);
    }
}

// Entry point for edits of hue, saturation or value. The colour is computed from the three numbers
// and they are not read back from it, so at value 0 the colour is black but hue and saturation are
// still there when value is raised again.
void VelmorColorPickerPrivate::apply_hsv_color() {
    const QColor previous = current_color;
    current_color = QColor::fromHsv(std::clamp(hue_, 0, 359), std::clamp(saturation_, 0, 255),
                                    std::clamp(value_, 0, 255), 255)
                        .toRgb();
    sync_controls();
    emit_change(previous);
}

void VelmorColorPickerPrivate::set_hue(int hue) {
    hue = std::clamp(hue, 0, 359);
    // A background pick sends the pure hue at full saturation and value and leaves the picker's
    // own state as it was.
    if (pick_to_background) {
        if (background_pick) {
            background_pick(QColor::fromHsv(hue, 255, 255).toRgb());
        }
        return;
    }
    hue_ = hue;
    apply_hsv_color();
}

// Rewrites every field from the state and emits nothing. The flag and the signal blockers both
// stop the writes from being treated as edits. The flag has to be cleared at the end, so an early
// return in between would leave the fields dead.
void VelmorColorPickerPrivate::sync_controls() {
    updating = true;
    const QSignalBlocker blockers[] = {QSignalBlocker(hue_spin),   QSignalBlocker(saturation_spin),
                                       QSignalBlocker(value_spin), QSignalBlocker(red_spin),
                                       QSignalBlocker(green_spin), QSignalBlocker(blue_spin),
                                       QSignalBlocker(html_edit)};
    std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    // The inks are computed again only if the colour has moved away from the one they stand for;
    // otherwise typed percentages would shift by rounding.
    bool recompute = current_color != cmyk_color;
    // A different working space gives different inks for the same colour, so the percentages are
    // recomputed and the tooltips name the new profile.
    if (space != cmyk_space) {
        cmyk_space = space;
        const QString description = space != nullptr && space->has_profile() && !space->profile_description().empty()
                                        ? QString::fromStdString(space->profile_description())
                                        : VelmorColorPicker::tr("no profile (approximate)");
        for (QSpinBox* spin : cmyk_spins) {
            spin->setToolTip(
                VelmorColorPicker::tr("Ink percentages in the working CMYK space: %1. Choose the profile in Preferences.")
                    .arg(description));
        }
        recompute = true;
    }
    if (recompute && cmyk_space != nullptr) {
        const CmykPercent inks = cmyk_space->cmyk_from_rgb(rgb_of(current_color));
        const double values[] = {inks.cyan, inks.magenta, inks.yellow, inks.black};
        for (int k = 0; k < 4; ++k) {
            cmyk_values[k] = static_cast<int>(std::lround(values[k]));
        }
        cmyk_color = current_color;
    }
    for (int k = 0; k < 4; ++k) {
        const QSignalBlocker blocker(cmyk_spins[k]);
        cmyk_spins[k]->setValue(cmyk_values[k]);
    }
    // Comes after cmyk_space has been brought up to date, because the warning's tooltip names that
    // space's profile.
    refresh_gamut_warning();
    hue_spin->setValue(hue_);
    saturation_spin->setValue(percent_of_channel(saturation_));
    value_spin->setValue(percent_of_channel(value_));
    red_spin->setValue(current_color.red());
    green_spin->setValue(current_color.green());
    blue_spin->setValue(current_color.blue());
    html_edit->setText(current_color.name(QColor::HexRgb).toUpper());
    refresh_color_name();
    set_themed_style(*preview, QStringLiteral("QFrame { background: rgb(%1, %2, %3); border: 1px solid @swatch_border; }")
                                   .arg(current_color.red())
                                   .arg(current_color.green())
                                   .arg(current_color.blue()));
    for (QWidget* widget : field_widgets) {
        widget->update();
    }
    updating = false;
}

// One ink changes, but the colour depends on all four, so the others are taken from cmyk_values as
// they were typed or computed. A typed number outside 0 to 100 is clamped.
void VelmorColorPickerPrivate::set_cmyk_channel(int channel, int value) {
    if (channel < 0 || channel > 3) {
        return;
    }
    cmyk_values[channel] = std::clamp(value, 0, 100);
    if (cmyk_space == nullptr) {
        cmyk_space = working_cmyk_space();
    }
    const RgbColor rgb = cmyk_space->rgb_from_cmyk(
        {static_cast<double>(cmyk_values[0]), static_cast<double>(cmyk_values[1]),
         static_cast<double>(cmyk_values[2]), static_cast<double>(cmyk_values[3])});
    const QColor color(rgb.r, rgb.g, rgb.b);
    // Stored first, so that the fields keep the typed inks instead of the rounded RGB's.
    cmyk_color = color;
    set_color(color, ColorChangeNotification::Notify);
}

void VelmorColorPickerPrivate::set_html_color() {
    const QColor parsed = parse_panel_color(html_edit->text());
    if (parsed.isValid()) {
        set_color(parsed, ColorChangeNotification::Notify);
    } else {
        // Unreadable text changes no colour; the field goes back to the code of the current one.
        sync_controls();
    }
}

// Without a proof transform there is no warning. When the colour is out of gamut, the button takes
// on the colour that would be printed and keeps it in proof_color for a click.
void VelmorColorPickerPrivate::refresh_gamut_warning() {
    const std::shared_ptr<const CmykProofTransform> proof = cmyk_gamut_check();
    if (proof != nullptr && proof->out_of_gamut(rgb_of(current_color))) {
        const RgbColor printed = proof->printed(rgb_of(current_color));
        proof_color = QColor(printed.r, printed.g, printed.b);
        set_themed_style(*gamut_button,
                         QStringLiteral("QPushButton#velmorColorGamutWarningButton { background: rgb(%1, %2, %3); "
                                        "border: 1px solid @warning_banner_border; border-radius: 3px; padding: 0; }")
                             .arg(printed.r)
                             .arg(printed.g)
                             .arg(printed.b));
        const QString description =
            cmyk_space != nullptr ? QString::fromStdString(cmyk_space->profile_description()) : QString();
        gamut_button->setToolTip(
            VelmorColorPicker::tr("This color is outside the gamut of %1 and prints as the color shown here. "
                                  "Click to use it.")
                .arg(description));
        gamut_button->show();
        return;
    }
    // Cleared together with hiding the button, so a replacement for an earlier colour cannot be
    // applied later.
    proof_color = QColor();
    gamut_button->hide();
}

// Looks for the current colour in the shown palette and then, if that gives no name, in the
// document palette. The first entry with the same RGB decides within a list: if it has no name, a
// later duplicate with one is not considered.
void VelmorColorPickerPrivate::refresh_color_name() {
    if (palette_combo == nullptr) {
        return;
    }
    const auto name_in = [this](const std::vector<QColor>& colors, const std::vector<std::string>& names) {
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (colors[i].rgb() == current_color.rgb()) {
                return i < names.size() ? QString::fromStdString(names[i]) : QString();
            }
        }
        return QString();
    };
    const QString choice = current_choice();
    QString name = name_in(colors_for_palette_choice(choice), names_for_palette_choice(choice));
    if (name.isEmpty()) {
        name = name_in(document_palette_state().colors, document_palette_state().names);
    }
    name_label->setText(name);
    name_label->setVisible(!name.isEmpty());
}

// Returns false for a press it does not take: a middle button, or the right button without a
// background handler. Otherwise the target is fixed for the whole drag and the started signal is
// sent, unless a drag is already running.
bool VelmorColorPickerPrivate::begin_field_pick(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    bool to_background = false;
    if (button == Qt::RightButton) {
        if (!background_pick) {
            return false;
        }
        to_background = true;
    } else if (button == Qt::LeftButton) {
        to_background = modifiers.testFlag(Qt::AltModifier) && background_pick;
    } else {
        return false;
    }
    pick_to_background = to_background;
    if (!drag_active) {
        drag_active = true;
        emit q.color_drag_started();
    }
    return true;
}

// Can be called when no drag is running; then it only resets the target and emits nothing.
void VelmorColorPickerPrivate::end_field_pick() {
    pick_to_background = false;
    if (drag_active) {
        drag_active = false;
        emit q.color_drag_finished();
    }
}

void VelmorColorPickerPrivate::set_saturation_value_from_point(const QPoint& point, const QSize& size) {
    const int s = plane_saturation_at(point.x(), size.width());
    const int v = plane_value_at(point.y(), size.height());
    if (pick_to_background) {
        // The background colour combines the picked point with the picker's present hue, which is
        // what the square shows. Saturation and value of the current colour do not move.
        if (background_pick) {
            background_pick(QColor::fromHsv(std::clamp(hue_, 0, 359), s, v, 255).toRgb());
        }
        return;
    }
    saturation_ = s;
    value_ = v;
    apply_hsv_color();
}

void VelmorColorPickerPrivate::set_hue_from_point(const QPoint& point, const QSize& size) {
    set_hue(slider_hue_at(point.y(), size.height()));
}

// The private part needs the widget to exist and set_color needs the fields, hence this order. The
// initial colour is set without signals; an invalid one leaves the picker at black.
VelmorColorPicker::VelmorColorPicker(const QColor& initial, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<VelmorColorPickerPrivate>(*this)) {
    setObjectName(QStringLiteral("velmorAdvancedColorPicker"));
    d_->build_ui();
    if (initial.isValid()) {
        d_->set_color(opaque_rgb(initial), ColorChangeNotification::Silent);
    }
}

VelmorColorPicker::~VelmorColorPicker() {
    // Children outlive the private part by a moment; none may call into it then.
    for (QObject* child : findChildren<QObject*>()) {
        // This reaches the handlers made in build_ui because they name the picker as their context
        // object. A handler that uses the private part under another context would stay connected.
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

QColor VelmorColorPicker::currentColor() const { return d_->current_color; }

// Emits like a user's pick, so a listener that sets the colour from its own handler has to avoid a
// loop.
void VelmorColorPicker::setCurrentColor(const QColor& color) {
    if (color.isValid()) {
        d_->set_color(opaque_rgb(color), ColorChangeNotification::Notify);
    }
}

void VelmorColorPicker::focus_hex_field() {
    d_->html_edit->setFocus(Qt::OtherFocusReason);
    // With everything selected, typing or pasting replaces the old code at once.
    d_->html_edit->selectAll();
}

void VelmorColorPicker::set_background_pick_handler(std::function<void(const QColor&)> handler) {
    // Read before the new handler is stored. The cursor helpers are created when a handler arrives
    // where there was none; swapping one handler for another adds no second set.
    const bool first = !d_->background_pick && handler;
    d_->background_pick = std::move(handler);
    if (first) {
        new BackgroundPickCursor(d_->palette_grid, false);
        for (QWidget* target : {static_cast<QWidget*>(d_->plane), static_cast<QWidget*>(d_->hue_slider),
                                static_cast<QWidget*>(d_->wheel)}) {
            new BackgroundPickCursor(target, true);
        }
        for (ColorWellButton* slot : d_->custom_buttons) {
            new BackgroundPickCursor(slot, true);
        }
    }
}

bool VelmorColorPicker::color_drag_active() const { return d_->drag_active; }

QColor VelmorColorPicker::copy_color_to_clipboard() { return d_->copy_color_to_clipboard(); }

QColor VelmorColorPicker::cut_color_to_clipboard(bool& from_custom_slot) {
    return d_->cut_color_to_clipboard(from_custom_slot);
}

std::optional<QColor> VelmorColorPicker::paste_color_from_clipboard() { return d_->paste_color_from_clipboard(); }

// The shared state is replaced before any picker is told, because they read it from there. Pickers
// switch to the document palette only when editing begins; later updates during editing leave
// alone a user who has moved to another palette.
void set_color_picker_document_palette(std::vector<QColor> colors, bool palette_editing,
                                       std::vector<std::string> names) {
    DocumentPaletteState& state = document_palette_state();
    const bool was_editing = state.palette_editing;
    state.colors = std::move(colors);
    state.palette_editing = palette_editing;
    state.names = std::move(names);
    const bool select_current = !was_editing && palette_editing;
    // Loops over a copy of the registry, so a picker that registers or leaves during the calls
    // does not invalidate the iteration.
    for (VelmorColorPickerPrivate* picker : std::vector(picker_palette_registry())) {
        picker->document_palette_changed(select_current);
    }
}

void refresh_color_picker_cmyk_fields() {
    for (VelmorColorPickerPrivate* picker : std::vector(picker_palette_registry())) {
        // An invalid colour cannot equal the current one, so sync_controls has to compute the inks
        // again. The colour itself stays the same and no change signal is sent.
        picker->cmyk_color = QColor();
        picker->sync_controls();
    }
}

// Pickers look the callback up each time they need it, so none has to be told. An empty function
// makes the document palette read-only in the picker.
void set_color_picker_document_palette_editor(std::function<void(int, const QColor&)> editor) {
    document_palette_editor() = std::move(editor);
}

void set_color_picker_document_palette_name_editor(std::function<void(int, const QString&)> editor) {
    document_palette_name_editor() = std::move(editor);
}

void VelmorColorPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Waits for the event loop, so the hex field takes the focus after the window has finished
    // showing and has set its own first focus.
    QTimer::singleShot(0, this, [this] { focus_hex_field(); });
}

// A picker hidden in the middle of a drag may not receive the button release. Ending the pick here
// gives each started signal its finished one and clears the background target.
void VelmorColorPicker::hideEvent(QHideEvent* event) {
    d_->end_field_pick();
    QWidget::hideEvent(event);
}

}  // namespace velmor::ui

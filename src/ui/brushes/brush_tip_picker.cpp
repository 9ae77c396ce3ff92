/*
 * Implements a tool button that shows the current brush tip and offers two places to choose
 * another: a popup that closes after a pick and a window that stays open. Both hold the same kind
 * of browser widget, which asks the picker to fill its list and shares the picker's current tip
 * and folder. A pick goes from the browser through choose_tip(), which redraws the button and then
 * emits tip_selected. The library is fetched when first needed; from then on its changed signal
 * leads to refresh(), which falls back to the round tip if the current one has gone.
 */
#include "ui/brushes/brush_tip_picker.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

// Translation context for the texts of the button and browser. The names of the built-in tips are
// looked up under "QObject" instead.
constexpr const char* kContext = "QToolButton";
constexpr const char* kPopupSizeKey = "ui/brushTipPickerPopupSize";
constexpr const char* kWindowKey = "brushes/tipsWindow";
// A click this soon after the popup closed over the button is the closing click.
constexpr std::int64_t kReopenGuardMs = 299;

QString picker_text(const char* source) { return QCoreApplication::translate(kContext, source); }

// Any id other than the square one reads as "Round", so callers check first that the id is a
// built-in one, or want the round name as a fallback.
QString builtin_name(const QString& id) {
    return id == builtin_square_brush_tip_id() ? QCoreApplication::translate("QObject", "Square")
                                               : QCoreApplication::translate("QObject", "Round");
}

// The light 48 by 48 background shared by both built-in thumbnails, with clear corners outside the
// rounded edge.
QPixmap tile() {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 1));
    painter.setBrush(QColor(233, 233, 233));
    // The half pixel offset puts the 1 px outline on whole pixels: its centre line runs from 0.5
    // to 47.5, so it covers exactly the outermost pixels of the tile.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 47, 47), 3.5, 3.5);
    return pixmap;
}

QString entry_size_text(const BrushTipEntry& entry) {
    return QStringLiteral("%1×%2").arg(entry.image_size.width()).arg(entry.image_size.height());
}

QString dynamics_suffix(const BrushTipEntry& entry) {
    return brush_tip_entry_has_dynamics(entry) ? QStringLiteral(" • dynamics") : QString();
}

// The popup's frame: its size is remembered as it closes.
class ResizablePickerPopup : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Runs for each close() call, so a pick, Escape and Keep Open all store the size. show_popup()
    // reads it back the next time.
    void closeEvent(QCloseEvent* event) override {
        QSettings settings = app_settings();
        settings.setValue(QLatin1String(kPopupSizeKey), size());
        QFrame::closeEvent(event);
    }
};

}  // namespace

// The gradient has a radius of 15 px, solid up to 0.75 of it (11.25 px) and then fading to clear
// at the edge. The ellipse from 9 to 39 has the same centre and radius, so the fade ends just
// where the shape does.
QPixmap round_tip_thumbnail() {
    QPixmap pixmap = tile();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    QRadialGradient gradient(QPointF(24, 24), 15);
    gradient.setColorAt(0, QColor(0, 0, 0, 255));
    gradient.setColorAt(0.75, QColor(0, 0, 0, 255));
    gradient.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setBrush(gradient);
    painter.drawEllipse(QRectF(9, 9, 30, 30));
    return pixmap;
}

// A 24 px square starting at 12 sits in the middle of the 48 px tile. Antialiasing is off to keep
// its edges hard. Ids other than the square one get the round picture.
QPixmap builtin_tip_thumbnail(const QString& id) {
    if (id != builtin_square_brush_tip_id()) {
        return round_tip_thumbnail();
    }
    QPixmap pixmap = tile();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(12, 12, 24, 24), Qt::black);
    return pixmap;
}

// ---- The picker.

BrushTipPicker::BrushTipPicker(BrushTipLibrary& library, QWidget* parent)
    : BrushTipPicker([&library]() -> BrushTipLibrary& { return library; }, parent) {
    (void)this->library();
}

// Does not call the provider: the picker starts on the built-in round tip, which update_face()
// draws without the library. The other constructor delegates to this one and then fetches its
// library at once.
BrushTipPicker::BrushTipPicker(std::function<BrushTipLibrary&()> library, QWidget* parent)
    : QToolButton(parent), library_provider_(std::move(library)), current_tip_id_(builtin_round_brush_tip_id()) {
    setObjectName(QStringLiteral("brushTipPicker"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(16, 16));
    clock_.start();
    update_face();
    connect(this, &QToolButton::clicked, this, &BrushTipPicker::show_popup);
}

// Asks the provider once and keeps the pointer, so the changed signal is connected a single time.
// The picker does not own the library. The const_cast is there because connect() needs a receiver
// that is not const, while const methods such as fill_tip_list() also come through here.
BrushTipLibrary& BrushTipPicker::library() const {
    if (library_ == nullptr) {
        library_ = &library_provider_();
        connect(library_, &PresetLibraryBase::changed, const_cast<BrushTipPicker*>(this), &BrushTipPicker::refresh);
    }
    return *library_;
}

// The popup is deleted here and not left to the base class, which would delete its children only
// after this class's members are gone.
BrushTipPicker::~BrushTipPicker() {
    if (popup_ != nullptr) {
        // Its destruction must not reach this half-destroyed picker.
        popup_->disconnect(this);
        delete popup_.data();
    }
}

QFrame* BrushTipPicker::popup() const { return popup_; }
// Null until open_window() first builds the window; after that the same window is shown again.
BrushToolWindow* BrushTipPicker::tips_window() const { return window_; }
BrushTipBrowser* BrushTipPicker::window_browser() const { return window_browser_; }

// Milliseconds since the picker was made, unless an override supplies the time. Closing times are
// compared against this clock only.
std::int64_t BrushTipPicker::clock_now() const { return clock_override_ ? clock_override_() : clock_.elapsed(); }

// isSignalConnected() is protected in QObject, so the browser has to ask through the picker. The
// browser asks in its constructor, so requests must be connected before the popup or window is
// built for its buttons to be enabled.
bool BrushTipPicker::handles_request(void (BrushTipPicker::*signal)()) const {
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

// Picks the first that applies: a working preview, a built-in tip, a library entry, and last the
// round tip.
void BrushTipPicker::update_face() {
    if (!working_preview_.isNull()) {
        setIcon(QIcon(working_preview_));
        setText(working_label_);
        setToolTip(picker_text("Brush tip: %1").arg(working_label_));
        update();
        return;
    }
    // Built-in ids are settled before library() is called, so a picker showing one of them does
    // not cause the library to be fetched.
    if (is_builtin_brush_tip_id(current_tip_id_)) {
        const QString name = builtin_name(current_tip_id_);
        setIcon(QIcon(builtin_tip_thumbnail(current_tip_id_)));
        setText(name);
        setToolTip(picker_text("Brush tip: %1").arg(name));
        update();
        return;
    }
    const BrushTipEntry* entry = library().find_entry(current_tip_id_);
    if (entry != nullptr) {
        setIcon(QIcon(brush_tip_thumbnail_with_badge(*entry)));
        setText(entry->name);
        setToolTip(picker_text("Brush tip: %1 (%2×%3)")
                       .arg(entry->name)
                       .arg(entry->image_size.width())
                       .arg(entry->image_size.height()) +
                   dynamics_suffix(*entry));
    } else {
        // The id is not in the library. Only the face turns to the round tip here; current_tip_id_
        // keeps its value until refresh() or a new choice replaces it.
        const QString name = builtin_name(builtin_round_brush_tip_id());
        setIcon(QIcon(round_tip_thumbnail()));
        setText(name);
        setToolTip(picker_text("Brush tip: %1").arg(name));
    }
    update();
}

// Ends a working preview and takes an empty id as the round tip. It emits nothing, so outside code
// can set the tip without hearing its own change back; choose_tip() is the variant that reports.
void BrushTipPicker::set_current_tip_id(const QString& id) {
    working_label_.clear();
    working_preview_ = QPixmap();
    const QString wanted = id.isEmpty() ? builtin_round_brush_tip_id() : id;
    // The face is redrawn even for the same tip, because a working preview may have covered it
    // until a moment ago.
    if (wanted == current_tip_id_) {
        update_face();
        return;
    }
    current_tip_id_ = wanted;
    update_face();
    if (window_browser_ != nullptr) {
        window_browser_->select_current();
    }
}

// Emits the member and not the argument, so an empty id is reported as the round tip's id. Picking
// the tip that is already current is reported too.
void BrushTipPicker::choose_tip(const QString& id) {
    set_current_tip_id(id);
    emit tip_selected(current_tip_id_);
}

// update_face() tests the pixmap and not the label, so a null pixmap switches the preview off
// whatever the label says.
void BrushTipPicker::set_working_preview(const QString& label, const QPixmap& preview) {
    working_label_ = label;
    working_preview_ = preview;
    update_face();
}

void BrushTipPicker::refresh() {
    // While a working preview covers the face, the current tip is not checked and no fallback to
    // the round tip is made.
    if (!working_preview_.isNull()) {
        update_face();
        return;
    }
    // Built-in tips are not library entries, so they are left out of the lookup. The id is
    // replaced before the signal goes out, so a receiver that asks the picker gets the new one.
    if (!is_builtin_brush_tip_id(current_tip_id_) && library().find_entry(current_tip_id_) == nullptr) {
        current_tip_id_ = builtin_round_brush_tip_id();
        emit tip_selected(current_tip_id_);
    }
    update_face();
    refresh_window();
}

void BrushTipPicker::refresh_window() {
    if (window_browser_ != nullptr) {
        // Puts the rebuild off until control returns to the event loop, so the list is not emptied
        // in the middle of the library's signal. If the browser is destroyed before then, the call
        // is dropped.
        QTimer::singleShot(0, window_browser_.data(), [browser = window_browser_] {
            if (browser != nullptr) {
                browser->rebuild();
            }
        });
    }
}

// The target is kept as well as passed on, since the window may not exist yet; open_window() hands
// it over when it builds one.
void BrushTipPicker::set_window_key_target(std::function<QWidget*()> target) {
    key_target_ = std::move(target);
    if (window_ != nullptr) {
        window_->key_target = key_target_;
    }
}

// A supported tool clears the reason, even if one was passed. As with the key target, the value is
// kept for a window built later.
void BrushTipPicker::set_tool_supported(bool supported, const QString& reason) {
    unavailable_reason_ = supported ? QString() : reason;
    if (window_ != nullptr) {
        window_->set_unavailable_reason(unavailable_reason_);
    }
}

// Builds the window at the first call and reuses it afterwards, so the connections are made once.
// Its parent is the top-level window that holds the button.
void BrushTipPicker::open_window(std::optional<QPoint> global_position, bool focus) {
    if (window_ == nullptr) {
        auto* window = new BrushToolWindow(QStringLiteral("brushTipsWindow"), picker_text("Brush Tips"),
                                           QLatin1String(kWindowKey), this->QWidget::window());
        auto* browser = new BrushTipBrowser(library(), *this, BrushTipBrowser::Host::Window, window);
        window->set_body(browser);
        window->key_target = key_target_;
        window->set_unavailable_reason(unavailable_reason_);
        // Unlike in the popup, a pick here leaves the window open, so further tips can be tried.
        connect(browser, &BrushTipBrowser::tip_chosen, this, [this](const QString& id) { choose_tip(id); });
        connect(browser, &BrushTipBrowser::import_requested, this, &BrushTipPicker::import_requested);
        connect(browser, &BrushTipBrowser::define_requested, this, &BrushTipPicker::define_requested);
        connect(browser, &BrushTipBrowser::manage_requested, this, &BrushTipPicker::manage_requested);
        window_ = window;
        window_browser_ = browser;
    }
    // Each opening refreshes folders and rows first, as the folder may have been changed through
    // the popup while the window was hidden.
    window_browser_->rebuild();
    window_->open_window(global_position, focus);
    if (focus) {
        window_browser_->focus_filter();
    }
}

void BrushTipPicker::hide_window_for_shutdown() {
    if (window_ != nullptr) {
        window_->hide_for_shutdown();
    }
}

// Records a time only if the pointer is over the button, because only then can the click that
// closed the popup also arrive as a click on the button. show_popup() uses the time to ignore that
// click.
void BrushTipPicker::note_popup_closed() {
    if (rect().contains(mapFromGlobal(QCursor::pos()))) {
        popup_closing_time_ = clock_now();
    }
}

// A click has one of four results, tested in this order: a visible tips window comes to the front,
// an open popup closes, a click that has just closed the popup is ignored, or a new popup opens.
void BrushTipPicker::show_popup() {
    if (window_ != nullptr && window_->isVisible()) {
        window_->raise();
        window_->activateWindow();
        if (window_browser_ != nullptr) {
            window_browser_->focus_filter();
        }
        return;
    }
    if (popup_ != nullptr) {
        popup_->close();
        return;
    }
    // A negative time means no closing is on record. With a closing at 5000, a click at 5120 is
    // 120 ms later and ignored, while one at 5300 is 300 ms later and opens the popup. Resetting
    // the time makes sure that just one click is ignored.
    if (popup_closing_time_ >= 0 && clock_now() - popup_closing_time_ <= kReopenGuardMs) {
        popup_closing_time_ = -1;
        return;
    }
    auto* popup = new ResizablePickerPopup(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("brushTipPickerPopup"));
    popup->setFrameShape(QFrame::StyledPanel);
    popup_ = popup;
    // The popup deletes itself once closed, so its destruction serves as the notice of any kind of
    // closing, including a click outside it.
    connect(popup, &QObject::destroyed, this, [this] { note_popup_closed(); });
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    auto* browser = new BrushTipBrowser(library(), *this, BrushTipBrowser::Host::Popup, popup);
    layout->addWidget(browser, 1);
    // The popup is closed before the tip is reported, so receivers of tip_selected do not run with
    // it still on screen.
    connect(browser, &BrushTipBrowser::tip_chosen, this, [this, popup](const QString& id) {
        popup->close();
        choose_tip(id);
    });
    connect(browser, &BrushTipBrowser::escape_with_empty_filter, popup, &QWidget::close);
    connect(browser, &BrushTipBrowser::keep_open_requested, this, [this] { keep_open_from_popup(); });
    // Forwards one browser request to the picker signal of the same meaning, closing the popup
    // first. An open popup grabs mouse and keyboard, which would get in the way of a dialog opened
    // by the handler. Taking member pointers lets one lambda serve all three requests.
    const auto relay = [this, popup, browser](void (BrushTipBrowser::*from)(), void (BrushTipPicker::*to)()) {
        connect(browser, from, this, [this, popup, to] {
            popup->close();
            emit(this->*to)();
        });
    };
    relay(&BrushTipBrowser::import_requested, &BrushTipPicker::import_requested);
    relay(&BrushTipBrowser::define_requested, &BrushTipPicker::define_requested);
    relay(&BrushTipBrowser::manage_requested, &BrushTipPicker::manage_requested);
    popup->adjustSize();
    // Without a stored size the popup gets its natural size plus room for more tips. A stored size
    // is raised to the minimum in each direction: 200×500 with a minimum of 250×300 becomes
    // 250×500.
    const QSize stored = app_settings().value(QLatin1String(kPopupSizeKey)).toSize();
    if (!stored.isValid()) {
        popup->resize(popup->size() + QSize(140, 96 + 2 * ui_text_length(34)));
    } else {
        popup->resize(stored.expandedTo(popup->minimumSizeHint()));
    }
    // Comes after the resize, so that the popup is placed with the size it will be shown at.
    position_popup_below(*this, *popup);
    popup->show();
    browser->focus_filter();
}

void BrushTipPicker::keep_open_from_popup() {
    if (popup_ == nullptr) {
        return;
    }
    // Position and size are read while the popup still exists, so that the window can appear in
    // the same place.
    const QPoint corner = popup_->mapToGlobal(QPoint(0, 0));
    const QSize popup_size = popup_->size();
    const bool existed = window_ != nullptr;
    // Read first: the window stores its size as it opens.
    const bool size_stored = app_settings().value(QStringLiteral("brushes/tipsWindowSize")).toSize().isValid();
    popup_->close();
    open_window(corner, true);
    // The popup's size is taken over only by a window built just now and with no stored size. A
    // size the user gave the window earlier is left alone.
    if (!existed && window_ != nullptr && !size_stored) {
        window_->resize(popup_size.expandedTo(window_->minimumSizeHint()));
    }
}

// The 41 px are what paintEvent() keeps free around the text, so the width aims at twelve average
// characters within fixed limits: 5 px characters give 101, raised to 105; 6 px give 113; 7 px
// give 125, cut to 115.
QSize BrushTipPicker::sizeHint() const {
    const int width = std::clamp(41 + 12 * fontMetrics().averageCharWidth(), 105, 115);
    return {width, QToolButton::sizeHint().height()};
}

// Equal to the preferred size, so a crowded layout cannot squeeze the button below it.
QSize BrushTipPicker::minimumSizeHint() const { return sizeHint(); }

// The style draws only the button's frame and states, from an option with text and icon removed.
// Icon, text and chevron are then painted by hand at fixed distances from the edges.
void BrushTipPicker::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Leaving out the menu part keeps the style from drawing its own arrow next to the chevron
    // painted below.
    option.subControls = QStyle::SC_ToolButton;
    option.toolButtonStyle = Qt::ToolButtonTextOnly;
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    icon().paint(&painter, QRect(3, (height() - 16) / 2, 16, 16), Qt::AlignCenter, mode);
    const ThemePalette& palette = theme();
    painter.setPen(isEnabled() ? palette.text_primary : palette.field_text_disabled);
    // Both corners belong to the rectangle, so its width is the button's width less 41: a button
    // of 115 px has 74 px for the name. Longer names end in an ellipsis. A change to these margins
    // must be matched in sizeHint().
    const QRect text_rect(QPoint(23, 0), QPoint(width() - 19, height() - 1));
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(this->text(), Qt::ElideRight, text_rect.width()));
    themed_svg_icon(QStringLiteral("chevron-down"))
        .paint(&painter, QRect(width() - 15, (height() - 10) / 2, 10, 10), Qt::AlignCenter, mode);
}

// Fills the list of either host. An empty folder stands for all tips and is the only view with the
// built-in ones, which come first. Each row carries its id under Qt::UserRole, where the browser
// reads it back.
void BrushTipPicker::fill_tip_list(QListWidget& list, const QString& folder, const QString& filter) const {
    list.clear();
    const QSize grid = list.gridSize();
    const QString wanted = filter.trimmed();
    // Makes each row slightly smaller than its grid cell, 66 px in a cell of 70. A list without a
    // grid reports a negative size and is skipped, so its rows keep their own size.
    const auto size_row = [&grid](QListWidgetItem& row) {
        if (grid.width() >= 4 && grid.height() >= 2) {
            row.setSizeHint(QSize(grid.width() - 4, grid.height() - 2));
        }
    };
    QListWidgetItem* round_row = nullptr;
    if (folder.isEmpty()) {
        for (const QString& id : {builtin_round_brush_tip_id(), builtin_square_brush_tip_id()}) {
            const QString name = builtin_name(id);
            if (!wanted.isEmpty() && !name.contains(wanted, Qt::CaseInsensitive)) {
                continue;
            }
            auto* row = new QListWidgetItem(QIcon(builtin_tip_thumbnail(id)), name, &list);
            row->setData(Qt::UserRole, id);
            row->setToolTip(name);
            size_row(*row);
            if (id == builtin_round_brush_tip_id()) {
                round_row = row;
            }
            if (id == current_tip_id_) {
                list.setCurrentItem(row);
            }
        }
    }
    for (const BrushTipEntry& entry : library().entries()) {
        if (!folder.isEmpty() && entry.folder != folder) {
            continue;
        }
        // Folder and filter must both let an entry through. The text may occur in the tip's name
        // or its folder's name, in any case, whereas built-in tips are matched by name alone.
        if (!wanted.isEmpty() && !entry.name.contains(wanted, Qt::CaseInsensitive) &&
            !entry.folder.contains(wanted, Qt::CaseInsensitive)) {
            continue;
        }
        auto* row = new QListWidgetItem(QIcon(brush_tip_thumbnail_with_badge(entry)), entry.name, &list);
        row->setData(Qt::UserRole, entry.id);
        const QString tooltip =
            entry.folder.isEmpty()
                ? QStringLiteral("%1 (%2)").arg(entry.name, entry_size_text(entry))
                : QStringLiteral("%1 - %2 (%3)").arg(entry.folder, entry.name, entry_size_text(entry));
        row->setToolTip(tooltip + dynamics_suffix(entry));
        size_row(*row);
        if (entry.id == current_tip_id_) {
            list.setCurrentItem(row);
        }
    }
    // Marks the round tip if the full, unfiltered list has no row for the current id, which agrees
    // with the face update_face() shows then. With a filter or in a folder nothing is marked
    // instead.
    if (list.currentItem() == nullptr && wanted.isEmpty() && round_row != nullptr) {
        list.setCurrentItem(round_row);
    }
}

// ---- The browser.

BrushTipBrowser::BrushTipBrowser(BrushTipLibrary& library, BrushTipPicker& picker, Host host, QWidget* parent)
    : QWidget(parent),
      library_(library),
      picker_(picker),
      filter_(new QLineEdit(this)),
      folder_box_(new QComboBox(this)),
      list_(new QListWidget(this)) {
    setObjectName(QStringLiteral("brushTipBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    filter_->setObjectName(QStringLiteral("brushTipPickerFilterEdit"));
    filter_->setPlaceholderText(picker_text("Filter"));
    filter_->setToolTip(picker_text("Show the tips whose name or folder contains this text"));
    filter_->setClearButtonEnabled(true);
    // Lets eventFilter() see Escape and Return before the line edit does.
    filter_->installEventFilter(this);
    top->addWidget(filter_, 1);
    folder_box_->setObjectName(QStringLiteral("brushTipPickerFolderCombo"));
    top->addWidget(folder_box_, 1);
    QPushButton* keep_open = nullptr;
    if (host == Host::Popup) {
        keep_open = new QPushButton(picker_text("Keep Open"), this);
        keep_open->setObjectName(QStringLiteral("brushTipPickerKeepOpenButton"));
        keep_open->setAutoDefault(false);
        keep_open->setToolTip(picker_text("Open the brush tips in a window that stays open while you paint"));
        top->addWidget(keep_open, 0);
    }
    layout->addLayout(top);

    list_->setObjectName(QStringLiteral("brushTipPickerList"));
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(48, 48));
    // Each cell has the 48 px icon plus a height for the name that follows the interface's text
    // size.
    list_->setGridSize(QSize(70, 48 + ui_text_length(34)));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setUniformItemSizes(true);
    // Room for three cells of 70 px across (210 of 238) and two rows down, with 8 px to spare in
    // height.
    list_->setMinimumSize(238, 104 + 2 * ui_text_length(34));
    layout->addWidget(list_, 1);

    auto* bottom = new QHBoxLayout;
    auto* import = new QPushButton(picker_text("Import .abr…"), this);
    import->setObjectName(QStringLiteral("brushTipImportButton"));
    import->setToolTip(picker_text("Import brushes from a Photoshop .abr file"));
    auto* define = new QPushButton(picker_text("New from Selection…"), this);
    define->setObjectName(QStringLiteral("brushTipDefineButton"));
    define->setToolTip(picker_text("Create a brush tip from the current selection (or the whole image): dark pixels "
                            "paint, light pixels stay clear"));
    auto* manage = new QPushButton(picker_text("Manage…"), this);
    manage->setObjectName(QStringLiteral("brushTipManageButton"));
    // Requests nobody handles stay disabled.
    import->setEnabled(picker_.handles_request(&BrushTipPicker::import_requested));
    define->setEnabled(picker_.handles_request(&BrushTipPicker::define_requested));
    manage->setEnabled(picker_.handles_request(&BrushTipPicker::manage_requested));
    bottom->addWidget(import);
    bottom->addWidget(define);
    bottom->addStretch(1);
    bottom->addWidget(manage);
    if (host == Host::Popup) {
        // A popup has no window border to pull at, so it gets a grip of its own for resizing.
        auto* grip = new VisibleSizeGrip(this);
        bottom->addWidget(grip, 0, Qt::AlignBottom);
    }
    layout->addLayout(bottom);

    // The first fill comes before the connections below, so it cannot set off their handlers.
    rebuild();

    // The item's data is the folder's name, or empty for "All Brushes". The choice is stored in
    // the picker, so the next popup or window starts in the same folder.
    connect(folder_box_, &QComboBox::currentIndexChanged, this, [this] {
        picker_.set_current_folder(folder_box_->currentData().toString());
        picker_.fill_tip_list(*list_, picker_.current_folder(), filter_->text());
    });
    connect(filter_, &QLineEdit::textChanged, this,
            [this](const QString& changed) { picker_.fill_tip_list(*list_, picker_.current_folder(), changed); });
    // Only a click counts as a choice. Marking a row from code, as fill_tip_list() and
    // select_current() do, does not emit itemClicked and so changes no tip.
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* row) { emit tip_chosen(row->data(Qt::UserRole).toString()); });
    connect(filter_, &QLineEdit::returnPressed, this, &BrushTipBrowser::choose_first_match);
    connect(import, &QPushButton::clicked, this, &BrushTipBrowser::import_requested);
    connect(define, &QPushButton::clicked, this, &BrushTipBrowser::define_requested);
    connect(manage, &QPushButton::clicked, this, &BrushTipBrowser::manage_requested);
    if (keep_open != nullptr) {
        connect(keep_open, &QPushButton::clicked, this, &BrushTipBrowser::keep_open_requested);
    }
}

BrushTipBrowser::~BrushTipBrowser() = default;

// Refills folders and tips from the library, keeping the filter text and, if it still exists, the
// chosen folder. Signals of the folder box are blocked because clearing and filling it would run
// the handler that overwrites the picker's folder before it is looked up below.
void BrushTipBrowser::rebuild() {
    const QSignalBlocker blocker(folder_box_);
    folder_box_->clear();
    folder_box_->addItem(picker_text("All Brushes"), QString());
    const QStringList folders = library_.folders();
    for (const QString& folder : folders) {
        folder_box_->addItem(folder, folder);
    }
    int found = -1;
    for (int index = 0; index < folder_box_->count(); ++index) {
        if (folder_box_->itemData(index).toString() == picker_.current_folder()) {
            found = index;
            break;
        }
    }
    // The remembered folder no longer exists, so the picker goes back to all tips. Index 0 is "All
    // Brushes", whose empty data also matches when no folder was chosen.
    if (found < 0) {
        picker_.set_current_folder(QString());
    }
    folder_box_->setCurrentIndex(std::max(found, 0));
    // With no folders the box would offer "All Brushes" alone, so it is hidden.
    folder_box_->setVisible(!folders.isEmpty());
    picker_.fill_tip_list(*list_, picker_.current_folder(), filter_->text());
}

// The mark is removed first, so a current tip that the folder or filter hides leaves no other row
// marked in its place.
void BrushTipBrowser::select_current() {
    const QSignalBlocker blocker(list_);
    list_->setCurrentItem(nullptr);
    for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* row = list_->item(index);
        if (row->data(Qt::UserRole).toString() == picker_.current_tip_id()) {
            list_->setCurrentItem(row);
            list_->scrollToItem(row, QAbstractItemView::EnsureVisible);
            return;
        }
    }
}

// Takes the top row of what is listed, and does nothing when the filter matches no tip. With all
// folders shown and no filter, that row is the round tip.
void BrushTipBrowser::choose_first_match() {
    if (list_->count() > 0) {
        emit tip_chosen(list_->item(0)->data(Qt::UserRole).toString());
    }
}

void BrushTipBrowser::focus_filter() { filter_->setFocus(Qt::PopupFocusReason); }

// Gives Escape two stages in the filter field: the first press clears the text and goes no
// further, and a press on an empty field is reported to the host. The popup answers that report by
// closing.
bool BrushTipBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            if (!filter_->text().isEmpty()) {
                filter_->clear();
                return true;
            }
            emit escape_with_empty_filter();
            // The key is not swallowed here, so it still goes on to the field after the signal.
            return false;
        }
        // Returning true keeps the key from the line edit, which would otherwise emit
        // returnPressed, also tied to choose_first_match(), and pick the tip a second time.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose_first_match();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmor::ui

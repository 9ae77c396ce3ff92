/*
 * Shows recent files as text rows or as a grid of thumbnails. fill_recent_file_list() filters
 * paths into items, then rows_changed() chooses the mode and apply_view_layout() sets the flow,
 * cell size and height. The delegate takes path and badge from item roles and asks the list for
 * everything else: mode, open files, hovered button and thumbnail cache. The static rectangle
 * functions serve both painting and hit testing, so a button is clickable exactly where it is
 * drawn. Code that changes the rows by other means has to call rows_changed() itself, since the
 * mode depends on the first row.
 */
#include "ui/recent/recent_file_list.h"

#include "ui/dialogs/dialog_utils.h"
#include "ui/recent/recent_file_order.h"
#include "ui/recent/recent_thumbnail_cache.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_text_size.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace velmor::ui {

namespace {

constexpr int kHintPadding = 14;
constexpr int kRemoveSide = 22;

// The width a grid column aims for; real cells come out narrower or wider, because the columns
// share the whole layout width.
int column_width() { return ui_text_length(200); }
int name_line_height() { return ui_text_length(18); }

// Null when the option's widget is not a RecentFileList; the delegate then paints plain list rows
// without marker or remove button.
const RecentFileList* recent_list_of(const QStyleOptionViewItem& option) {
    return qobject_cast<const RecentFileList*>(option.widget);
}

// Only the part after the last dot counts: "a.tar.gz" gives "GZ", and a name without a suffix
// gives "?".
QString upper_suffix(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    return suffix.isEmpty() ? QStringLiteral("?") : suffix.toUpper();
}

// Built on first use and then shared. Callers that need another origin must transform a copy, as
// the grid painting does.
const QBrush& checkerboard() {
    static const QBrush brush = [] {
        QImage tile(16, 16, QImage::Format_RGB32);
        tile.fill(QColor(236, 236, 236));
        QPainter painter(&tile);
        painter.fillRect(0, 0, 8, 8, QColor(188, 188, 188));
        painter.fillRect(8, 8, 8, 8, QColor(188, 188, 188));
        painter.end();
        return QBrush(tile);
    }();
    return brush;
}

void paint_plate(QPainter& painter, const QRect& rect, bool highlighted, bool outlined) {
    const ThemePalette& colours = theme();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QRectF plate = QRectF(rect.adjusted(2, 2, -2, -2));
    if (outlined) {
        // A 1 px pen is centred on its path, so the half pixel inset puts the outline on whole
        // pixels instead of blurring it over two.
        plate = plate.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(colours.accent_bright, 1.0));
    } else {
        painter.setPen(Qt::NoPen);
    }
    painter.setBrush(highlighted ? colours.selection_soft_bg : colours.start_panel_row_hover_bg);
    painter.drawRoundedRect(plate, 4, 4);
}

// `filled` gives the button a background even without hover, which keeps the cross readable on top
// of a thumbnail.
void paint_remove_button(QPainter& painter, const QRect& rect, bool hovered, bool filled) {
    const ThemePalette& colours = theme();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (filled || hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(hovered ? colours.start_panel_row_remove_hover_bg : colours.list_surface_bg);
        painter.drawRoundedRect(QRectF(rect), 4, 4);
    }
    QPen pen(hovered ? colours.text_primary : colours.start_panel_muted_text, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Of the 22 px square, 7 px go on each side, which leaves a cross 8 px wide.
    const QRectF cross = QRectF(rect).adjusted(7, 7, -7, -7);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

// Measuring and painting of markers and grid badges both go through this font; a different one in
// either place would make the text miss its box.
QFont marker_font(const QFont& font) { return offset_font(font, -1, true); }

QSize open_marker_size(const QFont& font) {
    const QFontMetrics metrics(marker_font(font));
    return {metrics.horizontalAdvance(recent_open_marker_text()) + 10, metrics.height() + 2};
}

void paint_open_marker(QPainter& painter, const QRect& rect, const QFont& font) {
    const ThemePalette& colours = theme();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colours.accent_bright_border, 1.0));
    painter.setBrush(colours.accent_bright);
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.setFont(marker_font(font));
    painter.setPen(colours.text_on_accent_bright);
    painter.drawText(rect, Qt::AlignCenter, recent_open_marker_text());
}

}  // namespace

int recent_row_height() { return ui_text_length(40); }

// Paths such as a root or one ending in a slash have no file name; they are shown whole, so no row
// is left without a label.
QString recent_row_name(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

// ---- delegate ----

QSize RecentFileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    (void)index;
    if (const RecentFileList* list = recent_list_of(option); list != nullptr && list->grid_active()) {
        return list->gridSize();
    }
    // Width 1 is enough, because a list view that runs top to bottom stretches its rows to the
    // viewport.
    return {1, recent_row_height()};
}

void RecentFileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ThemePalette& colours = theme();
    painter->save();
    const RecentFileList* list = recent_list_of(option);
    const QString path = index.data(kRecentPathRole).toString();
    const QRect rect = option.rect;
    const QFont font = option.font;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool keyboard = list != nullptr && list->keyboard_rows();
    // With keyboard rows, the selection shows only while the list has focus, matching
    // keyboard_path(), which is empty without it.
    const bool highlighted = selected && (list == nullptr || !keyboard || list->hasFocus());

    // An empty path marks the placeholder row: it gets its muted text and no plate, marker or
    // button.
    if (path.isEmpty()) {
        painter->setFont(font);
        painter->setPen(colours.start_panel_muted_text);
        painter->drawText(rect.adjusted(12, 2, -12, -2), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    if (highlighted || hovered) {
        paint_plate(*painter, rect, highlighted, highlighted && keyboard);
    }
    const bool open = list != nullptr && list->is_open_path(path);
    const QString badge = index.data(kRecentBadgeRole).toString();
    const int row = index.row();
    const bool remove_hovered = list != nullptr && list->remove_hover_row() == row;
    // A row selected by keyboard does not show the button by itself; there it takes the pointer.
    // Without keyboard rows, selection is enough.
    const bool show_remove = list != nullptr && list->has_remove_handler() &&
                             (hovered || (highlighted && !keyboard) || remove_hovered);

    if (list != nullptr && list->grid_active()) {
        const int w = rect.width();
        const QRect picture = RecentFileList::grid_picture_rect(rect);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(colours.list_surface_border);
        painter->setBrush(colours.window_bg);
        painter->drawRect(QRectF(picture).adjusted(0.5, 0.5, -0.5, -0.5));
        const QRect inner = picture.adjusted(1, 1, -1, -1);
        QImage image;
        // Stays true without a cache, so the suffix stands in for the picture. With a cache it is
        // true only in the unavailable state; any other state without an image leaves the frame
        // blank.
        bool no_thumbnail = true;
        if (RecentThumbnailCache* cache = list->thumbnail_cache()) {
            // Asking at paint time means that rows which are never scrolled into view request
            // nothing from here.
            cache->request(path);
            if (const QImage* cached = cache->image(path)) {
                image = *cached;
            }
            no_thumbnail = cache->state(path) == RecentThumbnailCache::State::unavailable;
        }
        const QString suffix = upper_suffix(path);
        if (!image.isNull()) {
            const qreal ratio = std::max<qreal>(1.0, list->devicePixelRatioF());
            // Image pixels are turned into logical units, so a picture that fits is drawn pixel
            // for pixel: 400x300 at ratio 2 takes 200x150. Larger ones shrink to the frame with
            // their proportions kept; smaller ones are not enlarged.
            QSizeF size(image.width() / ratio, image.height() / ratio);
            if (size.width() > inner.width() || size.height() > inner.height()) {
                size.scale(QSizeF(inner.size()), Qt::KeepAspectRatio);
            }
            // QRect::center() is a whole pixel; the half pixel moves it to the real middle. For
            // left 0 and width 11 it returns 5, while the middle is 5.5.
            const QPointF centre = QPointF(inner.center()) + QPointF(0.5, 0.5);
            const QRectF target(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                                size.height());
            if (image.hasAlphaChannel()) {
                QBrush brush = checkerboard();
                // Anchors the pattern to the picture's corner, so it moves with the cell when the
                // list scrolls.
                brush.setTransform(QTransform::fromTranslate(target.left(), target.top()));
                painter->fillRect(target, brush);
            }
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->drawImage(target, image);
        } else if (no_thumbnail) {
            painter->setFont(offset_font(font, 1, true));
            painter->setPen(colours.start_panel_muted_text);
            const QString text = painter->fontMetrics().elidedText(suffix, Qt::ElideRight, inner.width() - 8);
            painter->drawText(inner, Qt::AlignCenter, text);
        }
        if (open) {
            // The marker starts 4 px inside the picture, which itself begins 8 px into the cell;
            // the limit of w - 24 leaves the same 4 px on the right.
            const QSize marker = open_marker_size(font);
            paint_open_marker(*painter,
                              QRect(rect.left() + 12, rect.top() + 12, std::min(marker.width(), w - 24),
                                    marker.height()),
                              font);
        }
        // Skipped when the suffix already fills the empty frame and the badge would only repeat
        // it.
        if (!badge.isEmpty() && !(image.isNull() && no_thumbnail && badge == suffix)) {
            const QRect box = RecentFileList::grid_badge_rect(rect, RecentFileList::grid_badge_size(badge, font));
            painter->setRenderHint(QPainter::Antialiasing, true);
            QColor fill = colours.canvas_hud_bg;
            fill.setAlpha(224);
            painter->setPen(QPen(colours.canvas_hud_border, 1.0));
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            painter->setFont(marker_font(font));
            painter->setPen(colours.canvas_hud_text);
            painter->drawText(box, Qt::AlignCenter,
                              painter->fontMetrics().elidedText(badge, Qt::ElideRight, box.width() - 6));
        }
        // Painted after the picture, marker and badge, so it lies on top where they overlap in a
        // narrow cell.
        if (show_remove) {
            paint_remove_button(*painter, RecentFileList::grid_remove_button_rect(rect), remove_hovered, true);
        }
        // The text line sits 5 px below the picture and ends 5 px above the cell's bottom;
        // grid_cell_height() reserves this space.
        const QRect name(rect.left() + 6, picture.bottom() + 1 + 5, rect.width() - 12, name_line_height());
        painter->setFont(font);
        painter->setPen(colours.text_primary);
        painter->drawText(name, Qt::AlignCenter,
                          painter->fontMetrics().elidedText(recent_row_name(path), Qt::ElideMiddle, name.width()));
        painter->restore();
        return;
    }

    // List row.
    int right = rect.right() + 1 - 12;
    if (show_remove) {
        paint_remove_button(*painter, RecentFileList::remove_button_rect(rect), remove_hovered, false);
        right = rect.right() + 1 - 33;
    }
    // For a row 300 px wide starting at 0, the text spans 12..288, or 12..267 with the remove
    // button, whose left edge is at 271.
    const QRect text_area(rect.left() + 12, rect.top() + 5, std::max(0, right - rect.left() - 12),
                          rect.height() - 10);
    const int name_height = text_area.height() / 2;
    const QRect name_line(text_area.left(), text_area.top(), text_area.width(), name_height);
    // Takes the rest of the area, so the odd pixel of an uneven height goes to the folder line.
    const QRect folder_line(text_area.left(), text_area.top() + name_height, text_area.width(),
                            text_area.height() - name_height);
    const QFont small = offset_font(font, -1, false);
    int name_width = name_line.width();
    // Badge and open marker claim their widths first; the name is elided into what remains, which
    // may be 0.
    if (!badge.isEmpty() && name_line.width() > 0) {
        const QFontMetrics metrics(small);
        painter->setFont(small);
        painter->setPen(colours.start_panel_muted_text);
        painter->drawText(name_line, Qt::AlignRight | Qt::AlignVCenter, badge);
        name_width = std::max(0, name_width - metrics.horizontalAdvance(badge) - 10);
    }
    const QSize marker = open ? open_marker_size(font) : QSize();
    if (open) {
        name_width = std::max(0, name_width - marker.width() - 6);
    }
    QFont bold = font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(colours.text_primary);
    const QString name = painter->fontMetrics().elidedText(recent_row_name(path), Qt::ElideMiddle, name_width);
    painter->drawText(QRect(name_line.left(), name_line.top(), name_width, name_line.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    if (open) {
        const int height = std::min(marker.height(), name_line.height());
        // The painter still has the bold font here, so the advance matches the name as drawn and
        // the marker follows the elided text directly. paint_open_marker() changes the font, hence
        // the new setFont() below.
        const int left = name_line.left() + painter->fontMetrics().horizontalAdvance(name) + 6;
        paint_open_marker(*painter,
                          QRect(left, name_line.top() + (name_line.height() - height) / 2, marker.width(), height),
                          font);
    }
    painter->setFont(small);
    painter->setPen(colours.start_panel_muted_text);
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    painter->drawText(folder_line, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(folder, Qt::ElideMiddle, folder_line.width()));
    painter->restore();
}

// ---- list ----

RecentFileList::RecentFileList(QWidget* parent, int max_rows) : QListWidget(parent), max_rows_(std::max(max_rows, 1)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Hover over the remove button is followed in mouseMoveEvent(), which needs moves without a
    // pressed button.
    setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    setItemDelegate(new RecentFileDelegate(this));
    setContextMenuPolicy(Qt::CustomContextMenu);
    viewport()->setCursor(Qt::PointingHandCursor);
}

RecentThumbnailCache* RecentFileList::thumbnail_cache() const { return cache_.data(); }

// A count above 0 replaces the real number of rows in the size hint, so the height stays put while
// a filter shortens the list; 0 or less returns to the real number. The row maximum still applies.
void RecentFileList::set_fixed_rows(int n) {
    fixed_rows_ = std::max(n, 0);
    updateGeometry();
}

// The request is kept apart from the active state: an empty list or a placeholder is laid out as
// rows until real paths arrive. The cache is dropped when the grid is turned off.
void RecentFileList::set_grid_view(bool grid, RecentThumbnailCache* cache, int max_grid_rows) {
    grid_requested_ = grid;
    cache_ = grid ? cache : nullptr;
    max_grid_rows_ = std::max(max_grid_rows, 1);
    rows_changed();
}

void RecentFileList::rows_changed() {
    // Looking at the first row is enough for lists filled by fill_recent_file_list(), where a
    // placeholder is only ever the sole row. Such a list also leaves the tab order.
    const bool first_has_path = count() > 0 && !item(0)->data(kRecentPathRole).toString().isEmpty();
    grid_active_ = grid_requested_ && first_has_path;
    if (keyboard_rows_) {
        setFocusPolicy(first_has_path ? Qt::TabFocus : Qt::NoFocus);
    }
    apply_view_layout();
}

void RecentFileList::apply_view_layout() {
    if (grid_active_) {
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setGridSize(grid_cell_size());
        update_display_box();
    } else {
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        setResizeMode(QListView::Fixed);
        setUniformItemSizes(true);
        // An invalid grid size makes the view use the delegate's size hints again.
        setGridSize(QSize());
    }
    // Remembered so that resizeEvent() asks for a new layout only when the grid's height differs.
    grid_height_ = grid_rows_shown() * grid_cell_size().height();
    updateGeometry();
    viewport()->update();
}

// Tells the cache the picture size in device pixels. A cell 200 wide has a 184x138 picture, which
// at ratio 1.5 gives 276x207. It has to run again whenever the cell size changes.
void RecentFileList::update_display_box() {
    if (cache_ == nullptr) {
        return;
    }
    const int w = grid_cell_size().width();
    const QRect picture = grid_picture_rect(QRect(0, 0, w, grid_cell_height(w)));
    const qreal ratio = devicePixelRatioF();
    cache_->set_display_box(
        QSize(static_cast<int>(std::lround(picture.width() * ratio)), static_cast<int>(std::lround(picture.height() * ratio))));
}

void RecentFileList::enable_keyboard_rows() {
    // Set before rows_changed(), which applies the focus policy only when this flag is on.
    keyboard_rows_ = true;
    setSelectionMode(QAbstractItemView::SingleSelection);
    rows_changed();
}

// Empty without focus, without a current row and on the placeholder, so callers act only on a row
// the user sees highlighted.
QString RecentFileList::keyboard_path() const {
    if (!keyboard_rows_ || !hasFocus() || currentItem() == nullptr) {
        return {};
    }
    return currentItem()->data(kRecentPathRole).toString();
}

// Selects the first row with this path, or else the fallback row moved into range: -1 becomes 0,
// and a row past the end becomes the last. This keeps the selection near its place after a row is
// removed.
void RecentFileList::select_keyboard_path(const QString& path, int fallback_row) {
    // Without rows the clamp's upper bound would be -1, below its lower bound, which std::clamp
    // does not allow.
    if (count() == 0) {
        return;
    }
    int row = std::clamp(fallback_row, 0, count() - 1);
    if (!path.isEmpty()) {
        for (int index = 0; index < count(); ++index) {
            if (item(index)->data(kRecentPathRole).toString() == path) {
                row = index;
                break;
            }
        }
    }
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(row));
}

// Comparing sets of keys ignores order and duplicates, so passing the same files again causes no
// repaint.
void RecentFileList::set_open_paths(const QList<QString>& paths) {
    QSet<QString> keys;
    for (const QString& path : paths) {
        if (!path.isEmpty()) {
            keys.insert(recent_open_path_key(path));
        }
    }
    if (keys != open_keys_) {
        open_keys_ = std::move(keys);
        viewport()->update();
    }
}

bool RecentFileList::is_open_path(const QString& path) const {
    // Runs for each painted row; the test for an empty set saves computing a key when nothing is
    // open.
    return !path.isEmpty() && !open_keys_.isEmpty() && open_keys_.contains(recent_open_path_key(path));
}

// Repaints the first row with this path. The result says whether the path is listed, so it is true
// even for a row scrolled out of view, which needs no repaint.
bool RecentFileList::update_path(const QString& path) {
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(kRecentPathRole).toString() == path) {
            const QRect rect = visualItemRect(item(row));
            if (rect.intersects(viewport()->rect())) {
                viewport()->update(rect);
            }
            return true;
        }
    }
    return false;
}

void RecentFileList::set_remove_handler(std::function<void(const QString&)> handler, const QString& tooltip) {
    remove_handler_ = std::move(handler);
    remove_tool_tip_ = tooltip;
    viewport()->update();
}

// Called on every mouse move; the comparison limits repaints to moves that enter or leave a
// button.
void RecentFileList::set_remove_hover_row(int row) {
    if (row != remove_hover_row_) {
        remove_hover_row_ = row;
        viewport()->update();
    }
}

QRect RecentFileList::remove_button_rect_in(const QRect& item_rect) const {
    return grid_active_ ? grid_remove_button_rect(item_rect) : remove_button_rect(item_rect);
}

// Takes viewport coordinates and returns the row whose button lies there. It gives -1 without a
// handler, off the buttons and on the placeholder, so hover, click and tooltip follow the same
// rule.
int RecentFileList::remove_button_row_at(QPoint viewport_point) const {
    if (!remove_handler_) {
        return -1;
    }
    QListWidgetItem* under = itemAt(viewport_point);
    if (under == nullptr || under->data(kRecentPathRole).toString().isEmpty()) {
        return -1;
    }
    return remove_button_rect_in(visualItemRect(under)).contains(viewport_point) ? row(under) : -1;
}

// The width the cells may share. Space for the scroll bar is taken off even while it is hidden;
// otherwise its appearance would narrow the viewport, change the columns and could make it vanish
// again. The last pixel is held back so that a full row of cells stays below the viewport width
// and does not wrap early.
int RecentFileList::grid_layout_width() const {
    int width = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    }
    if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this)) {
        width -= 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    }
    return width < 3 ? 1 : width - 1;
}

// Rounds to the nearest number of columns in whole numbers. With a column of 200, a width of 499
// gives 1198 / 400 = 2 and 500 gives 1200 / 400 = 3, with cells 166 wide.
int RecentFileList::grid_columns_for_width(int layout_width) {
    const int column = column_width();
    return std::max(1, (2 * layout_width + column) / (2 * column));
}

int RecentFileList::grid_columns() const { return grid_columns_for_width(grid_layout_width()); }

int RecentFileList::hinted_rows() const {
    if (fixed_rows_ > 0) {
        return fixed_rows_;
    }
    return grid_active_ ? count() : 0;
}

// Rounds up, so a partly filled last line counts: 7 files in 3 columns give 9 / 3 = 3 lines,
// limited by max_grid_rows_. Without rows, one line is kept.
int RecentFileList::grid_rows_shown() const {
    const int rows = hinted_rows();
    if (rows <= 0) {
        return 1;
    }
    const int columns = grid_columns();
    return std::min((rows + columns - 1) / columns, max_grid_rows_);
}

// The 18 px are 8 above the picture, 5 between picture and name and 5 below. A cell 200 wide has a
// picture 3 * 184 / 4 = 138 high. The picture formula has to match grid_picture_rect().
int RecentFileList::grid_cell_height(int cell_width) {
    const int w = std::max(cell_width, 17);
    const int picture = std::max(1, 3 * (w - 16) / 4);
    return picture + name_line_height() + 18;
}

QSize RecentFileList::grid_cell_size() const {
    const int w = std::max(1, grid_layout_width() / grid_columns());
    return {w, grid_cell_height(w)};
}

int RecentFileList::width_for_grid_columns(int columns) const {
    // The difference between the two widths is what frame, scroll bar and spare pixel use up, so
    // adding it reverses grid_layout_width().
    return std::max(columns, 1) * column_width() + (width() - grid_layout_width());
}

QRect RecentFileList::grid_picture_rect(const QRect& cell) {
    // A minimum of 17 leaves a picture at least 1 px wide after the two margins of 8.
    const int w = std::max(cell.width(), 17);
    return {cell.left() + 8, cell.top() + 8, w - 16, std::max(1, 3 * (w - 16) / 4)};
}

QRect RecentFileList::remove_button_rect(const QRect& row) {
    const int middle = row.top() + row.height() / 2;
    // Ends 7 px before the row's right edge. The list row's text stops 4 px before the button, so
    // changing the 29 here means changing the 33 in paint().
    return {row.right() + 1 - 29, middle - 10, kRemoveSide, kRemoveSide};
}

QRect RecentFileList::grid_remove_button_rect(const QRect& cell) {
    const QRect picture = grid_picture_rect(cell);
    return {picture.right() + 1 - 3 - kRemoveSide, picture.top() + 3, kRemoveSide, kRemoveSide};
}

QSize RecentFileList::grid_badge_size(const QString& text, const QFont& font) {
    const QFontMetrics metrics(marker_font(font));
    return {metrics.horizontalAdvance(text) + 10, metrics.height() + 2};
}

QRect RecentFileList::grid_badge_rect(const QRect& cell, QSize badge) {
    const QRect picture = grid_picture_rect(cell);
    // A long badge is cut to stay within the picture; paint() elides its text to this width.
    const int width = std::min(badge.width(), std::max(cell.width(), 17) - 24);
    return {picture.right() + 1 - 3 - width, picture.bottom() + 1 - 3 - badge.height(), width, badge.height()};
}

QSize RecentFileList::sizeHint() const {
    QSize hint = QListWidget::sizeHint();
    // Follows the request, not the active state, so a grid whose filter matches nothing keeps a
    // grid line's height instead of collapsing to a text row.
    if (grid_requested_) {
        hint.setHeight(grid_rows_shown() * grid_cell_size().height() + kHintPadding);
        return hint;
    }
    const int rows = fixed_rows_ > 0 ? fixed_rows_ : count();
    // With rows of 40 px, 25 files and a maximum of 10 give 10 * 40 + 14 = 414; an empty list
    // still gets one row.
    hint.setHeight((rows <= 0 ? 1 : std::min(max_rows_, rows)) * recent_row_height() + kHintPadding);
    return hint;
}

QSize RecentFileList::minimumSizeHint() const {
    QSize hint = QListWidget::minimumSizeHint();
    hint.setHeight((grid_requested_ ? grid_cell_size().height() : recent_row_height()) + kHintPadding);
    return hint;
}

void RecentFileList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int row = remove_button_row_at(event->position().toPoint());
        if (row >= 0) {
            remove_pressed_row_ = row;
            // The base class does not see this press, so pressing the button neither selects nor
            // activates the row.
            event->accept();
            return;
        }
    }
    QListWidget::mousePressEvent(event);
}

void RecentFileList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && remove_pressed_row_ >= 0) {
        const int pressed = remove_pressed_row_;
        // Cleared before anything else, so a release outside the button cancels the removal and
        // leaves no stale row behind. The base class is skipped here too, as it never saw the
        // press.
        remove_pressed_row_ = -1;
        event->accept();
        if (remove_button_row_at(event->position().toPoint()) == pressed) {
            const QString path = item(pressed)->data(kRecentPathRole).toString();
            if (!path.isEmpty()) {
                // The handler may clear or refill the list: it runs after this event.
                QMetaObject::invokeMethod(
                    this, [handler = remove_handler_, path] { handler(path); }, Qt::QueuedConnection);
            }
        }
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void RecentFileList::mouseMoveEvent(QMouseEvent* event) {
    set_remove_hover_row(remove_button_row_at(event->position().toPoint()));
    QListWidget::mouseMoveEvent(event);
}

void RecentFileList::focusInEvent(QFocusEvent* event) {
    // Read before the base handler, which may choose a current row itself. With no current row the
    // value is -1, and the first row gets selected.
    const int current = currentRow();
    QListWidget::focusInEvent(event);
    if (keyboard_rows_) {
        select_keyboard_path(QString(), current);
    }
}

void RecentFileList::leaveEvent(QEvent* event) {
    set_remove_hover_row(-1);
    QListWidget::leaveEvent(event);
}

void RecentFileList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    if (!grid_active_) {
        return;
    }
    const QSize cell = grid_cell_size();
    // The view is laid out again only when the cell size really changes. The height check below
    // likewise ends the cycle in which updateGeometry() leads to another resize.
    if (cell != gridSize()) {
        setGridSize(cell);
        update_display_box();
    }
    const int height = grid_rows_shown() * cell.height();
    if (height != grid_height_) {
        grid_height_ = height;
        updateGeometry();
    }
}

bool RecentFileList::viewportEvent(QEvent* event) {
    // The viewport gets its own leave event, apart from the list's leaveEvent(); without this, a
    // button could stay highlighted after the pointer has gone.
    if (event->type() == QEvent::Leave) {
        set_remove_hover_row(-1);
    } else if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (remove_button_row_at(help->pos()) >= 0) {
            QToolTip::showText(help->globalPos(), remove_tool_tip_, viewport());
            return true;
        }
        // Adds the cache's reason to the item's tooltip. A reason is looked up only for a
        // non-empty path, so `under` is not null where it is used. Everything else falls through
        // to the normal item tooltip.
        if (grid_active_ && cache_ != nullptr) {
            QListWidgetItem* under = itemAt(help->pos());
            const QString path = under == nullptr ? QString() : under->data(kRecentPathRole).toString();
            const QString reason = path.isEmpty() ? QString() : cache_->reason_text(path);
            if (!reason.isEmpty()) {
                QToolTip::showText(help->globalPos(), under->toolTip() + QLatin1Char('\n') + reason, viewport(),
                                   visualItemRect(under));
                return true;
            }
        }
    }
    return QListWidget::viewportEvent(event);
}

// Returns the number of matching files, not counting the placeholder. That row appears only when
// there are paths but none matches; with no paths the list stays empty.
int fill_recent_file_list(QListWidget& list, const QList<QString>& paths, const QString& filter,
                          const QString& empty_text) {
    list.clear();
    const QStringList tokens = recent_filter_tokens(filter);
    int shown = 0;
    for (const QString& path : paths) {
        if (!recent_path_matches(path, tokens)) {
            continue;
        }
        // Passing the list to the constructor appends the item and gives the list ownership;
        // clear() deletes it on the next fill.
        auto* item = new QListWidgetItem(recent_row_name(path), &list);
        item->setData(kRecentPathRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
        ++shown;
    }
    if (shown == 0 && !paths.isEmpty()) {
        auto* item = new QListWidgetItem(empty_text, &list);
        item->setData(kRecentPathRole, QString());
        item->setFlags(Qt::NoItemFlags);
    }
    // Has to come after the items have their path role, because rows_changed() reads it from the
    // first one. A plain QListWidget is filled the same way and skips this step.
    if (auto* recent = qobject_cast<RecentFileList*>(&list)) {
        recent->rows_changed();
    }
    list.updateGeometry();
    return shown;
}

}  // namespace velmor::ui

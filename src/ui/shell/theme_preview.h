#pragma once

// Miniature pictures of the editor window in a theme's colours (title bar,
// options bar, tool palette, canvas with a document, a panel, a status bar)
// and the item delegate that draws the rows of a theme list in the colours of
// the active theme. Pictures are made once per row and stored in the row; a
// paint only draws the stored pixmap. GUI thread only.

#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QStyledItemDelegate>

class QPainter;

namespace velmor::ui {

struct ThemePalette;

// Data roles of a theme list row.
inline constexpr int kThemeRowIdRole = Qt::UserRole;            // "system", "dark", "light" or "custom:" + id
inline constexpr int kThemeRowSubtitleRole = Qt::UserRole + 1;  // may be empty
inline constexpr int kThemeRowPictureRole = Qt::UserRole + 2;   // QPixmap, may be null
inline constexpr int kThemeRowHeaderRole = Qt::UserRole + 3;    // true on section headers only

// A picture of `size` logical pixels at `device_pixel_ratio`. A null palette
// stands for following the system: the upper-left half in the built-in dark
// palette, the lower-right half in the light one.
[[nodiscard]] QPixmap theme_preview_pixmap(const ThemePalette* palette, const QImage& backdrop, QSize size,
                                           double device_pixel_ratio);
// One miniature into the rectangle; a null backdrop shows the plain canvas.
void paint_theme_preview(QPainter& painter, const QRectF& rect, const ThemePalette& palette, const QImage& backdrop);

class ThemeListDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace velmor::ui

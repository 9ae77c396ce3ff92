#pragma once

// The active theme package's backdrop painted behind large surfaces (tile,
// stretch or center), and theme pictures handed to style sheets as PNG files
// in a per-user cache folder: content-addressed names, a per-run write budget
// and pruning of files untouched for 7 days. GUI thread only.

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>

class QPainter;
class QWidget;

namespace velmor::ui {

// A package is active and its backdrop is not null.
[[nodiscard]] bool theme_backdrop_active();
// False when there is no backdrop: the caller paints its own background.
bool paint_theme_backdrop(QPainter& painter, const QRect& rect, const QWidget* widget, const QColor& fill);

// The user's cache folder "theme-cache" (not created here). It is used only
// while it is a real folder of this user, never through a link.
[[nodiscard]] QDir theme_cache_directory();
// Deletes cached PNG files modified before the cut-off, never following a
// link; the number deleted.
int prune_theme_cache(const QDateTime& cut_off);
// A path for a style sheet's url(), quoted when it holds other characters
// than [A-Za-z0-9_./:~-]; empty when the picture cannot be provided.
[[nodiscard]] QString theme_cache_png_url(const QImage& image, const QString& prefix);
void set_theme_cache_session_limit_for_testing(std::int64_t bytes);
// The canvas scroll-bar gutter of a custom palette; empty for the built-in look.
[[nodiscard]] QString themed_scroll_gutter_url();
// How many stretched copies the backdrop cache holds now.
[[nodiscard]] int theme_backdrop_scaled_count_for_testing();

}  // namespace velmor::ui

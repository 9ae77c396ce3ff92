#pragma once

// The reference rectangle a text warp bends: across the visible extent of
// the lines (or the whole box of box text), from a point above the first
// baseline set by the fonts' cap heights to one below the last baseline set
// by their lowest outline points (or to the box bottom). Font fractions are
// measured once per face and cached process-wide under their own mutex.

#include <QByteArray>
#include <QRectF>

#include <optional>

class QFont;
class QTextDocument;

namespace velmor::ui {

// Fractions of the em.
struct WarpBoxFontFractions {
    double cap_height = 0.716;
    double descent = 0.21;
};

// The fractions from a face's "head" and "OS/2" tables; `h_cap_height` is
// the cap height read from the outline of "H" when the tables give none.
[[nodiscard]] WarpBoxFontFractions warp_box_fractions_from_tables(const QByteArray& head, const QByteArray& os2,
                                                                  double units_per_em,
                                                                  std::optional<double> h_cap_height);
[[nodiscard]] WarpBoxFontFractions warp_box_font_fractions(const QFont& font);

// How far a character of exact size `size` reaches above and below its baseline.
struct WarpBoxExtent {
    double above = 0.0;
    double below = 0.0;
};
[[nodiscard]] WarpBoxExtent warp_box_character_extent(double size, const WarpBoxFontFractions& fractions);

// Nothing when no box can be formed; `box` is used only for box text.
[[nodiscard]] std::optional<QRectF> psd_warp_box(const QTextDocument& document, bool box_text, const QRectF& box);

}  // namespace velmor::ui

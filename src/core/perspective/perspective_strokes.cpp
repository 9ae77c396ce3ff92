// Painting and cloning on a plane: the brush is a circle in plane units, so
// on screen it follows the plane's perspective. Every pixel is recomputed
// from its value before the stroke with the strongest coverage reached so
// far, so overlapping dabs never build up beyond one dab's strength.

#include <algorithm>
#include <cmath>

#include "core/perspective/perspective_canvas.h"
#include "core/process/parallel_rows.h"

namespace velmor {

// A stroke still open is ended first, so its backups and pending sampler refresh are settled
// before the new state takes its place.
void PerspectiveCanvas::begin_stroke(const PerspectiveStrokeSetup& setup) {
    if (stroke) {
        (void)end_stroke();
    }
    Stroke s;
    s.setup = setup;
    // clamp would pass NaN through, and size feeds both the radius and the dab spacing, so a
    // non-finite size becomes 1 instead.
    s.setup.size = std::isfinite(setup.size) ? std::clamp(setup.size, 1.0, 5000.0) : 1.0;
    s.setup.hardness = std::clamp(setup.hardness, 0, 100);
    s.setup.opacity = std::clamp(setup.opacity, 1, 100);
    // One 16-bit value per image pixel, row by row. Zero means the stroke has not reached the
    // pixel, so the first positive coverage wins there.
    s.coverage.assign(static_cast<std::size_t>(width()) * height(), 0);
    stroke = std::move(s);
}

Rect PerspectiveCanvas::stroke_to(PlanePoint p) {
    if (!stroke || !std::isfinite(p.x) || !std::isfinite(p.y)) {
        return {};
    }
    Stroke& s = *stroke;
    // The first point puts down a dab at once, so a click without movement still paints.
    if (!s.has_last_point) {
        s.last_point = p;
        s.has_last_point = true;
        s.carried = 0.0;
        return dab(p);
    }
    // Dabs sit 15 % of the brush size apart, at least half a plane unit: size 20 gives 3, size 1
    // gives 0.5.
    const double spacing = std::max(s.setup.size * 0.15, 0.5);
    const double dx = p.x - s.last_point.x;
    const double dy = p.y - s.last_point.y;
    const double dist = std::hypot(dx, dy);
    // carried is the distance travelled since the last dab, which keeps the spacing even however
    // the pointer path is cut into calls. With spacing 3, nothing carried and a move of 10, dabs
    // fall at 3, 6 and 9, next ends at 12 and carried becomes 10 + 3 - 12 = 1, so the following
    // move places its first dab after 2.
    double next = spacing - s.carried;
    Rect changed;
    for (int placed = 0; dist >= next && placed < 4096; ++placed) {
        changed = unite_rect(changed, dab({s.last_point.x + dx * next / dist, s.last_point.y + dy * next / dist}));
        next += spacing;
    }
    s.carried = dist + spacing - next;
    s.last_point = p;
    return changed;
}

// Needs an open stroke. The circle's bounding box, cut to the plane, is projected only to find
// which pixels to visit; each pixel is then mapped back to plane units, where the circle test is a
// plain distance.
Rect PerspectiveCanvas::dab(PlanePoint c) {
    Stroke& s = *stroke;
    const PerspectiveStrokeSetup& setup = s.setup;
    const PlaneGeometry& target = setup.target;
    const double r = setup.size / 2.0;
    const PlanePoint lo{std::max(c.x - r, 0.0), std::max(c.y - r, 0.0)};
    const PlanePoint hi{std::min(c.x + r, target.width), std::min(c.y + r, target.height)};
    // Written as negations so that NaN is rejected along with a dab lying wholly off the plane.
    if (!(lo.x < hi.x) || !(lo.y < hi.y)) {
        return {};
    }
    std::array<PlanePoint, 4> corners{};
    const PlanePoint square[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    for (int i = 0; i < 4; ++i) {
        const std::optional<PlanePoint> at = target.plane_to_image.map(square[i]);
        if (!at) {
            return {};
        }
        corners[static_cast<std::size_t>(i)] = *at;
    }
    Rect area = intersect_rect(bounding_pixels(corners), Rect{0, 0, width(), height()});
    if (area.empty()) {
        return {};
    }
    // Must come before any pixel is written, since the tiles supply the values from before the
    // stroke. It must also precede the threads: they look tiles up with at(), which needs each
    // tile to be present and leaves the container unchanged.
    backup_tiles(s.backups, area);
    std::vector<std::uint8_t>& bytes = edits.mutable_bytes();
    // Width of the soft rim in plane units: radius 10 at hardness 75 gives 2.5, hardness 100 gives
    // 0.
    const double soft = (1.0 - setup.hardness / 100.0) * r;
    // The brush colour in SampleColor's premultiplied scale, so painting and cloning share one
    // blend. Channel 128 at alpha 128 gives (128 * 128 * 256 + 127) / 255 = 16448.
    const std::int64_t paint[4] = {
        (static_cast<std::int64_t>(setup.color[0]) * setup.color[3] * 256 + 127) / 255,
        (static_cast<std::int64_t>(setup.color[1]) * setup.color[3] * 256 + 127) / 255,
        (static_cast<std::int64_t>(setup.color[2]) * setup.color[3] * 256 + 127) / 255,
        static_cast<std::int64_t>(setup.color[3]) * 256};
    const int w = width();
    // Each row has its own slot, and its own stretch of coverage and pixels, so the workers need
    // no lock; the rectangles are united after they finish.
    std::vector<Rect> row_changes(static_cast<std::size_t>(area.height));
    parallel_for_row_bands(area.height, hardware_worker_threads(), 16, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int y = area.y + i;
            const std::vector<std::uint8_t>* tile = nullptr;
            int tile_x = -1;
            int first = -1;
            int last = -1;
            for (int x = area.x; x < area.x + area.width; ++x) {
                const PlanePoint centre{x + 0.5, y + 0.5};
                const std::optional<PlanePoint> uv = target.image_to_plane.map(centre);
                if (!uv) {
                    continue;
                }
                // grad_u and grad_v tell how many plane units one image pixel spans here. They
                // vary over the dab because of the perspective.
                const std::array<double, 4> j = target.image_to_plane.jacobian(centre);
                const double grad_u = std::hypot(j[0], j[1]);
                const double grad_v = std::hypot(j[2], j[3]);
                if (!(grad_u > 0.0) || !(grad_v > 0.0)) {
                    continue;
                }
                const int border =
                    detail::plane_border_coverage(uv->x, uv->y, grad_u, grad_v, target.width, target.height);
                if (border == 0) {
                    continue;
                }
                const double d = std::hypot(uv->x - c.x, uv->y - c.y);
                if (d >= r) {
                    continue;
                }
                // The rim is at least about one pixel wide, so a fully hard brush still gets a
                // smooth edge, and never wider than the radius. Radius 10, hardness 100 and a
                // gradient of 0.5 fade from 9.5 to 10.
                const double fw = std::max(std::min(std::max({grad_u, grad_v, 1e-6}), r), soft);
                double falloff = 1.0;
                if (d > r - fw) {
                    const double t = (d - (r - fw)) / fw;
                    falloff = 1.0 - (3.0 - 2.0 * t) * t * t;
                }
                std::int64_t src[4];
                // Mode 0 clones: the offset is applied in plane units, so the copy follows both
                // perspectives. A position off the source plane is skipped before its coverage is
                // recorded, leaving the pixel open to a later dab.
                if (setup.mode == 0) {
                    const PlanePoint q{uv->x + setup.source_offset.x, uv->y + setup.source_offset.y};
                    if (!(q.x >= 0.0 && q.x <= setup.source.width && q.y >= 0.0 && q.y <= setup.source.height)) {
                        continue;
                    }
                    const std::optional<PlanePoint> at = setup.source.plane_to_image.map(q);
                    if (!at) {
                        continue;
                    }
                    const double footprint = detail::footprint_of(setup.source.plane_to_image.jacobian(q), j);
                    const SampleColor smp = sampler.sample(at->x, at->y, footprint);
                    src[0] = smp.r;
                    src[1] = smp.g;
                    src[2] = smp.b;
                    src[3] = smp.a;
                } else {
                    std::copy(paint, paint + 4, src);
                }
                // Border coverage 128 with falloff 0.5 gives 0.25 * 65535 + 0.5, stored as 16384.
                const double raw = border / 256.0 * falloff * 65535.0 + 0.5;
                const int cov = raw <= 0.0 ? 0 : std::min(static_cast<int>(raw), 65535);
                std::uint16_t& strongest = s.coverage[static_cast<std::size_t>(y) * w + x];
                if (cov <= strongest) {
                    continue;
                }
                strongest = static_cast<std::uint16_t>(cov);
                const int tx = x / kPerspectiveTile;
                if (tx != tile_x) {
                    tile = &s.backups.at({tx, y / kPerspectiveTile});
                    tile_x = tx;
                }
                const Rect t = tile_rect(tx, y / kPerspectiveTile);
                // The blend starts from the saved tile, not the current pixel, so a stronger dab
                // replaces the weaker result instead of adding to it. The tile's own width is the
                // row stride.
                const std::uint8_t* base = tile->data() + (static_cast<std::size_t>(y - t.y) * t.width + (x - t.x)) * 4;
                const std::int64_t ba = base[3];
                // Opacity 100 times coverage 65535 is 6553500, the divisor below; opacity 50 at
                // full coverage moves the pixel exactly half way to the source.
                const std::int64_t f = static_cast<std::int64_t>(setup.opacity) * cov;
                const std::int64_t na = ba * 256 + (src[3] - ba * 256) * f / 6553500;
                std::uint8_t out[4] = {0, 0, 0, 0};
                if (na >= 1) {
                    for (int k = 0; k < 3; ++k) {
                        // Stored pixels are not premultiplied, so the base is multiplied by its
                        // alpha for blending and the result divided by the new alpha afterwards.
                        // Otherwise the hidden colour of transparent pixels would bleed in.
                        const std::int64_t b = (base[k] * ba * 256 + 127) / 255;
                        const std::int64_t n = b + (src[k] - b) * f / 6553500;
                        out[k] = static_cast<std::uint8_t>(std::clamp<std::int64_t>((n * 255 + na / 2) / na, 0, 255));
                    }
                    out[3] = static_cast<std::uint8_t>(std::min<std::int64_t>((na + 128) >> 8, 255));
                }
                std::uint8_t* px = bytes.data() + (static_cast<std::size_t>(y) * w + x) * 4;
                // Only pixels whose bytes really differ widen the changed range, so repainting the
                // same colour reports nothing.
                if (out[0] != px[0] || out[1] != px[1] || out[2] != px[2] || out[3] != px[3]) {
                    std::copy(out, out + 4, px);
                    if (first < 0) {
                        first = x;
                    }
                    last = x;
                }
            }
            if (first >= 0) {
                row_changes[static_cast<std::size_t>(i)] = Rect{first, y, last - first + 1, 1};
            }
        }
    });
    Rect changed;
    for (const Rect& row : row_changes) {
        changed = unite_rect(changed, row);
    }
    refresh(changed);
    s.dirty = unite_rect(s.dirty, changed);
    return changed;
}

PerspectiveCanvas::Change PerspectiveCanvas::end_stroke() {
    if (!stroke) {
        return {};
    }
    // Backups and bounds are taken out before reset destroys the stroke that owns them.
    TileBackups backups = std::move(stroke->backups);
    const Rect dirty = stroke->dirty;
    stroke.reset();
    Change change = make_change(backups, dirty);
    refresh_sampler(change.bounds);
    return change;
}

}  // namespace velmor

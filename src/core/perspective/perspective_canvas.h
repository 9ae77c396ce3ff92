#pragma once

// The working surface of one layer while perspective planes edit it: the
// layer's pixels at document size, an edit layer that pastes and brush
// strokes draw into, their composite, and the pyramid clone strokes sample.
// Every change of the edit layer is kept tile by tile so that it can be
// reverted and reapplied. One thread only; owned by one interaction.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/layer_tree.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/perspective/perspective_sampler.h"
#include "core/perspective/plane_geometry.h"

namespace velmor {

struct PerspectiveStrokeSetup {
    int mode = 1;  // 0 clone, 1 paint
    PlaneGeometry target;
    double size = 60.0;  // brush diameter in the target's plane units
    int hardness = 50;
    int opacity = 100;
    std::array<std::uint8_t, 4> color{0, 0, 0, 255};  // unpremultiplied
    PlaneGeometry source;                               // clone: the plane cloned from
    PlanePoint source_offset;                           // clone: target position + offset = source position
};

inline constexpr int kPerspectiveTile = 64;

class PerspectiveCanvas {
public:
    // (tx, ty) to the tile's clipped rows, 4 bytes a pixel.
    using TileBackups = std::map<std::pair<int, int>, std::vector<std::uint8_t>>;

    struct TileChange {
        std::pair<int, int> tile;
        std::vector<std::uint8_t> before;
        std::vector<std::uint8_t> after;
    };

    struct Change {
        std::vector<TileChange> tiles;
        Rect bounds;  // empty when nothing changed
    };

    struct Lift {
        PixelBuffer pixels;  // rect's size
        Rect rect;
        PixelBuffer before;  // layer_pixels inside rect before the lift
        PixelBuffer after;   // and after it
    };

    struct Stroke {
        PerspectiveStrokeSetup setup;
        PlanePoint last_point;
        bool has_last_point = false;
        double carried = 0.0;
        std::vector<std::uint16_t> coverage;  // the strongest dab per canvas pixel
        TileBackups backups;
        Rect dirty;
    };

    // `layer` (RGBA8, other formats leave the layer transparent) at
    // `layer_rect` in a document of width × height (at least 1 × 1).
    PerspectiveCanvas(const PixelBuffer& layer, Rect layer_rect, int width, int height);

    [[nodiscard]] int width() const noexcept { return layer_pixels.width(); }
    [[nodiscard]] int height() const noexcept { return layer_pixels.height(); }

    // Takes the layer's painted pixels (inside a one-channel mask of the
    // canvas's size, when given) off the layer.
    [[nodiscard]] std::optional<Lift> lift(const PixelBuffer* mask);
    Rect set_original_region(Rect rect, const PixelBuffer& pixels);
    void refresh(Rect rect);
    void refresh_sampler(Rect rect);
    void set_sample_context(PixelBuffer below_layers, PixelBuffer above_layers);
    void set_sample_layers(SampleLayers layers);

    [[nodiscard]] bool original_changed() const;
    [[nodiscard]] bool has_edits() const { return cropped_edits().has_value(); }
    [[nodiscard]] std::optional<std::pair<PixelBuffer, Rect>> cropped_edits() const;

    void backup_tiles(TileBackups& set, Rect rect) const;
    [[nodiscard]] Change make_change(const TileBackups& set, Rect limit) const;
    void write_tiles(const Change& change, bool after);

    Change paste(const PlaneGeometry& target, const PixelBuffer& image, const Homography& image_to_plane);
    Rect revert(const Change& change);
    Rect reapply(const Change& change);

    void begin_stroke(const PerspectiveStrokeSetup& setup);
    Rect stroke_to(PlanePoint point);
    Change end_stroke();

    PixelBuffer layer_pixels;
    PixelBuffer layer_snapshot;
    PixelBuffer edits;
    PixelBuffer composite;
    PerspectiveSampler sampler;
    PixelBuffer below;
    PixelBuffer above;
    PixelBuffer sample_source;
    int sample_mode = 0;  // 0 current layer, 1 current and below, 2 all
    std::optional<Stroke> stroke;

private:
    Rect dab(PlanePoint centre);
    [[nodiscard]] Rect tile_rect(int tx, int ty) const noexcept;
};

// "Over" on unpremultiplied 8-bit pixels.
void composite_over(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out) noexcept;
// The layer at `layer_rect` with the edits at `edits_rect` composed over it,
// spanning both rectangles; `out` receives the result's place.
[[nodiscard]] PixelBuffer composite_edits_onto_layer(const PixelBuffer& layer, Rect layer_rect,
                                                     const PixelBuffer& edits, Rect edits_rect, Rect& out);

}  // namespace velmor

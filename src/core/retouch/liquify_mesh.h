#pragma once

// A free-form warp of one image: source offsets at a coarse grid of nodes
// (backward mapping, 1/256 pixel) with a freeze strength per node, changed
// by brush dabs of the nine liquify tools and rendered onto 8-bit RGB or
// RGBA pixels of any size. A plain value; rendering is read only and may run
// on any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/pixel_buffer.h"

namespace velmor {

enum class LiquifyTool : int {
    warp = 0,
    reconstruct = 1,
    smooth = 2,
    twirl_clockwise = 3,
    twirl_counterclockwise = 4,
    pucker = 5,
    bloat = 6,
    freeze = 7,
    thaw = 8,
};

// Rows done and rows total; false stops the render.
using LiquifyRenderProgress = std::function<bool(int, int)>;

class LiquifyMesh {
public:
    static constexpr std::int32_t kOffsetLimit = 1073741823;

    // An identity mesh with nothing frozen; at most one node per 8 pixels plus
    // one, `max_nodes` (clamped to 2..513) a side. Throws std::invalid_argument
    // "Liquify mesh dimensions must be positive".
    LiquifyMesh(std::int32_t width, std::int32_t height, std::int32_t max_nodes);

    [[nodiscard]] std::int32_t width() const noexcept { return width_; }
    [[nodiscard]] std::int32_t height() const noexcept { return height_; }
    [[nodiscard]] std::int32_t columns() const noexcept { return columns_; }
    [[nodiscard]] std::int32_t rows() const noexcept { return rows_; }
    [[nodiscard]] std::int32_t node_index(std::int32_t column, std::int32_t row) const noexcept {
        return column + row * columns_;
    }
    [[nodiscard]] const std::vector<std::int32_t>& dx() const noexcept { return dx_; }
    [[nodiscard]] const std::vector<std::int32_t>& dy() const noexcept { return dy_; }
    [[nodiscard]] const std::vector<std::uint8_t>& frozen() const noexcept { return frozen_; }
    // Direct access for callers that build a field themselves (tests, benchmarks).
    [[nodiscard]] std::vector<std::int32_t>& dx() noexcept { return dx_; }
    [[nodiscard]] std::vector<std::int32_t>& dy() noexcept { return dy_; }

    [[nodiscard]] bool has_frozen_nodes() const noexcept;
    // Every offset zero; freeze strengths play no part.
    [[nodiscard]] bool is_identity() const noexcept;

    // One segment as a row of dabs: `size` is the diameter in mesh pixels,
    // pressure and density percentages. The segment's start gets no dab.
    void apply_stroke(LiquifyTool tool, double from_x, double from_y, double to_x, double to_y, double size,
                      double pressure, double density);
    // One dab; pressure and density are fractions, (move_x, move_y) the
    // movement this dab stands for.
    void apply_dab(LiquifyTool tool, double x, double y, double move_x, double move_y, double radius,
                   double pressure, double density);
    // Offsets toward zero by `amount` percent, less where frozen.
    void reconstruct(double amount);
    void reset();

    // Interpolated offset in mesh pixels; positions clamp to the image.
    [[nodiscard]] std::pair<double, double> displacement_at(double x, double y) const;
    // Interpolated freeze strength 0..1.
    [[nodiscard]] double freeze_strength_at(double x, double y) const;

    // The warped copy of 8-bit RGB or RGBA pixels of any size, the node grid
    // mapped onto them and the offsets scaled to them; empty when `progress`
    // answers false. Throws std::invalid_argument "Liquify requires RGB or
    // RGBA UInt8 pixels".
    [[nodiscard]] std::optional<PixelBuffer> render(const PixelBuffer& pixels,
                                                    LiquifyRenderProgress progress = {}) const;

    friend bool operator==(const LiquifyMesh&, const LiquifyMesh&) = default;

private:
    std::int32_t width_ = 1;
    std::int32_t height_ = 1;
    std::int32_t columns_ = 2;
    std::int32_t rows_ = 2;
    std::vector<std::int32_t> dx_;
    std::vector<std::int32_t> dy_;
    std::vector<std::uint8_t> frozen_;
};

// The render's band height for an image and worker count: 64 rows unless
// the render runs parallel (two workers or more and at least 524288 pixels).
[[nodiscard]] int liquify_render_band_rows(int width, int height, int workers) noexcept;

}  // namespace velmor

#pragma once

// The magnetic lasso's edge follower: snaps points to the strongest nearby
// edge and finds the least-cost 8-connected pixel path from an anchor, over a
// node cost of edge strength, Laplacian zero crossings and transparency. A
// plain value used by one thread; the image is not owned and must outlive its use.

#include <cstdint>
#include <vector>

namespace velmor {

struct PointI32 {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(const PointI32&, const PointI32&) noexcept = default;
};

struct MagneticLassoParams {
    int width = 10;  // search width in pixels
    int edge_contrast = 10;  // percent
    int max_nodes = 600000;  // largest cost field
};

// The straight 8-connected line, both ends included.
[[nodiscard]] std::vector<PointI32> bresenham_line(PointI32 from, PointI32 to);

class LiveWireEngine {
public:
    struct Window {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // 8-bit R, G, B, A bytes; null pixels detach the engine.
    void set_image(const unsigned char* pixels, int width, int height, long stride) noexcept;
    // Width 1..256, contrast 1..100, at least 1024 nodes.
    void set_params(const MagneticLassoParams& params) noexcept;
    // Clamped into the image; the cost field stays while the anchor does not move.
    void set_anchor(PointI32 anchor) noexcept;

    [[nodiscard]] PointI32 clamp_to_image(PointI32 point) const noexcept;
    [[nodiscard]] int luma(int x, int y) const noexcept;
    [[nodiscard]] std::uint8_t gradient_g8(int x, int y) const noexcept;
    // The lowest-cost edge pixel within half the width, else the point clamped.
    [[nodiscard]] PointI32 snap(PointI32 point) const noexcept;
    // From the anchor to the target clamped into the image, following edges;
    // a straight line where the search cannot reach or finds no edge.
    [[nodiscard]] std::vector<PointI32> path_to(PointI32 target);

    [[nodiscard]] PointI32 anchor() const noexcept { return anchor_; }
    [[nodiscard]] bool field_valid() const noexcept { return field_valid_; }
    [[nodiscard]] const Window& window() const noexcept { return window_; }
    [[nodiscard]] int width_param() const noexcept { return width_param_; }
    [[nodiscard]] int edge_contrast() const noexcept { return edge_contrast_; }
    [[nodiscard]] int max_nodes() const noexcept { return max_nodes_; }
    // The threshold an edge pixel's strength reaches.
    [[nodiscard]] int edge_threshold() const noexcept;

private:
    bool build_field(Window window);
    void solve_dijkstra();
    [[nodiscard]] bool has_image() const noexcept { return pixels_ != nullptr && width_ > 0 && height_ > 0; }
    [[nodiscard]] const unsigned char* pixel(int x, int y) const noexcept;

    const unsigned char* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    long stride_ = 0;
    int width_param_ = 10;
    int edge_contrast_ = 10;
    int max_nodes_ = 600000;
    PointI32 anchor_;
    bool field_valid_ = false;
    Window window_;
    std::vector<std::uint16_t> costs_;
    std::vector<std::uint8_t> steps_;
    std::vector<std::uint64_t> distances_;
};

}  // namespace velmor

#pragma once

// Maximum flow and minimum cut on an implicit 8-connected grid graph, by the
// search-tree augmenting-path method (two trees grown from the terminals,
// orphans re-adopted with timestamp and distance heuristics). One solver per
// problem, used by one thread; it owns all its storage.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmor::detail {

class GridMaxflow {
public:
    // All capacities zero, every node free. Throws std::length_error or
    // std::bad_alloc when the per-node arrays cannot be allocated.
    GridMaxflow(int width, int height);

    // The node one step in direction 0..7 away, or -1 outside the grid.
    [[nodiscard]] int neighbor(int node, int direction) const noexcept;

    // Counts min(source, sink) as flow at once and keeps the difference as the
    // node's one terminal link, replacing an earlier one.
    void set_terminal_caps(int node, float source_cap, float sink_cap);
    // Sets both arcs between two neighbours; ignored for cells that are not neighbours.
    void set_neighbor_cap(int node, int other, float cap);

    // Runs once after the capacities are set; returns the cut value.
    double solve();
    // In the source tree after solve; free nodes count as sink side.
    [[nodiscard]] bool is_source_side(int node) const noexcept { return tree_[static_cast<std::size_t>(node)] == 1; }

    [[nodiscard]] int width() const noexcept { return width_; }
    [[nodiscard]] int height() const noexcept { return height_; }
    [[nodiscard]] float arc_capacity(int node, int direction) const noexcept {
        return arc_cap_[static_cast<std::size_t>(node) * 8 + static_cast<std::size_t>(direction)];
    }
    [[nodiscard]] float terminal_capacity(int node) const noexcept { return term_cap_[static_cast<std::size_t>(node)]; }
    // The direction of the node's parent: -1 none, -2 its terminal.
    [[nodiscard]] int parent_direction(int node) const noexcept { return parent_[static_cast<std::size_t>(node)]; }

private:
    void grow(int& node, int& direction);
    void augment(int node, int direction);
    void adopt();
    void process_orphan(int node);
    bool has_root_path(int node);

    float& arc(int node, int direction) noexcept {
        return arc_cap_[static_cast<std::size_t>(node) * 8 + static_cast<std::size_t>(direction)];
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t node_count_ = 0;
    std::vector<float> arc_cap_;
    std::vector<float> term_cap_;
    std::vector<std::uint8_t> tree_;
    std::vector<std::int8_t> parent_;
    std::vector<std::uint32_t> timestamp_;
    std::vector<std::int32_t> distance_;
    std::vector<std::int32_t> active_;
    std::size_t active_read_ = 0;
    std::vector<std::int32_t> orphans_;
    std::uint32_t time_ = 0;
    double flow_ = 0.0;
};

}  // namespace velmor::detail

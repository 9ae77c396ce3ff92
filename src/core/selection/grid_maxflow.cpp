/*
 * Computes the maximum flow from a source to a sink through a grid whose nodes link to their eight
 * neighbours. The capacities are set first, then solve grows one tree from the source and one from
 * the sink until they touch. It pushes flow along the joined path, repairs the branches that this
 * saturated, and repeats until the trees can no longer meet. Both trees are kept between rounds in
 * shared per-node arrays for tree, parent direction, distance and timestamp, so each step relies
 * on the previous one leaving them consistent.
 */
#include "core/selection/grid_maxflow.h"

#include <algorithm>
#include <climits>

namespace velmor::detail {

namespace {

constexpr int kDirDx[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int kDirDy[8] = {0, 0, -1, 1, -1, -1, 1, 1};
// Direction d seen from the other end: 4 is (1, −1) and its opposite 7 is (−1, 1). It must change
// together with the two offset tables.
constexpr std::int8_t kOpposite[8] = {1, 0, 3, 2, 7, 6, 5, 4};

// A parent is stored as the direction 0 to 7 that leads to it, so the two special cases are
// negative.
constexpr std::int8_t kNoParent = -1;
constexpr std::int8_t kTerminalParent = -2;

}  // namespace

GridMaxflow::GridMaxflow(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), node_count_(width_ * height_) {
    const auto n = static_cast<std::size_t>(node_count_);
    arc_cap_.assign(n * 8, 0.0F);
    term_cap_.assign(n, 0.0F);
    tree_.assign(n, 0);
    parent_.assign(n, kNoParent);
    timestamp_.assign(n, 0);
    distance_.assign(n, 0);
}

int GridMaxflow::neighbor(int node, int direction) const noexcept {
    const int x = node % width_ + kDirDx[direction];
    const int y = node / width_ + kDirDy[direction];
    // Testing x and y separately stops a step from wrapping into another row: at width 5, node 9
    // has x = 4, and a step right gives −1, not node 10.
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return -1;
    return y * width_ + x;
}

void GridMaxflow::set_terminal_caps(int node, float source_cap, float sink_cap) {
    // Whatever both terminals can carry flows straight through the node, so only the difference is
    // kept. Source 5 and sink 3 add 3 to the flow and leave +2; a negative rest points to the
    // sink. Each call adds to the flow, so a node is meant to be set once.
    flow_ += static_cast<double>(std::min(source_cap, sink_cap));
    term_cap_[static_cast<std::size_t>(node)] = source_cap - sink_cap;
}

void GridMaxflow::set_neighbor_cap(int node, int other, float cap) {
    // Both directions get the same capacity. Nodes that are not adjacent match no direction and
    // nothing is stored.
    for (int d = 0; d < 8; ++d) {
        if (neighbor(node, d) != other) continue;
        arc(node, d) = cap;
        arc(other, kOpposite[d]) = cap;
        return;
    }
}

double GridMaxflow::solve() {
    active_.clear();
    active_read_ = 0;
    orphans_.clear();
    time_ = 0;
    for (int n = 0; n < node_count_; ++n) {
        const auto i = static_cast<std::size_t>(n);
        // A node with no terminal capacity left starts free, in neither tree, and can only join
        // through a neighbour.
        if (term_cap_[i] == 0.0F) continue;
        tree_[i] = term_cap_[i] > 0.0F ? 1 : 2;
        parent_[i] = kTerminalParent;
        timestamp_[i] = 0;
        distance_[i] = 1;
        active_.push_back(n);
    }
    for (;;) {
        int node = -1;
        int direction = -1;
        grow(node, direction);
        if (node < 0) break;
        // A new time makes the stamps of earlier rounds stale, so has_root_path checks again
        // whatever this augmentation may have cut off.
        ++time_;
        augment(node, direction);
        adopt();
    }
    return flow_;
}

void GridMaxflow::grow(int& node, int& direction) {
    node = -1;
    direction = -1;
    while (active_read_ < active_.size()) {
        const int n = active_[active_read_];
        const auto ni = static_cast<std::size_t>(n);
        const std::uint8_t t = tree_[ni];
        // A node freed by process_orphan may still be in the queue and is skipped here instead of
        // being searched for and removed.
        if (t == 0) {
            ++active_read_;
            continue;
        }
        for (int d = 0; d < 8; ++d) {
            const int m = neighbor(n, d);
            if (m < 0) continue;
            // Flow runs away from the source and toward the sink, so the source tree needs room
            // from n to m and the sink tree from m to n.
            const float residual = t == 1 ? arc(n, d) : arc(m, kOpposite[d]);
            if (!(residual > 0.0F)) continue;
            const auto mi = static_cast<std::size_t>(m);
            if (tree_[mi] == 0) {
                tree_[mi] = t;
                parent_[mi] = kOpposite[d];
                timestamp_[mi] = timestamp_[ni];
                distance_[mi] = distance_[ni] + 1;
                active_.push_back(m);
            } else if (tree_[mi] != t) {
                // The contact is always reported from its source-side end, because augment expects
                // p in the source tree and its neighbour in the sink tree.
                if (t == 1) {
                    node = n;
                    direction = d;
                } else {
                    node = m;
                    direction = kOpposite[d];
                }
                return;  // n stays at the front: it is scanned again by the next grow
            } else if (timestamp_[mi] <= timestamp_[ni] && distance_[mi] > distance_[ni] + 1) {
                // Within one tree, m is hung under n when that shortens its path and its own
                // information is no newer.
                parent_[mi] = kOpposite[d];
                timestamp_[mi] = timestamp_[ni];
                distance_[mi] = distance_[ni] + 1;
            }
        }
        ++active_read_;
    }
    active_.clear();
    active_read_ = 0;
}

void GridMaxflow::augment(int p, int d) {
    const int q = neighbor(p, d);
    // The first two walks only find the smallest residual on the whole path; nothing may change
    // before it is known.
    float b = arc(p, d);
    int u = p;
    while (parent_[static_cast<std::size_t>(u)] != kTerminalParent) {
        const int e = parent_[static_cast<std::size_t>(u)];
        const int v = neighbor(u, e);
        b = std::min(b, arc(v, kOpposite[e]));
        u = v;
    }
    b = std::min(b, term_cap_[static_cast<std::size_t>(u)]);
    u = q;
    while (parent_[static_cast<std::size_t>(u)] != kTerminalParent) {
        const int e = parent_[static_cast<std::size_t>(u)];
        b = std::min(b, arc(u, e));
        u = neighbor(u, e);
    }
    // Sink capacities are stored as negative values, hence the sign.
    b = std::min(b, -term_cap_[static_cast<std::size_t>(u)]);

    arc(p, d) -= b;
    arc(q, kOpposite[d]) += b;

    u = p;
    for (;;) {
        const auto ui = static_cast<std::size_t>(u);
        // The direction is read before the parent may be cleared below, so the walk still reaches
        // the root after u has become an orphan.
        const int e = parent_[ui];
        if (e == kTerminalParent) {
            term_cap_[ui] -= b;
            if (term_cap_[ui] <= 0.0F) {
                parent_[ui] = kNoParent;
                orphans_.push_back(u);
            }
            break;
        }
        const int v = neighbor(u, e);
        arc(v, kOpposite[e]) -= b;
        arc(u, e) += b;
        // The arc that set the limit drops to exactly 0 and its lower node loses its parent. If
        // only the arc between the trees fills up, no orphan arises.
        if (arc(v, kOpposite[e]) <= 0.0F) {
            parent_[ui] = kNoParent;
            orphans_.push_back(u);
        }
        u = v;
    }
    u = q;
    for (;;) {
        const auto ui = static_cast<std::size_t>(u);
        const int e = parent_[ui];
        if (e == kTerminalParent) {
            // Adding moves the negative sink capacity toward 0, where the root is exhausted.
            term_cap_[ui] += b;
            if (term_cap_[ui] >= 0.0F) {
                parent_[ui] = kNoParent;
                orphans_.push_back(u);
            }
            break;
        }
        const int v = neighbor(u, e);
        arc(u, e) -= b;
        arc(v, kOpposite[e]) += b;
        if (arc(u, e) <= 0.0F) {
            parent_[ui] = kNoParent;
            orphans_.push_back(u);
        }
        u = v;
    }
    flow_ += static_cast<double>(b);
}

void GridMaxflow::adopt() {
    // process_orphan appends to this list while it is read, so the size is checked anew each time
    // and the loop uses positions.
    for (std::size_t i = 0; i < orphans_.size(); ++i) {
        const int n = orphans_[i];
        const auto ni = static_cast<std::size_t>(n);
        if (tree_[ni] != 0 && parent_[ni] == kNoParent) process_orphan(n);
    }
    orphans_.clear();
}

void GridMaxflow::process_orphan(int n) {
    const auto ni = static_cast<std::size_t>(n);
    const std::uint8_t t = tree_[ni];
    auto residual_towards = [&](int m, int d) { return t == 1 ? arc(m, kOpposite[d]) : arc(n, d); };
    int best_direction = -1;
    int best_distance = INT_MAX;
    for (int d = 0; d < 8; ++d) {
        const int m = neighbor(n, d);
        if (m < 0 || tree_[static_cast<std::size_t>(m)] != t) continue;
        if (!(residual_towards(m, d) > 0.0F)) continue;
        // The path check also excludes the orphan's own descendants: their walk ends at the
        // missing parent, so no cycle can form.
        if (has_root_path(m) && distance_[static_cast<std::size_t>(m)] < best_distance) {
            best_direction = d;
            best_distance = distance_[static_cast<std::size_t>(m)];
        }
    }
    if (best_direction >= 0) {
        parent_[ni] = static_cast<std::int8_t>(best_direction);
        timestamp_[ni] = time_;
        distance_[ni] = best_distance + 1;
        return;
    }
    for (int d = 0; d < 8; ++d) {
        const int m = neighbor(n, d);
        if (m < 0) continue;
        const auto mi = static_cast<std::size_t>(m);
        if (tree_[mi] != t) continue;
        // No new parent was found, so n leaves its tree and its children become orphans in turn.
        if (parent_[mi] == kOpposite[d]) {
            parent_[mi] = kNoParent;
            orphans_.push_back(m);
        }
        // Neighbours that could reach n are queued again, since they may claim it once it is free.
        if (residual_towards(m, d) > 0.0F) active_.push_back(m);
    }
    tree_[ni] = 0;
    parent_[ni] = kNoParent;
}

bool GridMaxflow::has_root_path(int m) {
    // A node stamped in this round has already been traced to a root, so the walk can stop there.
    if (timestamp_[static_cast<std::size_t>(m)] == time_) return true;
    int steps = 0;
    int base = 0;
    int u = m;
    for (;;) {
        const int e = parent_[static_cast<std::size_t>(u)];
        if (e == kTerminalParent) {
            base = 1;
            break;
        }
        if (e == kNoParent) return false;
        u = neighbor(u, e);
        ++steps;
        if (timestamp_[static_cast<std::size_t>(u)] == time_) {
            base = distance_[static_cast<std::size_t>(u)];
            break;
        }
    }
    // The second walk stamps the path and numbers it downward. Two steps below a terminal root,
    // whose base is 1, m gets 3, the next node 2 and the root 1; later checks then end early.
    int k = steps + base;
    u = m;
    for (;;) {
        const auto ui = static_cast<std::size_t>(u);
        if (timestamp_[ui] == time_) break;
        timestamp_[ui] = time_;
        distance_[ui] = k;
        --k;
        if (parent_[ui] == kTerminalParent) break;
        u = neighbor(u, parent_[ui]);
    }
    return true;
}

}  // namespace velmor::detail

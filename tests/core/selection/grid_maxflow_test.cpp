/*
 * Tests a maximum-flow solver on a grid whose cells link to up to eight neighbours and to a source
 * and a sink. Each test sets terminal and neighbour capacities, calls solve, and then reads the
 * flow, the side each node fell on and sometimes the capacity left on an arc. The sides have
 * meaning only after solve. Small hand-made grids fix single rules, and random grids are compared
 * with a plain Edmonds-Karp solver and with the cost of the cut itself. Nodes are numbered row by
 * row, so cell (x, y) is y × width + x.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/selection/grid_maxflow.h"

namespace velmor::detail {
namespace {

TEST(GridMaxflow, NeighboursFollowTheDirectionTableAndStopAtTheGridEdge) {
    const GridMaxflow graph(3, 3);
    const int centre = 4;
    // Read from cell (1, 1), the directions 0 to 7 are right, left, up, down, up-right, up-left,
    // down-right and down-left. Opposite straight directions are 0 with 1 and 2 with 3, but the
    // diagonals pair 4 with 7 and 5 with 6.
    const int expected[8] = {5, 3, 1, 7, 2, 0, 8, 6};
    for (int d = 0; d < 8; ++d) EXPECT_EQ(graph.neighbor(centre, d), expected[d]) << d;
    const GridMaxflow single(1, 1);
    for (int d = 0; d < 8; ++d) EXPECT_EQ(single.neighbor(0, d), -1);
    EXPECT_EQ(graph.neighbor(0, 1), -1);
    // Node 2 ends the first row. Adding 1 to its index would give node 3, the start of the next
    // row, so the answer has to come from the column and not from the index alone.
    EXPECT_EQ(graph.neighbor(2, 0), -1);
}

TEST(GridMaxflow, TerminalCapacitiesCountTheirCommonPartAsFlow) {
    GridMaxflow graph(2, 1);
    // Of 5 from the source and 3 to the sink, 3 units pass straight through the node and count as
    // flow at once. What stays is a signed remainder: 2 here, positive towards the source, and
    // negative for a node that leans to the sink.
    graph.set_terminal_caps(0, 5.0F, 3.0F);
    EXPECT_FLOAT_EQ(graph.terminal_capacity(0), 2.0F);
    graph.set_terminal_caps(1, 0.0F, 1000000.0F);
    EXPECT_FLOAT_EQ(graph.terminal_capacity(1), -1000000.0F);
    // The left node reaches the sink only through a link that does not exist.
    EXPECT_DOUBLE_EQ(graph.solve(), 3.0);
    EXPECT_TRUE(graph.is_source_side(0));
    EXPECT_FALSE(graph.is_source_side(1));
}

TEST(GridMaxflow, WithoutTerminalsEveryNodeIsOnTheSinkSide) {
    GridMaxflow graph(3, 2);
    // The link joins two nodes without terminals, so no flow can start. A node that the source
    // does not reach counts as sink side, even if nothing ties it to the sink.
    graph.set_neighbor_cap(0, 1, 4.0F);
    EXPECT_DOUBLE_EQ(graph.solve(), 0.0);
    for (int n = 0; n < 6; ++n) EXPECT_FALSE(graph.is_source_side(n));
}

TEST(GridMaxflow, TwoLinkedNodesSaturateTheirLink) {
    GridMaxflow graph(2, 1);
    graph.set_terminal_caps(0, 10.0F, 0.0F);
    graph.set_terminal_caps(1, 0.0F, 10.0F);
    graph.set_neighbor_cap(0, 1, 4.0F);
    EXPECT_DOUBLE_EQ(graph.solve(), 4.0);
    EXPECT_TRUE(graph.is_source_side(0));
    EXPECT_FALSE(graph.is_source_side(1));
    // set_neighbor_cap opens the link with 4 in both directions. Pushing 4 from node 0 to node 1
    // empties the arc to the right and adds the same amount to the arc back, so 4 + 4 = 8 remain
    // there.
    EXPECT_FLOAT_EQ(graph.arc_capacity(0, 0), 0.0F);
    EXPECT_FLOAT_EQ(graph.arc_capacity(1, 1), 8.0F);
}

TEST(GridMaxflow, LinksBetweenCellsThatAreNotNeighboursAreIgnored) {
    GridMaxflow graph(3, 1);
    // Nodes 0 and 2 lie two columns apart. The call must leave all their arcs at zero, including
    // those towards node 1 between them.
    graph.set_neighbor_cap(0, 2, 5.0F);
    for (int d = 0; d < 8; ++d) {
        EXPECT_FLOAT_EQ(graph.arc_capacity(0, d), 0.0F);
        EXPECT_FLOAT_EQ(graph.arc_capacity(2, d), 0.0F);
    }
}

TEST(GridMaxflow, TheSingleCellIsOnTheSourceSideExactlyWithAPositiveTerminal) {
    for (const float source : {0.0F, 1.0F}) {
        GridMaxflow graph(1, 1);
        graph.set_terminal_caps(0, source, 0.0F);
        graph.solve();
        EXPECT_EQ(graph.is_source_side(0), source > 0.0F);
    }
}

// A 4 × 4 grid cut between columns 1 and 2: sources on the left column, sinks
// on the right, uniform links; the cut is the sum of the crossing links.
TEST(GridMaxflow, TheCutOfAUniformGridIsItsNarrowestSeam) {
    GridMaxflow graph(4, 4);
    for (int y = 0; y < 4; ++y) {
        graph.set_terminal_caps(y * 4, 100.0F, 0.0F);
        graph.set_terminal_caps(y * 4 + 3, 0.0F, 100.0F);
        // Only horizontal links are set, so the four rows are independent and each can carry 1
        // unit.
        for (int x = 0; x + 1 < 4; ++x) graph.set_neighbor_cap(y * 4 + x, y * 4 + x + 1, 1.0F);
    }
    EXPECT_DOUBLE_EQ(graph.solve(), 4.0);
    for (int y = 0; y < 4; ++y) {
        // Cutting after column 0, 1 or 2 costs 4 each time, so the minimum cut is not unique. That
        // is why the inner columns are not checked.
        EXPECT_TRUE(graph.is_source_side(y * 4));
        EXPECT_FALSE(graph.is_source_side(y * 4 + 3));
    }
}

// A weak seam (capacity 1) between strong links (capacity 9) decides the cut
// wherever it lies, and the flow equals the seam's capacity times its height.
TEST(GridMaxflow, TheCutFollowsTheWeakestColumnOfLinks) {
    for (int seam = 0; seam < 5; ++seam) {
        GridMaxflow graph(6, 3);
        for (int y = 0; y < 3; ++y) {
            graph.set_terminal_caps(y * 6, 1000.0F, 0.0F);
            graph.set_terminal_caps(y * 6 + 5, 0.0F, 1000.0F);
            for (int x = 0; x < 5; ++x) graph.set_neighbor_cap(y * 6 + x, y * 6 + x + 1, x == seam ? 1.0F : 9.0F);
        }
        EXPECT_DOUBLE_EQ(graph.solve(), 3.0) << seam;
        for (int y = 0; y < 3; ++y) {
            // Here the minimum cut is unique, so the side of each node can be checked. A link of 9
            // carries only 1 unit and keeps room, which lets the source reach all columns up to
            // the seam and none after it.
            for (int x = 0; x < 6; ++x) EXPECT_EQ(graph.is_source_side(y * 6 + x), x <= seam) << seam << " " << x;
        }
    }
}

// Two source roots feed one node through diagonal and straight links; once
// both saturate the node has no parent left and falls to the sink side.
TEST(GridMaxflow, ANodeCutOffFromEverySourceFallsToTheSinkSide) {
    GridMaxflow graph(3, 2);
    graph.set_terminal_caps(0, 50.0F, 0.0F);
    graph.set_terminal_caps(3, 50.0F, 0.0F);
    graph.set_terminal_caps(2, 0.0F, 50.0F);
    graph.set_neighbor_cap(0, 1, 5.0F);
    // Node 3 is at (0, 1) and node 1 at (1, 0), so this is the diagonal link.
    graph.set_neighbor_cap(3, 1, 5.0F);
    graph.set_neighbor_cap(1, 2, 20.0F);
    EXPECT_DOUBLE_EQ(graph.solve(), 10.0);
    EXPECT_FALSE(graph.is_source_side(2));
    // Node 1 receives 5 + 5 and could pass on 20, so both links into it are full while the link
    // out is not. The roots keep 40 units or more each and stay on the source side.
    EXPECT_FALSE(graph.is_source_side(1));
    EXPECT_TRUE(graph.is_source_side(0));
    EXPECT_TRUE(graph.is_source_side(3));
}

}  // namespace
}  // namespace velmor::detail

namespace velmor::detail {
namespace {

// Edmonds-Karp on the explicit graph: nodes, then the source and the sink.
double reference_max_flow(int w, int h, const std::vector<std::vector<double>>& capacity) {
    // The source is node n - 2 and the sink n - 1. The capacity matrix must have n rows and
    // columns in that order.
    const int n = w * h + 2;
    std::vector<std::vector<double>> residual = capacity;
    double flow = 0.0;
    for (;;) {
        // The value -1 marks a node as not visited. The source is entered as its own predecessor
        // so that the search does not come back to it.
        std::vector<int> previous(static_cast<std::size_t>(n), -1);
        std::vector<int> queue{n - 2};
        previous[static_cast<std::size_t>(n - 2)] = n - 2;
        // Breadth-first search finds a shortest path that still has room, and it stops once the
        // sink has a predecessor.
        for (std::size_t i = 0; i < queue.size() && previous[static_cast<std::size_t>(n - 1)] < 0; ++i) {
            const int u = queue[i];
            for (int v = 0; v < n; ++v) {
                if (previous[static_cast<std::size_t>(v)] < 0 && residual[u][v] > 0.0) {
                    previous[static_cast<std::size_t>(v)] = u;
                    queue.push_back(v);
                }
            }
        }
        // With no path left the flow is maximal. With whole-number capacities each earlier round
        // added at least 1, so the loop ends.
        if (previous[static_cast<std::size_t>(n - 1)] < 0) return flow;
        double bottleneck = 1e18;
        for (int v = n - 1; v != n - 2; v = previous[static_cast<std::size_t>(v)]) {
            bottleneck = std::min(bottleneck, residual[previous[static_cast<std::size_t>(v)]][v]);
        }
        for (int v = n - 1; v != n - 2; v = previous[static_cast<std::size_t>(v)]) {
            residual[previous[static_cast<std::size_t>(v)]][v] -= bottleneck;
            // Room added in the reverse direction lets a later path undo part of this one; without
            // it the result could stay below the maximum.
            residual[v][previous[static_cast<std::size_t>(v)]] += bottleneck;
        }
        flow += bottleneck;
    }
}

// Random grids with whole-number capacities: the flow equals a reference
// max-flow, and the links leaving the source side add up to it.
TEST(GridMaxflow, TheFlowOfRandomGridsMatchesAReferenceAndItsCut) {
    // A fixed start value gives the same 40 grids on each run. The low bits of such a generator
    // repeat after short periods, so the helper drops eight of them before taking the remainder.
    std::uint32_t state = 12345;
    auto next = [&](int range) {
        state = state * 1664525U + 1013904223U;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int round = 0; round < 40; ++round) {
        const int w = 2 + next(5);
        const int h = 1 + next(5);
        const int n = w * h;
        std::vector<std::vector<double>> capacity(static_cast<std::size_t>(n + 2),
                                                  std::vector<double>(static_cast<std::size_t>(n + 2), 0.0));
        GridMaxflow graph(w, h);
        std::vector<float> source(static_cast<std::size_t>(n), 0.0F);
        std::vector<float> sink(static_cast<std::size_t>(n), 0.0F);
        for (int node = 0; node < n; ++node) {
            // Kinds 0 and 3 leave the node without a terminal, and no node gets both a source and
            // a sink capacity.
            const int kind = next(4);
            if (kind == 1) source[static_cast<std::size_t>(node)] = static_cast<float>(1 + next(20));
            if (kind == 2) sink[static_cast<std::size_t>(node)] = static_cast<float>(1 + next(20));
            graph.set_terminal_caps(node, source[static_cast<std::size_t>(node)], sink[static_cast<std::size_t>(node)]);
            capacity[static_cast<std::size_t>(n)][static_cast<std::size_t>(node)] = source[static_cast<std::size_t>(node)];
            capacity[static_cast<std::size_t>(node)][static_cast<std::size_t>(n + 1)] = sink[static_cast<std::size_t>(node)];
        }
        for (int node = 0; node < n; ++node) {
            for (int d = 0; d < 8; ++d) {
                const int other = graph.neighbor(node, d);
                // This skips the -1 at the grid edge and also pairs already linked from their
                // lower node, so each link is drawn and set once.
                if (other <= node) continue;
                const auto cap = static_cast<float>(next(6));
                graph.set_neighbor_cap(node, other, cap);
                capacity[static_cast<std::size_t>(node)][static_cast<std::size_t>(other)] = cap;
                // The matrix is directed, while one call to the graph opens both ways, so the
                // value is stored twice.
                capacity[static_cast<std::size_t>(other)][static_cast<std::size_t>(node)] = cap;
            }
        }
        const double expected = reference_max_flow(w, h, capacity);
        const double flow = graph.solve();
        EXPECT_DOUBLE_EQ(flow, expected) << round;
        // By the max-flow min-cut theorem the cut must cost as much as the flow. It consists of
        // source capacities of sink-side nodes, sink capacities of source-side nodes, and links
        // from the source side to the sink side. The sums are exact because the capacities are
        // small whole numbers.
        double cut = 0.0;
        for (int node = 0; node < n; ++node) {
            const bool s_side = graph.is_source_side(node);
            if (!s_side) cut += source[static_cast<std::size_t>(node)];
            if (s_side) cut += sink[static_cast<std::size_t>(node)];
            for (int other = 0; other < n; ++other) {
                if (s_side && !graph.is_source_side(other)) {
                    cut += capacity[static_cast<std::size_t>(node)][static_cast<std::size_t>(other)];
                }
            }
        }
        EXPECT_DOUBLE_EQ(cut, expected) << round;
    }
}

}  // namespace
}  // namespace velmor::detail

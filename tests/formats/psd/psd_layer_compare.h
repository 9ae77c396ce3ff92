#pragma once

// Two layer trees compared as the layered writer must keep them through a
// save and an open: properties, pixels, masks, group state and the kept
// tagged blocks.

#include "core/model/layer.h"
#include "core/model/layer_locks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmor::psd::testing {

// The blocks written anew from the layer's state ("luni" from the name,
// "lsct" from the group state, "lspf" from the locks) are compared through
// that state; every other kept block must come back byte for byte.
inline bool regenerated(const UnknownPsdBlock& block) {
    return block.key == "luni" || block.key == "lsct" || block.key == "lspf";
}

inline std::vector<UnknownPsdBlock> kept_blocks(const Layer& layer) {
    std::vector<UnknownPsdBlock> kept;
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        if (!regenerated(block)) {
            kept.push_back(block);
        }
    }
    return kept;
}

// With compare_kept_blocks false, a tree built in memory can be compared
// with the same tree opened from a file, which then keeps its blocks.
inline void expect_same_layers(const std::vector<Layer>& a, const std::vector<Layer>& b, const std::string& where,
                               bool compare_kept_blocks = true) {
    ASSERT_EQ(a.size(), b.size()) << where;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Layer& x = a[i];
        const Layer& y = b[i];
        const std::string at = where + "/" + x.name();
        EXPECT_EQ(x.name(), y.name()) << at;
        EXPECT_EQ(x.kind(), y.kind()) << at;
        EXPECT_EQ(x.blend_mode(), y.blend_mode()) << at;
        EXPECT_EQ(x.opacity(), y.opacity()) << at;
        EXPECT_EQ(x.fill_opacity(), y.fill_opacity()) << at;
        EXPECT_EQ(x.visible(), y.visible()) << at;
        EXPECT_EQ(x.clipped(), y.clipped()) << at;
        EXPECT_EQ(x.lock_flags(), y.lock_flags()) << at;
        EXPECT_EQ(x.bounds(), y.bounds()) << at;
        EXPECT_EQ(x.pixels().format(), y.pixels().format()) << at;
        EXPECT_TRUE(std::ranges::equal(x.pixels().data(), y.pixels().data())) << at;
        ASSERT_EQ(x.mask().has_value(), y.mask().has_value()) << at;
        if (x.mask()) {
            EXPECT_EQ(x.mask()->bounds, y.mask()->bounds) << at;
            EXPECT_EQ(x.mask()->default_color, y.mask()->default_color) << at;
            EXPECT_EQ(x.mask()->disabled, y.mask()->disabled) << at;
            EXPECT_TRUE(std::ranges::equal(x.mask()->pixels.data(), y.mask()->pixels.data())) << at;
        }
        EXPECT_EQ(layer_group_expanded(x), layer_group_expanded(y)) << at;
        if (compare_kept_blocks) {
            const std::vector<UnknownPsdBlock> xb = kept_blocks(x);
            const std::vector<UnknownPsdBlock> yb = kept_blocks(y);
            ASSERT_EQ(xb.size(), yb.size()) << at;
            for (std::size_t k = 0; k < xb.size(); ++k) {
                EXPECT_EQ(xb[k].key, yb[k].key) << at;
                EXPECT_EQ(xb[k].payload, yb[k].payload) << at << " " << xb[k].key;
            }
        }
        expect_same_layers(x.children(), y.children(), at, compare_kept_blocks);
    }
}

}  // namespace velmor::psd::testing

/*
 * Turns one 16-byte BC7 block into sixteen RGBA texels. The fields come from a BlockBitReader in a
 * fixed order (mode, partition, rotation, selector, endpoints, p-bits, indices), and each read
 * starts where the last one ended, so none may be dropped or moved. Field widths come from the
 * mode's row in kBc7Modes; a width of 0 reads as 0 and consumes nothing, which lets one path serve
 * all eight modes.
 */
#include "formats/dds/dds_bc7_tables_p.h"
#include "formats/dds/dds_bits_p.h"
#include "formats/dds/dds_blocks.h"

#include <cstring>
#include <utility>

namespace velmor::dds {

using namespace detail;

void decode_bc7_block(const std::uint8_t* block, std::uint8_t* rgba) noexcept {
    int mode = 0;
    // The mode is the number of zero bits below the lowest set bit of byte 0, so 0x40 gives mode
    // 6.
    while (mode < 8 && ((block[0] >> mode) & 1) == 0) {
        ++mode;
    }
    if (mode == 8) {
        // A reserved mode decodes as transparent black.
        std::memset(rgba, 0, 64);
        return;
    }
    const Bc7Mode& m = kBc7Modes[mode];
    BlockBitReader bits(block);
    (void)bits.read(mode + 1);
    const int partition = static_cast<int>(bits.read(m.partition_bits));
    const int rotation = static_cast<int>(bits.read(m.rotation_bits));
    const int selector = static_cast<int>(bits.read(m.selector_bits));

    // endpoints[subset * 2 + e][channel]
    int endpoints[6][4] = {};
    const int count = m.subsets * 2;
    // The block holds all red values, then all greens, then all blues, so the channel loop has to
    // be the outer one.
    for (int c = 0; c < 3; ++c) {
        for (int e = 0; e < count; ++e) {
            endpoints[e][c] = static_cast<int>(bits.read(m.color_bits));
        }
    }
    for (int e = 0; e < count; ++e) {
        endpoints[e][3] = m.alpha_bits > 0 ? static_cast<int>(bits.read(m.alpha_bits)) : 255;
    }
    int color_bits = m.color_bits;
    int alpha_bits = m.alpha_bits;
    if (m.endpoint_pbits != 0 || m.shared_pbits != 0) {
        int pbits[6] = {};
        if (m.endpoint_pbits != 0) {
            for (int e = 0; e < count; ++e) {
                pbits[e] = static_cast<int>(bits.bit());
            }
        } else {
            for (int s = 0; s < m.subsets; ++s) {
                pbits[2 * s] = pbits[2 * s + 1] = static_cast<int>(bits.bit());
            }
        }
        for (int e = 0; e < count; ++e) {
            for (int c = 0; c < 3; ++c) {
                endpoints[e][c] = endpoints[e][c] << 1 | pbits[e];
            }
            // Without stored alpha the value is already the final 255 and must not be shifted.
            if (m.alpha_bits > 0) {
                endpoints[e][3] = endpoints[e][3] << 1 | pbits[e];
            }
        }
        ++color_bits;
        if (alpha_bits > 0) {
            ++alpha_bits;
        }
    }
    for (int e = 0; e < count; ++e) {
        for (int c = 0; c < 3; ++c) {
            endpoints[e][c] = expand_to_8(endpoints[e][c], color_bits);
        }
        if (alpha_bits > 0) {
            endpoints[e][3] = expand_to_8(endpoints[e][3], alpha_bits);
        }
    }

    int indices[16] = {};
    int indices2[16] = {};
    for (int i = 0; i < 16; ++i) {
        const int subset = subset_of(m.subsets, partition, i);
        // An anchor's top index bit is not stored and counts as 0. Mode 6 thus has 3 + 15 * 4 = 63
        // index bits, ending exactly at bit 128.
        const bool anchor = anchor_of(m.subsets, partition, subset) == i;
        indices[i] = static_cast<int>(bits.read(m.index_bits - (anchor ? 1 : 0)));
    }
    if (m.index2_bits > 0) {
        for (int i = 0; i < 16; ++i) {
            indices2[i] = static_cast<int>(bits.read(m.index2_bits - (i == 0 ? 1 : 0)));
        }
    }

    const int* color_weights = weights_for(m.index_bits);
    const int* alpha_weights = color_weights;
    const int* color_index = indices;
    const int* alpha_index = indices;
    if (m.index2_bits > 0) {
        alpha_weights = weights_for(m.index2_bits);
        alpha_index = indices2;
        // Mode 4 with selector 1 gives colour the 3-bit indices and alpha the 2-bit ones. Weights
        // and indices must swap together, as each index width has its own weight table.
        if (selector != 0) {
            std::swap(color_weights, alpha_weights);
            std::swap(color_index, alpha_index);
        }
    }
    for (int i = 0; i < 16; ++i) {
        const int subset = subset_of(m.subsets, partition, i);
        const int* e0 = endpoints[2 * subset];
        const int* e1 = endpoints[2 * subset + 1];
        std::uint8_t* out = rgba + i * 4;
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<std::uint8_t>(interpolate(e0[c], e1[c], color_weights[color_index[i]]));
        }
        out[3] = static_cast<std::uint8_t>(interpolate(e0[3], e1[3], alpha_weights[alpha_index[i]]));
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue, once both have been
        // interpolated.
        if (rotation != 0) {
            std::swap(out[3], out[rotation - 1]);
        }
    }
}

}  // namespace velmor::dds

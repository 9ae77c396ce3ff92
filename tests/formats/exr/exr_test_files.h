/*
 * Describes an OpenEXR image as plain data and encodes it to bytes in memory for tests to read
 * back. A test fills an ExrFixture, and write_fixture copies its samples through cut into one
 * plane per channel, for the whole image or for each tile of each level. It then points the
 * tinyexr header and image structs at those planes and saves. The structs hold raw pointers into
 * local vectors and into the fixture, so both must stay alive and in place until the save returns.
 */
#pragma once

// Small OpenEXR fixtures written with tinyexr inside the tests.

#include <tinyexr.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::exr::testing {

// The list that matches stored_type must hold one sample per pixel; cut indexes it without
// checking.
struct FixtureChannel {
    std::string name;
    int stored_type = TINYEXR_PIXELTYPE_FLOAT;  // HALF and FLOAT take `values`, UINT takes `uints`
    std::vector<float> values;                  // width × height, row by row
    std::vector<std::uint32_t> uints;
};

struct FixtureAttribute {
    std::string name;
    std::string type;
    // Raw bytes as they go into the file: an int of 5 is {5, 0, 0, 0}.
    std::vector<unsigned char> value;
};

struct ExrFixture {
    int width = 3;
    int height = 2;
    int compression = TINYEXR_COMPRESSIONTYPE_ZIP;
    int tile_size = 0;  // above 0: tiled, one level or mip levels
    bool mipmaps = false;
    // Passed on in this order without sorting. OpenEXR keeps channels in alphabetical order, so
    // list them as A, B, G, R.
    std::vector<FixtureChannel> channels;
    std::vector<FixtureAttribute> attributes;
};

// The samples of channel `c` inside the rectangle, rows of `stride` pixels.
inline std::vector<unsigned char> cut(const FixtureChannel& channel, int full_width, int x0, int y0, int w, int h,
                                      int stride, int shift) {
    // Rows are `stride` pixels long even when w is smaller, so a narrow edge tile is padded with
    // zeros on the right. The 4 fits both sample kinds, float and 32-bit integer.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h) * 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A mip level samples every 2^shift-th source pixel.
            const std::size_t source = static_cast<std::size_t>(((y0 + y) << shift) * full_width + ((x0 + x) << shift));
            // Positions count in pixels of the level. In a 5-wide image with shift 1, pixel (1, 0)
            // of the level comes from source sample 2.
            const std::size_t target = (static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)) * 4;
            if (channel.stored_type == TINYEXR_PIXELTYPE_UINT) {
                std::memcpy(bytes.data() + target, &channel.uints[source], 4);
            } else {
                std::memcpy(bytes.data() + target, &channel.values[source], 4);
            }
        }
    }
    return bytes;
}

inline std::vector<std::uint8_t> write_fixture(const ExrFixture& f) {
    const int n = static_cast<int>(f.channels.size());
    EXRHeader header;
    InitEXRHeader(&header);
    std::vector<EXRChannelInfo> infos(static_cast<std::size_t>(n));
    std::vector<int> input_types(static_cast<std::size_t>(n));
    std::vector<int> stored_types(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
        // Clearing the struct first matters: strncpy may fill 255 characters without a terminator,
        // and the last byte of the name then stays NUL.
        std::memset(&infos[c], 0, sizeof(EXRChannelInfo));
        std::strncpy(infos[c].name, f.channels[c].name.c_str(), 255);
        infos[c].pixel_type = f.channels[c].stored_type;
        infos[c].x_sampling = 1;
        infos[c].y_sampling = 1;
        const bool is_uint = f.channels[c].stored_type == TINYEXR_PIXELTYPE_UINT;
        // HALF samples are handed over as floats and tinyexr converts them while saving. That is
        // why the type in memory and the type in the file are kept in two lists.
        input_types[c] = is_uint ? TINYEXR_PIXELTYPE_UINT : TINYEXR_PIXELTYPE_FLOAT;
        stored_types[c] = f.channels[c].stored_type;
    }
    header.num_channels = n;
    header.channels = infos.data();
    header.pixel_types = input_types.data();
    header.requested_pixel_types = stored_types.data();
    header.compression_type = f.compression;
    std::vector<EXRAttribute> attributes(f.attributes.size());
    for (std::size_t i = 0; i < f.attributes.size(); ++i) {
        std::memset(&attributes[i], 0, sizeof(EXRAttribute));
        std::strncpy(attributes[i].name, f.attributes[i].name.c_str(), 255);
        std::strncpy(attributes[i].type, f.attributes[i].type.c_str(), 255);
        // The struct wants a non-const pointer, but the bytes still belong to the fixture.
        attributes[i].value = const_cast<unsigned char*>(f.attributes[i].value.data());
        attributes[i].size = static_cast<int>(f.attributes[i].value.size());
    }
    header.num_custom_attributes = static_cast<int>(attributes.size());
    header.custom_attributes = attributes.empty() ? nullptr : attributes.data();

    std::vector<std::vector<std::vector<unsigned char>>> storage;  // [tile or image][channel]
    std::vector<std::vector<unsigned char*>> pointers;
    const auto add_planes = [&](int x0, int y0, int w, int h, int stride, int shift) {
        std::vector<std::vector<unsigned char>> planes;
        for (const FixtureChannel& channel : f.channels) {
            planes.push_back(cut(channel, f.width, x0, y0, w, h, stride, shift));
        }
        // The planes move into storage before their addresses are taken, so the pointers refer to
        // the copies that outlive this lambda. Growing the outer vectors later does not move the
        // inner buffers.
        storage.push_back(std::move(planes));
        std::vector<unsigned char*> list;
        for (auto& plane : storage.back()) {
            list.push_back(plane.data());
        }
        pointers.push_back(std::move(list));
        return pointers.back().data();
    };
    storage.reserve(64);
    pointers.reserve(64);

    std::vector<EXRImage> levels;
    std::vector<std::vector<EXRTile>> tiles;
    levels.reserve(16);
    tiles.reserve(16);
    if (f.tile_size > 0) {
        header.tiled = 1;
        header.data_window = {0, 0, f.width - 1, f.height - 1};
        header.display_window = header.data_window;
        header.tile_size_x = f.tile_size;
        header.tile_size_y = f.tile_size;
        header.tile_level_mode = f.mipmaps ? TINYEXR_TILE_MIPMAP_LEVELS : TINYEXR_TILE_ONE_LEVEL;
        header.tile_rounding_mode = TINYEXR_TILE_ROUND_DOWN;
        int w = f.width;
        int h = f.height;
        for (int level = 0;; ++level) {
            std::vector<EXRTile> level_tiles;
            // Rounds up: a width of 9 with tiles of 4 gives (9 + 3) / 4 = 3 columns.
            const int nx = (w + f.tile_size - 1) / f.tile_size;
            const int ny = (h + f.tile_size - 1) / f.tile_size;
            for (int ty = 0; ty < ny; ++ty) {
                for (int tx = 0; tx < nx; ++tx) {
                    EXRTile tile{};
                    // Tile offsets count tiles, not pixels.
                    tile.offset_x = tx;
                    tile.offset_y = ty;
                    tile.level_x = level;
                    tile.level_y = level;
                    // The last column keeps only what is left: 9 - 2 × 4 = 1 pixel.
                    tile.width = std::min(f.tile_size, w - tx * f.tile_size);
                    tile.height = std::min(f.tile_size, h - ty * f.tile_size);
                    // The stride stays at the full tile size, even for a narrower edge tile.
                    tile.images = add_planes(tx * f.tile_size, ty * f.tile_size, tile.width, tile.height, f.tile_size, level);
                    level_tiles.push_back(tile);
                }
            }
            tiles.push_back(std::move(level_tiles));
            EXRImage image;
            InitEXRImage(&image);
            image.width = w;
            image.height = h;
            image.num_channels = n;
            image.level_x = level;
            image.level_y = level;
            image.tiles = tiles.back().data();
            image.num_tiles = static_cast<int>(tiles.back().size());
            levels.push_back(image);
            // The chain ends at 1 × 1. Halving rounds down, as the header's rounding mode says,
            // and never below 1: 9 × 7, 4 × 3, 2 × 1, 1 × 1.
            if (!f.mipmaps || (w == 1 && h == 1)) {
                break;
            }
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        // Levels are linked after the last one is added, because a growing vector could move its
        // elements and leave these pointers stale. The last level keeps the null link it was
        // initialised with.
        for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
            levels[i].next_level = &levels[i + 1];
        }
    } else {
        EXRImage image;
        InitEXRImage(&image);
        image.width = f.width;
        image.height = f.height;
        image.num_channels = n;
        image.images = add_planes(0, 0, f.width, f.height, f.width, 0);
        levels.push_back(image);
    }

    unsigned char* memory = nullptr;
    const char* error = nullptr;
    const std::size_t size = SaveEXRImageToMemory(&levels[0], &header, &memory, &error);
    if (size == 0) {
        // The text is copied before the library's message is freed.
        const std::string message = error ? error : "unknown";
        FreeEXRErrorMessage(error);
        throw std::runtime_error("fixture writer failed: " + message);
    }
    // tinyexr allocates the output with malloc, so it is copied into the vector and then released
    // with free.
    std::vector<std::uint8_t> bytes(memory, memory + size);
    std::free(memory);
    return bytes;
}

// Fills `values` and leaves `uints` empty, so it does not suit the UINT type. The count must equal
// width × height.
inline FixtureChannel constant_channel(std::string name, int type, int count, float value) {
    return {std::move(name), type, std::vector<float>(static_cast<std::size_t>(count), value), {}};
}

}  // namespace velmor::exr::testing

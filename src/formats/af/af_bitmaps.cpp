/*
 * Turns the tiled channel planes of an Affinity raster into an 8-bit RGBA image or a grey mask. A
 * plane is a grid of tiles, 256 bytes wide and 256 rows high, whose status codes say whether a
 * tile is constant, stored in a stream or taken from a base plane. decode_bitmap first decodes the
 * planes without a base; if a tile asks for one, it builds base planes from the embedded original
 * or a half-size preview and decodes again over them. The finished planes are then converted pixel
 * by pixel according to the format. Stored tiles and most conversions run in parallel, which
 * relies on the workers writing to separate parts of the output.
 */
#include <cmath>
#include <cstring>

#include "core/color/icc_transform.h"
#include "core/process/parallel_rows.h"
#include "formats/af/af_reader_p.h"
#include "formats/decoded_pixel_limit.h"

namespace velmor::af {

namespace detail {

namespace {

// Sample layout of one stored format: the number of separate planes, bytes per sample, and whether
// the samples are floats.
struct FormatInfo {
    int planes = 0;
    int sample_size = 0;
    bool is_float = false;
};

// Formats 1 and 5 share a layout and differ only in the colour conversion at the end of
// decode_bitmap. Numbers without a case give nullopt, which stops decoding before a plane is
// allocated.
std::optional<FormatInfo> format_info(long long format) {
    switch (format) {
        case 0: return FormatInfo{4, 1, false};
        case 1: return FormatInfo{4, 2, false};
        case 2: return FormatInfo{2, 1, false};
        case 3: return FormatInfo{2, 2, false};
        case 4: return FormatInfo{5, 1, false};
        case 5: return FormatInfo{4, 2, false};
        case 6: return FormatInfo{1, 1, false};
        case 7: return FormatInfo{1, 2, false};
        case 9: return FormatInfo{4, 4, true};
        default: return std::nullopt;
    }
}

// Copies the bytes because a sample in a byte buffer cannot be assumed to be a properly typed and
// aligned float object; store_float does the same in reverse.
float load_float(const std::uint8_t* p) {
    float value = 0;
    std::memcpy(&value, p, 4);
    return value;
}

void store_float(std::uint8_t* p, float value) { std::memcpy(p, &value, 4); }

// One sample as 0..255 before rounding.
double sample_value(const ChannelPlane& plane, int sample_size, long long x, long long y) {
    // There is no bounds check here. x counts samples and y rows, and the caller must have checked
    // that the plane's stride and row count cover them.
    const std::uint8_t* p = plane.bytes.data() + std::size_t(y) * plane.stride + std::size_t(x) * sample_size;
    if (sample_size == 1) {
        return p[0];
    }
    if (sample_size == 2) {
        // Two-byte samples are stored low byte first. Dividing by 257 maps 65535 to exactly 255
        // and 32896 to 128.
        return (p[0] | (p[1] << 8)) / 257.0;
    }
    // Floats come back unscaled, so the format 9 conversion multiplies by 255 itself. NaN and
    // infinity become 0 and so cannot reach the later interpolation or rounding.
    const float value = load_float(p);
    return std::isfinite(value) ? value : 0.0;
}

// Rounds halves away from zero after narrowing to float, then limits the result to 0..255, so
// 127.5 gives 128. The value must be finite and fit a long, as the limits are applied after the
// rounding.
std::uint8_t byte_of(double value) {
    return static_cast<std::uint8_t>(std::min(255L, std::max(0L, std::lround(static_cast<float>(value)))));
}

// The two functions are inverses on 0..1. Decoding fills float base planes from an 8-bit original
// and encoding brings float planes back to 8 bits, so an untouched pixel returns to its level.
double srgb_encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
double srgb_decode(double s) { return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4); }

// One of the four fields is enough to count as tile data, even if the others are missing.
bool has_tile_fields(const AfClass& bitmap, const PlaneTags& tags) {
    return bitmap.field(tags.columns) != nullptr || bitmap.field(tags.rows) != nullptr ||
           bitmap.field(tags.blocks) != nullptr || bitmap.field(tags.status) != nullptr;
}

// Code 4 marks a tile with its own stream. A missing status field or one of another type counts as
// holding none.
bool status_holds_stored_tile(const AfClass& bitmap, const PlaneTags& tags) {
    const AfField* field = bitmap.field(tags.status);
    const auto* codes = field != nullptr ? std::get_if<std::vector<long long>>(&field->value) : nullptr;
    return codes != nullptr && std::find(codes->begin(), codes->end(), 4) != codes->end();
}

// One unit of work for the workers. Both pointers are borrowed: the plane's buffer must not be
// resized and the bitmap's block list must stay alive until the copying is done.
struct StoredTile {
    std::uint8_t* tile = nullptr;  // first byte of the tile in its plane
    const AfClass* block = nullptr;
};

// A stream of 65536 bytes fills the tile; a smaller one is a patch placed by
// the block's Rect. Anything unusable leaves the tile zero.
void copy_stored_tile(std::span<const std::uint8_t> file, const Container& container, const StoredTile& job,
                      std::size_t stride) {
    const AfField* data = job.block->field(tag("Data"));
    const auto* embedded = data != nullptr ? std::get_if<AfEmbedded>(&data->value) : nullptr;
    if (embedded == nullptr) {
        return;
    }
    const auto stream = container.streams.find(embedded->stream_name);
    if (stream == container.streams.end()) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        // A failed extraction is caught here, so one bad stream costs its tile and does not end
        // the decoding of the others.
        bytes = extract_stream(file, stream->second, embedded->stream_name, nullptr);
    } catch (const std::exception& error) {
        if (trace_enabled()) {
            trace("[af]   tile '%s': %s\n", embedded->stream_name.c_str(), error.what());
        }
        return;
    }
    std::uint8_t* tile = job.tile;
    // 65536 bytes are 256 rows of 256 bytes without gaps. The rows are copied one at a time
    // because in the plane they lie a full stride apart.
    if (bytes.size() == 65536) {
        for (int r = 0; r < 256; ++r) {
            std::memcpy(tile + std::size_t(r) * stride, bytes.data() + std::size_t(r) * 256, 256);
        }
        return;
    }
    const std::vector<double> rect = job.block->vec_field(tag("Rect"));
    if (rect.size() != 4) {
        return;
    }
    long long v[4];
    for (int i = 0; i < 4; ++i) {
        // Converting a non-finite or huge double to an integer is undefined, so such entries
        // become -1, which the range test below rejects. The 1e9 limit also keeps the products
        // below within 64 bits.
        v[i] = std::isfinite(rect[i]) && std::fabs(rect[i]) < 1e9 ? static_cast<long long>(rect[i]) : -1;
    }
    long long x0 = v[0], y0 = v[1], pw = v[2], ph = v[3];
    // The rectangle may hold two corners or a corner and a size, and the stream length decides.
    // For 16, 32, 80, 64 a stream of 2048 bytes matches corners, 64 × 32, while 5120 bytes match
    // the size 80 × 64.
    if (v[0] < v[2] && v[1] < v[3] && (v[2] - v[0]) * (v[3] - v[1]) == static_cast<long long>(bytes.size())) {
        pw = v[2] - v[0];
        ph = v[3] - v[1];
    }
    // Horizontal values count bytes, not pixels. The patch must lie within the 256 × 256 tile and
    // match the stream length exactly, which keeps the copy inside both buffers and away from
    // tiles other workers are writing.
    if (x0 >= 0 && y0 >= 0 && pw >= 1 && ph >= 1 && x0 + pw <= 256 && y0 + ph <= 256 &&
        pw * ph == static_cast<long long>(bytes.size())) {
        for (long long r = 0; r < ph; ++r) {
            std::memcpy(tile + std::size_t(y0 + r) * stride + std::size_t(x0), bytes.data() + std::size_t(r * pw),
                        std::size_t(pw));
        }
    }
}

}  // namespace

// n is the plane number counted from 1. It must be a single digit, since the tags have four
// characters.
PlaneTags base_plane_tags(int n) {
    const std::string digit = std::to_string(n);
    return {tag_of("TWi" + digit), tag_of("THi" + digit), tag_of("Idx" + digit), tag_of("Sta" + digit)};
}

// The same four fields for the half-size preview. The tag is put together from bytes because its
// third byte is the number 1, not a printable character: the column tag of plane 2 is 0x4D570132.
PlaneTags preview_plane_tags(int n) {
    const auto make = [n](char letter) {
        return (std::uint32_t{'M'} << 24) | (std::uint32_t(static_cast<unsigned char>(letter)) << 16) | (1u << 8) |
               std::uint32_t('0' + n);
    };
    return {make('W'), make('H'), make('I'), make('T')};
}

// Fills `out` from the status codes and returns 0 on success, 1 if a tile needs a base and none
// was given, 2 for an unknown code and 3 for an invalid grid, one over the budget or a base of
// another size. A missing or mistyped status field still returns 0 with a plane of zeros. On 1 the
// stride and rows of `out` are already set, and decode_bitmap sizes the base from them. `base`
// must not be the same object as `out`, which is cleared first.
int decode_channel_plane(std::span<const std::uint8_t> file, const Container& container, const AfClass& bitmap,
                         const PlaneTags& tags, int sample_size, bool is_float, long long width, long long height,
                         const ChannelPlane* base, ChannelPlane& out, std::uint64_t budget) {
    long long columns = bitmap.int_field(tags.columns, 1);
    long long rows = bitmap.int_field(tags.rows, 1);
    const AfField* status_field = bitmap.field(tags.status);
    const auto* codes = status_field != nullptr ? std::get_if<std::vector<long long>>(&status_field->value) : nullptr;
    // Without both grid fields, the grid is worked out from the image size, but accepted only if
    // the number of codes agrees. A 1000 × 700 plane of two-byte samples has 2000 bytes per row,
    // so 8 columns by 3 rows and 24 codes. Otherwise the default of one tile stands.
    if (bitmap.field(tags.columns) == nullptr && bitmap.field(tags.rows) == nullptr && codes != nullptr) {
        const long long cx = std::max<long long>(1, (width * sample_size + 255) / 256);
        const long long cy = (height + 255) / 256;
        if (static_cast<long long>(codes->size()) == cx * cy) {
            columns = cx;
            rows = cy;
        }
    }
    // Both sides are limited before they are multiplied, so the product cannot overflow, and the
    // budget is checked before the plane is allocated. It applies to one plane, not to the sum of
    // them.
    if (columns < 1 || columns > 8192 || rows < 1 || rows > 8192 || columns * rows > 1048576 ||
        static_cast<std::uint64_t>(columns * rows) * 65536 > budget) {
        return 3;
    }
    out.stride = std::size_t(columns) * 256;
    out.rows = std::size_t(rows) * 256;
    // Codes 0 and 1 have no branch below and depend on this fill, as do stored tiles that cannot
    // be read.
    out.bytes.assign(out.stride * out.rows, 0);
    if (status_field == nullptr) {
        if (trace_enabled()) {
            trace("[af]   plane tag %08x: no status field\n", tags.status);
        }
        return 0;
    }
    if (codes == nullptr) {
        if (trace_enabled()) {
            trace("[af]   plane tag %08x: status has variant index %zu\n", tags.status, status_field->value.index());
        }
        return 0;
    }
    const std::vector<AfClassPtr>* blocks = class_list(bitmap, tags.blocks);
    if (trace_enabled()) {
        const auto count = [codes](long long code) { return int(std::count(codes->begin(), codes->end(), code)); };
        trace("[af]   plane %08x: %zu codes [0]=%d [2]=%d [4]=%d [5]=%d blocks=%zu src=%d\n", tags.status,
              codes->size(), count(0), count(2), count(4), count(5),
              blocks != nullptr ? blocks->size() : std::size_t{0}, base != nullptr ? 1 : 0);
    }
    std::size_t next_block = 0;
    std::vector<StoredTile> stored;
    for (std::size_t k = 0; k < codes->size(); ++k) {
        const long long code = (*codes)[k];
        // Codes run row by row. With 8 columns, code 9 is the second tile of the second row: row
        // 256, byte 256.
        const std::size_t first_row = (k / std::size_t(columns)) * 256;
        const std::size_t first_byte = (k % std::size_t(columns)) * 256;
        // Codes beyond the grid are ignored, and the test keeps the tile pointer inside the plane.
        if (first_row >= out.rows) {
            break;
        }
        if (code > 5 || code < 0) {
            return 2;
        }
        std::uint8_t* tile = out.bytes.data() + first_row * out.stride + first_byte;
        // Fully set tiles: 1.0 for floats, 255 or 65535 for integers. Filling floats with 0xFF
        // bytes would give NaN, which sample_value reads as 0.
        if (code == 2 || code == 3) {
            for (int r = 0; r < 256; ++r) {
                std::uint8_t* line = tile + std::size_t(r) * out.stride;
                if (is_float) {
                    for (int b = 0; b < 256; b += 4) {
                        store_float(line + b, 1.0f);
                    }
                } else {
                    std::memset(line, 0xFF, 256);
                }
            }
        } else if (code == 4) {
            // The block list has entries for code 4 tiles alone, in the order of the codes. The
            // index advances even if the block is missing or null, so that later tiles keep their
            // own blocks.
            const std::size_t index = next_block++;
            const AfClass* block = blocks != nullptr && index < blocks->size() ? (*blocks)[index].get() : nullptr;
            if (block != nullptr) {
                stored.push_back(StoredTile{tile, block});
            }
        } else if (code == 5) {
            if (base == nullptr) {
                return 1;
            }
            // The same byte offset is used in both planes, so their stride and row count must
            // agree.
            if (base->stride != out.stride || base->rows != out.rows) {
                return 3;
            }
            for (int r = 0; r < 256; ++r) {
                const std::size_t offset = (first_row + r) * out.stride + first_byte;
                std::memcpy(out.bytes.data() + offset, base->bytes.data() + offset, 256);
            }
        }
    }
    // Stored tiles decode on the workers, each into its own part of the plane.
    const int tiles = static_cast<int>(stored.size());
    // Stored tiles are extracted after the loop, so a plane that returns early with 1 or 2 spends
    // no time on streams it would have to read again or discard.
    const std::uint64_t stream_budget = ScopedReadBudget::current();
    parallel_for_row_blocks(tiles, 1, row_band_count(tiles, 16, 1), [&](int begin, int end) {
        // The workers hold the streams to the reading thread's budget.
        const ScopedReadBudget held(stream_budget);
        for (int i = begin; i < end; ++i) {
            copy_stored_tile(file, container, stored[i], out.stride);
        }
    });
    return 0;
}

// Fills either the mask (formats 6 and 7) or the RGBA pixels (the others). On failure it returns
// nullopt; `reason` gets a text that continues a sentence about the layer, but stays untouched for
// an unsupported format or a size outside the limits. Both `reason` and `notices` may be null.
std::optional<DecodedBitmap> decode_bitmap(std::span<const std::uint8_t> file, const Container& container,
                                           const AfClass& bitmap, const std::string& layer_name,
                                           std::vector<std::string>* notices, std::string* reason,
                                           std::uint64_t budget) {
    const AfField* format_field = bitmap.field(tag("Frmt"));
    const auto* format_enum = format_field != nullptr ? std::get_if<AfEnum>(&format_field->value) : nullptr;
    const long long format = format_enum != nullptr ? format_enum->value : -1;
    const std::optional<FormatInfo> info = format_info(format);
    const long long width = bitmap.int_field(tag("BmpW"), 0);
    const long long height = bitmap.int_field(tag("BmpH"), 0);
    if (trace_enabled()) {
        trace("[af] raster '%s': format %lld %s %lldx%lld\n", layer_name.c_str(), format, info ? "" : "(unsupported)",
              width, height);
    }
    if (!info || width < 1 || width > 300000 || height < 1 || height > 300000) {
        return std::nullopt;
    }
    const auto give_up = [reason](const char* text) -> std::optional<DecodedBitmap> {
        if (reason != nullptr) {
            *reason = text;
        }
        return std::nullopt;
    };
    // No reader here decodes more pixels than this into one image.
    if (formats::exceeds_decoded_pixel_limit(std::uint64_t(width), std::uint64_t(height))) {
        return give_up("is too large to decode");
    }
    const int count = info->planes;
    const int ss = info->sample_size;
    std::vector<ChannelPlane> planes(count);
    std::vector<ChannelPlane> base(count);
    // True when the bitmap has the background field and no plane has tile data of its own. The
    // image then comes entirely from the original or the preview, and the first tile pass is
    // skipped.
    bool placed_only = bitmap.field(tag("Bckg")) != nullptr;
    for (int n = 1; n <= count && placed_only; ++n) {
        placed_only = !has_tile_fields(bitmap, base_plane_tags(n));
    }
    bool rebuild = placed_only;
    if (placed_only) {
        // Rounds up to whole tiles, as decode_channel_plane would: 1000 two-byte samples are 2000
        // bytes and give a stride of 2048.
        const std::uint64_t stride = (std::uint64_t(width) * ss + 255) / 256 * 256;
        const std::uint64_t rows = (std::uint64_t(height) + 255) / 256 * 256;
        const std::uint64_t tiles = stride / 256 * (rows / 256);
        if (tiles >= (std::uint64_t{1} << 48) || tiles * 65536 > budget) {
            return give_up("has an invalid tile layout");
        }
        for (ChannelPlane& plane : base) {
            plane.stride = stride;
            plane.rows = rows;
            plane.bytes.assign(stride * rows, 0);
        }
    } else {
        for (int n = 1; n <= count; ++n) {
            const int status = decode_channel_plane(file, container, bitmap, base_plane_tags(n), ss, info->is_float,
                                                    width, height, nullptr, planes[n - 1], budget);
            if (status == 2) {
                return give_up("uses an unknown tile encoding");
            }
            if (status == 3) {
                return give_up("has an invalid tile layout");
            }
            // The remaining planes are still decoded, because the base planes take their sizes
            // from them and a later plane may yet report an invalid layout.
            if (status == 1) {
                rebuild = true;
            }
        }
        if (rebuild) {
            for (int n = 0; n < count; ++n) {
                base[n].stride = planes[n].stride;
                base[n].rows = planes[n].rows;
                base[n].bytes.assign(base[n].stride * base[n].rows, 0);
            }
        }
    }
    DecodedBitmap result;
    if (rebuild) {
        std::optional<EmbeddedOriginal> original;
        // The original supplies four RGBA channels, which fits these formats alone. The others go
        // straight to the preview.
        if (format == 0 || format == 1 || format == 9) {
            original = decode_embedded_original(file, container, bitmap);
            if (original && trace_enabled() &&
                (original->pixels.width() != width || original->pixels.height() != height)) {
                trace("[af] placed original: decoded %dx%d but DyBm is %lldx%lld\n", original->pixels.width(),
                      original->pixels.height(), width, height);
            }
        }
        // The original is used at its exact size and is not rescaled; a mismatch falls back to the
        // preview.
        if (original && original->pixels.width() == width && original->pixels.height() == height) {
            const std::uint8_t* rgba = original->pixels.const_bytes().data();
            for (int n = 1; n <= count; ++n) {
                ChannelPlane& plane = base[n - 1];
                const int channel = std::min(n - 1, 3);
                for (long long y = 0; y < height; ++y) {
                    std::uint8_t* row = plane.bytes.data() + std::size_t(y) * plane.stride;
                    for (long long x = 0; x < width; ++x) {
                        const std::uint8_t v =
                            rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + channel];
                        if (ss == 1) {
                            row[x] = v;
                        } else if (ss == 2) {
                            // Multiplying by 257 repeats the byte, so 128 becomes 0x8080. Written
                            // low byte first, it reads back through sample_value as exactly 128.
                            const unsigned wide = v * 257u;
                            row[2 * x] = static_cast<std::uint8_t>(wide);
                            row[2 * x + 1] = static_cast<std::uint8_t>(wide >> 8);
                        } else {
                            const double s = v / 255.0;
                            // Float planes hold linear colour, so the three colour channels are
                            // decoded from sRGB; alpha is just scaled to 0..1.
                            store_float(row + 4 * x, static_cast<float>(n <= 3 ? srgb_decode(s) : s));
                        }
                    }
                }
            }
            bool stored = false;
            for (int n = 1; n <= count; ++n) {
                stored = stored || status_holds_stored_tile(bitmap, base_plane_tags(n));
            }
            // The original file is passed on only when no plane has a stored tile. Such tiles
            // replace pixels in the second pass, and the file would then no longer match the
            // image.
            if (!stored) {
                result.file_bytes = original->file_bytes;
                result.file_name = original->file_name;
            }
        } else {
            // Half sizes round up, so an image 5 pixels wide has a preview of 3.
            const long long hw = (width + 1) / 2;
            const long long hh = (height + 1) / 2;
            for (int n = 1; n <= count; ++n) {
                ChannelPlane half;
                const int status = decode_channel_plane(file, container, bitmap, preview_plane_tags(n), ss,
                                                        info->is_float, hw, hh, nullptr, half, budget);
                // The interpolation reads up to column hw - 1 and row hh - 1, so a preview grid
                // that does not cover them has to be refused here.
                if (status != 0 || half.stride < std::size_t(hw) * ss || half.rows < std::size_t(hh)) {
                    return give_up("references a placed original image that could not be decoded");
                }
                ChannelPlane& plane = base[n - 1];
                // The plane can be smaller than the image if its grid says so. Limiting the loops
                // prevents writes past its end; the size check after the rebuild then rejects it.
                const std::size_t target_rows = std::min<std::size_t>(plane.rows, std::size_t(height));
                const std::size_t target_columns = std::min<std::size_t>(plane.stride / ss, std::size_t(width));
                for (std::size_t y = 0; y < target_rows; ++y) {
                    // Maps pixel centres to the half-size grid. Pixel 3 falls on 1.25, so it mixes
                    // 75% of sample 1 with 25% of sample 2; pixel 0 falls on -0.25 and is clamped
                    // to the edge. The second neighbour is clamped the same way at the far side.
                    const double sy = std::clamp((y + 0.5) * 0.5 - 0.5, 0.0, double(hh - 1));
                    const long long y0 = static_cast<long long>(sy);
                    const double fy = sy - y0;
                    const long long y1 = std::min(y0 + 1, hh - 1);
                    for (std::size_t x = 0; x < target_columns; ++x) {
                        const double sx = std::clamp((x + 0.5) * 0.5 - 0.5, 0.0, double(hw - 1));
                        const long long x0 = static_cast<long long>(sx);
                        const double fx = sx - x0;
                        const long long x1 = std::min(x0 + 1, hw - 1);
                        const double value =
                            (1 - fy) *
                                ((1 - fx) * sample_value(half, ss, x0, y0) + fx * sample_value(half, ss, x1, y0)) +
                            fy * ((1 - fx) * sample_value(half, ss, x0, y1) + fx * sample_value(half, ss, x1, y1));
                        std::uint8_t* p = plane.bytes.data() + y * plane.stride + x * ss;
                        if (ss == 4) {
                            store_float(p, static_cast<float>(value));
                        } else if (ss == 2) {
                            // sample_value scaled two-byte samples down to 0..255, so the factor
                            // 257 restores the 16-bit range.
                            const long wide = std::lroundf(static_cast<float>(std::clamp(value, 0.0, 255.0) * 257));
                            p[0] = static_cast<std::uint8_t>(wide);
                            p[1] = static_cast<std::uint8_t>(wide >> 8);
                        } else {
                            p[0] = static_cast<std::uint8_t>(
                                std::lroundf(static_cast<float>(std::clamp(value, 0.0, 255.0))));
                        }
                    }
                }
            }
            if (notices != nullptr) {
                notices->push_back("Layer '" + layer_name +
                                   "': its placed original image could not be decoded; imported at half resolution "
                                   "from the stored preview");
            }
        }
        // There are no tiles to lay over the base, so the base planes become the result.
        if (placed_only) {
            planes = std::move(base);
        } else {
            // Second pass, now with a base: code 5 tiles copy from it and the others are decoded
            // afresh, since each call clears its plane. Code 1 cannot be the result any more, so a
            // nonzero status is final.
            for (int n = 1; n <= count; ++n) {
                if (decode_channel_plane(file, container, bitmap, base_plane_tags(n), ss, info->is_float, width, height,
                                         &base[n - 1], planes[n - 1], budget) != 0) {
                    return give_up("has an invalid tile layout");
                }
            }
        }
    }
    // The conversions below index the planes without checks of their own and depend on this test.
    for (const ChannelPlane& plane : planes) {
        if (plane.stride < std::size_t(width) * ss || plane.rows < std::size_t(height)) {
            return give_up("has an invalid tile layout");
        }
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const auto at = [&](int plane, int x, int y) { return sample_value(planes[plane], ss, x, y); };
    if (format == 6 || format == 7) {
        result.mask = PixelBuffer(w, h, PixelFormat::gray8());
        std::uint8_t* out = result.mask.mutable_bytes().data();
        // Each row goes to its own part of the buffer, so the bands need no locking.
        parallel_for_row_bands(h, 16, 64, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                for (int x = 0; x < w; ++x) {
                    out[std::size_t(y) * w + x] = byte_of(at(0, x, y));
                }
            }
        });
        return result;
    }
    result.pixels = PixelBuffer(w, h, PixelFormat::rgba8());
    std::uint8_t* out = result.pixels.mutable_bytes().data();
    if (format == 5) {
        std::optional<LabToRgbTransform> lab = LabToRgbTransform::create();
        if (!lab) {
            return give_up("could not build the Lab color transform");
        }
        // The row buffers are shared by the whole loop, so this conversion runs on one thread.
        std::vector<std::uint16_t> triples(std::size_t(w) * 3);
        std::vector<std::uint8_t> rgb(std::size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const std::uint8_t* p =
                        planes[c].bytes.data() + std::size_t(y) * planes[c].stride + std::size_t(x) * 2;
                    // The transform takes the full 16-bit values, so they are put together here
                    // instead of going through sample_value, which would scale them to 0..255.
                    triples[std::size_t(x) * 3 + c] = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
                }
            }
            lab->convert(triples.data(), rgb.data(), std::size_t(w));
            std::uint8_t* row = out + std::size_t(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                std::memcpy(row + 4 * x, rgb.data() + 3 * x, 3);
                row[4 * x + 3] = byte_of(at(3, x, y));
            }
        }
        return result;
    }
    if (format == 4) {
        std::optional<CmykToRgbTransform> transform;
        if (const AfClassPtr profile = bitmap.child_class(tag("Prof"))) {
            if (const AfClassPtr cmyk = profile->child_class(tag("CMYP"))) {
                const AfField* data = cmyk->field(tag("Data"));
                const auto* bytes = data != nullptr ? std::get_if<std::vector<std::uint8_t>>(&data->value) : nullptr;
                if (bytes != nullptr && !bytes->empty()) {
                    // A profile that yields no transform is treated like a missing one, and
                    // cmyk_without_profile then tells the caller that the simple formula was used.
                    transform = CmykToRgbTransform::from_icc_profile(*bytes);
                }
            }
        }
        result.cmyk_without_profile = !transform;
        std::vector<std::uint8_t> inks(std::size_t(w) * 4);
        std::vector<std::uint8_t> rgb(std::size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = out + std::size_t(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                const double c = at(0, x, y), m = at(1, x, y), ye = at(2, x, y), k = at(3, x, y);
                if (transform) {
                    // In the planes 255 is full ink, as the formula below shows, while the
                    // transform is given the inverted value: 51 becomes 204.
                    inks[4 * x] = static_cast<std::uint8_t>(255 - byte_of(c));
                    inks[4 * x + 1] = static_cast<std::uint8_t>(255 - byte_of(m));
                    inks[4 * x + 2] = static_cast<std::uint8_t>(255 - byte_of(ye));
                    inks[4 * x + 3] = static_cast<std::uint8_t>(255 - byte_of(k));
                } else {
                    // Each colour is the paper left by its ink times the paper left by black. With
                    // cyan and black both at 51, red is 0.8 × 0.8 × 255 = 163.2 and gives 163.
                    const double white = 1 - byte_of(k) / 255.0;
                    row[4 * x] = byte_of((1 - byte_of(c) / 255.0) * white * 255);
                    row[4 * x + 1] = byte_of((1 - byte_of(m) / 255.0) * white * 255);
                    row[4 * x + 2] = byte_of((1 - byte_of(ye) / 255.0) * white * 255);
                }
                // Alpha is the fifth plane. It can be written before the transform runs because
                // the copy afterwards replaces just the three colour bytes.
                row[4 * x + 3] = byte_of(at(4, x, y));
            }
            if (transform) {
                transform->convert(inks.data(), rgb.data(), std::size_t(w));
                for (int x = 0; x < w; ++x) {
                    std::memcpy(row + 4 * x, rgb.data() + 3 * x, 3);
                }
            }
        }
        return result;
    }
    parallel_for_row_bands(h, 16, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint8_t* row = out + std::size_t(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = row + 4 * x;
                // Two-plane formats hold grey and alpha, so the grey value is repeated in the
                // three colour channels.
                if (format == 2 || format == 3) {
                    p[0] = p[1] = p[2] = byte_of(at(0, x, y));
                    p[3] = byte_of(at(1, x, y));
                } else if (format == 9) {
                    for (int c = 0; c < 3; ++c) {
                        // Linear values outside 0..1 are cut off before encoding, so brighter
                        // highlights end at 255. Alpha below is scaled without the curve.
                        p[c] = byte_of(std::clamp(srgb_encode(std::clamp(at(c, x, y), 0.0, 1.0)) * 255, 0.0, 255.0));
                    }
                    p[3] = byte_of(std::clamp(at(3, x, y) * 255, 0.0, 255.0));
                } else {
                    // Formats 0 and 1 store their planes in RGBA order already and need nothing
                    // but the reduction to 8 bits.
                    for (int c = 0; c < 4; ++c) {
                        p[c] = byte_of(at(c, x, y));
                    }
                }
            }
        }
    });
    return result;
}

}  // namespace detail

}  // namespace velmor::af

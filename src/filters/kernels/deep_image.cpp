/*
 * Moves pixels between a PixelBuffer and the floating-point working image, and mixes a filtered
 * image with its unfiltered copy. Loading picks the domain from the buffer's depth, and storing
 * converts back by the domain kept in the image. Loading, copying and storing split the work into
 * row bands that write separate rows, so the bands need no locking.
 */
#include "filters/kernels/deep_image.h"

#include "core/process/memory_pages.h"
#include "filters/filter_row_bands_p.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velmor {

DeepImage load_deep_image(const PixelBuffer& buffer) {
    DeepImage image;
    image.width = buffer.width();
    image.height = buffer.height();
    image.domain = deep_domain_for(buffer.format().depth);
    const std::size_t row_values = static_cast<std::size_t>(image.width) * 4;
    const std::size_t values = row_values * static_cast<std::size_t>(image.height);
    // The order matters: reserve gives data() real storage whose pages can be taken, and the
    // resize then stays within that capacity, so it neither reallocates nor loses those pages.
    image.samples.reserve(values);
    take_pages_now(image.samples.data(), values * sizeof(float));
    image.samples.resize(values);
    filter_detail::for_row_bands(image.height, static_cast<std::int64_t>(row_values), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // Row y owns the values from y × row_values on: at width 3, row 2 covers values 24 to
            // 35.
            load_rgba_row(buffer, y, 0, image.width, image.domain,
                          std::span<float>(image.samples.data() + static_cast<std::size_t>(y) * row_values, row_values));
        }
    });
    // Row loads repeat a lone gray channel into alpha; a buffer without alpha is opaque.
    if (buffer.format().channel_count == 1) {
        for (std::size_t i = 3; i < image.samples.size(); i += 4) {
            image.samples[i] = 255.0f;
        }
    }
    return image;
}

DeepImage copy_deep_image(const DeepImage& image) {
    DeepImage copy;
    copy.width = image.width;
    copy.height = image.height;
    copy.domain = image.domain;
    const std::size_t values = image.samples.size();
    copy.samples.reserve(values);
    take_pages_now(copy.samples.data(), values * sizeof(float));
    copy.samples.resize(values);
    // Rows of the image, or one piece when the sizes disagree.
    const bool rows = image.width > 0 && image.height > 0 &&
                      values == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    // When the sizes disagree, a single band carries all values, so the copy has exactly as many
    // samples as its source, whatever width and height say.
    const std::size_t row_values = rows ? values / static_cast<std::size_t>(image.height) : values;
    filter_detail::for_row_bands(rows ? image.height : 1, static_cast<std::int64_t>(row_values),
                                 [&](int begin, int end) {
                                     std::copy(image.samples.begin() + static_cast<std::ptrdiff_t>(begin * row_values),
                                               image.samples.begin() + static_cast<std::ptrdiff_t>(end * row_values),
                                               copy.samples.begin() + static_cast<std::ptrdiff_t>(begin * row_values));
                                 });
    return copy;
}

void store_deep_image(PixelBuffer& buffer, const DeepImage& image) {
    // Checked before anything is written; the sample count is compared too, since the loop below
    // reads width × 4 values for every row.
    if (buffer.width() != image.width || buffer.height() != image.height ||
        image.samples.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        return;
    }
    const bool opaque = buffer.format().channel_count <= 3;
    const float brightest = image.domain == DeepDomain::linear ? FLT_MAX : 255.0f;
    const std::size_t row_values = static_cast<std::size_t>(image.width) * 4;
    // Private before the bands, so that no band copies shared storage.
    if (image.width > 0 && image.height > 0) {
        (void)buffer.mutable_bytes();
    }
    filter_detail::for_row_bands(image.height, static_cast<std::int64_t>(row_values), [&](int begin, int end) {
        // One scratch row per band: the image is const and must stay unchanged, and bands must not
        // share the row.
        std::vector<float> row(row_values);
        for (int y = begin; y < end; ++y) {
            const float* from = image.samples.data() + static_cast<std::size_t>(y) * row_values;
            for (std::size_t i = 0; i < row_values; ++i) {
                const float v = from[i];
                // Light past every limit stays the brightest value, not black.
                row[i] = std::isnan(v) || v < 0.0f ? 0.0f : std::isinf(v) ? brightest : v;
            }
            if (opaque) {
                // Overrides whatever alpha the filter computed, because such a buffer cannot keep
                // it.
                for (std::size_t i = 3; i < row_values; i += 4) {
                    row[i] = 255.0f;
                }
            }
            store_rgba_row(buffer, y, 0, image.width, image.domain, row);
        }
    });
}

void deep_blend_with_original(DeepImage& result, const DeepImage& unfiltered, int amount) {
    if (amount >= 100 || result.samples.size() != unfiltered.samples.size() || result.width != unfiltered.width ||
        result.height != unfiltered.height) {
        return;
    }
    // Takes the whole copy, alpha included. The address check skips copying an image onto itself.
    if (amount <= 0) {
        if (&result != &unfiltered) {
            result.samples = unfiltered.samples;
        }
        return;
    }
    // At amount 25, a filtered 200 over an unfiltered 100 gives 200 · 0.25 + 100 · 0.75 = 125.
    const float t = static_cast<float>(amount) / 100.0f;
    const float u = 1.0f - t;
    float* r = result.samples.data();
    const float* o = unfiltered.samples.data();
    for (std::size_t i = 0; i < result.samples.size(); i += 4) {
        r[i] = r[i] * t + o[i] * u;
        r[i + 1] = r[i + 1] * t + o[i + 1] * u;
        r[i + 2] = r[i + 2] * t + o[i + 2] * u;
        // Alpha is not mixed, so a filter that changed alpha shows that change only at 100 percent
        // or more.
        r[i + 3] = o[i + 3];
    }
}

}  // namespace velmor

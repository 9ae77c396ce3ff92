// Rows filtered by the format's own definitions of its five filters come
// back as they were through both kernels, for every pixel size the plain
// reader takes, on the first row (no row above) and on later ones.

#include "formats/png/png_unfilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace velmor::png {
namespace {

using Bytes = std::vector<std::uint8_t>;

int predictor(int filter, int a, int b, int c) {
    switch (filter) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return (a + b) / 2;
    case 4: {
        const int p = a + b - c;
        const int pa = std::abs(p - a);
        const int pb = std::abs(p - b);
        const int pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
    }
    default:
        return 0;
    }
}

// The filtered form of `row` under `filter`, with `above` the row before (empty for the first).
Bytes filtered(int filter, std::size_t n, const Bytes& above, const Bytes& row) {
    Bytes out(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= n ? row[i - n] : 0;
        const int b = above.empty() ? 0 : above[i];
        const int c = i >= n && !above.empty() ? above[i - n] : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - predictor(filter, a, b, c));
    }
    return out;
}

TEST(PngUnfilter, FilteredRowsComeBackThroughBothKernels) {
    std::mt19937 random(11);
    for (const std::size_t n : {3U, 4U, 6U, 8U}) {
        for (const std::size_t pixels : {1U, 2U, 7U, 33U}) {
            const std::size_t bytes = n * pixels;
            Bytes above(bytes);
            Bytes row(bytes);
            for (std::size_t i = 0; i < bytes; ++i) {
                // Extremes as well as noise, so that every Paeth choice and every wrap is taken.
                above[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 255 : random());
                row[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : random());
            }
            for (int filter = 0; filter <= 4; ++filter) {
                for (const bool first_row : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "pixel bytes " << n << ", " << pixels << " pixels, filter "
                                                    << filter << (first_row ? ", first row" : ""));
                    const Bytes in = filtered(filter, n, first_row ? Bytes() : above, row);
                    const std::uint8_t* up = first_row ? nullptr : above.data();
                    Bytes fast(bytes, 0xEE);
                    Bytes reference(bytes, 0xEE);
                    ASSERT_TRUE(unfilter_row(static_cast<std::uint8_t>(filter), n, up, in.data(), fast.data(), bytes));
                    ASSERT_TRUE(unfilter_row_scalar(static_cast<std::uint8_t>(filter), n, up, in.data(),
                                                    reference.data(), bytes));
                    EXPECT_EQ(reference, row);
                    EXPECT_EQ(fast, row);
                }
            }
        }
    }
}

TEST(PngUnfilter, AnUnknownFilterTypeIsRefused) {
    const Bytes in(12, 1);
    Bytes out(12);
    for (const std::uint8_t filter : {5, 0x80, 0xFF}) {
        EXPECT_FALSE(unfilter_row(filter, 3, nullptr, in.data(), out.data(), in.size()));
        EXPECT_FALSE(unfilter_row_scalar(filter, 3, in.data(), in.data(), out.data(), in.size()));
    }
}

}  // namespace
}  // namespace velmor::png

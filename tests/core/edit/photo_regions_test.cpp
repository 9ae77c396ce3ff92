// Finding photos on a scan: rejected input, the analysis size, the smallest
// photo edge, what is dropped, cancelling, every depth; scans composed by
// ImageMagick with turned and distorted prints; and the reading order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/edit/photo_regions.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

// A white bed of that size with dark grey where `inside` says so.
[[nodiscard]] PixelBuffer scene(int width, int height, PixelFormat format, const std::function<bool(int, int)>& inside) {
    PixelBuffer image(width, height, format);
    const int channels = format.channel_count;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool photo = inside(x, y);
            // Print levels run from 60 to 79, a faint texture that stays far from the bed's 255.
            // It depends only on x and y, so the same scene in another format holds the same
            // picture.
            const double level = photo ? 60.0 + (x * 7 + y * 3) % 20 : 255.0;
            std::uint8_t* p = image.pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                const double v = c == 3 ? 255.0 : level;
                if (format.depth == BitDepth::u8) {
                    p[c] = static_cast<std::uint8_t>(v);
                } else if (format.depth == BitDepth::u16) {
                    // Each depth spans its own full range: 255 * 257 = 65535 for 16 bits, and 255
                    // / 255 = 1.0 for float. A bed below full white would change what the detector
                    // sees.
                    reinterpret_cast<std::uint16_t*>(p)[c] = static_cast<std::uint16_t>(v * 257);
                } else {
                    reinterpret_cast<float*>(p)[c] = static_cast<float>(v / 255.0);
                }
            }
        }
    }
    return image;
}

[[nodiscard]] std::function<bool(int, int)> square(int x0, int y0, int side) {
    // The captures are copies because the returned function outlives this call. The far edges are
    // exclusive, so the square is exactly `side` pixels wide.
    return [=](int x, int y) { return x >= x0 && x < x0 + side && y >= y0 && y < y0 + side; };
}

TEST(PhotoDetection, RejectedInputGivesTheEmptyResult) {
    // The 3 x 100 image is one pixel under the smallest accepted side; the 4 x 4 bed in the next
    // test is still analysed. The last two cases are refused for their channels, not their size.
    const std::vector<std::pair<const char*, PixelBuffer>> cases{
        {"3 x 100", PixelBuffer(3, 100, PixelFormat::rgb8())},
        {"empty", PixelBuffer()},
        {"gray and alpha", PixelBuffer(50, 50, PixelFormat{ColorMode::gray, BitDepth::u8, 2})},
        {"CMYK", PixelBuffer(50, 50, PixelFormat{ColorMode::cmyk, BitDepth::u8, 4})},
    };
    for (const auto& [name, image] : cases) {
        const PhotoDetectResult result = detect_photo_regions(image, {}, {});
        EXPECT_TRUE(result.regions.empty()) << name;
        // A size of 0 tells a refused image from a bare bed, which also has no regions but reports
        // the size it was analysed at.
        EXPECT_EQ(result.analysis_width, 0) << name;
        EXPECT_EQ(result.analysis_height, 0) << name;
    }
}

TEST(PhotoDetection, ABareBedIsAnalysedAtAtMost1024APixelSide) {
    struct Case {
        int width, height, analysis_width, analysis_height;
    };
    // The reduction is by a whole factor, the smallest that brings the longer side to 1024 or
    // less: 4000 / 3 would still be 1333, so 4 is used and gives 1000 x 750. 2048 needs 2, and
    // 1024 stays as it is.
    for (const Case& c : {Case{4000, 3000, 1000, 750}, Case{2048, 1000, 1024, 500}, Case{1024, 700, 1024, 700},
                          Case{4, 4, 4, 4}}) {
        const PixelBuffer bed = scene(c.width, c.height, PixelFormat::gray8(), [](int, int) { return false; });
        const PhotoDetectResult result = detect_photo_regions(bed, {}, {});
        EXPECT_TRUE(result.regions.empty()) << c.width;
        EXPECT_EQ(result.analysis_width, c.analysis_width) << c.width;
        EXPECT_EQ(result.analysis_height, c.analysis_height) << c.width;
    }
}

TEST(PhotoDetection, TheSmallestPhotoEdge) {
    struct Case {
        const char* name;
        int width, height;
        double resolution;
        int side;
        bool found;
    };
    const std::vector<Case> cases{
        {"300 ppi: half an inch is 150 px", 1000, 800, 300, 140, false},
        {"300 ppi, above it", 1000, 800, 300, 160, true},
        {"4000 x 3000 without resolution: 60 px", 4000, 3000, 0, 56, false},
        {"4000 x 3000, above it", 4000, 3000, 0, 64, true},
        {"1200 x 900: the 24 px floor", 1200, 900, 0, 20, false},
        {"1200 x 900, above the floor", 1200, 900, 0, 28, true},
        {"NaN resolution counts as the floor", 1200, 900, std::nan(""), 28, true},
    };
    for (const Case& c : cases) {
        // Position and side divide evenly by the reduction, 4 for the 4000 wide scans and 2 for
        // the 1200 wide ones. The square's edges therefore fall between reduced pixels, and only
        // its size decides whether it is found.
        const PixelBuffer image = scene(c.width, c.height, PixelFormat::gray8(), square(400, 300, c.side));
        const PhotoDetectResult result = detect_photo_regions(image, {50, c.resolution}, {});
        ASSERT_EQ(result.regions.size(), c.found ? 1U : 0U) << c.name;
    }
}

TEST(PhotoDetection, AnUprightPrintIsFoundInFullImagePixels) {
    // 2000 x 1200 reduces by 2; the print lies on even pixels.
    const PixelBuffer image = scene(2000, 1200, PixelFormat::rgb8(), [](int x, int y) {
        return x >= 300 && x < 900 && y >= 200 && y < 600;
    });
    const PhotoDetectResult result = detect_photo_regions(image, {}, {});
    ASSERT_EQ(result.regions.size(), 1U);
    const PhotoRegion& region = result.regions[0];
    // The analysis runs at 1000 x 600, where the print spans x 150 to 450 and y 100 to 300.
    // Doubling gives these exact values because the edges fall on even pixels; odd ones would
    // blend print and bed in the reduced image.
    EXPECT_EQ(region.bounds, (Rect{300, 200, 600, 400}));
    EXPECT_EQ(region.angle, 0.0);
    const std::array<PhotoPoint, 4> expected{PhotoPoint{300, 200}, PhotoPoint{900, 200}, PhotoPoint{900, 600},
                                             PhotoPoint{300, 600}};
    EXPECT_EQ(region.corners, expected);
    EXPECT_TRUE(region.has_quad);
    for (std::size_t i = 0; i < 4; ++i) {
        // The quad gets a pixel of slack where the rectangle's corners must match exactly, so do
        // not expect the two to be identical even for an upright print.
        EXPECT_NEAR(region.quad[i].x, expected[i].x, 1.0);
        EXPECT_NEAR(region.quad[i].y, expected[i].y, 1.0);
    }
    EXPECT_FALSE(region.user_edited);
}

TEST(PhotoDetection, WhatIsDropped) {
    struct Case {
        const char* name;
        std::function<bool(int, int)> inside;
        bool found;
    };
    // The first print is 394 of 400 columns wide and is taken for the whole bed; at 376 of 400 it
    // counts as a photo. The L fills 3900 of the 40000 pixels in its box, under 10 %, and is
    // dropped. The frame has only 7600 dark pixels, 19 %, but it closes round its middle and is
    // kept.
    const std::vector<Case> cases{
        {"a print across 98.5 % of the bed", [](int x, int y) { return x >= 3 && x < 397 && y >= 3 && y < 297; }, false},
        {"a print across 94 % of it", [](int x, int y) { return x >= 12 && x < 388 && y >= 9 && y < 291; }, true},
        {"an L with thin arms",
         [](int x, int y) {
             return (x >= 50 && x < 250 && y >= 50 && y < 60) || (x >= 50 && x < 60 && y >= 50 && y < 250);
         },
         false},
        {"a dark frame round bed-coloured middle stays whole",
         [](int x, int y) {
             const bool outer = x >= 50 && x < 250 && y >= 50 && y < 250;
             const bool hole = x >= 60 && x < 240 && y >= 60 && y < 240;
             return outer && !hole;
         },
         true},
    };
    for (const Case& c : cases) {
        const PixelBuffer image = scene(400, 300, PixelFormat::rgb8(), c.inside);
        EXPECT_EQ(detect_photo_regions(image, {}, {}).regions.size(), c.found ? 1U : 0U) << c.name;
    }
}

TEST(PhotoDetection, EveryDepthAndAlphaOverWhite) {
    const auto inside = [](int x, int y) { return x >= 40 && x < 140 && y >= 30 && y < 110; };
    const PhotoDetectResult reference = detect_photo_regions(scene(200, 150, PixelFormat::rgb8(), inside), {}, {});
    ASSERT_EQ(reference.regions.size(), 1U);
    for (const PixelFormat format : {PixelFormat::rgb16(), PixelFormat{ColorMode::rgb, BitDepth::f32, 4},
                                     PixelFormat::gray8(), PixelFormat::rgba8()}) {
        const PhotoDetectResult result = detect_photo_regions(scene(200, 150, format, inside), {}, {});
        ASSERT_EQ(result.regions.size(), 1U) << static_cast<int>(format.depth) << "/" << format.channel_count;
        // Exact equality is wanted: at 200 x 150 nothing is reduced, and the same levels in
        // another depth or with opaque alpha must lead to the same corners.
        EXPECT_EQ(result.regions[0].corners, reference.regions[0].corners);
    }
    // Black at alpha 0 is white over white: a bare bed.
    PixelBuffer clear = scene(200, 150, PixelFormat::rgba8(), inside);
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            std::uint8_t* p = clear.pixel(x, y);
            // The whole image is cleared, not just the print. If alpha were ignored, this would be
            // a black scan and not a white one.
            p[0] = p[1] = p[2] = p[3] = 0;
        }
    }
    EXPECT_TRUE(detect_photo_regions(clear, {}, {}).regions.empty());
}

TEST(PhotoDetection, CancellingAtAnyQueryGivesTheEmptyResult) {
    const PixelBuffer image = scene(400, 300, PixelFormat::rgb8(), square(100, 100, 80));
    int queries = 0;
    // The callback counts its calls and returns false each time, because the count is never below
    // zero. This run gives both the uncancelled result and the number of queries the loop below
    // has to cover.
    ASSERT_EQ(detect_photo_regions(image, {}, [&queries] { return ++queries < 0; }).regions.size(), 1U);
    EXPECT_EQ(queries, 5);  // four stages and one component
    for (int stop_at = 1; stop_at <= 5; ++stop_at) {
        int asked = 0;
        // The callback says stop on one query only and would say go on afterwards, so the detector
        // must obey the first true and may not ask again to confirm it.
        const PhotoDetectResult result = detect_photo_regions(image, {}, [&] { return ++asked == stop_at; });
        EXPECT_TRUE(result.regions.empty()) << stop_at;
        EXPECT_EQ(result.analysis_width, 0) << stop_at;
    }
}

TEST(PhotoDetection, SensitivityNarrowsWhatCountsAsBed) {
    // A pale print (level 215 on a 255 bed): tolerance 64 − 27 = 37 at 50
    // makes it photo; at 0 the tolerance 64 takes it into the bed.
    const PixelBuffer image = [] {
        PixelBuffer pale(300, 200, PixelFormat::gray8());
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 300; ++x) {
                *pale.pixel(x, y) = x >= 50 && x < 200 && y >= 50 && y < 150 ? 215 : 255;
            }
        }
        return pale;
    }();
    // The print is 255 - 215 = 40 levels from the bed. That is more than the tolerance of 37 at
    // sensitivity 50, so it stands out, and less than 64 at sensitivity 0, so it vanishes into the
    // bed.
    EXPECT_EQ(detect_photo_regions(image, {50, 0}, {}).regions.size(), 1U);
    EXPECT_TRUE(detect_photo_regions(image, {0, 0}, {}).regions.empty());
    EXPECT_EQ(detect_photo_regions(image, {500, 0}, {}).regions.size(), 1U);  // clamped to 100
}

TEST(PhotoDetection, RowBandsGiveTheSingleBandResult) {
    const PixelBuffer image = scene(1500, 700, PixelFormat::rgb16(), square(100, 100, 300));
    const std::vector<std::uint8_t> one = photo_detection::reduced_scan(image, 2, 750, 350, 1);
    EXPECT_EQ(photo_detection::reduced_scan(image, 2, 750, 350, 7), one);
    // A median looks at neighbouring rows as well, so a band has to read rows that belong to the
    // bands above and below it. Treating a band's border as the image's border would give
    // different bytes along the seams.
    EXPECT_EQ(photo_detection::median_filtered(one, 750, 350, 5), photo_detection::median_filtered(one, 750, 350, 1));
}

// --- scans composed by ImageMagick --------------------------------------------

struct Netpbm {
    // The zeros matter when the file cannot be opened: the reads then change nothing, the byte
    // count comes out as 0, and the caller gets an empty image whose size fails the checks in the
    // tests.
    int width = 0;
    int height = 0;
    int maxval = 0;
    std::vector<unsigned char> bytes;
};

[[nodiscard]] Netpbm read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Netpbm image;
    in >> magic >> image.width >> image.height >> image.maxval;
    // Exactly one whitespace byte separates the maximum value from the samples. Leaving it in the
    // stream would shift all samples by a byte; skipping whitespace in general could swallow
    // samples that look like blanks.
    in.get();
    const std::size_t samples = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
    image.bytes.resize(samples * (image.maxval > 255 ? 2 : 1));
    in.read(reinterpret_cast<char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
    return image;
}

[[nodiscard]] PixelBuffer to_buffer(const Netpbm& ppm) {
    const bool deep = ppm.maxval > 255;
    PixelBuffer buffer(ppm.width, ppm.height, deep ? PixelFormat::rgb16() : PixelFormat::rgb8());
    std::vector<std::uint8_t>& bytes = buffer.mutable_bytes();
    if (!deep) {
        std::copy(ppm.bytes.begin(), ppm.bytes.end(), bytes.begin());
        return buffer;
    }
    auto* samples = reinterpret_cast<std::uint16_t*>(bytes.data());
    for (std::size_t i = 0; i < ppm.bytes.size() / 2; ++i) {
        // Netpbm stores two-byte samples with the high byte first, so they are put together by
        // value and not copied: 0x12 followed by 0x34 becomes 0x1234 on a machine of either byte
        // order.
        samples[i] = static_cast<std::uint16_t>(ppm.bytes[i * 2] << 8 | ppm.bytes[i * 2 + 1]);
    }
    return buffer;
}

struct Print {
    double cx, cy, angle;  // centre and clockwise turn
};
// The ImageMagick command in composed_scan spells this size out as 360x240, so the constants and
// that text must change together; otherwise the expected corners no longer fit the scan.
constexpr double kPrintWidth = 360;
constexpr double kPrintHeight = 240;

// A 1600 x 1100 bed with noise-filled 360 x 240 prints turned about their
// centres; `extra` goes after each print's turn (a perspective distortion).
[[nodiscard]] PixelBuffer composed_scan(const test::ScratchFolder& folder, const std::vector<Print>& prints, int depth,
                                        const std::string& extra = {}) {
    std::string command = "/usr/bin/convert -size 1600x1100 xc:'rgb(214,220,206)'";
    const char* colours[] = {"rgb(150,70,40)", "rgb(40,90,140)", "rgb(70,120,60)"};
    for (std::size_t i = 0; i < prints.size(); ++i) {
        const Print& p = prints[i];
        // The top-left corner of the print before its turn, (150, 140) for a centre of (330, 260).
        // Both values are written after a minus sign in the command, so they must not be negative:
        // cx has to be at least 180 and cy at least 120.
        const int x = static_cast<int>(p.cx - kPrintWidth / 2);
        const int y = static_cast<int>(p.cy - kPrintHeight / 2);
        // Each print is built inside its own parentheses, so its noise, turn and distortion do not
        // touch the bed or earlier prints. The fixed seed, different for each print, makes the
        // noise the same on every run.
        command += " \\( -size 360x240 xc:'" + std::string(colours[i % 3]) + "' -seed " + std::to_string(i + 3) +
                   " -attenuate 0.5 +noise Uniform -alpha set -background none -extent 1600x1100-" +
                   std::to_string(x) + "-" + std::to_string(y) + " -virtual-pixel transparent -distort SRT '" +
                   std::to_string(p.cx) + "," + std::to_string(p.cy) + " 1 " + std::to_string(p.angle) + "' " +
                   (i == 0 ? extra : std::string()) + " \\) -compose over -composite";
    }
    const std::filesystem::path out = folder / ("scan" + std::to_string(depth) + ".ppm");
    command += " -alpha off -depth " + std::to_string(depth) + " " + out.string();
    // This check does not end the function. When the command fails, the test goes on with whatever
    // can be read back, and the failure message shows the full command to run by hand.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return to_buffer(read_ppm(out));
}

// The corners a print turned about its centre has, in region corner order.
[[nodiscard]] std::array<PhotoPoint, 4> print_corners(const Print& p) {
    const double t = p.angle * std::numbers::pi / 180.0;
    const double ux = std::cos(t);
    const double uy = std::sin(t);
    const double a = kPrintWidth / 2;
    const double b = kPrintHeight / 2;
    const auto at = [&](double sa, double sb) {
        // (ux, uy) is the width axis and (-uy, ux) the height axis; sa and sb pick the side of the
        // centre. For the print at (1000, 300) turned by 7 degrees, at(-1, -1) is about (836,
        // 159).
        return PhotoPoint{p.cx + sa * a * ux - sb * b * uy, p.cy + sa * a * uy + sb * b * ux};
    };
    return {at(-1, -1), at(1, -1), at(1, 1), at(-1, 1)};
}

TEST(PhotoDetection, ThreeTurnedPrintsOnAnImageMagickScan) {
    const test::ScratchFolder folder("velmor-photo-scan");
    const std::vector<Print> prints{{330, 260, 0.0}, {1000, 300, 7.0}, {700, 800, -12.0}};
    for (const int depth : {8, 16}) {
        const PixelBuffer scan = composed_scan(folder, prints, depth);
        ASSERT_EQ(scan.width(), 1600);
        const PhotoDetectResult result = detect_photo_regions(scan, {50, 0}, {});
        EXPECT_EQ(result.analysis_width, 800);
        ASSERT_EQ(result.regions.size(), 3U) << depth;
        // The centres at y = 260 and 300 are close enough to share a row, ordered by x, and the
        // one at 800 starts the next. That is the order of `prints`, so index i means the same
        // print in both lists.
        for (std::size_t i = 0; i < prints.size(); ++i) {  // already in reading order
            const PhotoRegion& region = result.regions[i];
            EXPECT_NEAR(region.angle, prints[i].angle, 0.5) << depth << " print " << i;
            const std::array<PhotoPoint, 4> expected = print_corners(prints[i]);
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_NEAR(region.corners[k].x, expected[k].x, 2.0) << depth << " print " << i << " corner " << k;
                EXPECT_NEAR(region.corners[k].y, expected[k].y, 2.0) << depth << " print " << i << " corner " << k;
            }
        }
    }
}

TEST(PhotoDetection, APrintInPerspectiveGetsItsQuadrilateral) {
    const test::ScratchFolder folder("velmor-photo-perspective");
    // The upright print at (500, 400) keeps its top edge and has its bottom edge pulled in by 30 px each side.
    const Print print{500, 400, 0.0};
    // ImageMagick reads the numbers as pairs of points, from and to. The upper corners map to
    // themselves, while (680, 520) moves to (650, 520) and (320, 520) to (350, 520).
    const std::string perspective =
        "-distort Perspective '320,280 320,280  680,280 680,280  680,520 650,520  320,520 350,520'";
    const PixelBuffer scan = composed_scan(folder, {print}, 8, perspective);
    const PhotoDetectResult result = detect_photo_regions(scan, {50, 0}, {});
    ASSERT_EQ(result.regions.size(), 1U);
    const PhotoRegion& region = result.regions[0];
    ASSERT_TRUE(region.has_quad);
    const std::array<PhotoPoint, 4> expected{PhotoPoint{320, 280}, PhotoPoint{680, 280}, PhotoPoint{650, 520},
                                             PhotoPoint{350, 520}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(region.quad[k].x, expected[k].x, 3.0) << k;
        EXPECT_NEAR(region.quad[k].y, expected[k].y, 3.0) << k;
    }
}

// --- reading order ------------------------------------------------------------

[[nodiscard]] PhotoRegion centred(double cx, double cy, int height) {
    // The corners are centred on (cx, cy) and stay 20 x 2 in size, while `height` goes only into
    // the bounds. A case can thus set the row tolerance without moving a centre.
    PhotoRegion region;
    region.corners = {PhotoPoint{cx - 10, cy - 1}, PhotoPoint{cx + 10, cy - 1}, PhotoPoint{cx + 10, cy + 1},
                      PhotoPoint{cx - 10, cy + 1}};
    region.quad = region.corners;
    region.bounds = {static_cast<int>(cx) - 10, static_cast<int>(cy) - height / 2, 20, height};
    return region;
}

TEST(PhotoReadingOrder, RowsFromTheirFirstCentreThenLeftToRight) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> regions;  // centre x, centre y, bounds height
        std::vector<int> order;                      // input positions in reading order
    };
    // The tolerance is half the median bounds height, inclusive and at least 1. With heights of
    // 100 it is 50: centres at 0 and 40 share a row, but 80 is measured from 0, not from 40, and
    // opens a new one. Heights 100, 200, 300 and 400 take the upper middle, 300, so 150 still
    // joins the row at 0 and 151 does not.
    const std::vector<Case> cases{
        {"empty", {}, {}},
        {"one", {{5, 5, 10}}, {0}},
        {"one row within half the height", {{300, 100, 100}, {100, 130, 100}}, {1, 0}},
        {"a row is measured from its first member", {{10, 80, 100}, {20, 40, 100}, {30, 0, 100}}, {1, 2, 0}},
        {"…so the third opens a new row", {{30, 0, 100}, {20, 40, 100}, {10, 80, 100}, {5, 81, 100}}, {1, 0, 3, 2}},
        {"identical centres keep their order", {{50, 50, 10}, {50, 50, 10}, {50, 50, 10}}, {0, 1, 2}},
        {"heights of 0 give tolerance 1", {{30, 0, 0}, {20, 1, 0}, {10, 2.5, 0}}, {1, 0, 2}},
        {"the upper middle height halves to 150",
         {{400, 0, 100}, {300, 150, 200}, {200, 151, 300}, {100, 0, 400}},
         {3, 1, 0, 2}},
    };
    for (const Case& c : cases) {
        std::vector<PhotoRegion> regions;
        for (const auto& [x, y, h] : c.regions) {
            regions.push_back(centred(x, y, static_cast<int>(h)));
            // The size is read after the push, so the tags start at 1, and the 1 is taken off
            // again when the order is read back. This works only as long as sorting ignores the
            // angle.
            regions.back().angle = static_cast<double>(regions.size());  // tags the input position
        }
        order_photo_regions_reading_order(regions);
        std::vector<int> order;
        for (const PhotoRegion& region : regions) {
            order.push_back(static_cast<int>(region.angle) - 1);
        }
        EXPECT_EQ(order, c.order) << c.name;
    }
}

TEST(PhotoRegions, EnclosingRectangle) {
    // Minimums are rounded down and maximums up: x from 1.5 to 4.1 becomes 1 to 5, a width of 4,
    // and y from 2 to 7.9 becomes 2 to 8, a height of 6.
    EXPECT_EQ(enclosing_photo_rect({PhotoPoint{1.5, 2.2}, PhotoPoint{4.1, 2}, PhotoPoint{4, 7.9}, PhotoPoint{1.6, 7}}),
              (Rect{1, 2, 4, 6}));
    // Four equal whole corners span nothing, yet the rectangle must still be 1 x 1 and not empty.
    EXPECT_EQ(enclosing_photo_rect({PhotoPoint{3, 3}, PhotoPoint{3, 3}, PhotoPoint{3, 3}, PhotoPoint{3, 3}}),
              (Rect{3, 3, 1, 1}));
}

}  // namespace
}  // namespace velmor

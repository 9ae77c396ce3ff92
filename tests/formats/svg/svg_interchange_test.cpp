// Our composite of an SVG file against ImageMagick's own SVG renderer: the
// same shapes, strokes, transforms and references land on the same pixels,
// up to antialiasing at edges. That renderer outlines shapes that name no
// stroke and misplaces rotated groups, so the fixture avoids both.

#include "formats/svg/svg_reader.h"

#include "formats/flatten.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace velmor::svg {
namespace {

TEST(SvgInterchange, CompositeMatchesImageMagicksRenderer) {
    const velmor::test::ScratchFolder folder("velmor-svg-interchange");
    const std::string text = R"s(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="120" height="90">
<rect width="120" height="90" fill="white" stroke="none"/>
<rect x="5" y="5" width="30" height="20" fill="#cc2020" stroke="#202080" stroke-width="3"/>
<rect x="45" y="5" width="30" height="20" rx="6" fill="green" stroke="none"/>
<circle cx="100" cy="15" r="10" fill="blue" stroke="none"/>
<ellipse cx="20" cy="45" rx="15" ry="8" fill="orange" stroke="none"/>
<polygon points="45,35 75,35 60,55" fill="purple" stroke="none"/>
<path d="M85 35 h20 a10 10 0 0 1 0 20 h-20 z" fill="teal" stroke="none"/>
<line x1="5" y1="70" x2="60" y2="70" stroke="black" stroke-width="4"/>
<g transform="translate(70 60) scale(1.5)"><rect width="25" height="10" fill="#8080ff" stroke="none"/></g>
<defs><rect id="dot" width="6" height="6" fill="brown" stroke="none"/></defs>
<use xlink:href="#dot" x="100" y="75"/>
</svg>)s";
    velmor::test::write_bytes(folder / "shapes.svg", velmor::test::Bytes(text.begin(), text.end()));
    const velmor::test::Rgba theirs = velmor::test::magick_rgba(folder / "shapes.svg");
    ASSERT_EQ(theirs.width, 120);
    ASSERT_EQ(theirs.height, 90);

    const Document document = DocumentIo::read(velmor::test::Bytes(text.begin(), text.end()), nullptr);
    const PixelBuffer ours = flatten_document_rgba8(document);
    ASSERT_EQ(ours.width(), 120);
    ASSERT_EQ(ours.height(), 90);
    // ImageMagick draws right and bottom edges a pixel further out, so a
    // pixel matches when one of our pixels next to it matches.
    const auto close = [&](int x, int y, const std::uint8_t* b) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = std::clamp(x + dx, 0, 119);
                const int py = std::clamp(y + dy, 0, 89);
                const std::uint8_t* a = ours.row(py).data() + px * 4;
                int worst = 0;
                for (int c = 0; c < 4; ++c) {
                    worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
                }
                if (worst <= 96) {
                    return true;
                }
            }
        }
        return false;
    };
    int far = 0;
    for (int y = 0; y < 90; ++y) {
        for (int x = 0; x < 120; ++x) {
            far += close(x, y, theirs.pixels.data() + (static_cast<std::size_t>(y) * 120 + x) * 4) ? 0 : 1;
        }
    }
    EXPECT_LT(far, 20);
}

}  // namespace
}  // namespace velmor::svg

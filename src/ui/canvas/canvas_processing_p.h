#pragma once

// Settings of the processing state that several canvas files read.

#include <QImage>

#include <cstdint>
#include <vector>

namespace velmor {
class Document;
}

namespace velmor::ui {

// "VELMOR_PROCESSING_OVERLAY_MIN_PIXELS" when it is an integer (below 0 as
// 0), else 8,000,000; read on every call.
[[nodiscard]] std::int64_t processing_min_pixels();
// Sleeps for "VELMOR_PROCESSING_RENDER_TEST_DELAY_MS" milliseconds when it is
// an integer above 0: a hook that slows background renders down for tests.
void sleep_for_render_test_delay();
// The whole document as RGBA8888, without the `hidden` layers.
[[nodiscard]] QImage render_whole_document(const Document& document, const std::vector<std::uint64_t>& hidden);

}  // namespace velmor::ui

#pragma once

// A document flattened at its own depth into 16-bit RGBA, and the largest
// channel difference of two such images, to compare a command's result with
// the look before it.

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/model/document.h"
#include "ui/render/document_image.h"
#include "ui/render/render_profile.h"

namespace velmor::test {

inline QImage flatten_rgba64(const Document& document) {
    const ui::ScopedDocumentDepthRender deep;
    return ui::qimage_from_document_rect(document, QRect(0, 0, document.width(), document.height()), true)
        .convertToFormat(QImage::Format_RGBA64);
}

// In 16-bit steps (257 make one 8-bit step).
inline int largest_rgba64_difference(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        const auto* ra = reinterpret_cast<const quint16*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const quint16*>(b.constScanLine(y));
        for (int i = 0; i < 4 * std::min(a.width(), b.width()); ++i) {
            largest = std::max(largest, std::abs(int(ra[i]) - int(rb[i])));
        }
    }
    return largest;
}

}  // namespace velmor::test

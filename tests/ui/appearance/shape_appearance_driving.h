#pragma once

// Driving the shape appearance editor in tests: square outlines and solid
// paints for test layers, the keys it recorded, what a layer would receive
// from it, typing into a field as a person does, and
// letting posted events run.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QString>
#include <QTest>

#include <cstddef>
#include <string>
#include <vector>

#include "core/vector/vector_content.h"
#include "core/vector/vector_path.h"
#include "ui/appearance/shape_appearance_body.h"

namespace velmor::ui::appearance_test {

// A closed square of corner anchors.
[[nodiscard]] inline PathSubpath square(double x, double y, double side) {
    const auto corner = [](double px, double py) { return PathAnchor{px, py, px, py, px, py, false}; };
    PathSubpath subpath;
    subpath.anchors = {corner(x, y), corner(x + side, y), corner(x + side, y + side), corner(x, y + side)};
    return subpath;
}

[[nodiscard]] inline VectorFill solid(RgbColor color) {
    VectorFill fill;
    fill.kind = VectorFillKind::solid;
    fill.color = color;
    return fill;
}

[[nodiscard]] inline std::vector<std::string> recorded_keys(const ShapeAppearanceBody& body) {
    std::vector<std::string> names;
    const ShapeAppearanceSettings current = body.current_settings();
    if (current.edits != nullptr) {
        for (const auto& edit : current.edits->items) {
            names.push_back(edit.key);
        }
    }
    return names;
}

// What a layer of these settings would receive from the editor.
[[nodiscard]] inline ShapeAppearanceSettings replayed_onto(const ShapeAppearanceSettings& layer,
                                                           const ShapeAppearanceBody& body) {
    return apply_shape_appearance_edits(layer, body.current_settings());
}

inline void settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Typed and committed with Enter.
inline void type_into(QAbstractSpinBox* spin, const QString& text) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
    settle();
}

}  // namespace velmor::ui::appearance_test

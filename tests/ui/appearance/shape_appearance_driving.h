#pragma once

// Driving the shape appearance editor in tests: the keys it recorded, what a
// layer would receive from it, typing into a field as a person does, and
// letting posted events run.

#include <QAbstractSpinBox>
#include <QApplication>
#include <QString>
#include <QTest>

#include <cstddef>
#include <string>
#include <vector>

#include "ui/appearance/shape_appearance_body.h"

namespace velmor::ui::appearance_test {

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

#pragma once

// A person's input to the Type tool on a real canvas: mouse drags between
// document points and key events typed into the inline text editor.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstddef>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::test {

// The inline text editor the Type tool opened on the canvas, or null.
[[nodiscard]] inline QTextEdit* inline_text_editor(ui::CanvasWidget& canvas) {
    return canvas.findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
}

// The document's top-level layers without the live text preview's layer.
[[nodiscard]] inline std::size_t layers_without_text_preview(const Document& document) {
    const auto& layers = document.layers();
    return static_cast<std::size_t>(std::count_if(layers.begin(), layers.end(), [](const Layer& layer) {
        return !layer.metadata().contains("velmor.internal.text_preview");
    }));
}

// The topmost layer that is not the live text preview's (the document must have one).
[[nodiscard]] inline const Layer& top_layer_without_text_preview(const Document& document) {
    const auto& layers = document.layers();
    return *std::find_if(layers.rbegin(), layers.rend(), [](const Layer& layer) {
        return !layer.metadata().contains("velmor.internal.text_preview");
    });
}

// Presses at one document point and releases at another at the canvas's
// current zoom; a move between them only when they differ.
inline void drag_on_canvas(ui::CanvasWidget& canvas, QPoint from, QPoint to,
                           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint a = canvas.widget_position_for_document_point(from);
    const QPoint b = canvas.widget_position_for_document_point(to);
    QTest::mousePress(&canvas, Qt::LeftButton, modifiers, a);
    if (a != b) {
        QTest::mouseMove(&canvas, b);
    }
    QTest::mouseRelease(&canvas, Qt::LeftButton, modifiers, b);
    QCoreApplication::processEvents();
}

// One key press and release carrying each character (a surrogate pair as one
// character), as a keyboard delivers text.
inline void type_characters(QWidget* target, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, units);
        i += units - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
        QCoreApplication::sendEvent(target, &release);
    }
}

inline void press_key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

}  // namespace velmor::test

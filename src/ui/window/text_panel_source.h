#pragma once

// What the text panels and the Type menu show: the open inline editor's
// selection or caret, else the first target text layer's text built at
// scale 1; nothing while a preview dialog holds the edit lock. GUI thread only.

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>

#include <array>
#include <memory>

class QTextEdit;

namespace velmor {
class Layer;
}

namespace velmor::ui {

class MainWindow;

// A pixel value v shows as v / divisor * factor points at the document's
// text resolution: the canvas zoom and display scale for an editor, 1 and
// the text transform's scale for a layer.
struct TextPanelSource {
    QTextEdit* editor = nullptr;
    const Layer* layer = nullptr;
    std::unique_ptr<QTextDocument> layer_document;
    QTextCharFormat format;
    QTextBlockFormat block;
    bool vertical = false;
    double divisor = 1.0;
    double factor = 1.0;

    [[nodiscard]] bool valid() const { return editor != nullptr || layer != nullptr; }
};

[[nodiscard]] TextPanelSource text_panel_source(const MainWindow& window);

// The fourteen character styles of the format by style index: All Caps,
// Small Caps, Superscript, Subscript, then underline to titling alternates.
[[nodiscard]] std::array<bool, 14> text_character_style_flags(const QTextCharFormat& format);

}  // namespace velmor::ui

/*
 * Works out which alignment name to show for an open text editor or for a stored text layer. Both
 * routes gather the stored name, the paragraph's direction and the text's flow, then hand them to
 * shown_paragraph_alignment_name. Vertical text leaves before that step with its stored name.
 * Nothing is written back to the editor or the layer.
 */
#include "ui/text/text_shown_alignment.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <optional>
#include <string>

#include "core/model/layer.h"
#include "ui/text/inline_text_editor_properties.h"
#include "ui/text/text_layer_metadata.h"

namespace velmor::ui {

Qt::LayoutDirection resolved_block_direction(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    // An unset property would read as left to right, so its presence is tested first. Unset and
    // automatic both leave the choice to the text, and an empty block comes out left to right.
    if (format.hasProperty(QTextFormat::LayoutDirection) && format.layoutDirection() != Qt::LayoutDirectionAuto) {
        return format.layoutDirection();
    }
    return block.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

TextAlignmentFlow text_editor_alignment_flow(const QTextEdit& editor) {
    if (text_editor_is_vertical(editor)) {
        return TextAlignmentFlow::box;
    }
    if (!text_editor_string(editor, "velmor.documentTextPath").isEmpty()) {
        return TextAlignmentFlow::path;
    }
    if (text_editor_flow_is_box(editor) || !text_editor_string(editor, "velmor.documentTextArea").isEmpty()) {
        return TextAlignmentFlow::box;
    }
    return TextAlignmentFlow::point;
}

TextAlignmentFlow layer_text_alignment_flow(const Layer& layer) {
    // Here a key's presence decides, even if its value is empty. The flow value is read last, and
    // a layer without one counts as point text.
    if (layer_text_is_vertical(layer) || text_metadata_value(layer, "velmor.text.area") != nullptr) {
        return TextAlignmentFlow::box;
    }
    if (text_metadata_value(layer, "velmor.text.path") != nullptr) {
        return TextAlignmentFlow::path;
    }
    const std::string* flow = text_metadata_value(layer, "velmor.text.flow");
    return flow != nullptr && text_flow_is_box(QString::fromStdString(*flow)) ? TextAlignmentFlow::box
                                                                              : TextAlignmentFlow::point;
}

QString text_editor_shown_alignment_name(const QTextEdit& editor) {
    const QTextBlock block = editor.textCursor().block();
    const QString stored = paragraph_alignment_name(block.blockFormat());
    // Vertical text has box flow, so without this return a right-to-left paragraph would be
    // mirrored like box text.
    if (text_editor_is_vertical(editor)) {
        return stored;
    }
    return shown_paragraph_alignment_name(stored, resolved_block_direction(block), text_editor_alignment_flow(editor));
}

QString layer_shown_alignment_name(const Layer& layer) {
    QString stored = QStringLiteral("left");
    Qt::LayoutDirection direction = Qt::LeftToRight;
    if (const auto paragraph = layer_first_paragraph(layer)) {
        stored = paragraph->first;
        direction = paragraph->second;
    } else if (const std::string* text = text_metadata_value(layer, "velmor.text")) {
        // Without paragraph data the name stays left, and only the text before the first line
        // break sets the direction.
        const QString first_line = QString::fromStdString(*text).section(QLatin1Char('\n'), 0, 0);
        direction = first_line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    }
    if (layer_text_is_vertical(layer)) {
        return stored;
    }
    return shown_paragraph_alignment_name(stored, direction, layer_text_alignment_flow(layer));
}

}  // namespace velmor::ui

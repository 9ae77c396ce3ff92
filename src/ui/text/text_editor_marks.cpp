/*
 * Records on an editor widget, as a dynamic property, that its editing has ended.
 */
#include "ui/text/text_editor_marks.h"

#include <QTextEdit>
#include <QVariant>

namespace velmor::ui {

void mark_text_editor_finished(QTextEdit* edit) {
    if (edit != nullptr) {
        edit->setProperty("velmor.textEditorFinished", true);
    }
}

}  // namespace velmor::ui

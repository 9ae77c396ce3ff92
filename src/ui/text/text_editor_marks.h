#pragma once

// Dynamic properties by which the text code tells an inline text editor's
// neighbours about its state.

class QTextEdit;

namespace velmor::ui {

// Sets "velmor.textEditorFinished" to true on the editor when its editing
// ends; a null editor is ignored.
void mark_text_editor_finished(QTextEdit* edit);

}  // namespace velmor::ui

#pragma once

// What becomes of GIMP text layers that were painted on after their text was
// set: they stay pixel layers, become editable text, or get hidden editable
// text copies above them, once per opened document, by the stored choice or
// by asking.

#include <QList>
#include <QString>

namespace velmor::ui {

class MainWindow;
struct DocumentSession;

// The window asks (not unattended, choice "ask") and the document keeps some
// stored GIMP text.
[[nodiscard]] bool painted_gimp_text_question_pending(const MainWindow& window, const DocumentSession& session);
// Applies the choice to the session's document, asking when it is "ask", in
// one undo step; updates `notices`. The lines for the open report: empty
// unless the question was put.
QList<QString> offer_painted_gimp_text_conversion(MainWindow& window, DocumentSession& session,
                                                  QList<QString>& notices);

}  // namespace velmor::ui

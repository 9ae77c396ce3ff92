#pragma once

// What the appearance editors attach to their controls when several layers
// are selected: a report that the user set a control by hand (even to the
// value it shows), so its properties are recorded for every layer; the mark
// of a control whose value differs between the layers (its form label, its
// tooltip, or a small badge); and the line that tells how many layers an
// edit reaches. Texts are translated in the context "QObject". GUI thread.

#include <QString>

#include <functional>

class QWidget;

namespace velmor::ui {

// Spin boxes call back when editing finishes after the user typed (arrows,
// the wheel and the program do not count); combo boxes when an entry is
// chosen, the current one too; buttons when clicked. Other widgets: nothing.
// The connections end with the widget.
void install_appearance_edit_intent(QWidget* widget, std::function<void()> callback);

// Marks or unmarks `widget` as mixed; unmarking restores its tooltip and
// label text exactly. A null widget is ignored.
void set_appearance_mixed(QWidget* widget, bool mixed);

// "3 layers selected", "Values from: …" and, when fewer can be edited,
// "Editable layers: 2" followed by ". " and `note` when there is one.
[[nodiscard]] QString appearance_selection_summary(int selected, int editable, const QString& source,
                                                   const QString& note);

}  // namespace velmor::ui

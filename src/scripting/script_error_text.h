#pragma once

// The texts of the errors the script engine itself raises about the script
// objects, put in the script's own terms before they reach the person or
// the agent: an object by its script name ("document") rather than its C++
// class and address, values and members by their kinds ("a number", "a
// string") rather than C++ type names. Where the source line the error came
// from leaves no doubt which member failed, the text names it. Texts of any
// other error are returned unchanged. Any thread.

#include <QString>
#include <QStringView>

namespace velmor::ui {

// `text` is the error as the engine shows it ("TypeError: ..."); `line` the
// source line it was raised on, empty when unknown.
[[nodiscard]] QString script_error_text(const QString& text, QStringView line);

}  // namespace velmor::ui

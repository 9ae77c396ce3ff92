#pragma once

// Where a Photoshop document just opened may differ from what Photoshop or
// other editors show: converted colour modes and depths, Blend If and channel
// restrictions kept but not rendered, placeholder text, smart objects that can
// only be preserved, adjustments tied to the source colour mode, layer kinds
// that may not export as editable data, pixel formats not fully editable and
// layer blocks kept without being read. GUI thread for the dialog.

#include <QString>
#include <QStringList>

class QWidget;

namespace velmor {
class Document;
}

namespace velmor::ui {

// The warnings, in order, without duplicates or blank entries; empty when
// nothing may differ.
[[nodiscard]] QStringList compatibility_warnings_for_document(const Document& document);

// The "PSD Compatibility Report" dialog when there is a warning; its "Don't
// show this again" box turns "imports/showPsdWarningsAndInfo" off.
void show_compatibility_report(QWidget* parent, const Document& document, const QString& name);

}  // namespace velmor::ui

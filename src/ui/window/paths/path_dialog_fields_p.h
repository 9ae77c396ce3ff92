/*
 * Builds the buttons and number fields that a path option dialog puts in its layout, each handed
 * to a Qt parent that deletes it, so callers keep plain pointers only while the dialog lives.
 */
#pragma once

// The fields the path commands' option dialogs share.

#include <QDialog>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QString>

#include "ui/dialogs/unit_spin_box.h"
#include "ui/window/main_window.h"

namespace velmor::ui::path_dialogs {

// OK accepts, Cancel rejects.
inline QDialogButtonBox* ok_cancel_buttons(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

// Pixels with one decimal, shown in the document's unit of that direction.
inline UnitSpinBox* pixel_field(const MainWindow& window, QWidget* parent, const char* name, double minimum,
                                double maximum, double value, bool horizontal) {
    auto* box = new UnitSpinBox(SpinUnit::Pixels, parent);
    box->setObjectName(QString::fromLatin1(name));
    // Range and decimals come before the value, because a spin box clamps and rounds a value to
    // the limits it has at that moment.
    box->setRange(minimum, maximum);
    box->setDecimals(1);
    box->setKeyboardTracking(false);
    box->setValue(value);
    box->set_context_provider(window.document_unit_context_provider(horizontal));
    return box;
}

inline QSpinBox* percent_field(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setSuffix(QStringLiteral("%"));
    // Typed digits report a change only on Enter or when focus leaves, so listeners do not run for
    // each half-typed number. The range is set first here too: Qt's default maximum of 99 would
    // cut 100.
    box->setKeyboardTracking(false);
    box->setValue(value);
    return box;
}

}  // namespace velmor::ui::path_dialogs

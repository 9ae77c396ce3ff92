#pragma once

// Opens the book scanning wizard from its menu command and runs a test body
// on it; the wizard is closed afterwards whatever the body did.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

#include "support/window_harness.h"
#include "ui/book_scan/book_scan_dialog.h"

namespace velmor::test {

inline void with_book_wizard(WindowHarness& harness, const std::function<void(ui::BookScanDialog&)>& body) {
    DialogAnswerer answers;
    bool ran = false;
    answers.expect(QStringLiteral("bookScanDialog"), [&](QWidget& widget) {
        ran = true;
        auto* dialog = qobject_cast<ui::BookScanDialog*>(&widget);
        ASSERT_NE(dialog, nullptr);
        try {
            body(*dialog);
        } catch (const std::exception&) {
            // dialog_child reported the failure.
        }
        dialog->reject();
    });
    harness.trigger(QStringLiteral("file.import_scan_book_pdf"));
    EXPECT_TRUE(ran);
}

}  // namespace velmor::test

#pragma once

// The foreground colour window of a blank document, opened as a person does:
// by clicking the well in the tool palette's footer.

#include <QDialog>
#include <QTest>

#include "support/window_harness.h"
#include "ui/tools/color_well.h"
#include "ui/tools/tool_palette_footer.h"

namespace velmor::test {

// Null when no window opened.
inline QDialog* open_foreground_color_window(WindowHarness& harness) {
    harness.add_blank_document();
    ui::ToolPaletteFooter* footer = harness.window().tool_palette_footer();
    footer->show();
    QTest::mouseClick(footer->foreground_swatch(), Qt::LeftButton);
    return qobject_cast<QDialog*>(DialogAnswerer::find_visible(QStringLiteral("velmorColorDialog")));
}

}  // namespace velmor::test

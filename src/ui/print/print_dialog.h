#pragma once

// The Print dialog: a live page preview beside the printer, paper, position,
// size and crop mark controls, printing to a printer or saving a PDF through
// the print output. GUI thread only, modal.

#include <QPageLayout>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

#include "core/model/document.h"
#include "ui/print/print_layout.h"

class QComboBox;

namespace velmor::ui {

// Paints one page as it prints, with the printable area outlined; only the
// background while any of its three pointers is null.
class PrintPreviewPane : public QWidget {
public:
    explicit PrintPreviewPane(QWidget* parent = nullptr);
    ~PrintPreviewPane() override;

    const Document* document = nullptr;
    const PrintSettings* settings = nullptr;
    const QPageLayout* page_layout = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// True when a job was handed to a printer or a PDF was written; only then is
// the working page layout copied to *layout.
bool run_print_dialog(QWidget* parent, const Document& document, const QString& title,
                      const std::optional<QRect>& area, QPageLayout* layout);
// The installed printers (data: printer name), or "No printers installed" disabled.
void populate_printer_combo(QComboBox* combo);
[[nodiscard]] QString formatted_size(const QSizeF& inches, const QComboBox* units);

}  // namespace velmor::ui

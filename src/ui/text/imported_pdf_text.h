#pragma once

// Text runs of a PDF page as text layers whose characters land where the
// page put them: the matrix's scale becomes the font size, one stretch fits
// the line's width and extra tracking in front of words puts each word on
// its recorded start.

#include <QString>

#include <optional>
#include <vector>

namespace velmor {
class Document;
class Layer;
}  // namespace velmor

namespace velmor::ui {

struct LayerTextRenderInputs;

// The first laid-out line of a text in layout pixels.
struct PdfTextLineMeasure {
    double x = 0.0;           // where the line starts
    double baseline_y = 0.0;  // its baseline
    // One-line text only, when above 0.000001.
    std::optional<double> width;
    // For one line holding the whole text: for each position 0..n its x less
    // that of position 0; empty otherwise or when positions run backwards.
    std::vector<double> character_starts;
};

// Nothing for vertical text, text on a path, or text without a line.
[[nodiscard]] std::optional<PdfTextLineMeasure> measure_pdf_text_line(const LayerTextRenderInputs& inputs);

// Rewrites "velmor.text.runs" with extra tracking in the gaps before words
// (and at baseline-shift boundaries) so the characters reach `targets`;
// answers the horizontal stretch, 0.7..1.4, or 1 when the text cannot be
// fitted. `positions` and `targets` hold one entry per position 0..n.
double fit_pdf_text_to_character_starts(Layer& layer, const QString& text, const std::vector<double>& positions,
                                        const std::vector<double>& targets);

// Every layer marked by the PDF page reader, children before their group.
void render_pending_pdf_text_layers(std::vector<Layer>& layers);
void render_pending_pdf_text_layers(Document& document);

}  // namespace velmor::ui

#pragma once

// Passes over a document just read that turn the text layers other programs'
// files bring into drawn text layers: the SVG and Affinity readers leave text
// without layout, the GIMP reader text whose outline is still to be drawn,
// and painted-over GIMP text keeps its text aside. Each pass walks the whole
// tree, children before their group, removes the reader's keys whether or
// not drawing works, and leaves a layer it cannot draw with its pixels.

#include <QList>
#include <QPoint>
#include <QString>

#include <optional>
#include <vector>

namespace velmor {
class Document;
class Layer;
}  // namespace velmor

namespace velmor::ui {

struct RenderedTextPixels;

// Where SVG text rendered as `rendered` goes so that its anchor ("middle",
// "end", anything else the start) and first baseline meet the SVG point;
// halves round away from zero. Nothing beyond the coordinates a layer holds.
[[nodiscard]] std::optional<QPoint> svg_text_top_left(double baseline_x, double baseline_y, const QString& anchor,
                                                      const RenderedTextPixels& rendered);

void render_pending_svg_text_layers(std::vector<Layer>& layers);
void render_pending_svg_text_layers(Document& document);
void render_pending_af_text_layers(std::vector<Layer>& layers);
void render_pending_af_text_layers(Document& document);
void render_pending_xcf_text_layers(std::vector<Layer>& layers);
void render_pending_xcf_text_layers(Document& document);
// The three above and then the PDF text pass, in the order every reader's
// document needs them.
void render_pending_imported_text_layers(std::vector<Layer>& layers);
void render_pending_imported_text_layers(Document& document);

// Renders the layer's text into its pixels at its bit depth, moves it by the
// rendered offset and, with five or more outline words (direction, width,
// colour, opacity, "fill"/"nofill"), adds the outline as a stroke effect.
// False, with the layer unchanged, when the text renders to nothing.
bool draw_xcf_text_layer(Layer& layer, const QList<QString>& outline_words);
// The text layer rebuilt from the GIMP text kept beside painted pixels, or
// nothing when there is none or it renders to nothing.
[[nodiscard]] std::optional<Layer> text_layer_from_stored_gimp_text(Layer layer);

// "ask", "pixels", "text" or "copies" from "imports/xcfPaintedTextLayers";
// any other value reads "ask".
[[nodiscard]] QString painted_gimp_text_policy();
[[nodiscard]] unsigned count_stored_gimp_text_layers(const std::vector<Layer>& layers);
// Converts, in `layers` and every group below, each layer keeping stored GIMP
// text: replaced by its text layer, or in copies mode given a hidden unlocked
// text copy named by `name_format` directly above it. The number converted
// or inserted.
int make_text_from_stored_gimp_text(Document& document, std::vector<Layer>& layers, bool copies,
                                    const QString& name_format);

}  // namespace velmor::ui

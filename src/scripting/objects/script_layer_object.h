#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QString>

#include "core/model/layer_tree_rearrange.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"
#include "core/model/rect.h"

namespace velmor {
class Document;
class Layer;
}

namespace velmor::ui {

class ScriptEngineHost;

// The script object of one layer. It holds the host, the session id and the
// layer id only and finds the layer again on every call, so it stays usable
// across edits that move, regroup or copy the layer and reports "The layer no
// longer exists." once the layer or its document is gone. Made with
// make_layer_value; the script engine owns it.
class ScriptLayerObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString name READ name WRITE set_name)
    Q_PROPERTY(double opacity READ opacity WRITE set_opacity)
    Q_PROPERTY(bool visible READ visible WRITE set_visible)
    Q_PROPERTY(QString blendMode READ blend_mode WRITE set_blend_mode)
    Q_PROPERTY(bool locked READ locked WRITE set_locked)
    Q_PROPERTY(QString colorLabel READ color_label WRITE set_color_label)
    Q_PROPERTY(double linkGroup READ link_group WRITE set_link_group)
    Q_PROPERTY(double x READ x WRITE set_x)
    Q_PROPERTY(double y READ y WRITE set_y)
    Q_PROPERTY(QJSValue bounds READ bounds)
    Q_PROPERTY(bool isGroup READ is_group)
    Q_PROPERTY(bool isText READ is_text)
    Q_PROPERTY(bool isSmartObject READ is_smart_object)
    Q_PROPERTY(QJSValue smartFilters READ smart_filters)
    Q_PROPERTY(bool smartFiltersVisible READ smart_filters_visible WRITE set_smart_filters_visible)
    Q_PROPERTY(QJSValue children READ children)
    Q_PROPERTY(bool isArtboard READ is_artboard)
    Q_PROPERTY(QJSValue artboard READ artboard)

public:
    ScriptLayerObject(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id);

    [[nodiscard]] std::int64_t session_id() const noexcept { return session_id_; }
    [[nodiscard]] std::uint64_t layer_id() const noexcept { return layer_id_; }
    [[nodiscard]] ScriptEngineHost& host() const noexcept { return host_; }

    // Run inside the caller's API bracket. read_layer raises "The layer no
    // longer exists." and answers null when the document or the layer is
    // gone. write_layer does the same, takes the run's undo step through
    // prepare_mutation (null without a further error when refused), then
    // finds the layer again in the document being changed; write_layer_slot
    // answers its place there, for edits of the list that holds it.
    [[nodiscard]] const Layer* read_layer() const;
    [[nodiscard]] Layer* write_layer();
    [[nodiscard]] std::optional<LayerLocation> write_layer_slot();

    [[nodiscard]] QString id() const;
    [[nodiscard]] QString name() const;
    void set_name(const QString& name);
    [[nodiscard]] double opacity() const;
    void set_opacity(double value);
    [[nodiscard]] bool visible() const;
    void set_visible(bool on);
    [[nodiscard]] QString blend_mode() const;
    void set_blend_mode(const QString& id);
    [[nodiscard]] bool locked() const;
    void set_locked(bool on);
    [[nodiscard]] QString color_label() const;
    void set_color_label(const QString& id);
    [[nodiscard]] double link_group() const;
    void set_link_group(double group);
    [[nodiscard]] double x() const;
    void set_x(double value);
    [[nodiscard]] double y() const;
    void set_y(double value);
    [[nodiscard]] QJSValue bounds() const;
    [[nodiscard]] bool is_group() const;
    [[nodiscard]] bool is_text() const;
    [[nodiscard]] bool is_smart_object() const;
    [[nodiscard]] QJSValue children() const;

    Q_INVOKABLE void moveTo(const QJSValue& x = QJSValue(), const QJSValue& y = QJSValue());
    Q_INVOKABLE void transform(const QJSValue& options);
    Q_INVOKABLE void drawStrokes(const QJSValue& strokes);

    Q_INVOKABLE QJSValue duplicate(const QJSValue& target = QJSValue());
    Q_INVOKABLE void remove();
    Q_INVOKABLE QJSValue ungroup();
    // Script values rather than numbers and text, so that a missing argument
    // or one of the wrong kind is refused by name instead of converted.
    Q_INVOKABLE void fill(const QJSValue& color = QJSValue());
    Q_INVOKABLE void fillRect(const QJSValue& x = QJSValue(), const QJSValue& y = QJSValue(),
                              const QJSValue& width = QJSValue(), const QJSValue& height = QJSValue(),
                              const QJSValue& color = QJSValue());

    // ---- retouching ----
    // The canvas's retouching tools on this layer, which must be the
    // document's active layer; each is one change of the run's undo step.
    // redEye {x, y[, width, height], pupilSize, darkenAmount} answers
    // {pupilPixels, x, y, width, height}; the others answer the changed
    // rectangle (all 0 when nothing changed). removeObject {method, attempt,
    // toneMatch, feather} fills the selection and answers {method, patches,
    // source, sourceCount, attempt}.
    Q_INVOKABLE QJSValue removeObject(const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue redEye(const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue replaceColor(const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue eraseBackground(const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue magicErase(const QJSValue& options = QJSValue());
    // ---- end of retouching ----

    // ---- path fill and stroke ----
    // fillPath paints the path's area into an 8-bit pixel layer of at least
    // three channels ({paint, opacity}); strokePath paints each subpath as
    // one brush stroke with the brush settings of drawStrokes plus
    // {pressure, durationMs}. Refusals are "Invalid vector option or target:
    // %1." and change nothing; a fill that paints nothing takes no undo step.
    Q_INVOKABLE void fillPath(const QJSValue& path, const QJSValue& options = QJSValue());
    Q_INVOKABLE void strokePath(const QJSValue& path, const QJSValue& options = QJSValue());
    // ---- end of path fill and stroke ----

    Q_INVOKABLE QJSValue getPixels();
    Q_INVOKABLE void setPixels(const QJSValue& image_data);

    // Runs a registered filter on the layer's pixels, inside the selection
    // when there is one; `params` names parameters to change from their
    // defaults.
    Q_INVOKABLE void applyFilter(const QString& filter_id, const QJSValue& params = QJSValue());
    // Runs a G'MIC filter with values by position (an array) or by name (an
    // object) and the option inputLayers; answers the number of added layers.
    Q_INVOKABLE QJSValue applyGmic(const QString& filter_id, const QJSValue& values = QJSValue(),
                                   const QJSValue& options = QJSValue());
    // Develops the layer with camera raw settings (see the host).
    Q_INVOKABLE void applyCameraRawFilter(const QJSValue& settings = QJSValue());
    // Runs a legacy plug-in of velmor.plugins.list(); options {dialog, captureDialog}.
    Q_INVOKABLE void applyPlugin(const QString& plugin_id, const QJSValue& options = QJSValue());

    // ---- smart filter members ----
    // A smart object's smart filters, each edit one re-render and one undo
    // step; the host checks and reports (see ScriptEngineHost).
    [[nodiscard]] QJSValue smart_filters() const;
    [[nodiscard]] bool smart_filters_visible() const;
    void set_smart_filters_visible(bool on);
    Q_INVOKABLE int addSmartFilter(const QString& filter_id, const QJSValue& params = QJSValue(),
                                   const QJSValue& options = QJSValue());
    // Indexes as script values, so that one that is no whole number is
    // refused instead of read as 0.
    Q_INVOKABLE void setSmartFilter(const QJSValue& index = QJSValue(), const QJSValue& changes = QJSValue());
    Q_INVOKABLE void removeSmartFilter(const QJSValue& index = QJSValue());
    Q_INVOKABLE void moveSmartFilter(const QJSValue& from = QJSValue(), const QJSValue& to = QJSValue());
    Q_INVOKABLE void clearSmartFilters();
    // Where the smart object's source lives and how it is placed; null for
    // any other layer.
    Q_INVOKABLE QJSValue getSmartObject();
    // Greater than 0 when the layer was rendered again from its linked file
    // or its embedded source; 0 after raising the reason.
    Q_INVOKABLE int updateSmartObject();
    Q_INVOKABLE int rerenderSmartObject();
    // ---- end of smart filter members ----

    // The raster mask as a gray block (x, y, width, height, data) followed by
    // defaultColor, density (percent), feather and disabled; null without a
    // mask.
    Q_INVOKABLE QJSValue getLayerMask();
    // Replaces the mask (pixel, group and adjustment layers) with a gray
    // block, or with the selection's coverage ({fromSelection: true, invert});
    // defaultColor 0 or 255 (selections: 255 when inverted), density 0..100
    // (100), feather 0..1000 (0). The new mask is enabled; nothing of an old
    // one is kept.
    Q_INVOKABLE void setLayerMask(const QJSValue& mask = QJSValue());
    // False, raising nothing, when the layer has no mask.
    Q_INVOKABLE bool removeLayerMask();

    // ---- vector mask members ----
    // The mask travels as {density (percent), enabled, feather, inverted,
    // linked, path (the path form)}. Refusals are "Invalid vector option or
    // target: %1." naming the failing key or condition, except that shape
    // layers are sent to a group; refusals and calls that change nothing
    // take no undo step.
    //
    // Null without a vector mask.
    Q_INVOKABLE QJSValue getVectorMask();
    // Changes any of the six members, on a new enabled, linked, uninverted
    // mask with an empty path when there is none.
    Q_INVOKABLE void setVectorMask(const QJSValue& options = QJSValue());
    // Nothing, raising nothing, without a vector mask.
    Q_INVOKABLE void removeVectorMask();
    // Maps the mask's path by [a, b, c, d, e, f].
    Q_INVOKABLE void transformVectorMask(const QJSValue& matrix = QJSValue());
    // Bakes the mask into the layer mask over the canvas (bake_vector_mask).
    Q_INVOKABLE void rasterizeVectorMask();
    // ---- end of vector mask members ----

    // ---- shape members ----
    // Shape and fill layers: layers marked "velmor.vector.shape" whose pixels
    // are rendered from their vector content. Refusals are "Invalid vector
    // option or target: %1." naming the failing key or condition; they
    // change nothing and take no undo step.
    Q_PROPERTY(bool isShape READ is_shape)
    [[nodiscard]] bool is_shape() const;
    // {editable, lockReason, path, liveShapes, fill, stroke, pathDisabled,
    // pathInverted, feather, density, isFillLayer, parts}; null for a layer
    // without the marker, only the first two without vector content.
    Q_INVOKABLE QJSValue getShape();
    // Changes any of geometry (with group: only that shape group), path,
    // fill, stroke, pathDisabled, pathInverted, feather and density (percent)
    // on top of the current content. Giving what is there changes nothing.
    Q_INVOKABLE void updateShape(const QJSValue& changes = QJSValue());
    // Transforms the shape, or every shape and vector mask of a group, by the
    // matrix; {strokeScale} multiplies stroke widths. Live shapes stay live
    // under positive axis-aligned scales and moves.
    Q_INVOKABLE void transformShape(const QJSValue& matrix = QJSValue(), const QJSValue& options = QJSValue());
    // ---- end of shape members ----

    // ---- tracing and shape conversion ----
    // traceToShapes traces the layer's pixels into shape layers (the image
    // trace's engine) and answers what it made. convertToShape makes a text layer a shape layer of its glyph
    // outlines (same id, one part per colour); createWorkPath puts them into
    // the work path and answers its path object; simplifyPath thins a shape
    // layer's path or a vector mask ({tolerance 0.1..100, cornerAngle
    // 1..179, snapCurvesToLines}) and answers {anchorsBefore, anchorsAfter}.
    Q_INVOKABLE QJSValue traceToShapes(const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue convertToShape();
    Q_INVOKABLE QJSValue createWorkPath();
    Q_INVOKABLE QJSValue simplifyPath(const QJSValue& options = QJSValue());
    // ---- end of tracing and shape conversion ----

    // ---- font matching (script_font_matching.cpp) ----
    // {matches, fontsTried, fontsSkipped} against the layer's visible pixels.
    Q_INVOKABLE QJSValue findMatchingFonts(const QString& text, const QJSValue& options = QJSValue());

    // ---- text recognition (script_text_recognition.cpp) ----
    // {engine, language, text, angle, lines, group}; on request a group of text layers.
    Q_INVOKABLE QJSValue recognizeText(const QJSValue& options = QJSValue());

    // ---- background removal (script_automatic_selection.cpp) ----
    // Cuts the background into the layer mask where a subject matte can be made.
    Q_INVOKABLE void removeBackground(const QJSValue& options = QJSValue());

    // ---- text members ----
    // Read from the layer's stored text; a layer that is not a text layer
    // reads as the empty text, null or the empty array. Every change is
    // checked here and made by the host in the Type tool's inline editor;
    // the flow area and path members answer as vector members do.
    Q_PROPERTY(QString text READ text WRITE set_text)
    Q_PROPERTY(QString textOrientation READ text_orientation WRITE set_text_orientation)
    Q_PROPERTY(QString textDirection READ text_direction WRITE set_text_direction)
    Q_PROPERTY(QString textFont READ text_font)
    Q_PROPERTY(QJSValue textRuns READ text_runs)
    Q_PROPERTY(QJSValue textBox READ text_box)
    Q_PROPERTY(QString textAlign READ text_align WRITE set_text_align)
    Q_PROPERTY(QJSValue textParagraph READ text_paragraph WRITE set_text_paragraph)
    Q_PROPERTY(QJSValue textArea READ text_area WRITE set_text_area)
    Q_PROPERTY(QJSValue textPath READ text_path WRITE set_text_path)
    Q_PROPERTY(QJSValue textPathRange READ text_path_range WRITE set_text_path_range)
    [[nodiscard]] QString text() const;
    void set_text(const QString& value);
    [[nodiscard]] QString text_orientation() const;
    void set_text_orientation(const QString& value);
    [[nodiscard]] QString text_direction() const;
    void set_text_direction(const QString& value);
    [[nodiscard]] QString text_font() const;
    [[nodiscard]] QJSValue text_runs() const;
    [[nodiscard]] QJSValue text_box() const;
    [[nodiscard]] QString text_align() const;
    void set_text_align(const QString& value);
    [[nodiscard]] QJSValue text_paragraph() const;
    void set_text_paragraph(const QJSValue& value);
    [[nodiscard]] QJSValue text_area() const;
    void set_text_area(const QJSValue& value);
    [[nodiscard]] QJSValue text_path() const;
    void set_text_path(const QJSValue& value);
    [[nodiscard]] QJSValue text_path_range() const;
    void set_text_path_range(const QJSValue& value);
    // Per run {text, font, family, style}: the family asked for and the
    // family and style of the font that really draws it.
    Q_INVOKABLE QJSValue resolvedTextFonts();
    Q_INVOKABLE void setTextRuns(const QJSValue& runs);
    Q_INVOKABLE void rerenderText();
    Q_INVOKABLE void flipTextPath();
    // ---- end of text members ----

    // The artboard record as {background, color, height, width, x, y}, or
    // null; setArtboard changes it (null removes it, the canvas grows to
    // hold every artboard). Refusals are "Invalid artboard option or
    // target: %1." and change nothing.
    [[nodiscard]] bool is_artboard() const;
    [[nodiscard]] QJSValue artboard() const;
    Q_INVOKABLE void setArtboard(const QJSValue& options);

private:
    // moveTo once its numbers are read; `member` names the refusals.
    void move_to(double x, double y, const QString& member);
    std::vector<std::uint64_t> duplicate_into_session(std::int64_t target_session, QString& message);

    ScriptEngineHost& host_;
    std::int64_t session_id_ = 0;
    std::uint64_t layer_id_ = 0;
};

// Helpers of the layer members that other script members share.

// A transparent RGBA buffer at the document's depth (8 bits without one).
[[nodiscard]] PixelBuffer script_fresh_pixels(const Document* document, int width, int height);
// The bytes script_fresh_pixels would take.
[[nodiscard]] std::int64_t script_fresh_pixel_bytes(const Document* document, int width, int height);

// A non-empty three-channel buffer becomes four channels with full alpha,
// same size, depth and bounds; other buffers are left alone.
void promote_script_rgb_pixels(Layer& layer);

// One pixel of the format holding the colour (32 bits: colour linearised);
// the first bytes_per_pixel(format) bytes are used.
[[nodiscard]] std::array<std::uint8_t, 16> script_fill_pixel(PixelFormat format, const QColor& color);

// The artboard rectangle of an artboard, the stored bounds of any other layer.
[[nodiscard]] Rect script_layer_position_bounds(const Layer& layer);

// Moves the layer and its descendants by whole pixels: artboards, bounds,
// linked masks, vector content and linked vector masks; pixels stay stored
// at their bounds.
void offset_layer_recursive(Layer& layer, int dx, int dy, int document_width, int document_height);

}  // namespace velmor::ui

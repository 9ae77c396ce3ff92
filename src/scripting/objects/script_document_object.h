#pragma once

#include <cstdint>

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>

namespace velmor {
class Document;
}

namespace velmor::ui {

class ScriptEngineHost;

// The script object of one open document. It holds the host and the session
// id only and looks the document up again on every call, so it reports
// "The document is no longer open." once the session is gone. Made with
// make_document_value; the script engine owns it.
class ScriptDocumentObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(bool modified READ modified)
    Q_PROPERTY(bool canUndo READ can_undo)
    Q_PROPERTY(bool canRedo READ can_redo)
    Q_PROPERTY(int width READ width)
    Q_PROPERTY(int height READ height)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QStringList importNotes READ import_notes)
    Q_PROPERTY(bool cmykProof READ cmyk_proof WRITE set_cmyk_proof)
    Q_PROPERTY(QString colorProfile READ color_profile)
    Q_PROPERTY(int bitDepth READ bit_depth)
    Q_PROPERTY(double resolution READ resolution)
    Q_PROPERTY(QJSValue layers READ layers)
    Q_PROPERTY(QJSValue activeLayer READ active_layer WRITE set_active_layer)
    Q_PROPERTY(QJSValue selection READ selection)

public:
    ScriptDocumentObject(ScriptEngineHost& host, std::int64_t session_id);

    [[nodiscard]] std::int64_t session_id() const noexcept { return session_id_; }
    [[nodiscard]] ScriptEngineHost& host() const noexcept { return host_; }

    // Run inside the caller's API bracket. read_document raises "The document
    // is no longer open." and answers null when the session is gone;
    // write_document does the same, then takes the run's undo step through
    // prepare_mutation and answers null without a further error when that
    // is refused.
    [[nodiscard]] const Document* read_document() const;
    [[nodiscard]] Document* write_document();

    [[nodiscard]] QString id() const;
    [[nodiscard]] bool modified() const;
    [[nodiscard]] bool can_undo() const;
    [[nodiscard]] bool can_redo() const;
    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString path() const;
    [[nodiscard]] QStringList import_notes() const;
    [[nodiscard]] bool cmyk_proof() const;
    void set_cmyk_proof(bool on);
    [[nodiscard]] QString color_profile() const;
    [[nodiscard]] int bit_depth() const;
    [[nodiscard]] double resolution() const;
    [[nodiscard]] QJSValue layers() const;
    [[nodiscard]] QJSValue active_layer() const;
    void set_active_layer(const QJSValue& value);
    [[nodiscard]] QJSValue selection() const;

    Q_INVOKABLE bool undo();
    Q_INVOKABLE bool redo();
    Q_INVOKABLE QJSValue getLayer(const QString& id);
    Q_INVOKABLE QJSValue renderPreview(const QString& path, const QJSValue& options = QJSValue());

    Q_INVOKABLE QJSValue getPalette();
    Q_INVOKABLE void setPalette(const QJSValue& colors, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue loadPalette(const QString& path, const QJSValue& options = QJSValue());
    Q_INVOKABLE bool savePalette(const QString& path, const QString& name = QString());

    Q_INVOKABLE QJSValue addLayer(const QString& name = QString());
    Q_INVOKABLE QJSValue importFilesAsLayers(const QJSValue& paths);
    Q_INVOKABLE QJSValue addSmartObject(const QString& path, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue addTextLayer(const QJSValue& text, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue findLayer(const QString& name);

    // The layer tree's shape. Layer lists are layer objects of this document,
    // handled in tree order whatever their order in the array; refusals are
    // "Invalid vector option or target: %1." naming the failing key or
    // condition, and change nothing.
    // An empty pass-through group on top of the stack; it becomes active.
    Q_INVOKABLE QJSValue addGroup(const QJSValue& name = QJSValue());
    // Sibling layers (no artboards) into a new pass-through group standing
    // where the lowest was, stacking order kept; the group becomes active.
    Q_INVOKABLE QJSValue groupLayers(const QJSValue& layers, const QJSValue& name = QJSValue());
    // The layers as one block into {parentId, index}: a group's children
    // (parentId a decimal id text) or the top level (absent or null), at the
    // index counted after they left (default: the top). A move that leaves
    // the tree as it was takes no undo step; the active layer stays.
    Q_INVOKABLE void moveLayers(const QJSValue& layers, const QJSValue& destination = QJSValue());

    // ---- document-b members (owned by the objects-b helper) ----
    // Saving writes the document through the editor's save command without
    // prompts; exportAs writes a copy. Options are the per-format save
    // options; undefined keeps the command's own settings.
    Q_INVOKABLE bool saveAs(const QString& path, const QJSValue& options = QJSValue());
    Q_INVOKABLE bool exportAs(const QString& path, const QJSValue& options = QJSValue());
    // {bytes, width, height} of the flattened document encoded in memory as
    // "jpeg", "jxl", "webp", "avif", "png" or "gif"; nothing is written.
    Q_INVOKABLE QJSValue encodeForWeb(const QString& format, const QJSValue& options = QJSValue());
    // The document's layers as frames of an animated WebP (.webp) or PNG
    // (.png, .apng) file; options quality and lossless (WebP only),
    // frameDelayMs, loopCount and keepEarlierFrames.
    Q_INVOKABLE bool exportAnimatedWebp(const QString& path, const QJSValue& options = QJSValue());
    Q_INVOKABLE bool exportAnimatedPng(const QString& path, const QJSValue& options = QJSValue());
    // A copy of the document as a new session, closed when the run ends.
    Q_INVOKABLE QJSValue createTemporaryCopy();
    // Closes the session, discarding unsaved changes.
    Q_INVOKABLE void close();
    Q_INVOKABLE void activate();
    // The flattened document (or a rectangle of it, clipped to the canvas)
    // as an RGBA pixel block.
    Q_INVOKABLE QJSValue getCompositePixels(const QJSValue& rect = QJSValue());
    // ---- end of document-b members ----

    // ---- path members (owned by the paths helper) ----
    // The document's saved paths, work path and clipping path as path
    // objects; refusals are "Invalid vector option or target: %1.".
    Q_PROPERTY(QJSValue paths READ paths)
    Q_PROPERTY(QJSValue workPath READ work_path)
    Q_PROPERTY(QJSValue clippingPath READ clipping_path WRITE set_clipping_path)
    // Every path in list order, the work path included.
    [[nodiscard]] QJSValue paths() const;
    // The work path, or null.
    [[nodiscard]] QJSValue work_path() const;
    // The clipping path, or null.
    [[nodiscard]] QJSValue clipping_path() const;
    // Null clears it; otherwise a path object of this document naming a
    // saved path, which becomes the only clipping path.
    void set_clipping_path(const QJSValue& value);
    // The path with that decimal id ("path.id").
    Q_INVOKABLE QJSValue getPath(const QJSValue& id = QJSValue()) const;
    // A new saved path at the end of the list; any name is accepted.
    Q_INVOKABLE QJSValue addPath(const QJSValue& name, const QJSValue& data = QJSValue());
    // Replaces the work path's geometry, or adds a work path named "Work
    // Path" at the end of the list; the same geometry changes nothing.
    Q_INVOKABLE QJSValue setWorkPath(const QJSValue& data = QJSValue());
    // ---- end of path members ----

    // ---- shape members ----
    // A shape layer from the geometry form with the appearance {fill, stroke}
    // (a stroke object switches the stroke on unless it says otherwise), on
    // top of the stack; it becomes active. Refusals are "Invalid vector
    // option or target: %1." and change nothing.
    Q_INVOKABLE QJSValue addShape(const QJSValue& name = QJSValue(), const QJSValue& geometry = QJSValue(),
                                  const QJSValue& appearance = QJSValue());
    // A fill layer (a shape layer without a path) painting the whole canvas
    // with the paint form, on top of the stack; it becomes active.
    Q_INVOKABLE QJSValue addFillLayer(const QJSValue& name = QJSValue(), const QJSValue& paint = QJSValue());
    // {customShapes, gradients, patterns}: what the geometry, gradient and
    // pattern forms may name.
    Q_INVOKABLE QJSValue listVectorResources();
    // ---- end of shape members ----

    // ---- geometry members ----
    // The document as a whole resampled, its canvas changed about an anchor
    // or by an offset with a fill, converted to another depth or RGB
    // profile, cropped to a rectangle or a perspective quadrilateral, and
    // trimmed; every argument is checked before the undo step.
    Q_INVOKABLE void resizeImage(double width, double height, const QJSValue& options = QJSValue());
    Q_INVOKABLE void resizeCanvas(double width, double height, const QJSValue& options = QJSValue());
    Q_INVOKABLE void convertBitDepth(double bits);
    Q_INVOKABLE void convertToProfile(const QString& profile, const QJSValue& options = QJSValue());
    Q_INVOKABLE void crop(double x, double y, double width, double height);
    Q_INVOKABLE void perspectiveCrop(const QJSValue& corners, const QJSValue& options = QJSValue());
    // The kept rectangle, or null when nothing was trimmed.
    Q_INVOKABLE QJSValue trim(const QJSValue& options = QJSValue());
    // ---- end of geometry members ----

    // ---- artboard members ----
    // Artboards top-most first; new ones from a rectangle or around layers;
    // the canvas fitted to them ({x, y}: how far the content moved); each
    // exported to a file of the folder. Refusals are "Invalid artboard
    // option or target: %1." and change nothing.
    Q_PROPERTY(QJSValue artboards READ artboards)
    [[nodiscard]] QJSValue artboards() const;
    Q_INVOKABLE QJSValue addArtboard(const QString& name, const QJSValue& rect, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue artboardFromLayers(const QJSValue& layers, const QString& name = QString());
    Q_INVOKABLE QJSValue fitCanvasToArtboards();
    Q_INVOKABLE QJSValue exportArtboards(const QString& folder, const QJSValue& options = QJSValue());
    // ---- end of artboard members ----

    // ---- merge members ----
    // Several layers at once. alignLayers and distributeLayers answer the
    // number of layers moved (-1 after an error); mergeLayers merges as the
    // Merge Layers command plans it ({keepVectors, withinGroups,
    // separateVectorTypes, singleVector, effectsFrom}) and answers the
    // result layers; combineShapes joins shape layers with "unite",
    // "subtract", "intersect" or "exclude"; flatten leaves one "Background"
    // layer at the document's depth. Every check comes before the undo step.
    Q_INVOKABLE int alignLayers(const QString& edge, const QJSValue& options = QJSValue());
    Q_INVOKABLE int distributeLayers(const QString& mode, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue mergeLayers(const QJSValue& layers, const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue combineShapes(const QJSValue& layers, const QString& op);
    Q_INVOKABLE void flatten();
    Q_INVOKABLE QString cssForLayers(const QJSValue& layers);
    // ---- end of merge members ----

    // ---- file information members ----
    // The File Info fields merged from XMP, IPTC and EXIF, and the raw XMP
    // packet. setFileInfo checks every key before anything changes and makes
    // no undo step when the values stay as they are; stripMetadata keeps the
    // colour profile unless {keepColorProfile: false}; removeLocation and
    // removeEditHistory answer whether anything went.
    Q_PROPERTY(QJSValue fileInfo READ file_info)
    Q_PROPERTY(QString xmp READ xmp)
    [[nodiscard]] QJSValue file_info() const;
    [[nodiscard]] QString xmp() const;
    Q_INVOKABLE void setFileInfo(const QJSValue& fields);
    // Every metadata row with its group, name, value, source and privacy id.
    Q_INVOKABLE QJSValue metadataEntries();
    Q_INVOKABLE void stripMetadata(const QJSValue& options = QJSValue());
    Q_INVOKABLE bool removeLocation();
    Q_INVOKABLE bool removeEditHistory();
    // ---- end of file information members ----

    // ---- text search members (script_document_text.cpp) ----
    // {matches, layers, lockedMatches, lockedLayers} over the document's text
    // layers; locked layers (pixels locked, or protected geometry) apart.
    Q_INVOKABLE QJSValue findText(const QString& find, const QJSValue& options = QJSValue());
    // {replaced, layers, lockedLayers}; locked layers are never changed, and
    // no match in an editable layer takes no undo step.
    Q_INVOKABLE QJSValue replaceText(const QString& find, const QString& replacement,
                                     const QJSValue& options = QJSValue());

    // ---- font matching (script_font_matching.cpp) ----
    // {matches, fontsTried, fontsSkipped} against the composite; nothing changes.
    Q_INVOKABLE QJSValue findMatchingFonts(const QString& text, const QJSValue& options = QJSValue());

    // ---- text recognition (script_text_recognition.cpp) ----
    // {engine, language, text, angle, lines, group}; on request a group of text layers.
    Q_INVOKABLE QJSValue recognizeText(const QJSValue& options = QJSValue());

    // ---- invisible watermarks (script_document_watermarks.cpp) ----
    // The report of every known kind over the flattened image; changes nothing.
    Q_INVOKABLE QJSValue scanForWatermarks();
    // A TrustMark Q mark into the active pixel layer, as one undo step.
    Q_INVOKABLE QJSValue addInvisibleWatermark(const QJSValue& options = QJSValue());
    // ---- end of text search members ----

private:
    // ---- document-b private members (owned by the objects-b helper) ----
    bool save_to_path(const QString& method, const QString& path, const QJSValue& options, bool export_copy);
    bool export_animation(bool webp, const QString& path, const QJSValue& options);
    // ---- end of document-b private members ----

    ScriptEngineHost& host_;
    std::int64_t session_id_ = 0;
};

}  // namespace velmor::ui

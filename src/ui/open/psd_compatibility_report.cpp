/*
 * Turns what a PSD import could not fully carry over into a list of sentences and shows them in a
 * dialog. Document-level lines on colour mode and depth come first, then a depth-first walk over
 * the layers adds theirs. The walk shares one context that tallies limited pixel formats and
 * groups layers by their number of unknown blocks. Those grouped lines begin as empty placeholders
 * in the list and get their text only after the walk, when the layer names are complete, so the
 * list must not be reordered or shortened before then.
 */
#include "ui/open/psd_compatibility_report.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/adjust/adjustment_application.h"
#include "core/adjust/adjustment_metadata.h"
#include "core/color/blend_if.h"
#include "core/color/icc_transform.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "formats/psd/layer_record_writer.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

// Layer names quoted in one grouped line before the rest are only counted.
constexpr int kListedNames = 8;

// One grouped line of the report: the layers that each hold block_count uninterpreted blocks.
// list_index is the position of its placeholder in the warnings list and stays valid only while
// nothing is inserted or removed before it.
struct UnknownBlockLine {
    int block_count = 0;
    qsizetype list_index = 0;
    QStringList layer_names;
};

// State carried through the recursive walk. The first two fields are set before it starts; the
// tally and the grouped lines are filled by the layers and read after it ends.
struct LayerWarningContext {
    bool has_native_color_space = false;
    unsigned document_depth = 8;
    int limited_format_layers = 0;
    std::vector<UnknownBlockLine> unknown_block_lines;
};

// Looks texts up in the "QObject" context, the same one QObject::tr uses for the dialog below.
[[nodiscard]] QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

[[nodiscard]] QString name_of(const Layer& layer) { return QString::fromStdString(layer.name()); }

// Null means the entry is missing, which keeps that case apart from an entry with an empty value.
[[nodiscard]] const std::string* metadata_value(const std::map<std::string, std::string>& entries, const char* key) {
    const auto found = entries.find(key);
    return found != entries.end() ? &found->second : nullptr;
}

// Counts the layer's blocks that are not understood and files its name under that count. Layers A
// and B with 3 such blocks each share one line, while C with 1 gets another; which blocks they are
// plays no part.
void note_unknown_layer_blocks(const Layer& layer, QStringList& warnings, LayerWarningContext& context) {
    int uninterpreted = 0;
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        // An iOpa block counts as interpreted only with a 4-byte payload; with another size it is
        // reported as unknown, whatever the key lookup would say.
        const bool interpreted = block.key == "iOpa" ? block.payload.size() == 4
                                                     : psd::is_understood_layer_block_key(block.key);
        if (!interpreted) {
            ++uninterpreted;
        }
    }
    if (uninterpreted == 0) {
        return;
    }
    auto line = std::find_if(context.unknown_block_lines.begin(), context.unknown_block_lines.end(),
                             [&](const UnknownBlockLine& l) { return l.block_count == uninterpreted; });
    if (line == context.unknown_block_lines.end()) {
        // The index is taken before the append, so it is exactly where the empty placeholder
        // lands. The line thus keeps the place of the first layer that needed it.
        context.unknown_block_lines.push_back({uninterpreted, warnings.size(), {}});
        warnings.append(QString());
        // push_back may reallocate the vector, so the iterator from the search has to be fetched
        // again.
        line = context.unknown_block_lines.end() - 1;
    }
    line->layer_names.append(name_of(layer));
}

// Gray ink spaces keep a table of 256 RGB triples and one of 256 gray levels.
[[nodiscard]] bool is_gray_ink_space(const InkSpace& space) {
    return space.gray_to_rgb.size() == 768 && space.rgb_to_gray.size() == 256;
}

// Adds the sentences for one layer and, for a group, for its descendants, with the group's own
// lines ahead of its children's. Blend If and channel restriction checks apply to groups too; the
// checks by content apply only to other layers.
void append_layer_warnings(const Layer& layer, QStringList& warnings, LayerWarningContext& context) {
    const QString name = name_of(layer);
    if (!layer.raw_psd_blending_ranges().empty() &&
        layer.blend_if_payload_status() == BlendIfPayloadStatus::unsupported) {
        warnings.append(tr("Layer '%1' contains Photoshop Blend If data for an unsupported color mode or payload "
                           "shape. Velmor preserves it for PSD round-trip but does not render or edit it.")
                            .arg(name));
    }
    if (blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_group_boundary_blending_ranges())) {
        warnings.append(tr("Layer '%1' contains Blend If data on a Photoshop group-boundary record. Velmor preserves "
                           "that boundary data but does not render or edit it.")
                            .arg(name));
    }
    if (!layer.channel_restriction_supported()) {
        warnings.append(tr("Layer '%1' contains Photoshop channel blending restrictions for an unsupported color "
                           "mode or payload shape. Velmor preserves them for PSD round-trip but does not render or "
                           "edit them.")
                            .arg(name));
    }
    // Groups leave here: further down, a group would match the branch for unsupported layer kinds
    // and get a false warning.
    if (layer.kind() == LayerKind::group) {
        note_unknown_layer_blocks(layer, warnings, context);
        for (const Layer& child : layer.children()) {
            append_layer_warnings(child, warnings, context);
        }
        return;
    }
    if (layer_is_text(layer)) {
        // Where the text came from, for the sentence below: the recorded source block if there is
        // one, otherwise the key of the first kept type block. If neither exists, the sentence
        // says "text data".
        QString source;
        if (const std::string* block = metadata_value(layer.metadata(), "velmor.text.source_block")) {
            source = QString::fromStdString(*block);
        } else {
            for (const UnknownPsdBlock& kept : layer.unknown_psd_blocks()) {
                if (kept.key == "TySh" || kept.key == "tySh") {
                    source = QString::fromStdString(kept.key);
                    break;
                }
            }
        }
        const std::string* status = metadata_value(layer.metadata(), "velmor.text.raster_status");
        if (status != nullptr && *status == "placeholder") {
            warnings.append(tr("Layer '%1': extracted editable PSD text from %2, but Velmor generated a placeholder "
                               "raster preview because the PSD text pixels were not visible.")
                                .arg(name, source.isEmpty() ? tr("text data") : source));
        }
    }
    // An empty lock reason adds no line. Reasons without a sentence of their own reach the last
    // branch, which prints the reason text as it is.
    if (layer_is_smart_object(layer)) {
        const std::string reason = smart_object_lock_reason(layer);
        if (reason == "warp" || reason == "non_affine") {
            warnings.append(tr("Layer '%1' is a smart object with a warp or perspective transform; Velmor preserves "
                               "it and shows Photoshop's preview (rasterize the layer to edit it here).")
                                .arg(name));
        } else if (reason == "filters") {
            warnings.append(tr("Layer '%1' is a smart object with Smart Filters; Velmor preserves them and shows "
                               "Photoshop's preview (rasterize the layer to edit it here).")
                                .arg(name));
        } else if (reason == "external") {
            warnings.append(tr("Layer '%1' is a smart object linked to an external file; Velmor preserves it and can "
                               "update it from disk when the source file is available.")
                                .arg(name));
        } else if (!reason.empty()) {
            // Both values go into a single arg call, so a layer name that itself contains "%2" is
            // not substituted again.
            warnings.append(tr("Layer '%1' is a smart object Velmor can only preserve, not edit (%2).")
                                .arg(name, QString::fromStdString(reason)));
        }
    }
    if (layer.kind() == LayerKind::adjustment) {
        // Without readable settings the layer gets the general adjustment sentence. With them, a
        // line is added only if the result depends on the source colour mode and the document has
        // no native colour space.
        const std::optional<AdjustmentSettings> settings = adjustment_settings_from_layer(layer);
        if (!settings) {
            warnings.append(tr("Layer '%1' is a Velmor-native adjustment layer; it round-trips in Velmor PSDs but "
                               "may appear as an unsupported adjustment in other editors.")
                                .arg(name));
        } else if (!context.has_native_color_space && adjustment_depends_on_source_color_mode(*settings)) {
            // Without an ink space the source mode is unknown: the CMYK sentence, the usual case, serves.
            if (settings->ink_space != nullptr && is_gray_ink_space(*settings->ink_space)) {
                warnings.append(tr("Layer '%1' came from a grayscale document and adjusts its gray channel here. "
                                   "Velmor saves RGB files, so in the saved file Photoshop and Velmor apply it to RGB "
                                   "and its tones will look different.")
                                    .arg(name));
            } else {
                warnings.append(tr("Layer '%1' came from a CMYK document and adjusts its CMYK inks here. Velmor saves "
                                   "RGB files, so in the saved file Photoshop and Velmor apply it to RGB and its "
                                   "colors will look different.")
                                    .arg(name));
            }
        }
    } else if (layer.kind() != LayerKind::pixel && layer.kind() != LayerKind::text) {
        warnings.append(
            tr("Layer '%1' uses an unsupported layer kind and may not export as editable PSD data.").arg(name));
    }
    if (layer.kind() == LayerKind::pixel && !layer.pixels().empty()) {
        const PixelFormat format = layer.pixels().format();
        // Either condition is enough: an 8-bit layer in a 16-bit document counts because of its
        // depth, and a gray layer with alpha counts because it has only 2 channels. Layers are
        // only tallied here, since the report gives them one common line.
        if (static_cast<unsigned>(format.depth) != context.document_depth || format.channel_count <= 2) {
            ++context.limited_format_layers;
        }
    }
    // Runs last, so a new placeholder follows the layer's other warnings.
    note_unknown_layer_blocks(layer, warnings, context);
}

// Builds the final text of a grouped line. A single layer gets the singular sentence; with 10
// layers, 8 names are quoted and the joined list ends in "and 2 more".
[[nodiscard]] QString unknown_block_line_text(const UnknownBlockLine& line) {
    if (line.layer_names.size() == 1) {
        return tr("Layer '%1' preserves %2 unknown PSD layer block(s).")
            .arg(line.layer_names.front())
            .arg(line.block_count);
    }
    QStringList quoted;
    for (qsizetype i = 0; i < std::min<qsizetype>(line.layer_names.size(), kListedNames); ++i) {
        quoted.append(QStringLiteral("'%1'").arg(line.layer_names[i]));
    }
    QString names = quoted.join(QStringLiteral(", "));
    if (line.layer_names.size() > kListedNames) {
        // Translations are found by context and text together, so changing either loses the
        // translated form. The number passed here replaces %n and picks the plural.
        names = QCoreApplication::translate("velmor::ui::MainWindow", "%1 and %n more", nullptr,
                                            static_cast<int>(line.layer_names.size() - kListedNames))
                    .arg(names);
    }
    // %n is the number of layers and %1 the blocks in each. The names are substituted last, so
    // percent signs in them are not taken for markers.
    return QCoreApplication::translate("QObject", "%n layers each preserve %1 unknown PSD layer block(s): %2.",
                                       nullptr, static_cast<int>(line.layer_names.size()))
        .arg(line.block_count)
        .arg(names);
}

}  // namespace

// Builds the report in a fixed order: document lines, layer lines, placeholder texts, the pixel
// format line, then cleanup. An empty list means there is nothing to report.
QStringList compatibility_warnings_for_document(const Document& document) {
    QStringList warnings;
    const std::map<std::string, std::string>& entries = document.metadata().text_entries;
    const bool native = document.metadata().native_color_space != nullptr;
    const std::string* mode = metadata_value(entries, "psd.color_mode");
    if (native) {
        // With a native colour space, CMYK gets no mode line, while a missing mode entry is
        // treated like the other modes.
        if (mode == nullptr || *mode != "CMYK") {
            warnings.append(tr("Velmor edits this file in RGB. Unchanged supported layers can be saved in the "
                               "original color mode. Content edits or unsupported layers require RGB saving, which "
                               "can change gradients and adjustments."));
        }
    } else if (mode != nullptr) {
        if (*mode == "CMYK") {
            warnings.append(tr("The source color mode is CMYK; Velmor converted the pixels to RGB/RGBA for editing "
                               "and will export RGB PSD data from this document."));
        } else if (*mode == "Grayscale") {
            warnings.append(tr("The source color mode is Grayscale; Velmor converted the gray values to RGB/RGBA for "
                               "editing and will export RGB PSD data from this document."));
        } else if (*mode != "RGB") {
            warnings.append(tr("The source color mode is %1; Velmor currently edits through RGB/RGBA workflows.")
                                .arg(QString::fromStdString(*mode)));
        }
    }
    const unsigned depth = static_cast<unsigned>(document.color_state().depth);
    // Reports only a real reduction: a source of "16" in a document now at 8 bits adds the line,
    // while a document still at 16 bits does not.
    if (const std::string* source_depth = metadata_value(entries, "psd.depth");
        source_depth != nullptr && *source_depth != "8" && depth == 8) {
        warnings.append(tr("The source is %1 bits per channel; Velmor converted it to 8-bit for editing and saves an "
                           "8-bit file. Keep the original if you need the deeper data.")
                            .arg(QString::fromStdString(*source_depth)));
    }
    LayerWarningContext context;
    context.has_native_color_space = native;
    context.document_depth = depth;
    // Marks the end of the document lines, where the pixel format line goes later.
    const qsizetype insertion = warnings.size();
    for (const Layer& layer : document.layers()) {
        append_layer_warnings(layer, warnings, context);
    }
    // Must run before the insertion below, which moves later entries down by one. With 2 document
    // lines and a placeholder at index 3, the insertion at 2 would leave that placeholder at 4 and
    // the text would overwrite its neighbour.
    for (const UnknownBlockLine& line : context.unknown_block_lines) {
        warnings[line.list_index] = unknown_block_line_text(line);
    }
    if (context.limited_format_layers > 0) {
        warnings.insert(insertion,
                        tr("%1 layer(s) use a pixel format that can render but is not fully editable in this build.")
                            .arg(context.limited_format_layers));
    }
    // Layers with the same name and problem give identical sentences, of which the first is kept.
    // Doing this earlier would merge the empty placeholders and break their indexes.
    warnings.removeDuplicates();
    // Drops blank lines, so the dialog shows no bare bullets and is not opened for them alone.
    warnings.erase(std::remove_if(warnings.begin(), warnings.end(),
                                  [](const QString& warning) { return warning.trimmed().isEmpty(); }),
                   warnings.end());
    return warnings;
}

// Returns without a window when there are no warnings. The popup preference is not consulted here,
// only switched off on request.
void show_compatibility_report(QWidget* parent, const Document& document, const QString& name) {
    const QStringList warnings = compatibility_warnings_for_document(document);
    if (warnings.isEmpty()) {
        return;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorCompatibilityReportDialog"));
    dialog.setWindowTitle(QObject::tr("PSD Compatibility Report"));
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* content = install_dark_dialog_chrome(
        dialog, outer, QObject::tr("Compatibility: %1").arg(name.isEmpty() ? QObject::tr("document") : name),
        DialogChromeCloseMode::Close);
    auto* intro = new QLabel(QObject::tr("Velmor preserved the editable data it understands and flagged areas that "
                                         "may differ from Photoshop or other PSD editors."),
                             &dialog);
    intro->setWordWrap(true);
    content->addWidget(intro);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("compatibilityReportText"));
    text->setReadOnly(true);
    text->setMinimumSize(520, 220);
    QString body;
    for (const QString& warning : warnings) {
        body += QStringLiteral("- ") + warning + QLatin1Char('\n');
    }
    // Trimming removes the newline after the last bullet.
    text->setPlainText(body.trimmed());
    content->addWidget(text, 1);
    auto* dont_show = new QCheckBox(QObject::tr("Don't show this again"), &dialog);
    dont_show->setObjectName(QStringLiteral("compatibilityReportDontShowCheck"));
    dont_show->setToolTip(QObject::tr("Import warnings and notes go to the status bar from now on. Turn the popup "
                                      "back on in Preferences > Application."));
    content->addWidget(dont_show);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    content->addWidget(buttons);
    exec_dialog(dialog);
    // The dialog's result is ignored, so a ticked box counts however the window was closed.
    // Leaving it clear writes nothing and keeps the stored preference.
    if (dont_show->isChecked()) {
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("imports/showPsdWarningsAndInfo"), false);
    }
}

}  // namespace velmor::ui

// Text layer queries for scripts and the font report after a text edit.

#include <QChar>
#include <QFontDatabase>
#include <QRawFont>
#include <QUrl>

#include <cmath>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "scripting/script_engine_host.h"
#include "ui/fonts/font_face_name_index.h"
#include "ui/fonts/text_font_substitutes.h"
#include "ui/session/document_session.h"
#include "ui/text/text_character_styles.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Metadata text split into trimmed lines at line feeds and into fields at
// tabs, empty parts kept.
[[nodiscard]] std::vector<QStringList> metadata_lines(const Layer& layer, const char* key) {
    std::vector<QStringList> lines;
    const auto it = layer.metadata().find(key);
    if (it == layer.metadata().end()) {
        // A missing key gives no lines at all, while an empty value gives one line with a single
        // empty field. Callers therefore test the field count before they index.
        return lines;
    }
    for (const QString& line : QString::fromStdString(it->second).split(QLatin1Char('\n'))) {
        lines.push_back(line.trimmed().split(QLatin1Char('\t')));
    }
    return lines;
}

// A missing key and an empty value both compare as empty text, so callers fall back to a default
// in either case.
[[nodiscard]] QString metadata_text(const Layer& layer, const char* key) {
    const auto it = layer.metadata().find(key);
    return it == layer.metadata().end() ? QString() : QString::fromStdString(it->second);
}

// Font names in run lines are percent-encoded, which lets them hold a tab or line feed without
// breaking the line format: Noto%20Sans becomes Noto Sans. The layer-wide font key is read without
// this step.
[[nodiscard]] QString percent_decoded(const QString& field) {
    return QUrl::fromPercentEncoding(field.toUtf8());
}

[[nodiscard]] double decimal_or_zero(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// The first paragraph line with more than two fields.
[[nodiscard]] std::optional<QStringList> first_paragraph_line(const Layer& layer) {
    for (QStringList& fields : metadata_lines(layer, "velmor.text.paragraph_runs")) {
        if (fields.size() > 2) {
            // The list belongs to the temporary the loop runs over, so moving the fields out harms
            // nothing.
            return std::move(fields);
        }
    }
    return std::nullopt;
}

// Matches a name either as written, ignoring case and outer spaces, or by its compact key. The
// empty-key guard keeps names that reduce to nothing from matching one another.
[[nodiscard]] bool family_listed(const QStringList& list, const QString& name) {
    const QString trimmed = name.trimmed();
    const QString key = compact_text_family_key(trimmed);
    for (const QString& entry : list) {
        if (entry.trimmed().compare(trimmed, Qt::CaseInsensitive) == 0 ||
            (!key.isEmpty() && compact_text_family_key(entry) == key)) {
            return true;
        }
    }
    return false;
}

// Some character of the text that no style of the installed family shows.
[[nodiscard]] bool family_lacks_glyphs(const QString& family, const QString& text) {
    std::vector<QRawFont> fonts;
    for (const QString& style : QFontDatabase::styles(family)) {
        // The size does not matter for the question of which characters a face covers; 12 merely
        // makes the font complete.
        QRawFont raw = QRawFont::fromFont(QFontDatabase::font(family, style, 12));
        if (raw.isValid()) {
            fonts.push_back(std::move(raw));
        }
    }
    // With no usable face there is nothing to judge by, so the family is not accused of lacking
    // glyphs.
    if (fonts.empty()) {
        return false;
    }
    // Works on whole code points, so a character stored as a surrogate pair is looked up once and
    // not as two halves.
    for (const char32_t code : text.toUcs4()) {
        // Control characters, spaces, combining marks and invisible format characters are passed
        // over: a font without its own glyph for them can still show the text.
        if (code <= 0x20 || code == 0x85 || code == 0xA0 || QChar::isSpace(code) || QChar::isMark(code) ||
            QChar::category(code) == QChar::Other_Format) {
            continue;
        }
        // The styles are taken together: a character that only the bold face has still counts as
        // shown. The first character that none of them covers settles the answer.
        bool shown = false;
        for (const QRawFont& font : fonts) {
            if (font.supportsCharacter(code)) {
                shown = true;
                break;
            }
        }
        if (!shown) {
            return true;
        }
    }
    return false;
}

// The common entry for the queries below. Gives null for a closed document, an unknown layer and a
// layer without text, so each query needs a single test. The const view selects the read-only
// lookup, since a query must not count as a change.
[[nodiscard]] const Layer* text_layer_of(MainWindow& window, std::int64_t session_id, std::uint64_t layer_id) {
    DocumentSession* session = window.session_with_id(session_id);
    const Layer* layer = session != nullptr ? std::as_const(session->document).find_layer(layer_id) : nullptr;
    return layer != nullptr && layer_is_text(*layer) ? layer : nullptr;
}

}  // namespace

bool ScriptEngineHost::layer_is_text_layer(std::int64_t session_id, std::uint64_t layer_id) const {
    return text_layer_of(window_, session_id, layer_id) != nullptr;
}

// Gives an empty string both for a layer that is not text and for a text layer with nothing in it;
// layer_is_text_layer tells the two apart.
QString ScriptEngineHost::text_layer_text(std::int64_t session_id, std::uint64_t layer_id) const {
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    return layer != nullptr ? metadata_text(*layer, "velmor.text") : QString();
}

QString ScriptEngineHost::text_layer_font(std::int64_t session_id, std::uint64_t layer_id) const {
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    return layer != nullptr ? metadata_text(*layer, "velmor.text.font") : QString();
}

QString ScriptEngineHost::text_layer_orientation(std::int64_t session_id, std::uint64_t layer_id) const {
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    if (layer == nullptr) {
        return {};
    }
    // Only the exact word vertical counts. A missing or unknown value is reported as horizontal,
    // so a text layer never gives an empty answer.
    return metadata_text(*layer, "velmor.text.orientation") == QLatin1String("vertical") ? QStringLiteral("vertical")
                                                                                        : QStringLiteral("horizontal");
}

QString ScriptEngineHost::text_layer_direction(std::int64_t session_id, std::uint64_t layer_id) const {
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    if (layer == nullptr) {
        return {};
    }
    for (const QStringList& fields : metadata_lines(*layer, "velmor.text.paragraph_runs")) {
        // Direction is the tenth field, and shorter lines lack it. The search goes on past them to
        // the first line long enough, unlike first_paragraph_line, which is content with three
        // fields. A value other than ltr or rtl is reported as auto.
        if (fields.size() >= 10) {
            const QString& direction = fields[9];
            return direction == QLatin1String("ltr") || direction == QLatin1String("rtl") ? direction
                                                                                          : QStringLiteral("auto");
        }
    }
    return QStringLiteral("auto");
}

QString ScriptEngineHost::text_layer_align(std::int64_t session_id, std::uint64_t layer_id) const {
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    if (layer == nullptr) {
        return {};
    }
    const std::optional<QStringList> fields = first_paragraph_line(*layer);
    // The third field holds the alignment. No paragraph line, or a name that comes back empty from
    // the lookup, is reported as left.
    const QString name = fields ? canonical_paragraph_alignment_name((*fields)[2]) : QString();
    return name.isEmpty() ? QStringLiteral("left") : name;
}

TextParagraphMetrics ScriptEngineHost::text_layer_paragraph(std::int64_t session_id, std::uint64_t layer_id) const {
    TextParagraphMetrics metrics{0.0, 0.0, 0.0, 0.0, 0.0};
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    if (layer == nullptr) {
        return metrics;
    }
    const std::optional<QStringList> fields = first_paragraph_line(*layer);
    // The five measures are fields four to eight of the first paragraph line. If that line is
    // shorter the result stays at zero; later lines are not searched for a longer one.
    if (fields && fields->size() >= 8) {
        const QStringList& f = *fields;
        metrics = {decimal_or_zero(f[3]), decimal_or_zero(f[4]), decimal_or_zero(f[5]), decimal_or_zero(f[6]),
                   decimal_or_zero(f[7])};
    }
    return metrics;
}

// Gives a size only for text that flows in a box and has two positive whole numbers stored for it.
// Anything else, such as a width without a height, counts as no box.
std::optional<QSize> ScriptEngineHost::text_layer_box(std::int64_t session_id, std::uint64_t layer_id) const {
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    if (layer == nullptr ||
        metadata_text(*layer, "velmor.text.flow").compare(QLatin1String("box"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    bool width_ok = false;
    bool height_ok = false;
    const int width = metadata_text(*layer, "velmor.text.box_width").toInt(&width_ok);
    const int height = metadata_text(*layer, "velmor.text.box_height").toInt(&height_ok);
    if (!width_ok || !height_ok || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return QSize(width, height);
}

// Each stored line gives a start and a length into the layer's text, then the style fields. With
// the text Hello world, a line beginning 6, 5, 24, 1, 0 yields the run world at size 24, bold and
// not italic.
std::vector<ScriptEngineHost::TextRunInfo> ScriptEngineHost::text_layer_runs(std::int64_t session_id,
                                                                             std::uint64_t layer_id) const {
    std::vector<TextRunInfo> runs;
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    if (layer == nullptr) {
        return runs;
    }
    const QString text = metadata_text(*layer, "velmor.text");
    for (const QStringList& f : metadata_lines(*layer, "velmor.text.runs")) {
        if (f.size() < 7) {
            continue;
        }
        bool start_ok = false;
        bool length_ok = false;
        const int start = f[0].toInt(&start_ok);
        const int length = f[1].toInt(&length_ok);
        // A run starting at or past the end of the text is skipped, but one that is too long is
        // kept, because mid cuts it off: start 6 and length 99 in Hello world still gives world.
        if (!start_ok || !length_ok || start < 0 || length <= 0 || start >= text.size()) {
            continue;
        }
        TextRunInfo run;
        run.text = text.mid(start, length);
        run.size = decimal_or_zero(f[2]);
        run.bold = f[3].toInt() != 0;
        run.italic = f[4].toInt() != 0;
        run.color = f[5];
        run.font = percent_decoded(f[6]);
        // Lines may be short or long: the style name and the character styles sit far to the right
        // and are read only when the line reaches them. Otherwise run keeps its defaults there.
        if (f.size() >= 13) {
            run.style = percent_decoded(f[12]);
        }
        if (f.size() >= 17) {
            run.styles = parse_text_character_styles(f[16]);
        }
        runs.push_back(std::move(run));
    }
    // With no usable run line, the whole text becomes one run built from the layer-wide keys, so a
    // text layer always yields at least one. These keys store bold and italic as the word true,
    // where run lines use a number.
    if (runs.empty()) {
        TextRunInfo run;
        run.text = text;
        run.font = metadata_text(*layer, "velmor.text.font");
        run.size = decimal_or_zero(metadata_text(*layer, "velmor.text.size"));
        run.bold = metadata_text(*layer, "velmor.text.bold") == QLatin1String("true");
        run.italic = metadata_text(*layer, "velmor.text.italic") == QLatin1String("true");
        run.color = metadata_text(*layer, "velmor.text.color");
        runs.push_back(std::move(run));
    }
    return runs;
}

// Warns about fonts that could not be used as asked. It starts from the problems found for the
// layer itself, then looks for requested families that were replaced, and emits at most two
// warnings, one for missing families and one for missing glyphs.
void ScriptEngineHost::report_text_fonts(const QString& label, std::int64_t session_id, std::uint64_t layer_id,
                                         const QStringList& requested) {
    const Layer* layer = text_layer_of(window_, session_id, layer_id);
    if (layer == nullptr) {
        return;
    }
    const TextFontProblems problems = text_font_problems_for_layer(*layer);
    QStringList unavailable = problems.missing_families;
    QStringList no_glyphs = problems.unsupported_families;
    QStringList run_families;
    for (const TextRunInfo& run : text_layer_runs(session_id, layer_id)) {
        run_families.push_back(run.font.trimmed());
    }
    bool fallback_used = false;
    for (const QString& family : run_families) {
        // A run in a family nobody asked for is the sign of a substitution. Without one, the
        // requested names are not examined further and only the layer's own problems are reported.
        if (!family.isEmpty() && !family_listed(requested, family)) {
            fallback_used = true;
            break;
        }
    }
    if (fallback_used) {
        const QString text = metadata_text(*layer, "velmor.text");
        const QStringList installed = font_families_without_foundries(QFontDatabase::families());
        for (const QString& asked : requested) {
            const QString family = asked.trimmed();
            // Names already in either list are skipped. As the loop adds to these lists, a family
            // requested twice is also reported once.
            if (family.isEmpty() || family_listed(unavailable, family) || family_listed(no_glyphs, family)) {
                continue;
            }
            const bool is_installed = family_listed(installed, family);
            const bool used = family_listed(run_families, family);
            // Installed and used: the glyphs are checked against the text. Installed but unused:
            // the substitute took its place, so it is listed as lacking glyphs. Neither installed
            // nor used: unavailable. If Alpha is requested and installed but the only run uses
            // Beta, Alpha is reported for its glyphs. A family that is used but not in the
            // installed list adds no warning here.
            if (is_installed && used) {
                if (family_lacks_glyphs(family, text)) {
                    no_glyphs.push_back(family);
                }
            } else if (is_installed) {
                no_glyphs.push_back(family);
            } else if (!used) {
                unavailable.push_back(family);
            }
        }
    }
    if (!unavailable.isEmpty()) {
        emit_message(MessageKind::Warning, tr("%1: font not available, rendered with a fallback: %2")
                                               .arg(label, unavailable.join(QStringLiteral(", "))));
    }
    if (!no_glyphs.isEmpty()) {
        emit_message(MessageKind::Warning, tr("%1: font has no glyphs for this text, rendered with a fallback: %2")
                                               .arg(label, no_glyphs.join(QStringLiteral(", "))));
    }
}

}  // namespace velmor::ui

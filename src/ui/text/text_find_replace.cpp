/*
 * Finds and replaces text in a QTextDocument, and collects and counts matches across a document's
 * text layers. One matcher serves both: it gets either the document's raw text or the string
 * stored in a layer's metadata, and folds break characters one for one, so a match offset is also
 * a cursor position. The layer functions only read; the ids gathered by text_layers_for_search can
 * go to count_text_in_layers, which splits its totals by whether a layer refuses edits.
 * Replacement works on the QTextDocument alone and consults no layer locks.
 */
#include "ui/text/text_find_replace.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"

namespace velmor::ui {

namespace {

constexpr char kTextKey[] = "velmor.text";
constexpr char kGeometryProtectedKey[] = "velmor.text.geometry_protected";
// A mask tested with & against the effective lock flags, so other flags do not make a layer refuse
// edits.
constexpr unsigned kImagePixelsLocked = 2;

// Stored text and raw document text mark breaks differently (QTextDocument uses U+2029 between
// paragraphs), so these all compare as one newline.
[[nodiscard]] bool is_break(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0003 || u == 0x000A || u == 0x000D || u == 0x2028 || u == 0x2029;
}

// One character for one, so offsets stay put.
[[nodiscard]] QString with_plain_breaks(QString text) {
    for (QChar& c : text) {
        if (is_break(c)) {
            c = QChar(u'\n');
        }
    }
    return text;
}

// Combining marks count as word characters, so a letter followed by a separate accent does not end
// a word between the two.
[[nodiscard]] bool word_code_point(char32_t cp) {
    if (cp < 0x80) {
        return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_';
    }
    const QChar::Category category = QChar::category(cp);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing) {
        return true;
    }
    return QChar::isLetterOrNumber(cp);
}

// The code point that starts at `i`, a surrogate pair read whole.
[[nodiscard]] char32_t code_point_at(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    return c.unicode();
}

// The code point that ends at `i`, a surrogate pair read whole.
[[nodiscard]] char32_t code_point_ending_at(const QString& text, qsizetype i) {
    const QChar c = text.at(i);
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(i - 1), c);
    }
    return c.unicode();
}

[[nodiscard]] bool word_starting_at(const QString& text, qsizetype i) {
    return i >= 0 && i < text.size() && word_code_point(code_point_at(text, i));
}

[[nodiscard]] bool word_ending_at(const QString& text, qsizetype i) {
    return i >= 0 && i < text.size() && word_code_point(code_point_ending_at(text, i));
}

// Walks siblings from last to first, each layer before its children. Children are visited even
// under an unpicked parent, so a chosen layer deep in the tree is still found; a picked parent
// passes the choice down to all its descendants.
void collect_search_layers(const std::vector<Layer>& layers, const std::unordered_set<std::uint64_t>* chosen,
                           bool inside_chosen, std::vector<std::uint64_t>& out) {
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const bool picked = chosen == nullptr || inside_chosen || chosen->contains(it->id());
        if (picked && layer_is_text(*it)) {
            out.push_back(it->id());
        }
        collect_search_layers(it->children(), chosen, chosen != nullptr && picked, out);
    }
}

}  // namespace

std::vector<TextFindMatch> find_text_matches(const QString& text, const QString& find,
                                             const TextFindOptions& options) {
    QString needle = find;
    // The pair must shrink to one newline first; the one-for-one folding below would turn "\r\n"
    // into two.
    needle.replace(QStringLiteral("\r\n"), QStringLiteral("\n"), Qt::CaseSensitive);
    needle = with_plain_breaks(std::move(needle));
    std::vector<TextFindMatch> matches;
    if (needle.isEmpty() || text.isEmpty()) {
        return matches;
    }
    const QString haystack = with_plain_breaks(text);
    const qsizetype length = needle.size();
    if (haystack.size() < length) {
        return matches;
    }
    const Qt::CaseSensitivity sensitivity = options.case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype from = 0;
    while (from <= haystack.size() - length) {
        const qsizetype p = haystack.indexOf(needle, from, sensitivity);
        if (p < 0) {
            break;
        }
        // An edge fails only when word characters stand on both sides of it, so a needle that
        // starts with punctuation needs no gap before it. Finding "cat" in "concat cat" rejects
        // offset 3, because "n" precedes it, and accepts offset 7.
        if (options.whole_words) {
            const bool joins_before = word_starting_at(haystack, p) && word_ending_at(haystack, p - 1);
            const bool joins_after = word_ending_at(haystack, p + length - 1) && word_starting_at(haystack, p + length);
            if (joins_before || joins_after) {
                // A rejected hit moves on by one, since an overlapping candidate may still pass;
                // an accepted hit skips its whole length, so "aa" in "aaaa" matches at 0 and 2.
                from = p + 1;
                continue;
            }
        }
        matches.push_back(TextFindMatch{static_cast<int>(p), static_cast<int>(length)});
        from = p + length;
    }
    return matches;
}

QString text_document_search_text(const QTextDocument& document) { return document.toRawText(); }

std::vector<TextFindMatch> find_text_matches(const QTextDocument& document, const QString& find,
                                             const TextFindOptions& options) {
    return find_text_matches(text_document_search_text(document), find, options);
}

// Out-of-range values are clamped, and an empty range changes nothing, so this cannot insert text.
// For "abc" characterCount is 4 and the limit 3: start 2 with length 5 replaces just "c".
void replace_text_range(QTextDocument& document, int start, int length, const QString& replacement) {
    const int count = document.characterCount();
    // The final paragraph end is never part of a range.
    const int limit = count < 2 ? 0 : count - 1;
    start = std::clamp(start, 0, limit);
    length = std::clamp(length, 0, limit - start);
    if (length <= 0) {
        return;
    }
    // charFormat describes the character before the cursor, hence start + 1. It is read before the
    // edit removes that character, and the whole replacement takes this one format.
    QTextCursor format_cursor(&document);
    format_cursor.setPosition(start + 1);
    const QTextCharFormat format = format_cursor.charFormat();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    if (replacement.isEmpty()) {
        cursor.removeSelectedText();
    } else {
        cursor.insertText(replacement, format);
    }
    cursor.endEditBlock();
}

// Matches are gathered once before any edit, so replacing "a" with "aa" does not search its own
// output. The outer edit block joins the nested ones into a single undo step.
int replace_text_matches(QTextDocument& document, const QString& find, const QString& replacement,
                         const TextFindOptions& options) {
    const std::vector<TextFindMatch> matches = find_text_matches(document, find, options);
    if (matches.empty()) {
        return 0;
    }
    QTextCursor block(&document);
    block.beginEditBlock();
    // Last first, so the earlier offsets stay valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        replace_text_range(document, it->start, it->length, replacement);
    }
    block.endEditBlock();
    return static_cast<int>(matches.size());
}

QString stored_layer_text(const Layer& layer) {
    if (!layer_is_text(layer)) {
        return {};
    }
    const auto found = layer.metadata().find(kTextKey);
    return found == layer.metadata().end() ? QString() : QString::fromStdString(found->second);
}

// A null `ids` means every text layer, while an empty list selects none.
std::vector<std::uint64_t> text_layers_for_search(const Document& document, const std::vector<std::uint64_t>* ids) {
    std::vector<std::uint64_t> out;
    if (ids == nullptr) {
        collect_search_layers(document.layers(), nullptr, false, out);
        return out;
    }
    const std::unordered_set<std::uint64_t> chosen(ids->begin(), ids->end());
    collect_search_layers(document.layers(), &chosen, false, out);
    return out;
}

bool text_layer_refuses_text_edits(const Document& document, std::uint64_t layer_id) {
    const Layer* layer = document.find_layer(layer_id);
    if (layer == nullptr) {
        return true;
    }
    // The key's presence alone is enough; its value is not read.
    if (layer->metadata().contains(kGeometryProtectedKey)) {
        return true;
    }
    return (layer_effective_lock_flags(document.layers(), layer_id) & kImagePixelsLocked) != 0;
}

TextSearchCounts count_text_in_layers(const Document& document, const QString& find, const TextFindOptions& options,
                                      const std::vector<std::uint64_t>& layer_ids) {
    TextSearchCounts counts;
    if (find.isEmpty()) {
        return counts;
    }
    std::unordered_set<std::uint64_t> counted;
    for (const std::uint64_t id : layer_ids) {
        const Layer* layer = document.find_layer(id);
        // The insert comes last, so a repeated id is counted once: ids 5, 5, 9 with two matches in
        // an editable layer 5 and none in 9 give 2 matches in 1 layer.
        if (layer == nullptr || !layer_is_text(*layer) || !counted.insert(id).second) {
            continue;
        }
        const int found = static_cast<int>(find_text_matches(stored_layer_text(*layer), find, options).size());
        if (found == 0) {
            continue;
        }
        if (text_layer_refuses_text_edits(document, id)) {
            counts.locked_matches += found;
            ++counts.locked_layers;
        } else {
            counts.matches += found;
            ++counts.layers;
        }
    }
    return counts;
}

}  // namespace velmor::ui

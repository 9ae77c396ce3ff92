#pragma once

// Finding and replacing plain text in text layers: the matching rules on a
// string and on a QTextDocument, the replacement of ranges, and the counting
// of matches over a list of layers. Plain functions; only the two replacing
// functions change the document they are given. GUI thread only.

#include <QString>

#include <cstdint>
#include <vector>

class QTextDocument;

namespace velmor {
class Document;
class Layer;
}  // namespace velmor

namespace velmor::ui {

struct TextFindOptions {
    bool case_sensitive = false;
    bool whole_words = false;
};

struct TextFindMatch {
    int start = 0;   // UTF-16 code units from the start of the searched text
    int length = 0;  // the normalised search text's length
};

// What one Replace All changed.
struct TextReplaceCounts {
    int replaced = 0;
    int layers = 0;         // text layers committed with changes
    int locked_layers = 0;  // layers with matches that refuse text edits
};

struct TextSearchCounts {
    int matches = 0;
    int layers = 0;
    int locked_matches = 0;
    int locked_layers = 0;
};

// Ascending, never overlapping. Line and paragraph breaks of either text
// match one another; an empty text on either side gives no match.
[[nodiscard]] std::vector<TextFindMatch> find_text_matches(const QString& text, const QString& find,
                                                           const TextFindOptions& options);
// Offsets are the document's cursor positions.
[[nodiscard]] std::vector<TextFindMatch> find_text_matches(const QTextDocument& document, const QString& find,
                                                           const TextFindOptions& options);
[[nodiscard]] QString text_document_search_text(const QTextDocument& document);
// Clamped to the text before the final paragraph end; the replacement takes
// the format of the first replaced character.
void replace_text_range(QTextDocument& document, int start, int length, const QString& replacement);
// Every match, last first, in one edit block; the number replaced.
int replace_text_matches(QTextDocument& document, const QString& find, const QString& replacement,
                         const TextFindOptions& options);

[[nodiscard]] QString stored_layer_text(const Layer& layer);
// Text layers in the layers panel's top-to-bottom order; with `ids`, only
// those listed or inside a listed group. Null `ids` means every text layer.
[[nodiscard]] std::vector<std::uint64_t> text_layers_for_search(const Document& document,
                                                                const std::vector<std::uint64_t>* ids);
// Missing, geometry-protected, or pixels locked by itself or a group.
[[nodiscard]] bool text_layer_refuses_text_edits(const Document& document, std::uint64_t layer_id);
// Each layer counted once; locked layers apart.
[[nodiscard]] TextSearchCounts count_text_in_layers(const Document& document, const QString& find,
                                                    const TextFindOptions& options,
                                                    const std::vector<std::uint64_t>& layer_ids);

}  // namespace velmor::ui

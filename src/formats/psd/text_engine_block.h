#pragma once

// The document-level text engine block ("Txt2"): engine data in the bare
// form with numbered keys that holds one text object per type layer (its
// text and runs), the frames those objects flow in, and the document's
// fonts, style sheets and paragraph sheets. TextEngineBlock wraps the
// parsed tree and answers queries on it; every query answers no value, 0,
// an empty list or the kind unsupported for a missing or malformed place
// and throws nothing but std::bad_alloc. A plain value: separate blocks may
// be used on separate threads.

#include "core/vector/text_area.h"
#include "formats/psd/engine_data_tree.h"
#include "formats/psd/text_frame_geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::psd {

struct TextEngineInputs;

struct TextEngineBlock {
    // A dictionary: the block body in the bare form.
    EngineNode root;

    // No value unless the bytes are bare-form engine data holding the text
    // object list [1, 1], the frame list [0, 8, 0] and the font set
    // [0, 1, 0] (of any kind).
    [[nodiscard]] static std::optional<TextEngineBlock> parse(std::span<const std::uint8_t> bytes);
    // The same check on a tree already parsed in the bare form; the tree is
    // moved in only when it is accepted.
    [[nodiscard]] static std::optional<TextEngineBlock> from_root(EngineNode&& root);
    // The block of a document without type layers; an empty dictionary
    // should the template not parse.
    [[nodiscard]] static TextEngineBlock from_template();

    [[nodiscard]] std::vector<std::uint8_t> serialize() const;

    // [1, 1] and [0, 8, 0], or null.
    [[nodiscard]] const EngineNode* objects() const noexcept;
    [[nodiscard]] EngineNode* objects() noexcept;
    [[nodiscard]] EngineNode* frames() noexcept;

    // The items of [1, 1] when it is a list, else 0.
    [[nodiscard]] std::size_t object_count() const noexcept;
    // The object's text [0, 0] as UTF-8 (carriage returns between lines).
    [[nodiscard]] std::optional<std::string> object_text(std::size_t index) const;
    // The index of the object's frame in the frame list, when 0 or more.
    [[nodiscard]] std::optional<std::int64_t> object_frame_index(std::size_t index) const noexcept;
    // The font's index in the font set, the font appended when missing; 1
    // (the template's default font) without a font set list.
    int font_index(std::string_view name);

    // The object's frame: point, box, the outline of area text or the path
    // of text on a path; the run settings stay empty.
    [[nodiscard]] TextFrameGeometry object_geometry(std::size_t index) const;

    // Run settings that only this block keeps, one entry per paragraph run
    // or per style run of the object, each looked up in the run's own data,
    // its sheet and the document defaults. A list answers empty when no
    // entry carries a setting (or the object or its runs are missing).
    [[nodiscard]] std::vector<TextParagraphFontSize> object_paragraph_font_sizes(std::size_t index) const;
    [[nodiscard]] std::vector<TextStyleRunFeatures> object_style_features(std::size_t index) const;
    [[nodiscard]] std::vector<TextParagraphComposer> object_paragraph_composers(std::size_t index) const;
    [[nodiscard]] std::vector<TextStyleRunKerning> object_style_kerning(std::size_t index) const;

    // Authoring. The text object of a layer (runs normalised to tile the
    // text; fonts added to the font set) pointing at the frame index, and
    // its frame: point, box, area or path geometry with its properties.
    [[nodiscard]] EngineNode author_object(const TextEngineInputs& inputs, std::uint64_t frame_index);
    [[nodiscard]] EngineNode author_frame(const TextEngineInputs& inputs) const;
    // Replace an object and its frame in place (appending when the index is
    // past the objects or the old frame index is unusable), or append both;
    // 0 and no change without the object or frame list.
    std::uint64_t set_object(std::uint64_t index, const TextEngineInputs& inputs);
    std::uint64_t append_object(const TextEngineInputs& inputs);
    // Empties every object's layout cache so that readers lay text out again.
    void strip_layout_caches();
};

}  // namespace velmor::psd

/*
 * Takes a snapshot of a document before a change and later reports the first place where another
 * document differs from it. The snapshot starts as an ordinary copy, which may still share pixel
 * storage with its source, and then every layer, mask and channel buffer is replaced by one with
 * its own bytes. The comparison walks from document fields through the layer tree to the channels
 * and stops at the first mismatch. Its helpers return an empty string for equality, so each caller
 * simply passes on the first non-empty result.
 */
#pragma once

// Deep copies and a readable comparison of documents, for the tests that
// check what undo and redo restore against a copy taken beforehand.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"

namespace velmor::test {

namespace detail {

// A buffer of the same size, format and bytes with storage of its own.
inline PixelBuffer fresh_copy(const PixelBuffer& buffer) {
    // The constructor gives the copy its own storage, which a plain copy of the buffer need not
    // have. For an empty source the byte assignment is skipped and the buffer stays as
    // constructed.
    PixelBuffer copy(buffer.width(), buffer.height(), buffer.format());
    if (!buffer.empty()) {
        copy.mutable_bytes() = buffer.const_bytes();
    }
    return copy;
}

// Appends the ids in tree order, each parent before its children. For a group 2 holding 3 and 4,
// followed by 5, the result is 2, 3, 4, 5.
inline void collect_ids(const std::vector<Layer>& layers, std::vector<std::uint64_t>& ids) {
    for (const Layer& layer : layers) {
        ids.push_back(layer.id());
        collect_ids(layer.children(), ids);
    }
}

// Tests the size first, then the format, then the bytes, so the message names the most basic
// cause. Without that order a wrong size would be reported as differing bytes.
inline std::string buffer_difference(const std::string& what, const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return what + ": size " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " against " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    }
    if (a.format() != b.format()) {
        return what + ": format";
    }
    if (a.const_bytes() != b.const_bytes()) {
        return what + ": bytes";
    }
    return {};
}

// Descends both trees in step and extends the location at each level. Starting from an empty
// location, a differing pixel buffer in layer 3 inside group 2 is reported as "/2/3 pixels:
// bytes". The ids in the location come from the first tree.
inline std::string layers_difference(const std::vector<Layer>& a, const std::vector<Layer>& b,
                                     const std::string& where) {
    // The loop indexes both lists with one counter, so equal lengths must be settled first.
    if (a.size() != b.size()) {
        return where + ": " + std::to_string(a.size()) + " layers against " + std::to_string(b.size());
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Layer& x = a[i];
        const Layer& y = b[i];
        const std::string name = where + "/" + std::to_string(x.id());
        if (x.id() != y.id() || x.name() != y.name() || x.kind() != y.kind()) {
            return name + ": id, name or kind";
        }
        if (x.visible() != y.visible() || x.clipped() != y.clipped() || x.opacity() != y.opacity() ||
            x.fill_opacity() != y.fill_opacity() || x.blend_mode() != y.blend_mode() ||
            x.lock_flags() != y.lock_flags() || x.bounds() != y.bounds() || x.metadata() != y.metadata()) {
            return name + ": properties";
        }
        if (std::string d = buffer_difference(name + " pixels", x.pixels(), y.pixels()); !d.empty()) {
            return d;
        }
        // Once presence agrees, testing one side is enough before both masks are dereferenced
        // below.
        if (x.mask().has_value() != y.mask().has_value()) {
            return name + ": mask presence";
        }
        if (x.mask().has_value()) {
            if (x.mask()->bounds != y.mask()->bounds || x.mask()->default_color != y.mask()->default_color) {
                return name + ": mask properties";
            }
            if (std::string d = buffer_difference(name + " mask", x.mask()->pixels, y.mask()->pixels); !d.empty()) {
                return d;
            }
        }
        if (std::string d = layers_difference(x.children(), y.children(), name); !d.empty()) {
            return d;
        }
    }
    return {};
}

}  // namespace detail

// A copy that shares no pixel storage of its layers, masks and channels with
// the source.
inline Document deep_copy(const Document& source) {
    Document copy = source;
    std::vector<std::uint64_t> ids;
    detail::collect_ids(copy.layers(), ids);
    for (const std::uint64_t id : ids) {
        // The ids were gathered from this same copy, so the lookup finds a layer. Mutable access
        // may advance the revisions of the layers it passes; the comparison below does not look at
        // revisions.
        Layer* layer = copy.find_layer(id);
        // The const view reads the old buffer without asking for write access to it; only the
        // assignment needs the mutable accessor.
        layer->pixels() = detail::fresh_copy(std::as_const(*layer).pixels());
        if (std::as_const(*layer).mask().has_value()) {
            layer->mask()->pixels = detail::fresh_copy(std::as_const(*layer).mask()->pixels);
        }
    }
    for (DocumentChannel& channel : copy.channels()) {
        channel.pixels() = detail::fresh_copy(std::as_const(channel).pixels());
    }
    return copy;
}

// Empty when the documents agree in everything an undo step restores: size,
// format, active layer, the layer tree (ids, names, kinds, properties,
// bounds, metadata, pixels, masks) and the channels; otherwise where they
// first differ.
inline std::string document_difference(const Document& expected, const Document& actual) {
    if (expected.width() != actual.width() || expected.height() != actual.height() ||
        expected.format() != actual.format()) {
        return "document size or format";
    }
    if (expected.active_layer_id() != actual.active_layer_id()) {
        return "active layer";
    }
    // The empty location makes top-level layers appear as "/7" in the message.
    if (std::string d = detail::layers_difference(expected.layers(), actual.layers(), ""); !d.empty()) {
        return d;
    }
    // Must come before the loop, which uses the expected count to index both channel lists.
    if (expected.channels().size() != actual.channels().size()) {
        return "channel count";
    }
    for (std::size_t i = 0; i < expected.channels().size(); ++i) {
        const DocumentChannel& a = expected.channels()[i];
        const DocumentChannel& b = actual.channels()[i];
        // An identity mismatch is reported by position, since the names themselves may disagree.
        // Pixel differences are reported by name, which is known to match by then.
        if (a.id() != b.id() || a.name() != b.name()) {
            return "channel " + std::to_string(i);
        }
        if (std::string d = detail::buffer_difference("channel " + a.name(), a.pixels(), b.pixels()); !d.empty()) {
            return d;
        }
    }
    return {};
}

}  // namespace velmor::test

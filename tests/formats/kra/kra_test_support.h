#pragma once

// Krita archives made by the tests: a stored "mimetype" first, then
// "maindoc.xml" and the other entries, with raw tile streams in Krita's
// tiled pixel-data layout.

#include "formats/zip/zip_builder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::test::kra_files {

using Bytes = std::vector<std::uint8_t>;

struct Archive {
    std::optional<std::string> mimetype = std::string("application/x-krita");
    std::optional<std::string> maindoc;
    std::vector<std::pair<std::string, Bytes>> entries;

    void add(const std::string& name, Bytes data) { entries.emplace_back(name, std::move(data)); }
    void add(const std::string& name, const std::string& text) { add(name, bytes_of(text)); }

    [[nodiscard]] Bytes build() const {
        ZipBuilder builder;
        if (mimetype) {
            builder.add_file("mimetype", *mimetype, false);
        }
        if (maindoc) {
            builder.add_file("maindoc.xml", *maindoc, true);
        }
        for (const auto& [name, data] : entries) {
            ZipBuildEntry entry;
            entry.name = name;
            entry.data = data;
            entry.deflate = true;
            builder.add(std::move(entry));
        }
        return builder.build();
    }
};

// maindoc.xml of a width × height image named "Image" holding `layers`
// (the content of its "layers" element; none when empty) and `extra`
// (further children of IMAGE).
inline std::string maindoc(const std::string& width, const std::string& height, const std::string& layers = {},
                           const std::string& image_attributes = {}, const std::string& extra = {}) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE DOC PUBLIC '-//KDE//DTD krita 2.0//EN' "
        "'http://www.calligra.org/DTD/krita-2.0.dtd'>\n<DOC xmlns=\"http://www.calligra.org/DTD/krita\" "
        "syntaxVersion=\"2.0\" kritaVersion=\"5.1.5\" editor=\"Krita\">\n<IMAGE name=\"Image\" width=\"" +
        width + "\" height=\"" + height + "\" colorspacename=\"RGBA\" mime=\"application/x-kra\" " + image_attributes +
        ">\n";
    if (!layers.empty()) {
        text += "<layers>" + layers + "</layers>\n";
    }
    text += extra + "</IMAGE>\n</DOC>\n";
    return text;
}

inline std::string maindoc(int width, int height, const std::string& layers = {},
                           const std::string& image_attributes = {}, const std::string& extra = {}) {
    return maindoc(std::to_string(width), std::to_string(height), layers, image_attributes, extra);
}

// One tile: its line's fields and its payload (compression flag first).
struct Tile {
    std::string x;
    std::string y;
    std::string compression = "LZF";
    Bytes payload;
    std::optional<std::string> size_text;  // the payload's length when absent
};

// A stored (flag 0) tile from interleaved pixels, planes written one after another.
inline Bytes raw_payload(const Bytes& interleaved, int pixel_size) {
    const std::size_t pixels = interleaved.size() / static_cast<std::size_t>(pixel_size);
    Bytes payload{0};
    for (int plane = 0; plane < pixel_size; ++plane) {
        for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
            payload.push_back(interleaved[pixel * static_cast<std::size_t>(pixel_size) + static_cast<std::size_t>(plane)]);
        }
    }
    return payload;
}

// A tile whose every pixel is `pixel`.
inline Bytes solid_payload(const Bytes& pixel, int tile_width, int tile_height) {
    Bytes interleaved;
    for (int i = 0; i < tile_width * tile_height; ++i) {
        interleaved.insert(interleaved.end(), pixel.begin(), pixel.end());
    }
    return raw_payload(interleaved, static_cast<int>(pixel.size()));
}

// The header lines as given (each ended by a line feed), then the tiles.
inline Bytes tile_stream(const std::vector<std::string>& header, const std::vector<Tile>& tiles) {
    Bytes out;
    for (const std::string& line : header) {
        out.insert(out.end(), line.begin(), line.end());
        out.push_back('\n');
    }
    for (const Tile& tile : tiles) {
        const std::string line = tile.x + "," + tile.y + "," + tile.compression + "," +
                                 tile.size_text.value_or(std::to_string(tile.payload.size())) + "\n";
        out.insert(out.end(), line.begin(), line.end());
        out.insert(out.end(), tile.payload.begin(), tile.payload.end());
    }
    return out;
}

// The usual header of Krita's writer for `count` tiles.
inline std::vector<std::string> header(int pixel_size, int count, int tile_width = 64, int tile_height = 64) {
    return {"VERSION 2", "TILEWIDTH " + std::to_string(tile_width), "TILEHEIGHT " + std::to_string(tile_height),
            "PIXELSIZE " + std::to_string(pixel_size), "DATA " + std::to_string(count)};
}

// A paint layer element.
inline std::string paint_layer(const std::string& name, const std::string& file, const std::string& attributes = {}) {
    return "<layer nodetype=\"paintlayer\" name=\"" + name + "\" filename=\"" + file +
           "\" colorspacename=\"RGBA\" visible=\"1\" opacity=\"255\" x=\"0\" y=\"0\" " + attributes + "/>";
}

}  // namespace velmor::test::kra_files

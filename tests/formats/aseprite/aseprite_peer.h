#pragma once

// The independent reader of the writer's files: the npm package ase-parser
// under Debian's nodejs, installed by scripts/install-deps.sh into the test
// tools folder. It prints one line per record of what it parsed.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formats/own_codec_test_support.h"

namespace velmor::aseprite::test {

inline constexpr const char* kAseParser = "/opt/velmor-test-node/node_modules/ase-parser";

// "header <file size> <frames> <width> <height> <depth> <transparent index> <colours>",
// "frame <bytes> <duration> <cels>",
// "layer <visible> <editable> <lock movement> <collapsed> <type> <level> <opacity> <name>",
// "cel <layer> <x> <y> <opacity> <type> <w> <h> <pixel bytes as hex>",
// "palette <size> <first> <last> <r,g,b,a;…>", "profile <type> <flags> <fixed gamma>".
inline std::vector<std::string> ase_parser_report(const std::filesystem::path& file) {
    if (!std::filesystem::exists(std::string(kAseParser) + "/package.json")) {
        ADD_FAILURE() << "ase-parser is not installed (scripts/install-deps.sh)";
        return {};
    }
    const std::string script =
        "const A=require('" + std::string(kAseParser) + "');"
        "const a=new A(require('fs').readFileSync(process.argv[1]),'f.aseprite');a.parse();"
        "const b=v=>v?1:0;"
        "console.log(['header',a.fileSize,a.numFrames,a.width,a.height,a.colorDepth,a.paletteIndex,a.numColors].join(' '));"
        "for(const f of a.frames){console.log(['frame',f.bytesInFrame,f.frameDuration,f.cels.length].join(' '));"
        "for(const c of f.cels)console.log(['cel',c.layerIndex,c.xpos,c.ypos,c.opacity,c.celType,c.w,c.h,"
        "Buffer.from(c.rawCelData).toString('hex')].join(' '));}"
        "for(const l of a.layers)console.log(['layer',b(l.flags.visible),b(l.flags.editable),b(l.flags.lockMovement),"
        "b(l.flags.collapsedGroup),l.type,l.layerChildLevel,l.opacity,l.name].join(' '));"
        "if(a.palette)console.log(['palette',a.palette.paletteSize,a.palette.firstColor,a.palette.lastColor,"
        "a.palette.colors.map(c=>[c.red,c.green,c.blue,c.alpha].join(',')).join(';')].join(' '));"
        "if(a.colorProfile)console.log(['profile',a.colorProfile.type,a.colorProfile.flag,a.colorProfile.fGamma].join(' '));";
    const velmor::test::CommandOutput output =
        velmor::test::run_command("node -e \"" + script + "\" " + velmor::test::shell_quoted(file) + " 2>&1");
    EXPECT_EQ(output.status, 0) << output.text;
    std::vector<std::string> lines;
    std::istringstream in(output.text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines that start with `kind` and a blank.
inline std::vector<std::string> lines_of_kind(const std::vector<std::string>& lines, const std::string& kind) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (line.rfind(kind + " ", 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// Reading a written one-frame file by the published layout.
inline std::uint32_t u16_at(const std::vector<std::uint8_t>& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
inline std::uint32_t u32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16_at(b, at) | (u16_at(b, at + 2) << 16);
}

struct WrittenChunk {
    std::uint16_t type;
    std::vector<std::uint8_t> payload;
};

// The chunks of the one frame, as the published layout places them.
inline std::vector<WrittenChunk> chunks_of(const std::vector<std::uint8_t>& file) {
    std::vector<WrittenChunk> out;
    std::size_t at = 128 + 16;
    for (std::uint32_t i = 0; i < u32_at(file, 128 + 12); ++i) {
        const std::uint32_t size = u32_at(file, at);
        out.push_back({static_cast<std::uint16_t>(u16_at(file, at + 4)),
                       std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(at + 6),
                                                 file.begin() + static_cast<std::ptrdiff_t>(at + size))});
        at += size;
    }
    return out;
}

inline std::vector<WrittenChunk> chunks_of_type(const std::vector<std::uint8_t>& file, std::uint16_t type) {
    std::vector<WrittenChunk> out;
    for (WrittenChunk& c : chunks_of(file)) {
        if (c.type == type) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

}  // namespace velmor::aseprite::test

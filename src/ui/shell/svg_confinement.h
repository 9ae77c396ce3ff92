#pragma once

// SVG data made safe for the framework's SVG renderer, which reads any file
// an <image> reference or an xml-stylesheet instruction names (absolute
// paths, "..", devices and FIFOs included). Only regular files in the SVG's
// own folder or below it are read: their bytes are embedded in the data (an
// image as a data URI, a style sheet as a <style> element), and every other
// reference is taken out and listed. SVG pictures embedded in the data, or
// read that way, are made safe in turn. SVGZ data comes back inflated, within
// the SVG reader's limit.
//
// Any thread; reads files, keeps no state.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

class QImageReader;

namespace velmor::ui {

// Files read for one SVG, together at most this many bytes.
inline constexpr std::uint64_t kSvgReferencedFileBytes = std::uint64_t{64} << 20;

struct ConfinedSvg {
    QByteArray bytes;     // what to hand to the renderer
    QStringList left_out;  // the references taken out, as the file writes them, each once
};

// Whether the framework's image reader renders what it reads as SVG (its
// choice of format, by the name it was given and then by the content).
[[nodiscard]] bool reads_as_svg(QImageReader& reader);

// The data with its references confined to `folder` (no folder: none is
// read). Data that holds no reference comes back unchanged, SVGZ inflated;
// XML that cannot be read comes back cut where it stops being readable, so
// that the renderer refuses it as it would have. Throws std::runtime_error
// with the SVG reader's message for SVGZ data that cannot be inflated.
[[nodiscard]] ConfinedSvg confine_svg_references(std::span<const std::uint8_t> bytes, const QString& folder);

// "SVG images and style sheets outside the file's folder were left out: %1"
// with the first references, or empty for none.
[[nodiscard]] QString left_out_note(const QStringList& left_out);

}  // namespace velmor::ui

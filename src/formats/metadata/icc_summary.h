#pragma once

// An ICC profile described for people: its texts, maker, model, version,
// class, spaces, creator, date, rendering intent and size. Reads only the
// header and the text tags; never builds a transform. Pure function over
// its input; any thread may call it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmor::metadata {

struct IccSummary {
    std::string description;
    std::string copyright;
    std::string manufacturer;  // the "dmnd" text when not empty, else the header signature
    std::string model;         // the "dmdd" text when not empty, else the header signature
    std::string version;       // "4.3", "2.4.2"
    std::string device_class;  // "Display", "Output", ... or the signature text
    std::string color_space;
    std::string connection_space;
    std::string creator;
    std::string created;           // "1998-02-09 06:49:00", ranges unchecked
    std::string rendering_intent;  // "Perceptual", ... or the number
    std::uint64_t size = 0;        // the bytes given, not the header's size field
};

// Absent for fewer than 132 bytes or without "acsp" at byte 36. At most 512
// tag entries and 256 localized records are examined; nothing outside the
// view is read.
[[nodiscard]] std::optional<IccSummary> summarize_icc(std::span<const std::uint8_t> bytes);

}  // namespace velmor::metadata

#pragma once

// What a document's file information reveals, condensed for the File Info
// pages: the camera and the shot, the edit history, the traces image
// generators leave, and the preview images it carries. Pure functions of the
// file information; each parses its own copies of the blocks, keeps no state
// and may run on any thread. None reports an error: blocks that are absent or
// do not parse leave their fields empty.

#include "core/model/document_neighbours.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::metadata {

// Display texts, empty when no source had a value; EXIF wins over XMP.
struct CameraSummary {
    std::string make;
    std::string model;
    std::string lens;
    std::string body_serial_number;
    std::string lens_serial_number;
    std::string owner_name;
    std::string exposure_time;
    std::string f_number;
    std::string iso;
    std::string focal_length;
    std::string focal_length_35mm;
    std::string exposure_bias;
    std::string exposure_program;
    std::string metering_mode;
    std::string flash;
    std::string white_balance;
    std::string date_taken;
    std::string date_digitized;
    std::string time_zone_offset;
    std::string orientation;
    std::string software;
    std::optional<double> latitude;   // degrees, negative south
    std::optional<double> longitude;  // degrees, negative west
    std::optional<double> altitude;   // metres, negative below sea level
    std::string gps_direction;
    std::string gps_time;
    bool has_maker_note = false;
};

[[nodiscard]] CameraSummary summarize_camera(const DocumentFileInfo& info);

struct HistoryEvent {
    std::string action;
    std::string when;  // as xmp_date_display shows it
    std::string software_agent;
    std::string changed;
    std::string instance_id;
};

struct EditHistorySummary {
    std::string document_id;
    std::string instance_id;
    std::string original_document_id;
    std::string derived_from;
    std::vector<HistoryEvent> events;
    std::size_t ancestor_count = 0;
    std::size_t ancestor_text_bytes = 0;
    std::vector<std::pair<std::string, std::string>> text_layers;  // (layer name, layer text)
    bool has_camera_raw_settings = false;
};

// From the XMP packet alone.
[[nodiscard]] EditHistorySummary summarize_edit_history(const DocumentFileInfo& info);

struct AiGenerationSummary {
    std::string generator;
    std::string prompt;
    std::string negative_prompt;
    std::string settings;
    std::string workflow;
    std::string digital_source_type;
    std::vector<std::pair<std::string, std::string>> sources;  // every recognised trace (key, text)

    // A generator, prompt, workflow, trace or AI digital source type was found.
    [[nodiscard]] bool present() const;
};

[[nodiscard]] AiGenerationSummary summarize_ai_generation(const DocumentFileInfo& info);

struct EmbeddedThumbnail {
    std::string label;  // where it was found
    std::vector<std::uint8_t> bytes;  // the encoded image as found, not checked
};

// EXIF IFD1, Photoshop thumbnail resources, displayable observed items and
// XMP thumbnails, in that order.
[[nodiscard]] std::vector<EmbeddedThumbnail> embedded_thumbnails(const DocumentFileInfo& info);

}  // namespace velmor::metadata

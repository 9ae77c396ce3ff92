#pragma once

// A content sink that keeps every event of a run, in order, with copies of
// the records, for the tests of the content interpreter.

#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_painted_path.h"
#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_shading.h"
#include "formats/pdf/pdf_text_run.h"
#include "pdf_test_files.h"

#include <memory>
#include <string>
#include <vector>

namespace velmor::pdf::sample {

struct RecordingSink final : ContentSink {
    // "mask+", "mask-", "group+", "group-", "path", "text <text>",
    // "hidden <text>", "image", "shading" and "notice".
    std::vector<std::string> events;
    std::vector<SoftMask> masks;
    std::vector<GroupStyle> groups;
    std::vector<PaintedPath> paths;
    std::vector<TextRun> texts;
    std::vector<TextRun> hidden;
    std::vector<PlacedImage> images;
    std::vector<std::string> notices;

    void on_soft_mask_begin(const SoftMask& mask) override {
        events.emplace_back("mask+");
        masks.push_back(mask);
    }
    void on_soft_mask_end() override { events.emplace_back("mask-"); }
    void on_group_begin(const GroupStyle& style) override {
        events.emplace_back("group+");
        groups.push_back(style);
    }
    void on_group_end() override { events.emplace_back("group-"); }
    void on_path(const PaintedPath& path) override {
        events.emplace_back("path");
        paths.push_back(path);
    }
    void on_text(const TextRun& run) override {
        events.push_back("text " + run.text);
        texts.push_back(run);
    }
    void on_hidden_text(const TextRun& run) override {
        events.push_back("hidden " + run.text);
        hidden.push_back(run);
    }
    void on_image(const PlacedImage& image) override {
        events.emplace_back("image");
        images.push_back(image);
    }
    void on_shading(std::shared_ptr<const ResolvedShading>, const VectorPath&) override {
        events.emplace_back("shading");
    }
    void on_notice(const std::string& notice) override {
        events.emplace_back("notice");
        notices.push_back(notice);
    }

    [[nodiscard]] std::vector<std::string> text_of_runs() const {
        std::vector<std::string> out;
        for (const TextRun& run : texts) {
            out.push_back(run.text);
        }
        return out;
    }
};

// Runs the content against object 1 of a file as resources; objects from 2
// as given. The file stays alive with the sink, since records refer into it.
struct ContentRun {
    std::optional<File> file;
    RecordingSink sink;
};

inline ContentRun run_with_resources(const std::string& resources, const std::string& content,
                                     std::vector<std::string> others = {}, ContentOptions options = {}) {
    others.insert(others.begin(), resources);
    ContentRun result;
    result.file = file_of_objects(others);
    execute_content(*result.file, bytes_of(content), result.file->object({1, 0}), options, result.sink);
    return result;
}

}  // namespace velmor::pdf::sample

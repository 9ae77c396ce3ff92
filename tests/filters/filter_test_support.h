/*
 * Builds filter definitions, invocations and filled buffers for the tests. The parameter helpers
 * each describe one parameter, catalogued_filter joins a list of them with an executor and
 * optional margin and support functions into a definition ready to register, and invocation_of
 * makes the matching call. Nothing here checks its input, so tests can also build calls that a
 * registry must refuse.
 */
#pragma once

// Small catalogued filters for registry tests, built from plain parameter
// definitions and an executor given by the test.

#include "filters/filter_registry.h"
#include "filters/filter_types.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::test {

// The default is stored as a 64-bit integer, the type the executors read back. Passing
// std::nullopt sets no limit on that side, which tests use for negative or huge values.
inline FilterParameterDefinition integer_parameter(std::string name, std::int64_t value, std::optional<double> minimum,
                                                   std::optional<double> maximum, bool scales = false) {
    FilterParameterDefinition p;
    p.name = std::move(name);
    p.kind = FilterParameterKind::Integer;
    p.default_value = value;
    p.minimum = minimum;
    p.maximum = maximum;
    p.scales_with_image = scales;
    return p;
}

inline FilterParameterDefinition real_parameter(std::string name, double value, std::optional<double> minimum,
                                                std::optional<double> maximum, bool scales = false,
                                                FilterParameterPresentation presentation = FilterParameterPresentation::Plain) {
    FilterParameterDefinition p;
    p.name = std::move(name);
    p.kind = FilterParameterKind::Real;
    p.default_value = value;
    p.minimum = minimum;
    p.maximum = maximum;
    p.scales_with_image = scales;
    p.presentation = presentation;
    return p;
}

// Each option string fills both fields of its entry. Whether `value` is among the options is not
// checked, so the caller has to see to that.
inline FilterParameterDefinition choice_parameter(std::string name, std::string value, std::vector<std::string> options) {
    FilterParameterDefinition p;
    p.name = std::move(name);
    p.kind = FilterParameterKind::Choice;
    p.default_value = std::move(value);
    for (std::string& option : options) {
        p.options.push_back({option, option});
    }
    return p;
}

inline FilterParameterDefinition boolean_parameter(std::string name, bool value) {
    FilterParameterDefinition p;
    p.name = std::move(name);
    p.kind = FilterParameterKind::Boolean;
    p.default_value = value;
    return p;
}

inline FilterDefinition catalogued_filter(std::string id, std::vector<FilterParameterDefinition> parameters,
                                          FilterExecutor executor, FilterOutputMargin margin = {},
                                          FilterTranslationInvariantSupport support = {}) {
    FilterDefinition definition;
    definition.id = std::move(id);
    // Copied from definition.id and not from `id`, which was moved from on the line before.
    definition.display_name = definition.id;
    // Does nothing on purpose: the pixel work of a catalogued filter belongs in the catalogue's
    // executor, so a test that reached this function instead would see unchanged pixels.
    definition.default_apply = [](PixelBuffer&) {};
    definition.catalog.parameters = std::move(parameters);
    definition.catalog.executor = std::move(executor);
    definition.catalog.output_margin = std::move(margin);
    definition.catalog.translation_invariant_support = std::move(support);
    return definition;
}

inline FilterInvocation invocation_of(std::string id, FilterParameterMap parameters = {}) {
    FilterInvocation invocation;
    invocation.filter_id = std::move(id);
    invocation.parameters = std::move(parameters);
    return invocation;
}

// Every pixel of a w × h buffer set to `value`; bytes of `value` beyond a
// pixel are left out, so one value serves formats with and without alpha.
inline PixelBuffer filled_buffer(int width, int height, PixelFormat format, const std::vector<std::uint8_t>& value) {
    PixelBuffer buffer(width, height, format);
    // The value {1, 2, 3, 255} fills four bytes in RGBA and three in RGB. If the value is shorter
    // than a pixel, the remaining bytes keep what the buffer was created with.
    const std::size_t bytes = std::min(value.size(), bytes_per_pixel(format));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = buffer.pixel(x, y);
            for (std::size_t c = 0; c < bytes; ++c) {
                p[c] = value[c];
            }
        }
    }
    return buffer;
}

}  // namespace velmor::test

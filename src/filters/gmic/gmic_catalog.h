#pragma once

#include "filters/gmic/gmic_parameters.h"

#include <string>
#include <string_view>
#include <vector>

// The catalog of G'MIC filters read from the "#@gui" descriptions of the
// standard library, narrowed to the filters the editor offers. Pure text
// processing over UTF-8 byte strings: no threads, no files, no state.
namespace velmor::gmic {

struct Filter {
    // The command, or for the n-th filter (n >= 2) of one command, command "#" n.
    std::string id;
    std::string name;
    // Outermost first; empty at the top level.
    std::vector<std::string> folders;
    // Never empty, never "_none_".
    std::string command;
    // Empty when the library gives none, "_none_", or the command itself.
    std::string preview_command;
    // One of x . * + - v i.
    char input_mode = '.';
    std::vector<Parameter> parameters;

    // The number of parameters that carry a value.
    [[nodiscard]] std::size_t value_count() const noexcept;
};

struct Catalog {
    // In library order.
    std::vector<Filter> filters;
    // One message per filter whose parameter list stopped at a fault; the filter
    // stays in filters with the parameters read before it.
    std::vector<std::string> errors;

    // The first filter whose id equals it exactly, or null. Linear.
    [[nodiscard]] const Filter* find(std::string_view id) const noexcept;
};

// Never fails: malformed lines are skipped, parameter faults land in errors.
[[nodiscard]] Catalog parse_catalog(std::string_view library);

// The identifiers of an allow-list text, in file order; blank lines and lines
// whose first non-blank character is "#" are skipped, text behind an identifier
// and its first blank is a comment.
[[nodiscard]] std::vector<std::string> parse_allowlist(std::string_view text);

// Keeps, in catalog order, only the filters whose id is in the list; errors stay.
void retain_allowed(Catalog& catalog, const std::vector<std::string>& ids);

// True when a parameter of the filter names a file or a folder: such a filter
// reads or writes paths and is never offered.
[[nodiscard]] bool filter_touches_paths(const Filter& filter) noexcept;

// Removes every filter for which filter_touches_paths holds; the load applies it
// after retain_allowed whatever the allow-list says.
void remove_path_filters(Catalog& catalog);

}  // namespace velmor::gmic

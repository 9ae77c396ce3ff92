/*
 * Turns the "#@gui" text of a library into a Catalog and then narrows it. logical_lines joins
 * continued lines first; parse_catalog walks the result once, holding the current folder path and
 * one pending filter, whose parameter text grows until the next folder or filter line closes it.
 * Ids are numbered during that walk, so retain_allowed and remove_path_filters can drop filters
 * afterwards without renumbering the rest. Nothing is kept between calls.
 */
#include "filters/gmic/gmic_catalog.h"

#include "filters/gmic/gmic_text_p.h"

#include <algorithm>
#include <map>
#include <utility>

namespace velmor::gmic {

namespace {

using detail::plain_name;
using detail::trimmed;

constexpr std::string_view kTag = "#@gui ";
constexpr std::string_view kModes = "x.*+-vi";

// The "#@gui" lines joined with their backslash continuations, tags removed.
std::vector<std::string> logical_lines(std::string_view text) {
    std::vector<std::string> lines;
    bool continuing = false;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        // The carriage return goes first: in a CRLF text it would otherwise stand behind the
        // closing backslash and hide the continuation.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // continuing is set only once a line has been stored, so lines.back() below exists. A
        // blank line ends the continuation and adds nothing.
        if (continuing) {
            if (line.empty()) {
                continuing = false;
            } else {
                if (line.front() == '#') {
                    line.remove_prefix(1);
                }
                continuing = !line.empty() && line.back() == '\\';
                if (continuing) {
                    line.remove_suffix(1);
                }
                lines.back().append(line);
            }
        } else if (line.substr(0, kTag.size()) == kTag) {
            line.remove_prefix(kTag.size());
            continuing = !line.empty() && line.back() == '\\';
            if (continuing) {
                line.remove_suffix(1);
            }
            lines.emplace_back(line);
        }
        if (end == text.size()) {
            break;
        }
        at = end + 1;
    }
    return lines;
}

}  // namespace

// Applies the same test as command_line, so this is also the number of entries that line carries.
std::size_t Filter::value_count() const noexcept {
    return static_cast<std::size_t>(std::count_if(parameters.begin(), parameters.end(),
                                                  [](const Parameter& p) { return p.carries_value(); }));
}

// The pointer leads into filters, so it must not be kept across a change of that vector, such as
// retain_allowed.
const Filter* Catalog::find(std::string_view id) const noexcept {
    for (const Filter& filter : filters) {
        if (filter.id == id) {
            return &filter;
        }
    }
    return nullptr;
}

Catalog parse_catalog(std::string_view library) {
    Catalog catalog;
    std::vector<std::string> folders;
    Filter pending;
    bool has_pending = false;
    std::string pending_parameters;
    std::map<std::string, int, std::less<>> command_counts;

    // Closes the pending filter. Its parameters are read before the move into the catalog, and it
    // is stored even when they add an error. The text is cleared in either case, so parameter
    // lines behind a folder or a skipped "_none_" entry never reach the next filter.
    auto flush = [&] {
        if (has_pending) {
            parse_parameters(pending_parameters, pending, catalog.errors);
            catalog.filters.push_back(std::move(pending));
        }
        pending = Filter{};
        has_pending = false;
        pending_parameters.clear();
    };

    for (const std::string& raw : logical_lines(library)) {
        const std::string line = trimmed(raw);
        if (line.empty()) {
            continue;
        }
        if (line.front() == ':') {
            pending_parameters += trimmed(std::string_view(line).substr(1));
            // The blank keeps the texts of two parameter lines apart once they are joined.
            pending_parameters += ' ';
            continue;
        }
        flush();
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            Filter filter;
            filter.name = plain_name(std::string_view(line).substr(0, colon));
            std::string rest = trimmed(std::string_view(line).substr(colon + 1));
            // Searched from the end, because the mode is the last part. Anything but a single
            // character of kModes leaves rest whole and the mode at its default.
            const std::size_t last_colon = rest.rfind(':');
            if (last_colon != std::string::npos) {
                const std::string mode = trimmed(std::string_view(rest).substr(last_colon + 1));
                if (mode.size() == 1 && kModes.find(mode[0]) != std::string_view::npos) {
                    filter.input_mode = mode[0];
                    rest = trimmed(std::string_view(rest).substr(0, last_colon));
                }
            }
            const std::size_t comma = rest.find(',');
            filter.command = trimmed(std::string_view(rest).substr(0, comma));
            if (filter.command.empty() || filter.command == "_none_") {
                continue;
            }
            // For "Blur : fx_blur, fx_blur_preview(0) : *" the mode is "*", the command "fx_blur"
            // and the preview "fx_blur_preview", since the group in parentheses is cut off.
            if (comma != std::string::npos) {
                std::string preview = trimmed(std::string_view(rest).substr(comma + 1));
                const std::size_t group = preview.find('(');
                if (group != std::string::npos) {
                    preview = trimmed(std::string_view(preview).substr(0, group));
                }
                if (preview != "_none_" && preview != filter.command) {
                    filter.preview_command = std::move(preview);
                }
            }
            // Counted after the "_none_" test, so skipped entries use up no number. The first
            // filter of "fx_blur" gets the id "fx_blur", the second "fx_blur#2"; a change of
            // library order can therefore move an id to another filter.
            const int count = ++command_counts[filter.command];
            filter.id = count == 1 ? filter.command : filter.command + "#" + std::to_string(count);
            filter.folders = folders;
            pending = std::move(filter);
            has_pending = true;
            continue;
        }
        // Each leading underscore closes one folder, at most as many as are open, and a remaining
        // name opens one inside what is left. With A and B open, "_C" gives A, C; "C" gives A, B,
        // C; "__" gives the top level.
        std::size_t underscores = 0;
        while (underscores < line.size() && line[underscores] == '_') {
            ++underscores;
        }
        folders.resize(folders.size() - std::min(underscores, folders.size()));
        std::string name = plain_name(std::string_view(line).substr(underscores));
        if (!name.empty()) {
            folders.push_back(std::move(name));
        }
    }
    // No further line closes the last filter, so it is stored here.
    flush();
    return catalog;
}

std::vector<std::string> parse_allowlist(std::string_view text) {
    std::vector<std::string> ids;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(at, end - at);
        // Moved on before the tests below, so that their continue cannot read the same line again.
        at = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r')) {
            line.remove_prefix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // A "#" inside an identifier stays: "fx_blur#2 soft" gives "fx_blur#2". Without a blank,
        // stop is npos and the whole line is taken.
        const std::size_t stop = line.find_first_of(" \t\r\n");
        ids.emplace_back(line.substr(0, stop));
    }
    return ids;
}

// An empty list removes every filter; an id that matches none has no effect.
void retain_allowed(Catalog& catalog, const std::vector<std::string>& ids) {
    std::erase_if(catalog.filters, [&](const Filter& filter) {
        return std::find(ids.begin(), ids.end(), filter.id) == ids.end();
    });
}

bool filter_touches_paths(const Filter& filter) noexcept {
    return std::any_of(filter.parameters.begin(), filter.parameters.end(), [](const Parameter& p) {
        return p.type == ParameterType::File || p.type == ParameterType::Folder;
    });
}

void remove_path_filters(Catalog& catalog) {
    std::erase_if(catalog.filters, [](const Filter& filter) { return filter_touches_paths(filter); });
}

}  // namespace velmor::gmic

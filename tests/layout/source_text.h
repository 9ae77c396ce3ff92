/*
 * Prepares C++ source for checks that search it as plain text. One part removes comments in a
 * single pass over the characters, a small state machine telling comments from string, character
 * and raw literals. Because line breaks survive, an offset found in the stripped text still gives
 * the right line number, though columns and offsets differ from the original. Another part lists
 * the sources below a folder in a stable order; reading them is left to the caller.
 */
#pragma once

// Source text as the source checks read it.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace velmor::test {

// The text with comments blanked out (line breaks kept, so that line numbers
// hold); string and character literals stay, their quotes respected.
inline std::string without_comments(const std::string& text) {
    std::string code;
    code.reserve(text.size());
    enum class State { code, line_comment, block_comment, string, character, raw } state = State::code;
    std::string raw_end;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A zero stands in past the end, so the two-character tests need no bounds check of their
        // own.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
        case State::code:
            if (c == '/' && next == '/') {
                state = State::line_comment;
                ++i;
                continue;
            }
            if (c == '/' && next == '*') {
                state = State::block_comment;
                ++i;
                continue;
            }
            if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
                const std::size_t open = text.find('(', i + 2);
                if (open != std::string::npos) {
                    // The closing mark is built from the delimiter: R"x( gives )x" as the end to
                    // look for, so a plain quote inside the literal does not end it.
                    raw_end = ")" + text.substr(i + 2, open - i - 2) + "\"";
                    code.append(text, i, open - i + 1);
                    i = open;
                    state = State::raw;
                    continue;
                }
            }
            if (c == '"') {
                state = State::string;
            } else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1])))) {
                // A quote right after a hexadecimal digit is taken as a digit separator, as in
                // 1'000, and opens no literal.
                state = State::character;
            }
            code += c;
            break;
        case State::line_comment:
            if (c == '\n') {
                state = State::code;
                code += c;
            }
            break;
        case State::block_comment:
            if (c == '*' && next == '/') {
                state = State::code;
                ++i;
            } else if (c == '\n') {
                code += c;
            }
            break;
        case State::string:
        case State::character:
            code += c;
            if (c == '\\') {
                if (i + 1 < text.size()) {
                    // The escaped character is copied along with its backslash, so \" does not end
                    // the string.
                    code += text[++i];
                }
            } else if ((state == State::string && c == '"') || (state == State::character && c == '\'') ||
                       c == '\n') {
                // A line break ends the literal too, so an unpaired quote cannot swallow the lines
                // below it.
                state = State::code;
            }
            break;
        case State::raw:
            if (text.compare(i, raw_end.size(), raw_end) == 0) {
                code.append(raw_end);
                // One less than the mark's length, because the loop adds the last step.
                i += raw_end.size() - 1;
                state = State::code;
            } else {
                code += c;
            }
            break;
        }
    }
    return code;
}

inline int line_of(const std::string& code, std::size_t offset) {
    return 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The .h and .cpp files below `folder`, relative to it, sorted.
inline std::vector<std::string> source_files(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) {
            files.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace velmor::test

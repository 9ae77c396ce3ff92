// No lambda captures a structured binding. C++20 allows it and GCC takes it,
// but clang 14, the compiler of the fuzz build (`make fuzz`), refuses it, and
// it is what broke that build time after time: the check reads every source
// file, so that it fails in `make test` in a few milliseconds. A binding a
// lambda needs is copied into a plain variable or an init-capture
// (`[s = s]`) first.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "layout/floor_table.h"
#include "layout/source_text.h"

namespace velmor {
namespace {

bool identifier_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The offset of the bracket that closes the one at `open` ('(', '[' or '{'),
// or npos.
std::size_t closing(const std::string& code, std::size_t open) {
    const char opener = code[open];
    const char closer = opener == '(' ? ')' : opener == '[' ? ']' : '}';
    int depth = 0;
    for (std::size_t i = open; i < code.size(); ++i) {
        if (code[i] == '"' || code[i] == '\'') {
            // Literals hold no brackets that count.
            const char quote = code[i];
            for (++i; i < code.size() && code[i] != quote && code[i] != '\n'; ++i) {
                if (code[i] == '\\') {
                    ++i;
                }
            }
            continue;
        }
        if (code[i] == opener) {
            ++depth;
        } else if (code[i] == closer && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The end of the block that holds `offset`: the '}' matching the innermost
// '{' open there (or the end of the text).
std::size_t end_of_block(const std::string& code, std::size_t offset) {
    int depth = 0;
    std::size_t i = offset;
    while (i-- > 0) {
        if (code[i] == '}') {
            ++depth;
        } else if (code[i] == '{' && depth-- == 0) {
            const std::size_t end = closing(code, i);
            return end == std::string::npos ? code.size() : end;
        }
    }
    return code.size();
}

// The end of what a binding at `offset` is seen in: the statement when it is
// declared in the parentheses of an if, for, switch or while (with an if's
// else branches), otherwise the block that holds it.
std::size_t end_of_scope(const std::string& code, std::size_t offset) {
    int depth = 0;
    std::size_t open = std::string::npos;
    for (std::size_t i = offset; i-- > 0;) {
        if (code[i] == ')') {
            ++depth;
        } else if (code[i] == '(' && depth-- == 0) {
            open = i;
            break;
        } else if (code[i] == ';' || code[i] == '{' || code[i] == '}') {
            if (depth == 0) {
                break;
            }
        }
    }
    if (open == std::string::npos) {
        return end_of_block(code, offset);
    }
    std::size_t word_end = open;
    while (word_end > 0 && std::isspace(static_cast<unsigned char>(code[word_end - 1])) != 0) {
        --word_end;
    }
    std::size_t word_start = word_end;
    while (word_start > 0 && identifier_char(code[word_start - 1])) {
        --word_start;
    }
    const std::string keyword = code.substr(word_start, word_end - word_start);
    if (keyword != "if" && keyword != "for" && keyword != "switch" && keyword != "while") {
        return end_of_block(code, offset);
    }
    const auto skip_space = [&](std::size_t at) {
        while (at < code.size() && std::isspace(static_cast<unsigned char>(code[at])) != 0) {
            ++at;
        }
        return at;
    };
    // The statement from `at`: a block, or up to its ';'.
    const auto statement_end = [&](std::size_t at) {
        at = skip_space(at);
        if (at < code.size() && code[at] == '{') {
            const std::size_t end = closing(code, at);
            return end == std::string::npos ? code.size() : end;
        }
        const std::size_t end = code.find(';', at);
        return end == std::string::npos ? code.size() : end;
    };
    const std::size_t header_end = closing(code, open);
    if (header_end == std::string::npos) {
        return code.size();
    }
    std::size_t end = statement_end(header_end + 1);
    while (keyword == "if") {
        const std::size_t next = skip_space(end + 1);
        if (code.compare(next, 4, "else") != 0 || (next + 4 < code.size() && identifier_char(code[next + 4]))) {
            break;
        }
        std::size_t branch = skip_space(next + 4);
        if (code.compare(branch, 2, "if") == 0 && branch + 2 < code.size() && !identifier_char(code[branch + 2])) {
            const std::size_t condition = code.find('(', branch);
            const std::size_t condition_end = condition == std::string::npos ? condition : closing(code, condition);
            if (condition_end == std::string::npos) {
                return code.size();
            }
            branch = condition_end + 1;
        }
        end = statement_end(branch);
    }
    return end;
}

// Whether `name` appears in `text` as a name of its own (not a member after
// '.', '->' or '::').
bool names(const std::string& text, const std::string& name) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        if ((at > 0 && identifier_char(text[at - 1])) || (end < text.size() && identifier_char(text[end]))) {
            continue;
        }
        std::size_t before = at;
        while (before > 0 && std::isspace(static_cast<unsigned char>(text[before - 1])) != 0) {
            --before;
        }
        if (before > 0 && (text[before - 1] == '.' || (before > 1 && text.compare(before - 2, 2, "->") == 0) ||
                           (before > 1 && text.compare(before - 2, 2, "::") == 0))) {
            continue;
        }
        return true;
    }
    return false;
}

struct Lambda {
    std::size_t at = 0;    // its '['
    std::string captures;  // between the brackets
    std::string parameters;
    std::string body;
};

// The lambdas that start in [from, to).
std::vector<Lambda> lambdas_in(const std::string& code, std::size_t from, std::size_t to) {
    std::vector<Lambda> found;
    for (std::size_t at = code.find('[', from); at != std::string::npos && at < to; at = code.find('[', at + 1)) {
        // A subscript, an attribute or a binding list is not a lambda.
        std::size_t before = at;
        while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1])) != 0) {
            --before;
        }
        const char previous = before > 0 ? code[before - 1] : ';';
        // Another binding's list.
        std::size_t word = before;
        while (word > 0 && (code[word - 1] == '&' || std::isspace(static_cast<unsigned char>(code[word - 1])) != 0)) {
            --word;
        }
        if (word >= 4 && code.compare(word - 4, 4, "auto") == 0 && (word == 4 || !identifier_char(code[word - 5]))) {
            continue;
        }
        if (identifier_char(previous) || previous == ')' || previous == ']' || previous == '[' ||
            (at + 1 < code.size() && code[at + 1] == '[')) {
            if (!(before >= 6 && code.compare(before - 6, 6, "return") == 0)) {
                continue;
            }
        }
        const std::size_t close = closing(code, at);
        if (close == std::string::npos) {
            break;
        }
        std::size_t next = close + 1;
        Lambda lambda;
        lambda.at = at;
        lambda.captures = code.substr(at + 1, close - at - 1);
        while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])) != 0) {
            ++next;
        }
        if (next < code.size() && code[next] == '(') {
            const std::size_t end = closing(code, next);
            if (end == std::string::npos) {
                continue;
            }
            lambda.parameters = code.substr(next + 1, end - next - 1);
            next = end + 1;
        }
        // Specifiers and a return type, then the body.
        static const std::regex head(R"(^[\s\w:<>,&*]*(?:->[\s\w:<>,&*]*)?\{)");
        std::smatch match;
        const std::string rest = code.substr(next, std::min<std::size_t>(200, code.size() - next));
        if (!std::regex_search(rest, match, head)) {
            continue;
        }
        const std::size_t body_open = next + static_cast<std::size_t>(match.length()) - 1;
        const std::size_t body_close = closing(code, body_open);
        if (body_close == std::string::npos) {
            continue;
        }
        lambda.body = code.substr(body_open + 1, body_close - body_open - 1);
        found.push_back(std::move(lambda));
    }
    return found;
}

// The names a capture list or a parameter list declares itself: init-captures
// (`x = ...`) and parameter names.
std::set<std::string> own_names(const Lambda& lambda) {
    std::set<std::string> own;
    static const std::regex init_capture(R"((?:^|,)\s*&?\s*(\w+)\s*[={])");
    for (std::sregex_iterator it(lambda.captures.begin(), lambda.captures.end(), init_capture), end; it != end;
         ++it) {
        own.insert((*it)[1].str());
    }
    static const std::regex parameter(R"((\w+)\s*(?:,|$|=))");
    for (std::sregex_iterator it(lambda.parameters.begin(), lambda.parameters.end(), parameter), end; it != end;
         ++it) {
        own.insert((*it)[1].str());
    }
    return own;
}

// The code with what string and character literals hold blanked (quotes and
// line breaks kept), so that neither a bracket nor a name inside one counts.
std::string without_literals(const std::string& code) {
    std::string out = code;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '"' && i > 0 && out[i - 1] == 'R' && (i < 2 || !identifier_char(out[i - 2]))) {
            const std::size_t open = out.find('(', i);
            if (open == std::string::npos) {
                break;
            }
            const std::string end = ")" + out.substr(i + 1, open - i - 1) + "\"";
            const std::size_t close = out.find(end, open);
            const std::size_t stop = close == std::string::npos ? out.size() : close;
            for (std::size_t j = i + 1; j < stop; ++j) {
                if (out[j] != '\n') {
                    out[j] = ' ';
                }
            }
            i = close == std::string::npos ? out.size() : close + end.size() - 1;
            continue;
        }
        if (out[i] == '"' || (out[i] == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(out[i - 1]))))) {
            const char quote = out[i];
            std::size_t j = i + 1;
            for (; j < out.size() && out[j] != quote && out[j] != '\n'; ++j) {
                if (out[j] == '\\' && j + 1 < out.size()) {
                    out[j++] = ' ';
                }
                out[j] = ' ';
            }
            i = j;
        }
    }
    return out;
}

// One line per capture of a binding, "<line>: <name>", in order.
std::vector<std::string> captured_bindings(const std::string& text) {
    const std::string code = without_literals(test::without_comments(text));
    std::vector<std::string> found;
    if (code.find('[') == std::string::npos) {
        return found;
    }
    static const std::regex binding(R"(\bauto\s*(?:&&|&)?\s*\[\s*(\w+(?:\s*,\s*\w+)*)\s*\])");
    for (std::sregex_iterator it(code.begin(), code.end(), binding), end; it != end; ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position());
        std::vector<std::string> bound;
        static const std::regex word(R"(\w+)");
        const std::string list = (*it)[1].str();
        for (std::sregex_iterator w(list.begin(), list.end(), word), wend; w != wend; ++w) {
            bound.push_back(w->str());
        }
        const std::size_t scope_end = end_of_scope(code, at);
        for (const Lambda& lambda : lambdas_in(code, at + static_cast<std::size_t>(it->length()), scope_end)) {
            const std::set<std::string> own = own_names(lambda);
            for (const std::string& name : bound) {
                // Its own binding of the name hides the outer one.
                const std::regex own_binding(R"(\bauto\s*(?:&&|&)?\s*\[[\w\s,]*\b)" + name + R"(\b[\w\s,]*\])");
                if (own.contains(name) || std::regex_search(lambda.body, own_binding)) {
                    continue;
                }
                static const std::regex init(R"(=[^,]*)");
                const std::string plain_captures = std::regex_replace(lambda.captures, init, "");
                if (names(plain_captures, name) || names(lambda.body, name)) {
                    found.push_back(std::to_string(test::line_of(code, lambda.at)) + ": " + name);
                }
            }
        }
    }
    return found;
}

TEST(CapturedBindings, TheCheckFindsBindingsInsideLambdasAndNothingElse) {
    struct Case {
        const char* code;
        const char* found;  // the lines captured_bindings gives, joined by '|'
    };
    const Case cases[] = {
        {"void f() {\n  const auto [s, t] = pair();\n  auto g = [&](double v) { return s * v; };\n}", "3: s"},
        {"void f() {\n  auto& [a, b] = pair();\n  run([=] {\n    use(b);\n  });\n}", "3: b"},
        {"void f() {\n  for (const auto& [key, value] : map) {\n    each([&key] { return 1; });\n  }\n}",
         "3: key"},
        {"void f() {\n  const auto [s, t] = pair();\n  auto g = [s = s, t] { return s + t; };\n}", "3: t"},
        {"void f() {\n  const auto [s, t] = pair();\n  auto g = [s = s, u = t]() { return s + u; };\n}", ""},
        {"void f() {\n  const auto [s, t] = pair();\n  auto g = [](double s) { return s; };\n}", ""},
        {"void f() {\n  const auto [s, t] = pair();\n  auto g = [&](const P& p) { return p.s + p->t; };\n}",
         ""},
        {"void f() {\n  const auto [s, t] = pair();\n  v[s] = t;\n  x = a[t];\n}", ""},
        {"void f() {\n  {\n    const auto [s, t] = pair();\n  }\n  auto g = [&] { return s; };\n}", ""},
        {"void f() {\n  const auto [s, t] = pair();\n  // [&] { return s; }\n  const char* q = \"[&]{ s }\";\n}",
         ""},
        {"void f() {\n  const auto [s, t] = pair();\n  auto g = [&]() mutable -> double { return t; };\n}",
         "3: t"},
        {"void f() {\n  const auto [s, t] = pair();\n  return [&] { return t; };\n}", "3: t"},
        {"[[nodiscard]] int f() {\n  const auto [s, t] = pair();\n  return s;\n}", ""},
        {"void f() {\n  const double s = p.first;\n  auto g = [&] { return s; };\n}", ""},
        {"void f() {\n  for (const auto& [x, y] : a) {\n    use(x);\n  }\n  auto g = [&] { return x; };\n}", ""},
        {"void f() {\n  for (const auto& [x, y] : a)\n    use(x);\n  auto g = [&] { return y; };\n}", ""},
        {"void f() {\n  for (const auto& [x, y] : a) {\n    each([&] { return y; });\n  }\n}", "3: y"},
        {"void f() {\n  if (const auto [a, b] = g(); a) {\n  } else {\n    h([&] { return b; });\n  }\n"
         "  k([&] { return a; });\n}",
         "4: b"},
        {"void f() {\n  for (const auto& [x, y] : a) {\n  }\n  for (const auto& [x, y] : b) {\n  }\n}", ""},
        {"void f() {\n  const auto [x, y] = p;\n  auto g = [&](auto c) {\n    for (const auto& [x, y] : c) {\n"
         "      use(x);\n    }\n  };\n}",
         ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& line : captured_bindings(c.code)) {
            joined += (joined.empty() ? "" : "|") + line;
        }
        EXPECT_EQ(joined, c.found) << c.code;
    }
}

TEST(CapturedBindings, NoSourceFileCapturesAStructuredBinding) {
    const std::filesystem::path root(VELMOR_SOURCE_DIR);
    std::string faults;
    std::size_t files = 0;
    // What the fuzz build compiles: the tests and benchmarks are GCC's alone.
    for (const char* folder : {"src", "fuzz"}) {
        for (const std::string& file : test::source_files(root / folder)) {
            ++files;
            for (const std::string& line : captured_bindings(test::read_file(root / folder / file))) {
                faults += std::string(folder) + "/" + file + ":" + line + "\n";
            }
        }
    }
    ASSERT_GT(files, 1000u);
    EXPECT_TRUE(faults.empty()) << "these lambdas capture structured bindings, which clang 14 refuses "
                                   "(copy them into plain variables or init-captures first):\n"
                                << faults;
}

}  // namespace
}  // namespace velmor

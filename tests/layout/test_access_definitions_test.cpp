// The tests reach private members through friend structs (CanvasWidgetTestAccess
// and the like) that each test file defines for itself. Their inline
// members share one name across a program, so two files of one program that
// define the same member differently make the program call one through the
// other. A source check: every member of one such struct, by name and
// parameter types, has one return type and one body wherever it is defined.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "layout/floor_table.h"
#include "layout/source_text.h"

namespace velmor {
namespace {

struct Member {
    std::string key;         // "Struct::name(parameter types)"
    std::string definition;  // return type and body, spaces folded
};

std::string folded(const std::string& text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c;
    }
    return out;
}

// The parameter list without its names: each parameter's last word goes
// unless the parameter is a bare type ending in a symbol.
std::string parameter_types(const std::string& list) {
    std::string types;
    int depth = 0;
    std::string current;
    const auto finish = [&] {
        std::string p = folded(current);
        current.clear();
        if (p.empty()) {
            return;
        }
        if (const std::size_t equals = p.find('='); equals != std::string::npos) {
            p = folded(p.substr(0, equals));
        }
        const std::size_t last = p.find_last_of(" &*>");
        if (last != std::string::npos && last + 1 < p.size() &&
            (std::isalpha(static_cast<unsigned char>(p[last + 1])) != 0 || p[last + 1] == '_')) {
            p = folded(p.substr(0, last + 1));
        }
        types += (types.empty() ? "" : ", ") + p;
    };
    for (const char c : list) {
        if (c == '<' || c == '(') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        }
        if (c == ',' && depth == 0) {
            finish();
        } else {
            current += c;
        }
    }
    finish();
    return types;
}

// The static members of every "struct …TestAccess {" block of the text.
std::vector<Member> access_members(const std::string& text) {
    const std::string code = test::without_comments(text);
    std::vector<Member> members;
    for (std::size_t at = code.find("struct "); at != std::string::npos; at = code.find("struct ", at + 7)) {
        const std::size_t name_end = code.find_first_of(" {", at + 7);
        const std::string name = code.substr(at + 7, name_end - at - 7);
        if (name.size() < 10 || name.compare(name.size() - 10, 10, "TestAccess") != 0) {
            continue;
        }
        const std::size_t open = code.find('{', name_end);
        if (open == std::string::npos || folded(code.substr(name_end, open - name_end)).size() > 0) {
            continue;  // a declaration or a base list: not a definition block this check reads
        }
        int depth = 1;
        std::size_t end = open + 1;
        for (; end < code.size() && depth > 0; ++end) {
            depth += code[end] == '{' ? 1 : code[end] == '}' ? -1 : 0;
        }
        const std::string block = code.substr(open + 1, end - open - 2);
        std::size_t next = 0;
        for (std::size_t s = block.find("static "); s != std::string::npos; s = block.find("static ", next)) {
            next = s + 7;
            const std::size_t paren = block.find('(', s);
            const std::size_t brace = block.find('{', s);
            const std::size_t semicolon = block.find(';', s);
            if (paren == std::string::npos || brace == std::string::npos || semicolon < brace) {
                continue;  // a static data member
            }
            std::size_t name_start = paren;
            while (name_start > s && (std::isalnum(static_cast<unsigned char>(block[name_start - 1])) != 0 ||
                                      block[name_start - 1] == '_')) {
                --name_start;
            }
            int parens = 1;
            std::size_t close = paren + 1;
            for (; close < block.size() && parens > 0; ++close) {
                parens += block[close] == '(' ? 1 : block[close] == ')' ? -1 : 0;
            }
            int braces = 1;
            std::size_t body_end = brace + 1;
            for (; body_end < block.size() && braces > 0; ++body_end) {
                braces += block[body_end] == '{' ? 1 : block[body_end] == '}' ? -1 : 0;
            }
            const std::string member = block.substr(name_start, paren - name_start);
            const std::string qualifiers = folded(block.substr(close, brace - close));
            members.push_back(
                {name + "::" + member + "(" + parameter_types(block.substr(paren + 1, close - paren - 2)) + ")" +
                     (qualifiers.empty() ? "" : " " + qualifiers),
                 folded(block.substr(s + 7, name_start - s - 7)) + " " + folded(block.substr(brace, body_end - brace))});
            next = body_end;
        }
        at = end;
    }
    return members;
}

// For each member defined in more than one way, its ways and files.
std::string disagreements(const std::map<std::string, std::map<std::string, std::set<std::string>>>& found) {
    std::string out;
    for (const auto& [key, ways] : found) {
        if (ways.size() < 2) {
            continue;
        }
        out += key + ":\n";
        for (const auto& [definition, files] : ways) {
            out += "  " + definition + "\n   in";
            for (const std::string& file : files) {
                out += " " + file;
            }
            out += "\n";
        }
    }
    return out;
}

TEST(TestAccessDefinitions, MembersAreReadByNameTypesAndBody) {
    const std::vector<Member> members = access_members(
        "struct CanvasWidgetTestAccess {\n"
        "    // the shown picture\n"
        "    static const QImage& cache(const CanvasWidget& canvas) { return canvas.image_; }\n"
        "    static void set(CanvasWidget& c, std::pair<int, int> p, bool on = true) {\n"
        "        c.on_ = on;\n"
        "    }\n"
        "    static inline int count = 0;\n"
        "};\n"
        "struct CanvasWidgetTestAccess;\n"
        "struct Other { static int f() { return 1; } };\n");
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].key, "CanvasWidgetTestAccess::cache(const CanvasWidget&)");
    EXPECT_EQ(members[0].definition, "const QImage& { return canvas.image_; }");
    EXPECT_EQ(members[1].key, "CanvasWidgetTestAccess::set(CanvasWidget&, std::pair<int, int>, bool)");
    EXPECT_EQ(members[1].definition, "void { c.on_ = on; }");
}

TEST(TestAccessDefinitions, EveryMemberHasOneDefinitionAcrossTheTests) {
    const std::filesystem::path tests = std::filesystem::path(VELMOR_SOURCE_DIR) / "tests";
    std::map<std::string, std::map<std::string, std::set<std::string>>> found;
    std::size_t blocks = 0;
    for (const std::string& file : test::source_files(tests)) {
        if (file.rfind("layout/", 0) == 0) {
            continue;  // this check's own samples
        }
        const std::vector<Member> members = access_members(test::read_file(tests / file));
        blocks += members.empty() ? 0 : 1;
        for (const Member& member : members) {
            found[member.key][member.definition].insert(file);
        }
    }
    ASSERT_GT(blocks, 20u);
    EXPECT_EQ(disagreements(found), "")
        << "these test access members are defined differently in different files; give them one definition "
           "or different names";
}

}  // namespace
}  // namespace velmor

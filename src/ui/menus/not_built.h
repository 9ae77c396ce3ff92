#pragma once

// What the editor does not do yet: one record per menu command that has no
// handler and per refusal the code answers instead of doing the work. The
// test suite holds the records against the command table and the code's
// refusal texts, and writes the "does not do" lists of README.md and docs/
// from them, so a command that gets built or a new refusal shows up there.
//
// Plain constant data, any thread.

#include <span>
#include <string_view>

namespace velmor::ui {

struct NotBuiltRecord {
    // A command id ("file.print"), a script member ("layer.applyPlugin") or,
    // for a refusal with neither, the few words that say where it is met.
    std::string_view subject;
    // The text answered, as the code words it ("%1" for what it names);
    // kCommandNotAvailable for a menu command without a handler.
    std::string_view answer;
    // One line: why it is not done; "as specified for this build" leads it
    // where the refusal is what this build is meant to answer.
    std::string_view why;
    // The page under docs/ whose "Not built yet" section lists it.
    std::string_view page;
};

inline constexpr std::string_view kCommandNotAvailable = "%1 is not available yet.";


// Sorted by page, then by subject.
[[nodiscard]] std::span<const NotBuiltRecord> not_built_records() noexcept;

}  // namespace velmor::ui

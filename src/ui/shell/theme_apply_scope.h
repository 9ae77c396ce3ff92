#pragma once

// One application of a theme, bracketed: while the outermost scope is open
// the pointer shows the wait cursor. With "VELMOR_THEME_TRACE" set to a
// non-zero number the outermost scope also times the phases marked inside it,
// counts the re-style events delivered during and after it, and reports on
// standard error when it closes and again when the event loop next goes idle.
// GUI thread only; scopes nest strictly.

#include <QList>
#include <QString>

namespace velmor::ui {

struct ThemeApplyPhase {
    QString name;
    double milliseconds = 0.0;  // since the previous mark
};

class ThemeApplyScope {
public:
    // The label is kept by pointer: pass a string literal.
    explicit ThemeApplyScope(const char* label);
    ~ThemeApplyScope();
    ThemeApplyScope(const ThemeApplyScope&) = delete;
    ThemeApplyScope& operator=(const ThemeApplyScope&) = delete;
};

// Marks the end of a phase of the traced application; nothing otherwise.
void theme_apply_phase(const char* name);
// The test override when set, else whether "VELMOR_THEME_TRACE" holds a
// non-zero integer (read once).
[[nodiscard]] bool theme_apply_trace_enabled();
void set_theme_apply_trace_enabled_for_testing(bool enabled);
// The phases of the last finished traced application.
[[nodiscard]] QList<ThemeApplyPhase> last_theme_apply_phases();

}  // namespace velmor::ui

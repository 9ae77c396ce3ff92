#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

namespace velmor::ui {

// Memory figures in MiB (bytes / 2^20, rounded down); -1 when not available.
[[nodiscard]] std::int64_t total_physical_ram_mb();
[[nodiscard]] std::int64_t current_process_memory_mb();
[[nodiscard]] std::int64_t peak_process_memory_mb();
[[nodiscard]] std::int64_t wasm_heap_reserved_mb();
[[nodiscard]] std::int64_t wasm_heap_limit_mb();

// Undo history budget: "VELMOR_HISTORY_BUDGET_TEST_MB" (0..2000 MiB) when set,
// else a quarter of the physical memory, 512 MiB to 4096 MiB.
[[nodiscard]] std::int64_t history_memory_budget_bytes();
// Style-mask cache budget: "VELMOR_STYLE_MASK_BUDGET_TEST_MB" (0..8192 MiB)
// when set, else an eighth of the physical memory, 256 MiB to 2048 MiB.
[[nodiscard]] std::uint64_t style_mask_cache_budget_bytes();
// The resident size a running script may bring the process to:
// "VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB" (0..1048576 MiB) when set, else half
// of the physical memory, at least 1024 MiB (4096 MiB when unknown). Any thread.
[[nodiscard]] std::int64_t script_memory_budget_bytes();

namespace detail {
[[nodiscard]] std::int64_t default_history_budget_bytes(std::int64_t ram_mb);
[[nodiscard]] std::uint64_t default_style_mask_budget_bytes(std::int64_t ram_mb);
[[nodiscard]] std::int64_t default_script_memory_budget_bytes(std::int64_t ram_mb);
}  // namespace detail

enum class ToolModifierStyle { Velmor = 0, Gimp = 1, Krita = 2 };

[[nodiscard]] QString ctrl_key_name();
[[nodiscard]] QString alt_key_name();
// Replaces "%CTRL%" and then "%ALT%" with the modifier names.
[[nodiscard]] QString resolve_modifier_names(QString text);

[[nodiscard]] QString tool_modifier_style_token(ToolModifierStyle style);
[[nodiscard]] ToolModifierStyle tool_modifier_style_from_token(std::string_view token);
[[nodiscard]] ToolModifierStyle builtin_set_tool_modifier_style(std::string_view set_id);
[[nodiscard]] ToolModifierStyle active_tool_modifier_style();
void set_active_tool_modifier_style(ToolModifierStyle style);
// The style the settings call for; does not make it active.
[[nodiscard]] ToolModifierStyle load_active_tool_modifier_style();

}  // namespace velmor::ui

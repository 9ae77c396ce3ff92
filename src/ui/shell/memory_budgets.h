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

// The process's address-space cap (RLIMIT_AS) in bytes, read once; -1 when
// there is none. Any thread.
[[nodiscard]] std::int64_t address_space_limit_bytes();
// The address space the process has mapped (its VmSize) in bytes; -1 when
// unknown. Any thread, cheap enough to sample.
[[nodiscard]] std::int64_t current_address_space_bytes();
// Under a cap, the address space a running script must leave free: the
// script engine ends the process when its own heap cannot grow. A sixteenth
// of the cap, 64 MiB to 256 MiB; 0 without a cap.
[[nodiscard]] std::int64_t script_address_space_reserve_bytes();
// Under an address-space cap, the room a new script engine needs, kept
// mapped (and unused) between engines: the engine ends the process when it
// cannot map its heap, and work outside scripts could otherwise take that
// room. A room releases what is kept while it lives and keeps it again when
// it goes. Main thread.
class ScriptEngineRoom {
public:
    ScriptEngineRoom();
    ~ScriptEngineRoom();
    ScriptEngineRoom(const ScriptEngineRoom&) = delete;
    ScriptEngineRoom& operator=(const ScriptEngineRoom&) = delete;

    // Whether an engine may be made now: always without a cap.
    [[nodiscard]] bool available() const noexcept { return available_; }

private:
    bool available_ = true;
};
// Under an address-space cap, has the allocator share a few arenas among the
// threads instead of reserving 64 MiB of address space for each thread that
// allocates. Call once, before other threads start.
void share_allocator_arenas_under_address_space_cap();
// The process's resident size and mapped address space in bytes; -1 each
// when unknown. Any thread.
struct ProcessMemoryUse {
    std::int64_t resident = -1;
    std::int64_t mapped = -1;
};
[[nodiscard]] ProcessMemoryUse current_process_memory_use();
// Whether a running script has brought the process past what it may: its
// resident size past script_memory_budget_bytes, or its address space past
// the cap less the reserve, each also grown since `at_start` (64 MiB, half
// the reserve), so that a script begun above the line may still free memory.
// Any thread.
[[nodiscard]] bool script_memory_exhausted(const ProcessMemoryUse& at_start);

namespace detail {
[[nodiscard]] std::int64_t default_history_budget_bytes(std::int64_t ram_mb);
[[nodiscard]] std::uint64_t default_style_mask_budget_bytes(std::int64_t ram_mb);
[[nodiscard]] std::int64_t default_script_memory_budget_bytes(std::int64_t ram_mb);
[[nodiscard]] std::int64_t script_address_space_reserve_bytes(std::int64_t address_space_limit);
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

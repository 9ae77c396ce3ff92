/*
 * Checks the memory limits for history, style masks and scripts, the process memory figures, and
 * the naming of modifier keys. The budget formulas are called directly with made-up memory sizes,
 * while the public functions are steered through environment variables that each test removes
 * again. The modifier test switches the settings root to a temporary folder and back, as that root
 * is shared by the process.
 */
#include "ui/shell/memory_budgets.h"

#include "ui/shell/preferences.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <filesystem>

namespace velmor::ui {
namespace {

constexpr std::int64_t mib = std::int64_t{1} << 20;

TEST(MemoryBudgets, DefaultsFromPhysicalMemory) {
    struct Case {
        std::int64_t ram;
        std::int64_t history_mb;
        std::int64_t style_mb;
        std::int64_t script_mb;
    };
    // History takes a quarter of the memory, kept within 512 to 4096; style masks take an eighth,
    // within 256 to 2048; scripts take half, at least 1024. So 3000 gives 750, 375 and 1500, while
    // 1024 is lifted to the three minimums. An unknown size, 0 or less, gets fixed values.
    const Case cases[] = {{16384, 4096, 2048, 8192}, {8192, 2048, 1024, 4096}, {3000, 750, 375, 1500},
                          {2048, 512, 256, 1024},    {1024, 512, 256, 1024},   {32768, 4096, 2048, 16384},
                          {-1, 1024, 512, 4096},     {0, 1024, 512, 4096}};
    for (const auto& c : cases) {
        EXPECT_EQ(detail::default_history_budget_bytes(c.ram), c.history_mb * mib) << c.ram;
        EXPECT_EQ(detail::default_style_mask_budget_bytes(c.ram), static_cast<std::uint64_t>(c.style_mb * mib))
            << c.ram;
        EXPECT_EQ(detail::default_script_memory_budget_bytes(c.ram), c.script_mb * mib) << c.ram;
    }
}

TEST(MemoryBudgets, AScriptLeavesASixteenthOfAnAddressSpaceCapFree) {
    struct Case {
        std::int64_t cap_mb;  // -1: no cap
        std::int64_t reserve_mb;
    };
    // The sixteenth is held between 64 and 256: a cap of 512 would give 32 and is lifted to 64,
    // 2048 gives 128, and 65536 would give 4096 and is cut to 256.
    const Case cases[] = {{-1, 0}, {0, 0}, {512, 64}, {1024, 64}, {2048, 128}, {4096, 256}, {65536, 256}};
    for (const auto& c : cases) {
        // Values of 0 and below pass unscaled, so -1 still means no cap.
        const std::int64_t cap = c.cap_mb > 0 ? c.cap_mb * mib : c.cap_mb;
        EXPECT_EQ(detail::script_address_space_reserve_bytes(cap), c.reserve_mb * mib) << c.cap_mb;
    }
}

TEST(MemoryBudgets, TestOverrides) {
    struct Case {
        const char* value;
        std::int64_t history_bytes;
    };
    // An override is cut at 2000 MiB, which is 2097152000 bytes. Text that is no number, or a
    // negative one, gives a budget of 0 and not the default.
    const Case cases[] = {{"100", 104857600}, {"5000", 2097152000}, {"-3", 0}, {"abc", 0}, {"", 0}};
    for (const auto& c : cases) {
        setenv("VELMOR_HISTORY_BUDGET_TEST_MB", c.value, 1);
        EXPECT_EQ(history_memory_budget_bytes(), c.history_bytes) << c.value;
    }
    unsetenv("VELMOR_HISTORY_BUDGET_TEST_MB");
    EXPECT_GE(history_memory_budget_bytes(), 512 * mib);
    setenv("VELMOR_STYLE_MASK_BUDGET_TEST_MB", "9000", 1);
    // The style mask override has its own ceiling: 9000 is cut to 8192 MiB.
    EXPECT_EQ(style_mask_cache_budget_bytes(), 8589934592ULL);
    unsetenv("VELMOR_STYLE_MASK_BUDGET_TEST_MB");
    setenv("VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB", "300", 1);
    EXPECT_EQ(script_memory_budget_bytes(), 300 * mib);
    unsetenv("VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB");
    EXPECT_GE(script_memory_budget_bytes(), 1024 * mib);
}

TEST(MemoryFigures, ReadFromTheSystem) {
    EXPECT_GT(total_physical_ram_mb(), 0);
    EXPECT_GE(current_process_memory_mb(), 0);
    EXPECT_GE(peak_process_memory_mb(), current_process_memory_mb());
    EXPECT_EQ(wasm_heap_limit_mb(), -1);
    // The resident figure is VmRSS, read from another file; the mapped one holds it.
    const ProcessMemoryUse use = current_process_memory_use();
    // The two figures are read at different moments and one is in whole megabytes, so they may
    // differ by up to 16 MiB.
    EXPECT_NEAR(static_cast<double>(use.resident), static_cast<double>(current_process_memory_mb() * mib),
                16.0 * static_cast<double>(mib));
    EXPECT_GE(use.mapped, use.resident);
}

TEST(ModifierNames, PlaceholdersAndStyles) {
#ifdef Q_OS_MACOS
    EXPECT_EQ(resolve_modifier_names("%CTRL%+click, %CTRL%+%ALT%, %ctrl%"),
              "Command+click, Command+Option, %ctrl%");
#else
    EXPECT_EQ(resolve_modifier_names("%CTRL%+click, %CTRL%+%ALT%, %ctrl%"), "Ctrl+click, Ctrl+Alt, %ctrl%");
#endif
    // Tokens are matched by exact case, and an unknown one gives the Velmor style, not an error.
    EXPECT_EQ(tool_modifier_style_from_token("Krita"), ToolModifierStyle::Velmor);
    EXPECT_EQ(tool_modifier_style_token(static_cast<ToolModifierStyle>(7)), "velmor");
    EXPECT_EQ(builtin_set_tool_modifier_style("gimp"), ToolModifierStyle::Gimp);

    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-mods-XXXXXX").string();
    // mkdtemp writes the real name over the X characters, so pattern must be a writable buffer and
    // names the folder from here on.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    set_app_settings_root(QString::fromStdString(pattern));
    EXPECT_EQ(load_active_tool_modifier_style(), ToolModifierStyle::Velmor);
    app_settings().setValue("hotkeySets/active", "gimp");
    EXPECT_EQ(load_active_tool_modifier_style(), ToolModifierStyle::Gimp);
    app_settings().setValue("hotkeySets/toolModifiers", "krita");
    EXPECT_EQ(load_active_tool_modifier_style(), ToolModifierStyle::Krita);
    // The separate toolModifiers key outranks the active set even when its value is unknown: the
    // result is Velmor, not the Gimp style of the active set.
    app_settings().setValue("hotkeySets/toolModifiers", "Krita");
    EXPECT_EQ(load_active_tool_modifier_style(), ToolModifierStyle::Velmor);
    set_app_settings_root(QString());
    QDir(QString::fromStdString(pattern)).removeRecursively();
}

}  // namespace
}  // namespace velmor::ui

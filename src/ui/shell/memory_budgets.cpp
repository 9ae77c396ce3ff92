/*
 * Works out how much memory the undo history, the style masks and scripts may use, and measures
 * what the process uses now. Budgets derive from the physical memory, unless a test variable
 * overrides them. Scripts are also watched against a cap on address space: ScriptEngineRoom keeps
 * a range free for the next engine, and script_memory_exhausted compares a reading from the
 * script's start with a new one. A failed measurement is reported as -1, and the code that uses it
 * must treat that as unknown. The last part handles modifier key names and the tool modifier
 * style.
 */
#include "ui/shell/memory_budgets.h"

#include "ui/shell/preferences.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>

#include <sys/mman.h>
#include <sys/resource.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fcntl.h>
#include <unistd.h>

namespace velmor::ui {

namespace {

constexpr std::int64_t mib = std::int64_t{1} << 20;

// A "VmRSS:" style line of /proc/self/status, in MiB.
std::int64_t process_status_mb(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field must start the line, and its colon is part of the name passed in. The number
        // conversion skips the blanks and stops at the unit, so "VmRSS: 204800 kB" gives 200.
        if (line.rfind(field, 0) != 0) {
            continue;
        }
        try {
            const std::int64_t kib = std::stoll(line.substr(field.size()));
            return kib / 1024;
        } catch (...) {
            return -1;
        }
    }
    return -1;
}

// An integer environment variable read the framework's way (a non-number is 0),
// clamped; none when unset.
std::optional<std::int64_t> test_override_mb(const char* name, std::int64_t limit) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = qEnvironmentVariable(name).toLongLong(&ok);
    // The upper limit also keeps the callers' conversion to bytes within 64 bits. A negative value
    // becomes 0, which is a real budget of nothing and not a return to the default.
    return std::clamp<std::int64_t>(ok ? value : 0, 0, limit);
}

ToolModifierStyle active_style = ToolModifierStyle::Velmor;

}  // namespace

std::int64_t total_physical_ram_mb() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return -1;
    }
    // Widened before multiplying, so the byte count does not overflow a 32-bit long: 4194304 pages
    // of 4096 bytes give 16384 MiB.
    return static_cast<std::int64_t>(pages) * page_size / mib;
}

std::int64_t current_process_memory_mb() {
    return process_status_mb("VmRSS:");
}

std::int64_t peak_process_memory_mb() {
    return process_status_mb("VmHWM:");
}

std::int64_t wasm_heap_reserved_mb() {
    return -1;
}

std::int64_t wasm_heap_limit_mb() {
    return -1;
}

namespace detail {

// A quarter of the memory, at most 4096 MiB: 8192 MiB of memory gives 2048, and from 16384 on the
// cap holds. The fixed 512 for small machines equals the quarter at 2048, so there is no jump
// there. Unknown memory gets 1024.
std::int64_t default_history_budget_bytes(std::int64_t ram_mb) {
    if (ram_mb <= 0) {
        return 1024 * mib;
    }
    if (ram_mb < 2048) {
        return 512 * mib;
    }
    return std::min<std::int64_t>(ram_mb / 4, 4096) * mib;
}

// Same shape as the history budget with an eighth instead of a quarter: 8192 MiB of memory gives
// 1024, and the cap of 2048 is reached at 16384.
std::uint64_t default_style_mask_budget_bytes(std::int64_t ram_mb) {
    if (ram_mb <= 0) {
        return 512 * mib;
    }
    if (ram_mb < 2048) {
        return 256 * mib;
    }
    return static_cast<std::uint64_t>(std::min<std::int64_t>(ram_mb / 8, 2048) * mib);
}

std::int64_t default_script_memory_budget_bytes(std::int64_t ram_mb) {
    if (ram_mb <= 0) {
        return 4096 * mib;
    }
    // Half, because the engine grows an array by doubling it: the copy it
    // makes on the way can take as much again as the budget allows.
    return std::max<std::int64_t>(ram_mb / 2, 1024) * mib;
}

// A sixteenth of the cap, held between 64 and 256 MiB: a cap of 2048 MiB reserves 128, one of 4096
// or more reserves 256. Without a cap there is nothing to reserve.
std::int64_t script_address_space_reserve_bytes(std::int64_t address_space_limit) {
    if (address_space_limit <= 0) {
        return 0;
    }
    return std::clamp<std::int64_t>(address_space_limit / 16, 64 * mib, 256 * mib);
}

}  // namespace detail

std::int64_t history_memory_budget_bytes() {
    // The variable is read on each call, so a test can change it while running; the figure from
    // the machine's memory is worked out once and kept.
    if (const auto override_mb = test_override_mb("VELMOR_HISTORY_BUDGET_TEST_MB", 2000)) {
        return *override_mb * mib;
    }
    static const std::int64_t budget = detail::default_history_budget_bytes(total_physical_ram_mb());
    return budget;
}

std::uint64_t style_mask_cache_budget_bytes() {
    if (const auto override_mb = test_override_mb("VELMOR_STYLE_MASK_BUDGET_TEST_MB", 8192)) {
        return static_cast<std::uint64_t>(*override_mb * mib);
    }
    static const std::uint64_t budget = detail::default_style_mask_budget_bytes(total_physical_ram_mb());
    return budget;
}

std::int64_t script_memory_budget_bytes() {
    if (const auto override_mb = test_override_mb("VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB", 1048576)) {
        return *override_mb * mib;
    }
    static const std::int64_t budget = detail::default_script_memory_budget_bytes(total_physical_ram_mb());
    return budget;
}

std::int64_t address_space_limit_bytes() {
    // Read once: a limit changed after the first call is not noticed. No limit, a failed query and
    // a limit too large for the signed type all give -1, which callers test as "not above 0".
    static const std::int64_t limit = [] {
        rlimit cap{};
        if (getrlimit(RLIMIT_AS, &cap) != 0 || cap.rlim_cur == RLIM_INFINITY ||
            cap.rlim_cur > static_cast<rlim_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::int64_t{-1};
        }
        return static_cast<std::int64_t>(cap.rlim_cur);
    }();
    return limit;
}

std::int64_t current_address_space_bytes() {
    // The first field of statm is the mapped size in pages.
    std::ifstream statm("/proc/self/statm");
    long long pages = -1;
    if (!(statm >> pages) || pages < 0) {
        return -1;
    }
    const long page_size = sysconf(_SC_PAGESIZE);
    return page_size > 0 ? static_cast<std::int64_t>(pages) * page_size : -1;
}

std::int64_t script_address_space_reserve_bytes() {
    return detail::script_address_space_reserve_bytes(address_space_limit_bytes());
}

namespace {

// A new engine maps about 10 MiB; the rest is room for its first allocations.
constexpr std::int64_t kScriptEngineRoom = 48 * mib;
void* kept_engine_room = nullptr;

}  // namespace

// Gives back the range kept since an earlier engine, so that the new one can map its memory there,
// and then checks that enough is free. Under a cap of 2048 MiB with 1990 mapped, 58 are left and
// the room is available; with 2010 mapped it is not.
ScriptEngineRoom::ScriptEngineRoom() {
    if (address_space_limit_bytes() <= 0) {
        return;
    }
    if (kept_engine_room != nullptr) {
        munmap(kept_engine_room, kScriptEngineRoom);
        kept_engine_room = nullptr;
    }
    const std::int64_t mapped = current_address_space_bytes();
    available_ = mapped >= 0 && address_space_limit_bytes() - mapped >= kScriptEngineRoom;
}

ScriptEngineRoom::~ScriptEngineRoom() {
    // One kept range is enough, so a second object that ends while one is held adds nothing.
    if (address_space_limit_bytes() <= 0 || kept_engine_room != nullptr) {
        return;
    }
    // The range is inaccessible and unreserved: it counts against the address space cap but takes
    // no physical memory. It keeps other allocations from using up the space before the next
    // engine starts.
    void* room = mmap(nullptr, kScriptEngineRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Without the room now, the next engine's room checks the free space instead.
    kept_engine_room = room == MAP_FAILED ? nullptr : room;
}

void share_allocator_arenas_under_address_space_cap() {
#ifdef __GLIBC__
    // glibc gives threads separate arenas, and each one reserves address space ahead of use. Under
    // a cap that could exhaust the space while little memory is in use, so the number is limited;
    // without a cap the allocator keeps its defaults.
    if (address_space_limit_bytes() > 0) {
        constexpr int kSharedArenas = 4;
        mallopt(M_ARENA_MAX, kSharedArenas);
    }
#endif
}

namespace {

// Reads /proc/self/statm through a descriptor kept open: opening the file is
// most of a reading's cost. The file names the process that opened it, so a
// forked child opens its own.
ssize_t read_statm(char* text, std::size_t size) {
    static std::mutex mutex;
    static int file = -1;
    static pid_t owner = 0;
    const pid_t process = ::getpid();
    int descriptor = -1;
    {
        // The lock covers the choice of descriptor and the process it belongs to. A failed open
        // leaves the descriptor negative, so the next call tries again.
        const std::lock_guard lock(mutex);
        if (file < 0 || owner != process) {
            if (file >= 0) {
                ::close(file);
            }
            file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
            owner = process;
        }
        descriptor = file;
    }
    // Reading at offset 0 gives current figures each time and does not move a shared file
    // position, so several threads can use the one descriptor.
    return descriptor >= 0 ? ::pread(descriptor, text, size, 0) : -1;
}

}  // namespace

ProcessMemoryUse current_process_memory_use() {
    // Both figures from one read: statm's first two fields are the mapped
    // and the resident size in pages (the resident one is VmRSS). Read
    // without a stream: every script run takes this figure.
    long long mapped_pages = -1;
    long long resident_pages = -1;
    const long page_size = sysconf(_SC_PAGESIZE);
    char text[128];
    const ssize_t length = read_statm(text, sizeof text - 1);
    if (length > 0) {
        const char* const end = text + length;
        const char* at = text;
        const auto [after_mapped, mapped_error] = std::from_chars(at, end, mapped_pages);
        at = after_mapped;
        // from_chars does not skip blanks, so the gap between the two numbers is passed by hand.
        // It stops at the end of what was read, since the buffer is not null-terminated.
        while (mapped_error == std::errc() && at < end && *at == ' ') {
            ++at;
        }
        const auto [after_resident, resident_error] = std::from_chars(at, end, resident_pages);
        if (mapped_error != std::errc() || resident_error != std::errc() || after_resident == at) {
            mapped_pages = -1;
        }
    }
    // Reached when the read or the parsing failed. The slower readings replace both figures, the
    // resident one then in whole MiB, and either of them can still be -1.
    if (mapped_pages < 0 || resident_pages < 0 || page_size <= 0) {
        const std::int64_t resident_mb = current_process_memory_mb();
        return {resident_mb >= 0 ? resident_mb * mib : -1, current_address_space_bytes()};
    }
    return {static_cast<std::int64_t>(resident_pages) * page_size, static_cast<std::int64_t>(mapped_pages) * page_size};
}

bool script_memory_exhausted(const ProcessMemoryUse& at_start) {
    constexpr std::int64_t kResidentGrowth = 64 * mib;
    const ProcessMemoryUse now = current_process_memory_use();
    // Being over the budget is not enough: the process must also have grown by more than 64 MiB
    // since the start. Otherwise a small script would be stopped for memory that open documents
    // already held.
    if (now.resident >= 0 && now.resident > script_memory_budget_bytes() &&
        now.resident > at_start.resident + kResidentGrowth) {
        return true;
    }
    const std::int64_t limit = address_space_limit_bytes();
    if (limit <= 0 || now.mapped < 0) {
        return false;
    }
    const std::int64_t reserve = script_address_space_reserve_bytes();
    // The same idea for address space. With a cap of 2048 MiB the reserve is 128, so this is true
    // above 1920 mapped, provided more than 64 were added since the start.
    return now.mapped > limit - reserve && now.mapped > at_start.mapped + reserve / 2;
}

QString ctrl_key_name() {
#ifdef Q_OS_MACOS
    return QCoreApplication::translate("velmor::ui::ModifierNames", "Command");
#else
    return QCoreApplication::translate("velmor::ui::ModifierNames", "Ctrl");
#endif
}

QString alt_key_name() {
#ifdef Q_OS_MACOS
    return QCoreApplication::translate("velmor::ui::ModifierNames", "Option");
#else
    return QCoreApplication::translate("velmor::ui::ModifierNames", "Alt");
#endif
}

// Replaces the placeholders wherever they occur, so "%CTRL%+click" becomes "Ctrl+click", or
// "Command+click" on macOS, before any translation of the key name.
QString resolve_modifier_names(QString text) {
    text.replace("%CTRL%", ctrl_key_name());
    text.replace("%ALT%", alt_key_name());
    return text;
}

QString tool_modifier_style_token(ToolModifierStyle style) {
    switch (style) {
        case ToolModifierStyle::Krita: return "krita";
        case ToolModifierStyle::Gimp: return "gimp";
        default: return "velmor";
    }
}

// The tokens must match those tool_modifier_style_token writes, or a stored style would not be
// found again. Any other text, the empty one included, means Velmor.
ToolModifierStyle tool_modifier_style_from_token(std::string_view token) {
    if (token == "krita") {
        return ToolModifierStyle::Krita;
    }
    if (token == "gimp") {
        return ToolModifierStyle::Gimp;
    }
    return ToolModifierStyle::Velmor;
}

ToolModifierStyle builtin_set_tool_modifier_style(std::string_view set_id) {
    return tool_modifier_style_from_token(set_id);
}

ToolModifierStyle active_tool_modifier_style() {
    return active_style;
}

void set_active_tool_modifier_style(ToolModifierStyle style) {
    active_style = style;
}

ToolModifierStyle load_active_tool_modifier_style() {
    QSettings settings = app_settings();
    // The separate modifier setting wins over the active hotkey set, whose identifier is otherwise
    // read as a style token. The result is only returned; it takes effect through
    // set_active_tool_modifier_style.
    const char* key = settings.contains("hotkeySets/toolModifiers") ? "hotkeySets/toolModifiers" : "hotkeySets/active";
    const QByteArray token = settings.value(key).toString().toUtf8();
    return tool_modifier_style_from_token(std::string_view(token.constData(), static_cast<std::size_t>(token.size())));
}

}  // namespace velmor::ui

#pragma once

// The one way the font caches follow the installed fonts: connect a handler
// to the framework's font-database-changed signal, once per flag, as soon as
// an application object exists. Before that there is no font database, and
// no cache stores an answer. The handler runs on the application's
// thread; the framework may emit the signal while it holds its own font
// database lock, so a handler takes only its cache's mutex and never holds
// it across font database calls (nor may any cache user).

#include <atomic>
#include <functional>

namespace velmor::ui {

// Whether the framework's font database may be asked: it exists only once
// an application object does (asking before aborts the process).
[[nodiscard]] bool font_database_ready();

// Connects `handler` the first time it is called while an application object
// exists; later calls with the same flag do nothing. Answers whether the
// connection exists after the call. Safe from any thread.
bool connect_to_font_database_changes(std::atomic<bool>& connected, std::function<void()> handler);

}  // namespace velmor::ui

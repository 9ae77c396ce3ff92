#pragma once

// The session's served GEGL companion: one velmor-gegl-host kept running in
// its served mode ("--serve") per command, to which runs go one after
// another. A run's pixels lie in an anonymous memory file that both
// processes map, so a run costs neither a start of GEGL nor a copy through
// pipes. A companion that died, was cancelled or no longer answers is ended
// and replaced by a fresh one at the next run; a run that finds the
// companion busy with another thread's run gets one of its own, ended after
// the run. Every function may run on any thread.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velmor::ui {

struct GeglCompanionLaunch {
    QString program;
    QStringList arguments;  // the served mode's, "--serve" included
    QProcessEnvironment environment;
};

struct GeglServedAnswer {
    enum class Outcome { done, failed, not_started, cancelled };
    Outcome outcome = Outcome::failed;
    // For a failure: the companion's refusal ("fail" line), or what its
    // supervisor wrote on standard error when it ended, or how it ended.
    QString cause;
};

// Runs one request through a served companion. `lines` are the request's
// lines without "shared" and "end"; `fill` writes the `size` bytes of pixels
// into the shared block and, after an "ok" answer, `take` reads the
// filtered bytes from it. `keep_going` is asked every 100 ms while the
// companion works; when it refuses, the companion is killed and reaped.
[[nodiscard]] GeglServedAnswer run_served_request(const GeglCompanionLaunch& launch, const QByteArray& lines,
                                                  std::size_t size, const std::function<void(std::uint8_t*)>& fill,
                                                  const std::function<void(const std::uint8_t*)>& take,
                                                  const std::function<bool()>& keep_going);

// The process id of the idle served companion of `launch`, 0 when none is
// kept.
[[nodiscard]] long long served_gegl_companion_process(const GeglCompanionLaunch& launch);

// The cause of a companion's end when it wrote nothing (`written` empty):
// the signal that ended it or its failing exit status; `written`, trimmed to
// `limit` characters, otherwise. Empty for a silent exit with status 0.
[[nodiscard]] QString gegl_companion_end_cause(const QString& written, bool signalled, int number, int limit);

}  // namespace velmor::ui

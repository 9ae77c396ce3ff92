// velmor-scan-host: the editor's SANE session in a process of its own.
//
//   velmor-scan-host list               one line "device<TAB>name<TAB>label" per
//                                       scanner, or "none<TAB>reason"
//   velmor-scan-host scan DEVICE PATH   "written<TAB>dpi", "cancelled" or
//                                       "failed<TAB>reason"; PATH gets a PNG
//
// Lines are UTF-8; tabs and line breaks inside a field become blanks. Exit
// code 0 when the answer was written, 2 for a wrong command line.

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "ui/export/scan_host/sane_scanner.h"

namespace {

[[nodiscard]] QByteArray field(const QString& text) {
    QString clean = text;
    clean.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return clean.toUtf8();
}

void end_quietly(int) {
    _exit(0);
}

void answer(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // QImage's PNG writer needs no window system.
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    velmor::ui::SaneSession session;
    if (arguments.size() == 2 && arguments[1] == QLatin1String("list")) {
        const velmor::ui::SaneDeviceList list = session.devices();
        if (list.devices.empty()) {
            answer("none\t" + field(list.reason));
        }
        for (const velmor::ui::SaneDeviceInfo& device : list.devices) {
            answer("device\t" + field(device.name) + '\t' + field(device.label));
        }
        return 0;
    }
    if (arguments.size() == 4 && arguments[1] == QLatin1String("scan")) {
        // The answer goes out as soon as the image is written. What follows (the
        // backend's cancel and close, library teardown at exit) can hang on a lock
        // its stopped reader thread kept, so it gets ten seconds, and the process
        // leaves without running exit handlers.
        static bool answered = false;
        const auto tell = [](const velmor::ui::SaneScanOutcome& outcome) {
            answered = true;
            switch (outcome.kind) {
                case velmor::ui::SaneScanOutcome::written:
                    answer("written\t" + QByteArray::number(outcome.resolution, 'g', 17));
                    break;
                case velmor::ui::SaneScanOutcome::cancelled:
                    answer("cancelled");
                    break;
                case velmor::ui::SaneScanOutcome::failed:
                    answer("failed\t" + field(outcome.reason));
                    break;
            }
        };
        const auto settled = [&tell](const velmor::ui::SaneScanOutcome& outcome) {
            tell(outcome);
            std::signal(SIGALRM, end_quietly);
            alarm(10);
        };
        const velmor::ui::SaneScanOutcome outcome = session.scan_to_file(arguments[2], arguments[3], settled);
        if (!answered) {
            tell(outcome);  // refused before a scan began
        }
        std::fflush(nullptr);
        _exit(0);
    }
    std::fputs("usage: velmor-scan-host list | scan DEVICE PATH\n", stderr);
    return 2;
}

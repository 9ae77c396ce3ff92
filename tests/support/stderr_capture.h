#pragma once

// Sends standard error to a file while it lives and hands back what was
// written, for diagnostics a program prints there.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace velmor::test {

class StderrCapture {
public:
    StderrCapture() : path_(folder_.filePath(QStringLiteral("stderr.txt"))) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        FILE* file = std::fopen(path_.toLocal8Bit().constData(), "w");
        ::dup2(::fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
    ~StderrCapture() { restore(); }
    QString text() {
        restore();
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    QTemporaryDir folder_;
    QString path_;
    int saved_ = -1;
};

}  // namespace velmor::test

#pragma once

// The offscreen application that the targets of readers inside the editor's
// interface need (pixmaps, the framework's image plug-ins), made once before
// the first input. Included by one source file of a target.

#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Far below the fuzzer's memory limit: a larger image is a refusal.
    QImageReader::setAllocationLimit(256);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

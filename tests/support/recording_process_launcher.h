#pragma once

#include "platform/process_launcher.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QStringList>
#include <chrono>
#include <utility>

// The process launcher of the tests: records each program it is asked to start, with its
// arguments and the SHA-256 of the program file at that moment, and each exit it is asked to
// schedule, instead of starting anything or ending the test process.
class RecordingProcessLauncher : public ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
        QString sha256; // of the file at `program` when it was started; empty when unreadable
    };
    // Raise ProcessError instead of starting.
    bool fail = false;
    QList<Start> starts;
    QList<std::pair<int, std::chrono::milliseconds>> exits;

    void startDetached(const QString& program, const QStringList& arguments) override {
        QString digest;
        QFile file(program);
        if (file.open(QIODevice::ReadOnly)) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&file);
            digest = QString::fromLatin1(hash.result().toHex());
        }
        starts.append({program, arguments, digest});
        if (fail)
            throw ProcessError("the installer could not be started");
    }

    void scheduleExit(int code, std::chrono::milliseconds delay) override {
        exits.append({code, delay});
    }
};

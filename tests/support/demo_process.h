#pragma once

#include "support/ui_wait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// The demo service of this build as a child process on a free port, stopped with the object.
// Not built (a partial build): built() is false and the test skips what needs it. `arguments`
// go to the service after the port ("--today", "2027-03-09" pins its business day).
class DemoProcess {
public:
    explicit DemoProcess(const QStringList& arguments = {}) {
        const QString program =
            QDir(QCoreApplication::applicationDirPath()).filePath("kavelora_demo_service");
        if (!QFileInfo(program).isExecutable())
            return;
        built_ = true;
        process_.start(program, QStringList{"--port", "0"} + arguments);
        if (!process_.waitForStarted(5000))
            return;
        QByteArray output;
        waitUntil([&] {
            output += process_.readAllStandardOutput();
            return output.contains('\n') || process_.state() != QProcess::Running;
        });
        // The first line names the origin; the demo accounts follow it.
        const QString line = QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed();
        if (line.startsWith("listening on "))
            origin_ = QUrl(line.mid(13));
    }
    ~DemoProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    bool built() const { return built_; }
    QUrl origin() const { return origin_; }
    // What it printed after the first line.
    QString output() { return QString::fromUtf8(process_.readAll()); }

private:
    bool built_ = false;
    QProcess process_;
    QUrl origin_;
};

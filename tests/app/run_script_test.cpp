// `make run` on a bare machine: scripts/run-app.sh without a service origin, a display or a
// keyring starts the demo service and the app on a virtual display, the first screen is saved,
// a demo account signs in against that service, and stopping the script stops everything.
#include "support/ui_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#ifndef KAVELORA_SOURCE_DIR
#define KAVELORA_SOURCE_DIR ""
#endif

namespace {

// Ends the script the way a signal does, so it stops what it started, on every way out.
struct Stopped {
    QProcess& process;
    ~Stopped() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(30000))
            process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace

TEST(RunScript, WithoutOriginDisplayOrKeyringRunsTheDemoAndStopsCleanly) {
    const QString build = QDir(QCoreApplication::applicationDirPath()).filePath("..");
    const QString script = QDir(QStringLiteral(KAVELORA_SOURCE_DIR)).filePath("scripts/run-app.sh");
    if (!QFileInfo(script).exists() || !QFileInfo(build + "/src/kavelora").isExecutable() ||
        QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "needs the script, the built app and Xvfb";

    QTemporaryDir scratch;
    const QString shot = scratch.filePath("first-screen.png");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                             "DBUS_SESSION_BUS_ADDRESS", "KAVELORA_SERVICE_ORIGIN",
                             "KAVELORA_SECURE_STORE", "KAVELORA_DEMO_DIR", "KAVELORA_DATA_DIR"})
        env.remove(name);
    env.insert("TMPDIR", scratch.path());
    env.insert("KAVELORA_SCREENSHOT", shot);
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("bash", {script, build});
    Stopped stopped{run};
    ASSERT_TRUE(run.waitForStarted(10000));
    QString output;
    const bool up = waitUntil(
        [&] {
            output += QString::fromUtf8(run.readAll());
            return QFileInfo::exists(shot) || run.state() != QProcess::Running;
        },
        std::chrono::seconds(90));
    output += QString::fromUtf8(run.readAll());
    ASSERT_TRUE(up && run.state() == QProcess::Running) << output.toStdString();

    // One line each for the service, the virtual display; the accounts once.
    EXPECT_TRUE(output.contains("no KAVELORA_SERVICE_ORIGIN set")) << output.toStdString();
    EXPECT_TRUE(output.contains("virtual display (Xvfb")) << output.toStdString();
    EXPECT_EQ(output.count("staff@demo.kavlora.test"), 1) << output.toStdString();
    EXPECT_FALSE(output.contains("XDG_RUNTIME_DIR")) << output.toStdString();
    EXPECT_FALSE(QImage(shot).isNull());

    const QRegularExpressionMatch at =
        QRegularExpression(R"(demo service at (http://127\.0\.0\.1:(\d+)))").match(output);
    ASSERT_TRUE(at.hasMatch()) << output.toStdString();
    const int port = at.captured(2).toInt();
    {
        httplib::Client client("127.0.0.1", port);
        const auto answer =
            client.Post("/api/v1/auth/login",
                        R"({"email":"staff@demo.kavlora.test","password":"demo-staff-2026"})",
                        "application/json");
        ASSERT_TRUE(answer) << "the script's service answers";
        EXPECT_EQ(answer->status, 200);
        const auto body = nlohmann::json::parse(answer->body, nullptr, false);
        EXPECT_TRUE(body.is_object() && body.contains("token")) << answer->body;
    }

    run.terminate();
    ASSERT_TRUE(run.waitForFinished(30000));
    httplib::Client after("127.0.0.1", port);
    after.set_connection_timeout(5);
    EXPECT_FALSE(after.Get("/api/v1/auth/session")) << "the service stopped with the script";
    const QStringList left = QDir(scratch.path()).entryList({"kavelora-run.*"}, QDir::AllEntries);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

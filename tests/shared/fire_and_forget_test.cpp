/*
 * Starts coroutines whose result nobody awaits and checks, through a temporary Qt message handler,
 * that a failure ends up as one log line naming the component and, if given, the operation.
 */
#include "shared/async.h"
#include "shared/errors.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// A Qt message handler is a plain function without a context argument, so the target list is
// reached through this global.
QStringList* capturedLines = nullptr;

void capture(QtMsgType, const QMessageLogContext&, const QString& line) {
    if (capturedLines)
        capturedLines->append(line);
}

QCoro::Task<> failLater(const char* text) {
    QTimer timer;
    timer.start(10ms);
    co_await timer;
    throw StorageError(text);
}

TEST(FireAndForget, LogsTheFailureWithComponentAndOperation) {
    QStringList lines;
    capturedLines = &lines;
    const auto previous = qInstallMessageHandler(capture);
    fireAndForget(failLater("disk full"), "StationKeyStorage", "secure write");
    fireAndForget(failLater("no network"), "SignIn");
    // Ends without an error and must add no line.
    fireAndForget([]() -> QCoro::Task<> { co_return; }(), "Quiet");
    // Both failures come from timers: wait for their lines, not for a fixed time.
    EXPECT_TRUE(waitUntil([&] { return lines.size() >= 2; }));
    qInstallMessageHandler(previous);
    capturedLines = nullptr;
    // Both timers run for 10 ms, so the order of the lines is not fixed.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"[SignIn] error: no network",
                                  "[StationKeyStorage] secure write error: disk full"}));
}

} // namespace

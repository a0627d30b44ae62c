#pragma once

#include "platform/process_launcher.h"
#include "updates/app_release.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// Bytes received ÷ expected size, after each piece of the download (0.0 to 1.0).
using UpdateProgress = std::function<void(double)>;

// The limits of one installer download and of the hand-over to the installer.
struct WindowsUpdateLimits {
    std::chrono::milliseconds connect{12000};
    // Until the answer's status and headers are in.
    std::chrono::milliseconds head{20000};
    // Longest silence between two pieces of the body.
    std::chrono::milliseconds idle{30000};
    // A body still arriving after this long is given up, however steadily it comes.
    std::chrono::milliseconds download{900000};
    // From the installer's start to the application's exit.
    std::chrono::milliseconds exitDelay{250};
};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// Turns a verified windows release into a running installer: downloads it into a new private
// folder under the temporary folder, insists on the signed size and SHA-256, starts it silently
// and detached, and ends the application shortly after so that it can replace its files. A
// constant value without state; every call is one attempt, and a failed attempt leaves no
// folder behind.
struct WindowsUpdate {
    WindowsUpdateLimits limits;
    // The download's stopwatch; empty means the steady clock.
    MonotonicClock clock;
    // None means the process-wide launcher.
    std::shared_ptr<ProcessLauncher> launcher;
    // Rewrites scheme, host and port of the download address just before sending, for a
    // loopback service in tests. Empty in the application; the trust rules never see it.
    std::optional<QUrl> reachVia;

    // Completes once the installer has been started; the application then ends after
    // `limits.exitDelay`. Raises FormatError("A verified Windows release is required") before
    // anything is created for a release without a verified installer record.
    QCoro::Task<> install(AppRelease release, UpdateProgress onProgress = {}) const;

    // Fetches `url` into `file`, which holds exactly `size` bytes once this completes; on any
    // failure `file` is left as it was.
    QCoro::Task<> download(QUrl url, qint64 size, QString file,
                           UpdateProgress onProgress = {}) const;

    // The address a signed record names, checked again before anything is fetched: https on
    // the release host's port 443 with exactly the signed installer file name, decoded.
    static bool isSignedInstallerAddress(const QUrl& url, const QString& version, qint64 build);

    static constexpr const char* kFolderPrefix = "kavelora-update-";
    static constexpr const char* kInstallerName = "kavelora-setup.exe";
    static constexpr const char* kLogName = "install.log";
};

// The SHA-256 of the file at `path` as 64 lowercase hexadecimal digits, read in the background
// worker so that a large file does not hold up the window. Raises StorageError when the file
// cannot be read.
QCoro::Task<QString> sha256OfFile(QString path);

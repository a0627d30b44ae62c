#pragma once

#include "platform/url_opener.h"
#include "shared/errors.h"

#include <QList>
#include <QTimer>
#include <chrono>
#include <optional>
#include <qcoro/qcorotimer.h>

// The URL opener of the tests: records every address it is asked to open, with the content
// type that came along, and answers as the test says instead of starting a browser.
class RecordingUrlOpener : public UrlOpener {
public:
    enum class Answer { Opened, Declined, PlatformError, OtherError };
    Answer answer = Answer::Opened;
    // An answer that takes this long, for callers that must not wait on it.
    std::chrono::milliseconds delay{0};
    QList<QUrl> opened;
    QList<std::optional<QString>> contentTypes; // one per entry of `opened`

    QCoro::Task<bool> openExternal(QUrl url, std::optional<QString> contentType) override {
        opened.append(url);
        contentTypes.append(contentType);
        const Answer a = answer;
        if (delay.count() > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delay);
            co_await timer;
        }
        if (a == Answer::PlatformError)
            throw UrlOpenerError("no opener on this platform");
        if (a == Answer::OtherError)
            throw StateError("something else");
        co_return a == Answer::Opened;
    }
};

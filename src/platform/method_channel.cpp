/*
 * Carries method calls to the handler registered under a channel's name and hands the answer to a
 * callback. A channel holds just its name and a messenger pointer; the messenger owns the handler
 * map, so channels of the same name on one messenger share one handler. The handler is looked up
 * on delivery, so one set after the send still receives the call.
 */
#include "platform/method_channel.h"

#include <QTimer>
#include <exception>

MethodResponse MethodResponse::success(QVariant value) {
    MethodResponse response;
    response.value = std::move(value);
    return response;
}

MethodResponse MethodResponse::error(QString code, QString message) {
    MethodResponse response;
    response.kind = Kind::Error;
    response.errorCode = std::move(code);
    response.errorMessage = std::move(message);
    return response;
}

MethodResponse MethodResponse::notImplemented() {
    MethodResponse response;
    response.kind = Kind::NotImplemented;
    return response;
}

void MethodMessenger::setHandler(const QString& channel, MethodHandler handler) {
    if (handler)
        handlers_[channel] = std::move(handler);
    else
        handlers_.erase(channel);
}

bool MethodMessenger::hasHandler(const QString& channel) const {
    return handlers_.count(channel) > 0;
}

void MethodMessenger::send(const QString& channel, const QString& method, const QVariant& arguments,
                           MethodReply reply) {
    // The messenger is the timer's context object: if it is destroyed first, the pending call is
    // dropped and its reply never runs. The arguments are captured by value because the caller's
    // references may be gone by then.
    QTimer::singleShot(0, this, [this, channel, method, arguments, reply = std::move(reply)] {
        MethodResponse response;
        const auto it = handlers_.find(channel);
        if (it == handlers_.end()) {
            response = MethodResponse::error(QStringLiteral("no_handler"),
                                             QStringLiteral("No handler for ") + channel);
        } else {
            // Copied: the handler may replace itself while it runs.
            const MethodHandler handler = it->second;
            try {
                response = handler(method, arguments);
            } catch (const std::exception& failure) {
                response = MethodResponse::error(QStringLiteral("handler_failed"),
                                                 QString::fromUtf8(failure.what()));
            } catch (...) {
                response = MethodResponse::error(QStringLiteral("handler_failed"));
            }
        }
        // Called outside the try block, so "handler_failed" reports the handler's exceptions and
        // not the reply's.
        if (reply)
            reply(response);
    });
}

MethodChannel::MethodChannel(QString name, MethodMessenger* messenger)
    : name_(std::move(name))
    , messenger_(messenger) {}

void MethodChannel::setMethodCallHandler(MethodHandler handler) {
    if (messenger_)
        messenger_->setHandler(name_, std::move(handler));
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 MethodReply reply) const {
    // The QPointer becomes null when the messenger is destroyed, so later calls take the error
    // path below. That answer arrives inside this call, not on a later turn.
    if (messenger_) {
        messenger_->send(name_, method, arguments, std::move(reply));
        return;
    }
    if (reply)
        reply(MethodResponse::error(QStringLiteral("no_messenger")));
}

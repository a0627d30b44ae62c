#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <map>

// The application and its host talk over named method channels: a method name, one argument
// (usually a QVariantMap) and one answer. Both sides live in one process here, so the
// messenger is a plain object the host creates and hands to the application.

struct MethodResponse {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::Success;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    static MethodResponse success(QVariant value = {});
    static MethodResponse error(QString code, QString message = {});
    static MethodResponse notImplemented();
};

using MethodHandler =
    std::function<MethodResponse(const QString& method, const QVariant& arguments)>;
using MethodReply = std::function<void(const MethodResponse&)>;

class MethodMessenger : public QObject {
    Q_OBJECT
public:
    explicit MethodMessenger(QObject* parent = nullptr)
        : QObject(parent) {}

    // An empty handler removes the channel's handler.
    void setHandler(const QString& channel, MethodHandler handler);
    bool hasHandler(const QString& channel) const;

    // Delivered on a later turn of the event loop, as a real channel would: the sender never
    // sees the handler run inside its own call. A channel without a handler answers the
    // error "no_handler"; a handler that throws answers the error "handler_failed".
    void send(const QString& channel, const QString& method, const QVariant& arguments,
              MethodReply reply = {});

private:
    std::map<QString, MethodHandler> handlers_;
};

class MethodChannel {
public:
    // A null messenger is allowed: every call then answers the error "no_messenger".
    MethodChannel(QString name, MethodMessenger* messenger);

    const QString& name() const { return name_; }
    void setMethodCallHandler(MethodHandler handler);
    void invokeMethod(const QString& method, const QVariant& arguments = {},
                      MethodReply reply = {}) const;

private:
    QString name_;
    QPointer<MethodMessenger> messenger_;
};

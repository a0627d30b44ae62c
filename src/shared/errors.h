#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// The error kinds of the application. Every failure travels as one of these; screens map
// them to short texts in the user's language. Messages are fixed English texts.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit AppError(const std::string& message) : std::runtime_error(message) {}
    explicit AppError(const char* message) : std::runtime_error(message) {}
    QString message() const { return QString::fromUtf8(what()); }
};

#define KAVELORA_ERROR_KIND(Name)                                                               \
    class Name : public AppError {                                                              \
    public:                                                                                     \
        using AppError::AppError;                                                               \
    }

// Malformed input or response (bad JSON, a body over its cap, a damaged stored value).
KAVELORA_ERROR_KIND(FormatError);
// A bad argument or origin passed by a caller.
KAVELORA_ERROR_KIND(ArgumentError);
// An operation not allowed in the current state (for example a missing local key).
KAVELORA_ERROR_KIND(StateError);
// A value of the wrong JSON type.
KAVELORA_ERROR_KIND(TypeError);
// A time limit ran out.
KAVELORA_ERROR_KIND(TimeoutError);
// A fixed-text HTTP failure of a non-service download (release feed, installer).
KAVELORA_ERROR_KIND(HttpError);
// A local store could not be read or written (secure storage, preferences, files).
KAVELORA_ERROR_KIND(StorageError);

#undef KAVELORA_ERROR_KIND

// A number outside its allowed range; a kind of argument error.
class RangeError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// The network layer could not connect, or the connection dropped. `code` is the
// QNetworkReply::NetworkError value.
class SocketError : public AppError {
public:
    SocketError(const QString& message, int code) : AppError(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

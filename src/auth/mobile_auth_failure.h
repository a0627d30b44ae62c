#pragma once

#include "shared/errors.h"

#include <QString>
#include <optional>

// The failure of a web service call: the HTTP status and, when one could be taken from the
// answer, the server's message. Its text is the message, else "MobileAuthFailure(<status>)".
class MobileAuthFailure : public AppError {
public:
    explicit MobileAuthFailure(int statusCode, std::optional<QString> message = std::nullopt);

    int statusCode() const { return statusCode_; }
    const std::optional<QString>& serverMessage() const { return message_; }
    QString text() const { return AppError::message(); }

private:
    int statusCode_;
    std::optional<QString> message_;
};

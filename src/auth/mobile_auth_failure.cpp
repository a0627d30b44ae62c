/*
 * Builds the failure of a web call, giving AppError the server's message or else a text such as
 * "MobileAuthFailure(404)".
 */
#include "auth/mobile_auth_failure.h"

namespace {

QString textOf(int statusCode, const std::optional<QString>& message) {
    return message ? *message : QStringLiteral("MobileAuthFailure(%1)").arg(statusCode);
}

} // namespace

// The base is initialised first, so textOf reads the message before it is moved into message_.
MobileAuthFailure::MobileAuthFailure(int statusCode, std::optional<QString> message)
    : AppError(textOf(statusCode, message))
    , statusCode_(statusCode)
    , message_(std::move(message)) {}

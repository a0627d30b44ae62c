/*
 * Sets up an inline banner as the sign-in error box with its own icon.
 */
#include "auth/sign_in_error_banner.h"

#include <QLabel>

SignInErrorBanner::SignInErrorBanner(const QString& message, QWidget* parent)
    : InlineBanner(BannerKind::Error, message, parent) {
    setObjectName(QStringLiteral("SignInErrorBanner"));
    setIconName(QStringLiteral("error"));
}

#pragma once

#include "design_system/inline_banner.h"

// The sign-in screen's error box: the message in the error red of the appearance, on the
// same red at 8 % (light) or 20 % (dark), bordered at 30 %.
class SignInErrorBanner : public InlineBanner {
    Q_OBJECT
public:
    explicit SignInErrorBanner(const QString& message, QWidget* parent = nullptr);
};

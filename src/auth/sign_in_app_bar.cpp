/*
 * Builds the sign-in page's bar with its two buttons once, then lets configure() set everything
 * that depends on language, appearance and navigation. The callbacks are moved into the click
 * handlers, and an empty one leaves its button clickable without effect. The icon set at
 * construction stands until the first configure().
 */
#include "auth/sign_in_app_bar.h"

#include "design_system/glass_icon_button.h"

SignInAppBar::SignInAppBar(std::function<void()> onChangeLanguage,
                           std::function<void()> onChangeAppearance, QWidget* parent)
    : GlassTopBar({}, parent) {
    setObjectName(QStringLiteral("SignInAppBar"));
    setTransparent(true);
    language_ = new GlassIconButton(QStringLiteral("language"), {}, this);
    language_->setObjectName(QStringLiteral("SignInLanguageButton"));
    language_->setIconPixelSize(20);
    connect(language_, &QAbstractButton::clicked, this, [action = std::move(onChangeLanguage)] {
        if (action)
            action();
    });
    appearance_ = new GlassIconButton(QStringLiteral("dark_mode"), {}, this);
    appearance_->setObjectName(QStringLiteral("SignInAppearanceButton"));
    connect(appearance_, &QAbstractButton::clicked, this, [action = std::move(onChangeAppearance)] {
        if (action)
            action();
    });
    addAction(language_);
    addAction(appearance_);
}

// Can be called again at any time, as it sets each text and icon anew and keeps no state of its
// own.
void SignInAppBar::configure(const QString& language, bool dark, bool showBack) {
    const bool arabic = language == QLatin1String("ar");
    setTitle(arabic ? QStringLiteral("كافلورا") : QStringLiteral("Kavlora"));
    setBackVisible(showBack);
    // The tooltip names the language that comes next in the cycle.
    if (language == QLatin1String("ar"))
        language_->setToolTip(QStringLiteral("English"));
    else if (language == QLatin1String("en"))
        language_->setToolTip(QStringLiteral("اردو"));
    else
        language_->setToolTip(QStringLiteral("العربية"));
    // The icon shows the appearance a click leads to, not the current one: in dark mode it is
    // "light_mode".
    appearance_->setIconName(dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"));
    appearance_->setToolTip(arabic ? QStringLiteral("تغيير المظهر")
                                   : QStringLiteral("Change appearance"));
}

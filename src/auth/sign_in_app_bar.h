#pragma once

#include "design_system/glass_top_bar.h"

#include <functional>

class GlassIconButton;

// The sign-in page's transparent top bar: the product name, a back control when there is a
// page to go back to, and the language and appearance buttons of the root. Its texts follow
// the Arabic flag alone, so Urdu shows the English ones.
class SignInAppBar : public GlassTopBar {
    Q_OBJECT
public:
    SignInAppBar(std::function<void()> onChangeLanguage, std::function<void()> onChangeAppearance,
                 QWidget* parent = nullptr);

    // Applies the screen's state: the language decides the title and the tooltips, `dark`
    // the appearance icon.
    void configure(const QString& language, bool dark, bool showBack);

    GlassIconButton* languageButton() const { return language_; }
    GlassIconButton* appearanceButton() const { return appearance_; }

private:
    GlassIconButton* language_;
    GlassIconButton* appearance_;
};

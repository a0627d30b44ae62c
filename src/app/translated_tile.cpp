/*
 * Keeps both languages of a tile's texts and picks the one to show in retranslate(), at
 * construction and at each language change. It also turns the card's click into a call of the
 * stored action, and setAction() decides whether the tile can be clicked at all.
 */
#include "app/translated_tile.h"

#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"

#include <QEvent>

TranslatedTile::TranslatedTile(const QString& iconName, QString arabicTitle, QString englishTitle,
                               QString arabicSubtitle, QString englishSubtitle, QWidget* parent)
    : GlassListTile(iconName, {}, {}, parent)
    , arabicTitle_(std::move(arabicTitle))
    , englishTitle_(std::move(englishTitle))
    , arabicSubtitle_(std::move(arabicSubtitle))
    , englishSubtitle_(std::move(englishSubtitle)) {
    connect(this, &GlassCard::clicked, this, [this] {
        // The action is read at the click, so this one connection serves whatever setAction()
        // stored last.
        if (!isBusy() && action_)
            action_();
    });
    // Inert until it has an action.
    setClickable(false);
    retranslate();
}

void TranslatedTile::setAction(std::function<void()> action) {
    action_ = std::move(action);
    // An empty function makes the tile inert again.
    setClickable(bool(action_));
}

void TranslatedTile::setErrorTitle(bool error) {
    // Remembered because the colour is a copy taken from the current theme; changeEvent() has to
    // fetch it again when the palette changes.
    errorTitle_ = error;
    setTitleColor(error ? themeFor(this).error : QColor());
}

void TranslatedTile::changeEvent(QEvent* event) {
    GlassListTile::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (errorTitle_ && event->type() == QEvent::PaletteChange)
        setTitleColor(themeFor(this).error);
}

void TranslatedTile::retranslate() {
    setTitle(appTr(arabicTitle_, englishTitle_));
    // One language is enough to set a subtitle; with both empty the tile's subtitle is left alone.
    if (!arabicSubtitle_.isEmpty() || !englishSubtitle_.isEmpty())
        setSubtitle(appTr(arabicSubtitle_, englishSubtitle_));
}

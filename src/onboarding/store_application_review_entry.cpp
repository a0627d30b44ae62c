/*
 * A tile that opens the review of store applications and keeps its icon in the theme's primary
 * colour. A tap pushes a new review screen with a copy of the session and the origin it should
 * call, or does nothing when no navigator is found.
 */
#include "onboarding/store_application_review_entry.h"

#include "app/page_navigator.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "onboarding/store_application_review_screen.h"
#include "platform/settings.h"

#include <QEvent>

StoreApplicationReviewEntry::StoreApplicationReviewEntry(MobileSession session, QWidget* parent)
    : TranslatedTile(QStringLiteral("storefront"), QStringLiteral("طلبات انضمام المتاجر"),
                     QStringLiteral("Store applications"), {}, {}, parent)
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("StoreApplicationReviewEntry"));
    setIconColor(themeFor(this).primary);
    setAction([this] { open(); });
}

void StoreApplicationReviewEntry::changeEvent(QEvent* event) {
    TranslatedTile::changeEvent(event);
    // The primary colour differs between the appearances.
    if (event->type() == QEvent::PaletteChange && iconView() &&
        iconView()->color() != themeFor(this).primary)
        setIconColor(themeFor(this).primary);
}

QUrl StoreApplicationReviewEntry::reviewOrigin() const {
    return session_.origin.value_or(appSettings().serviceOrigin);
}

void StoreApplicationReviewEntry::open() {
    if (PageNavigator* navigator = PageNavigator::of(this))
        navigator->push(new StoreApplicationReviewScreen(session_, reviewOrigin()));
}

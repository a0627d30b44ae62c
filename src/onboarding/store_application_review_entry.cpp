#include "onboarding/store_application_review_entry.h"

#include "app/page_navigator.h"
#include "app/placeholder_page.h"
#include "design_system/kavelora_theme.h"

StoreApplicationReviewEntry::StoreApplicationReviewEntry(MobileSession session, QWidget* parent)
    : TranslatedTile(QStringLiteral("storefront"), QStringLiteral("طلبات انضمام المتاجر"),
                     QStringLiteral("Store applications"), {}, {}, parent)
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("StoreApplicationReviewEntry"));
    setIconColor(themeFor(this).primary);
    setAction([this] {
        if (PageNavigator* navigator = PageNavigator::of(this)) {
            auto* page = new PlaceholderPage(QStringLiteral("طلبات انضمام المتاجر"),
                                             QStringLiteral("Store applications"));
            page->setObjectName(QStringLiteral("StoreApplicationReviewScreen"));
            navigator->push(page);
        }
    });
}

/*
 * Builds a margin-free column of entries that all work from the one session_ member, which the
 * initialiser list fills before the first entry is made from it.
 */
#include "employee/platform_account_entries.h"

#include "app/page_navigator.h"
#include "app/translated_tile.h"
#include "employee/account_deletion_entry.h"
#include "onboarding/store_application_review_entry.h"
#include "updates/release_management_screen.h"

#include <QVBoxLayout>

PlatformAccountEntries::PlatformAccountEntries(MobileSession session, QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session)) {
    setObjectName(QStringLiteral("PlatformAccountEntries"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new StoreApplicationReviewEntry(session_, this));

    auto* releases =
        new TranslatedTile(QStringLiteral("system_update"), QStringLiteral("إدارة الإصدارات"),
                           QStringLiteral("Release management"), {}, {}, this);
    releases->setObjectName(QStringLiteral("ReleaseManagementEntry"));
    // The navigator is looked up when the action runs, because the widget may not sit inside one
    // yet during construction. The lookup also comes before the screen is created, so no screen is
    // built without a navigator.
    releases->setAction([this, releases] {
        if (PageNavigator* navigator = PageNavigator::of(releases))
            navigator->push(new ReleaseManagementScreen(session_));
    });
    column->addWidget(releases);

    column->addWidget(new AccountDeletionEntry(session_, true, this));
}

/*
 * Lays out the platform administrator's home as one column: a header with the sign-out button, the
 * tile that opens the store picker, and the account entries. Everything is built and wired in the
 * constructor, and `busy` is read only there. A click on the tile pushes a PlatformStoreScreen,
 * which gets its own copies of the client and the session.
 */
#include "auth/platform_dashboard.h"

#include "app/page_navigator.h"
#include "auth/platform_store_screen.h"
#include "design_system/glass_card.h"
#include "design_system/glass_list_tile.h"
#include "design_system/kit_button.h"
#include "employee/account_deletion_entry.h"
#include "employee/platform_account_entries.h"
#include "l10n/app_tr.h"

#include <QPointer>
#include <QVBoxLayout>

PlatformDashboard::PlatformDashboard(MobileAuthApi api, MobileSession session, bool busy,
                                     std::function<void()> onSignOut,
                                     std::shared_ptr<EmployeeLocalStore> localStore,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PlatformDashboard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new GlassListTile(
        QStringLiteral("admin"),
        appTr(QStringLiteral("لوحة إدارة كافلورا"), QStringLiteral("Kavlora platform dashboard")),
        session.name, this);
    header->setObjectName(QStringLiteral("PlatformDashboardHeader"));
    header->setClickable(false);
    signOut_ = new KitButton(appTr(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out")),
                             ButtonVariant::Text, {}, header);
    signOut_->setObjectName(QStringLiteral("PlatformDashboardSignOut"));
    signOut_->setEnabled(!busy);
    // The callback may be empty, in which case a click does nothing. With `this` as context, the
    // connection ends when the dashboard is destroyed.
    connect(signOut_, &QPushButton::clicked, this, [onSignOut = std::move(onSignOut)] {
        if (onSignOut)
            onSignOut();
    });
    header->setTrailing(signOut_);
    column->addWidget(header);
    column->addWidget(new GlassDivider(this));

    auto* stores = new GlassListTile(
        QStringLiteral("storefront"),
        appTr(QStringLiteral("إدارة المتاجر"), QStringLiteral("Manage stores")), {}, this);
    stores->setObjectName(QStringLiteral("PlatformManageStores"));
    stores->setBusy(busy);
    const QPointer<QWidget> self(this);
    // The captured copies let the new screen work without the dashboard. `stores` is a plain
    // pointer to a child, so it is read only after self has shown that the dashboard is alive.
    connect(stores, &GlassCard::clicked, this, [self, stores, api, session, localStore] {
        if (!self || stores->isBusy())
            return;
        // Outside a navigator there is nowhere to push the page, and the click has no effect.
        if (PageNavigator* navigator = PageNavigator::of(self))
            navigator->push(new PlatformStoreScreen(api, session, localStore));
    });
    column->addWidget(stores);

    column->addWidget(new PlatformAccountEntries(session, this));
    column->addWidget(new AccountDeletionEntry(session, false, this));
}

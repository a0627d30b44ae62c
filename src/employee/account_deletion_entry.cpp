#include "employee/account_deletion_entry.h"

#include "app/page_navigator.h"
#include "app/placeholder_page.h"

AccountDeletionEntry::AccountDeletionEntry(MobileSession session, bool admin, QWidget* parent)
    : TranslatedTile(admin ? QStringLiteral("inbox") : QStringLiteral("delete"),
                     admin ? QStringLiteral("طلبات حذف الحسابات") : QStringLiteral("حذف الحساب"),
                     admin ? QStringLiteral("Account deletion requests")
                           : QStringLiteral("Delete account"),
                     {}, {}, parent)
    , session_(std::move(session))
    , admin_(admin) {
    setObjectName(admin ? QStringLiteral("AccountDeletionRequestsEntry")
                        : QStringLiteral("AccountDeletionEntry"));
    setErrorTitle(!admin);
    setAction([this] {
        // The account deletion page lands with the workspace; until then its placeholder.
        if (PageNavigator* navigator = PageNavigator::of(this)) {
            auto* page = admin_ ? new PlaceholderPage(QStringLiteral("طلبات حذف الحسابات"),
                                                      QStringLiteral("Account deletion requests"))
                                : new PlaceholderPage(QStringLiteral("حذف الحساب"),
                                                      QStringLiteral("Delete account"));
            page->setObjectName(QStringLiteral("AccountDeletionScreen"));
            navigator->push(page);
        }
    });
}

/*
 * Builds a tile that opens the account deletion page, with one flag choosing between the
 * administrators' queue and the user's own request. The flag sets the icon, both titles, the
 * object name and the colour, and is handed on to the page with the session.
 */
#include "employee/account_deletion_entry.h"

#include "app/page_navigator.h"
#include "employee/account_deletion_screen.h"
#include "l10n/app_tr.h"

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
    // The page title is looked up at the tap, so it follows the language of that moment. Without a
    // navigator the tap does nothing.
    setAction([this] {
        if (PageNavigator* navigator = PageNavigator::of(this))
            navigator->push(new AccountDeletionScreen(
                session_, admin_,
                admin_ ? appTr(QStringLiteral("طلبات حذف الحسابات"),
                               QStringLiteral("Account deletion requests"))
                       : appTr(QStringLiteral("حذف الحساب"), QStringLiteral("Delete account"))));
    });
}

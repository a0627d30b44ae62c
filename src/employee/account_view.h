#pragma once

#include "auth/mobile_auth_api.h"
#include "employee/employee_overview.h"
#include "platform/storage_options.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class GlassCard;
class LocalCachedImage;
class QLabel;
class QScrollArea;
class QVBoxLayout;
struct KaveloraTheme;

// Who the user is: the avatar, name, e-mail and role badge, and the phone when known. The
// accent is amber for platform administrators and owners.
class AccountProfileCard : public QWidget {
    Q_OBJECT
public:
    AccountProfileCard(const EmployeeOverview& overview, bool isDark, const MobileSession& session,
                       const std::optional<QUrl>& tokenOrigin, QWidget* parent = nullptr);

    // The role badge in the language of the moment.
    static QString roleText(const EmployeeUser& user);
    // Amber for a platform administrator or an owner (role lower-cased), else none (primary).
    static bool usesAmberAccent(const EmployeeUser& user);

    LocalCachedImage* avatar() const { return avatar_; }
    QColor accent() const { return accent_; }

private:
    LocalCachedImage* avatar_;
    QColor accent_;
};

// The employment details: job title, joined date, salary and the assigned store.
class AccountEmploymentCard : public QWidget {
    Q_OBJECT
public:
    explicit AccountEmploymentCard(const EmployeeOverview& overview, QWidget* parent = nullptr);

    // The monthly salary in whole dinars with thousands grouping, or "Not set".
    static QString formatSalary(std::optional<qint64> salary);
    // One label and value row; a highlighted value stands in the primary colour. The value
    // label is named `valueName` for tests and the demo.
    static QWidget* infoRow(const KaveloraTheme& theme, const QString& label, const QString& value,
                            bool highlight = false, const QString& valueName = {});
    static QWidget* divider(const KaveloraTheme& theme);
};

// The full-width red sign-out button; no confirmation.
class AccountSignOutButton : public QWidget {
    Q_OBJECT
public:
    explicit AccountSignOutButton(std::function<void()> onSignOut, QWidget* parent = nullptr);
};

// The My Account tab: profile, managed stores, employment, documents and change requests,
// the navigation tiles, sign-out, account deletion, the update check and the legal links.
// It keeps no state of its own: every change goes back to the shell, which hands a new
// overview to update().
class AccountView : public QWidget {
    Q_OBJECT
public:
    struct Args {
        EmployeeOverview overview;
        std::function<void()> onSignOut;
        MobileSession session;
        std::function<void(qint64)> onSwitchStore;
        std::function<void(QString)> onRequestPhoneChange;
        std::function<void(QString, QString)> onUploadDocument;
        bool switching = false;
        std::function<void()> onChangeLanguage;
        std::function<void()> onChangeAppearance;
        // The shell's validated origin: the base of the pages opened here and the origin of
        // the token for images. None: the session's origin, else the default one.
        std::optional<QUrl> origin;
        // The stores the attendance device record lives in (the shell's cache).
        StorageOptions storage;
    };

    explicit AccountView(Args args, QWidget* parent = nullptr);
    // Rebuilds the page from new arguments, keeping the scroll position.
    void update(Args args);
    const Args& args() const { return args_; }

    // The origin pages opened here are bound to.
    QUrl origin() const;
    // The entries of the page, top to bottom, by object name (tests, the demo).
    QStringList entryNames() const;
    // The tiles of the navigation card, in order, by object name.
    QStringList tileNames() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // The account page that holds `widget`, else `widget` itself: the cards are rebuilt with
    // every overview, the page stays, so dialogs and pickers they open belong to the page.
    static QWidget* holderOf(QWidget* widget);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    QWidget* buildTiles(GlassCard* card);
    void openStaffDirectory();
    void openApprovals();
    void openDeviceSetup();

    Args args_;
    bool builtDark_ = false;
    QString builtLanguage_;
    QScrollArea* scroll_;
    QPointer<QWidget> content_;
    QPointer<QVBoxLayout> tiles_;
};

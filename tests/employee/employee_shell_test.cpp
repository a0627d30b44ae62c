// The workspace placeholder's detail line: the session's name, store and role, the role as the
// hub names it in the language of the moment.
#include "employee/employee_shell.h"
#include "l10n/app_tr.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

MobileSession session(std::optional<QString> role, bool platformAdmin = false) {
    MobileSession s;
    s.token = QStringLiteral("shell-token");
    s.name = QStringLiteral("Sara");
    s.userId = 7;
    s.cafeId = 12;
    s.role = std::move(role);
    s.isPlatformAdmin = platformAdmin;
    return s;
}

QString detailOf(const EmployeeShell& shell) {
    const auto* detail = shell.findChild<QLabel*>(QStringLiteral("PlaceholderDetail"));
    return detail ? detail->text() : QStringLiteral("<no detail>");
}

class EmployeeShellTest : public ::testing::Test {
protected:
    void TearDown() override { setAppLanguage(QStringLiteral("ar")); }
};

TEST_F(EmployeeShellTest, DetailNamesTheRoleAsTheHubDoes) {
    struct Case {
        const char* language;
        std::optional<QString> role;
        bool platformAdmin;
        const char* detail;
    };
    const Case cases[] = {
        {"en", QStringLiteral("owner"), false, "Sara · #12 · Owner & General Manager"},
        {"ar", QStringLiteral("owner"), false, "Sara · #12 · المالك والمدير العام"},
        {"ur", QStringLiteral("owner"), false, "Sara · #12 · مالک اور جنرل منیجر"},
        {"en", QStringLiteral("Manager"), false, "Sara · #12 · General Manager"},
        {"ur", QStringLiteral("cashier"), false, "Sara · #12 · کیشیئر"},
        {"en", QStringLiteral("staff"), true, "Sara · #12 · Platform Admin & Owner"},
        // A role the hub does not list stays as the session holds it, in every language.
        {"ar", QStringLiteral("kiosk"), false, "Sara · #12 · kiosk"},
        {"ur", QStringLiteral("kiosk"), false, "Sara · #12 · kiosk"},
        {"en", QStringLiteral("Night Baker"), false, "Sara · #12 · Night Baker"},
        {"en", std::nullopt, false, "Sara · #12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.role.value_or("-").toStdString());
        setAppLanguage(QString::fromLatin1(c.language));
        const EmployeeShell shell(session(c.role, c.platformAdmin), {}, std::nullopt, nullptr);
        EXPECT_EQ(detailOf(shell), QString::fromUtf8(c.detail));
    }
}

TEST_F(EmployeeShellTest, DetailFollowsALanguageChange) {
    setAppLanguage(QStringLiteral("ar"));
    EmployeeShell shell(session(QStringLiteral("supervisor")), {}, std::nullopt, nullptr);
    EXPECT_EQ(detailOf(shell), QStringLiteral("Sara · #12 · مشرف وردية"));
    for (const auto& [language, detail] :
         {std::pair{"en", "Sara · #12 · Shift Supervisor"}, {"ur", "Sara · #12 · شفٹ سپروائزر"}}) {
        SCOPED_TRACE(language);
        setAppLanguage(QString::fromLatin1(language));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&shell, &change);
        EXPECT_EQ(detailOf(shell), QString::fromUtf8(detail));
    }
}

} // namespace

namespace {

TEST_F(EmployeeShellTest, StationEntryOnlyForStationAccess) {
    struct Case {
        std::optional<QString> role;
        bool platformAdmin;
        bool kiosk;
        bool shown;
    };
    const Case cases[] = {
        {QStringLiteral("owner"), false, false, true},
        {QStringLiteral("manager"), false, false, true},
        {QStringLiteral("staff"), true, false, true},
        {QStringLiteral("cashier"), false, true, true},
        {QStringLiteral("kiosk"), false, false, true},
        {QStringLiteral("cashier"), false, false, false},
        {std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.value_or("-").toStdString() + (c.kiosk ? " kiosk" : ""));
        MobileSession s = session(c.role, c.platformAdmin);
        s.isKiosk = c.kiosk;
        const EmployeeShell shell(s, {}, std::nullopt, nullptr);
        EXPECT_EQ(shell.findChild<QWidget*>(QStringLiteral("EmployeeShellStation")) != nullptr,
                  c.shown);
    }
}

} // namespace

#pragma once

#include "employee/employee_overview.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class StatusPill;
class TextInputDialog;

// The user's profile-change requests with their review state, and the request of a new
// phone number, which goes to the shell.
class AccountRequestsCard : public QWidget {
    Q_OBJECT
public:
    AccountRequestsCard(const EmployeeOverview& overview,
                        std::function<void(QString)> onRequestPhoneChange,
                        QWidget* parent = nullptr);

    // The status badge: approved, rejected, or pending for anything else.
    static StatusPill* badge(const QString& status);
    // Opens the phone dialog, filled with the user's current phone; returns it.
    TextInputDialog* showDialog();
    // The text the phone field starts with at the next opening.
    QString phoneText() const { return phoneText_; }

private:
    std::function<void(QString)> onRequestPhoneChange_;
    std::optional<QString> currentPhone_;
    QString phoneText_;
};

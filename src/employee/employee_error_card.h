#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class KitButton;

// Shown when the workspace has no overview: the message with retry and sign-out. Its texts
// choose between Arabic and English by the flag alone (the shell sets it for "ar").
class EmployeeErrorCard : public QWidget {
    Q_OBJECT
public:
    EmployeeErrorCard(QString message, std::function<void()> onRetry,
                      std::function<void()> onSignOut, bool arabic, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    KitButton* retryButton() const { return retry_; }
    KitButton* signOutButton() const { return signOut_; }

private:
    QLabel* title_;
    QLabel* message_;
    KitButton* retry_;
    KitButton* signOut_;
};

#pragma once

#include <QString>
#include <QWidget>

// Shown instead of the application when it cannot start safely, for example when no
// secure storage is available to keep the session in. Says why, in both languages' frame.
class StartupErrorPage : public QWidget {
    Q_OBJECT
public:
    explicit StartupErrorPage(const QString& message, QWidget* parent = nullptr);
    QString message() const { return message_; }

private:
    QString message_;
};

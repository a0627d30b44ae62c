#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// Shown instead of the application when it cannot start safely, for example when no
// secure storage is available to keep the session in. Says why in the user's language, with
// the technical detail (the fixed English text of the failure, naming what to change) below.
class StartupErrorPage : public QWidget {
    Q_OBJECT
public:
    // `reason` in the language of the run; `detail` as the failing layer wrote it.
    StartupErrorPage(const QString& reason, const QString& detail, QWidget* parent = nullptr);
    // The detail under a general reason.
    explicit StartupErrorPage(const QString& detail, QWidget* parent = nullptr);

    QString reason() const { return reason_; }
    QString detail() const { return detail_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString reason_;
    QString detail_;
};

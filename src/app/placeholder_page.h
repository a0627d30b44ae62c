#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The page of a part of the app that is not built yet: its title, "Coming soon" and, when
// it sits above another page, a back button. Texts follow the language as it changes.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(QString arabicTitle, QString englishTitle, QWidget* parent = nullptr);

    // A line under the title that is shown as given (a name, a store).
    void setDetail(const QString& text);
    // A line composed anew at every language change, for details with translated parts.
    void setDetail(std::function<QString()> compose);
    // A button under the text; `objectName` lets tests and the demo find it.
    QPushButton* addAction(QString arabic, QString english, std::function<void()> action,
                           const QString& objectName, std::optional<QString> urdu = std::nullopt);
    QString titleText() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Action {
        QPushButton* button;
        QString arabic;
        QString english;
        std::optional<QString> urdu;
    };
    void retranslate();

    QString arabicTitle_;
    QString englishTitle_;
    std::function<QString()> composeDetail_;
    QPushButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QLabel* soon_ = nullptr;
    QVBoxLayout* actions_ = nullptr;
    QList<Action> actionList_;
};

#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class GlassTopBar;
class GuardedStep;
class KitButton;
class MenuField;
class QLabel;
class QVBoxLayout;

// The page every menu editor is built on: a form column at most 680 wide, the error text and
// the save button under it. A valid save runs the page's action once; success closes the
// page with true (the opener reloads), a failure keeps the page and its values.
class MenuEditorScaffold : public QWidget {
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<>()>;

    MenuEditorScaffold(const QString& title, SaveAction save, QWidget* parent = nullptr);

    // The children of the form, in order. A save checks every MenuField shown in the form,
    // however deep, then every check added with addCheck.
    void addChild(QWidget* child);
    void addField(MenuField* field);
    void addAction(QWidget* action);
    // A check of the save that is not a MenuField (a drop-down, a rule over several fields):
    // true passes; a failing check shows its own message. Skipped once `owner` is gone or
    // hidden (a removed row).
    void addCheck(QWidget* owner, std::function<bool()> check);
    // Every check of a save, each showing its message; true when all pass.
    bool validate();

    QCoro::Task<> save();
    bool isSaving() const;
    QString errorText() const;
    KitButton* saveButton() const { return saveButton_; }
    GlassTopBar* topBar() const { return bar_; }

Q_SIGNALS:
    // After a successful save, just before the page closes with true.
    void saved();

private:
    void refresh();

    SaveAction action_;
    GlassTopBar* bar_ = nullptr;
    QWidget* form_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* error_ = nullptr;
    KitButton* saveButton_ = nullptr;
    GuardedStep* step_ = nullptr;
    QList<std::pair<QPointer<QWidget>, std::function<bool()>>> checks_;
};

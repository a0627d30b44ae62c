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

    // The children of the form, in order; fields among them are checked on save.
    void addChild(QWidget* child);
    void addField(MenuField* field);
    void addAction(QWidget* action);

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
    QList<QPointer<MenuField>> fields_;
};

#pragma once

#include "design_system/glass_overlay.h"
#include "menu/menu_admin_api.h"
#include "shared/json.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QVariant>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// True when the category was deleted, false when the user cancelled, none when an empty
// category's dialog was dismissed.
QCoro::Task<std::optional<bool>> showDeleteCategoryDialog(QWidget* context, const MenuAdminApi* api,
                                                          Json category);

// One choice of the linked dialog: a radio row with a title and a subtitle.
class ModeOptionTile : public QFrame {
    Q_OBJECT
public:
    ModeOptionTile(bool selected, bool enabled, const QString& title, const QString& subtitle,
                   std::function<void()> tapped, bool destructive, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    bool isTileEnabled() const { return enabled_; }
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
    bool enabled_;
    bool destructive_;
    std::function<void()> tapped_;
};

// The plain confirmation for a category without products.
class EmptyCategoryDeleteDialog : public GlassOverlay {
    Q_OBJECT
public:
    EmptyCategoryDeleteDialog(QWidget* context, const MenuAdminApi* api, qint64 id, QString name);

    QCoro::Task<> submit();
    QString errorText() const;
    KitButton* deleteButton() const { return delete_; }
    KitButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    // true, false, or an invalid value when dismissed.
    void finished(const QVariant& result);

protected:
    void onDismissed() override;

private:
    void finish(const QVariant& result);
    void refresh();

    const MenuAdminApi* api_;
    qint64 id_;
    bool busy_ = false;
    bool done_ = false;
    QLabel* error_;
    KitButton* cancel_;
    KitButton* delete_;
};

// The deletion of a category that still has products: move them all, decide one by one, or
// delete them with it.
class LinkedCategoryDeleteDialog : public GlassOverlay {
    Q_OBJECT
public:
    LinkedCategoryDeleteDialog(QWidget* context, const MenuAdminApi* api, qint64 id, QString name,
                               qint64 count);

    QCoro::Task<> fetchDetails();
    QCoro::Task<> submit();
    void setMode(const QString& mode);
    void setTarget(std::optional<qint64> target);
    void applyQuickChoice(const QString& value);
    void setChoice(qint64 productId, const QString& value);

    const QString& mode() const { return mode_; }
    bool isLoading() const { return loading_; }
    bool isSubmitting() const { return submitting_; }
    const std::optional<QString>& fetchError() const { return fetchError_; }
    const std::optional<QString>& submitError() const { return submitError_; }
    QList<ModeOptionTile*> tiles() const { return tiles_; }
    KitButton* confirmButton() const { return confirm_; }
    KitButton* cancelButton() const { return cancel_; }
    // The body submit would send, or the refusal text when none can be sent.
    std::optional<Json> body(QString* refusal) const;

Q_SIGNALS:
    void finished(const QVariant& result);
    void rendered();

protected:
    void onDismissed() override;

private:
    void finish(const QVariant& result);
    void render();
    // The content as it shows with `shownMode` chosen, its tiles appended to `tiles`.
    QWidget* buildContent(const QString& shownMode, QList<ModeOptionTile*>* tiles);

    const MenuAdminApi* api_;
    qint64 id_;
    QString name_;
    bool loading_ = true;
    bool submitting_ = false;
    bool done_ = false;
    std::optional<QString> fetchError_;
    std::optional<QString> submitError_;
    QList<Json> products_;
    QList<Json> others_;
    QString mode_ = QStringLiteral("move_all");
    std::optional<qint64> target_;
    QMap<qint64, QString> choices_;
    QString quickChoice_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QList<ModeOptionTile*> tiles_;
    KitButton* cancel_;
    KitButton* confirm_;
};

#pragma once

#include "staff/staff_models.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassCard;
class GlassIconButton;
class KitButton;
class LocalCachedImage;
class ProgressRing;
class QLabel;
class QVBoxLayout;
class StatusPill;

// Resolves a server image path against the store's origin (the one the token belongs to);
// absolute addresses stay as they are.
QString staffImageAddress(const std::optional<QString>& address, const std::optional<QUrl>& origin);

// The employee's details and salary, rows with copy buttons where the value can be copied.
// Its texts are Arabic when `arabic`, English otherwise (Urdu included).
class StaffProfileInfoCard : public QWidget {
    Q_OBJECT
public:
    StaffProfileInfoCard(const StaffMember& member, bool arabic, QWidget* parent = nullptr);
    // The rows' labels and values, in order ("Email", "sara@…").
    QList<std::pair<QString, QString>> rows() const { return rows_; }
    QList<GlassIconButton*> copyButtons() const { return copies_; }
    // Puts `text` on the clipboard and confirms it for a second.
    void copy(const QString& text);

private:
    QList<std::pair<QString, QString>> rows_;
    QList<GlassIconButton*> copies_;
    bool arabic_;
};

// The stores the employee belongs to, each with its state.
class StaffProfileStoresCard : public QWidget {
    Q_OBJECT
public:
    StaffProfileStoresCard(const QList<StaffStoreAffiliation>& stores, bool arabic,
                           QWidget* parent = nullptr);
    QString titleText() const;
    QList<StatusPill*> tags() const { return tags_; }
    QLabel* noneLabel() const { return none_; }

private:
    QLabel* title_;
    QList<StatusPill*> tags_;
    QLabel* none_ = nullptr;
};

// The first tab of the staff detail: portrait (tap: view or replace it), name, title and
// state, the details and stores cards, the notes and the edit button. A portrait upload
// started here shows its progress on the avatar and its outcome in a snack bar.
class StaffProfileTab : public QWidget {
    Q_OBJECT
public:
    using PortraitUpload = std::function<QCoro::Task<>(QString image)>;

    StaffProfileTab(StaffMember member, std::function<void()> onEdit, QString token,
                    PortraitUpload onPortrait, std::optional<QUrl> origin = std::nullopt,
                    QWidget* parent = nullptr);

    const StaffMember& member() const { return member_; }
    // The employee as a reload brings it; a running portrait upload keeps its ring and ends
    // with its own message.
    void setMember(StaffMember member);
    // The avatar's tap: the portrait's choice of view or replace, else the picker.
    QCoro::Task<> onAvatarTap();
    bool isUploadingPortrait() const { return uploading_; }

    LocalCachedImage* portrait() const { return portrait_; }
    QLabel* avatarLetter() const { return letter_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    StatusPill* stateTag() const { return stateTag_; }
    StatusPill* roleTag() const { return roleTag_; }
    StaffProfileInfoCard* infoCard() const { return info_; }
    StaffProfileStoresCard* storesCard() const { return stores_; }
    QLabel* notesLabel() const { return notes_; }
    KitButton* editButton() const { return edit_; }
    ProgressRing* portraitRing() const { return ring_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<> pickAndUpload(QPointer<StaffProfileTab> self);
    void showMember();

    StaffMember member_;
    std::function<void()> onEdit_;
    QString token_;
    PortraitUpload onPortrait_;
    std::optional<QUrl> origin_;
    bool uploading_ = false;
    QWidget* avatar_;
    LocalCachedImage* portrait_;
    QLabel* letter_;
    ProgressRing* ring_;
    QLabel* name_;
    QLabel* subtitle_;
    StatusPill* stateTag_;
    StatusPill* roleTag_;
    StaffProfileInfoCard* info_ = nullptr;
    StaffProfileStoresCard* stores_ = nullptr;
    QLabel* notes_ = nullptr;
    GlassCard* notesCard_ = nullptr;
    QVBoxLayout* column_;
    std::optional<QString> portraitShown_;
    KitButton* edit_;
};

// The directory's staff count: count + " staff" in the primary colour on its tint.
class StaffCountBadge : public QWidget {
    Q_OBJECT
public:
    explicit StaffCountBadge(qint64 count = 0, QWidget* parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return count_; }
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    qint64 count_;
    StatusPill* pill_;
};

// The header row of the directory embedded in the workspace: the title at the start; at the
// end the refresh button (when a refresh action is given), the add button and the count.
class StaffEmbeddedHeader : public QWidget {
    Q_OBJECT
public:
    StaffEmbeddedHeader(qint64 count, std::function<void()> onAdd,
                        std::function<void()> onRefresh = {}, QWidget* parent = nullptr);
    void setCount(qint64 count);

    QLabel* titleLabel() const { return title_; }
    GlassIconButton* addButton() const { return add_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    StaffCountBadge* countBadge() const { return badge_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title_;
    GlassIconButton* add_;
    GlassIconButton* refresh_ = nullptr;
    StaffCountBadge* badge_;
};

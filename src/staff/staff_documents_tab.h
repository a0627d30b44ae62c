#pragma once

#include "staff/staff_models.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class KitButton;
class StatusPill;

// The employee's three identity documents: whether each is on file, its preview, and the
// upload or replacement of it with a picked photo. Each card tracks its own upload: it shows
// its own wait and is disabled only while that upload runs.
class StaffDocumentsTab : public QWidget {
    Q_OBJECT
public:
    using Upload = std::function<QCoro::Task<>(QString type, QString image)>;

    StaffDocumentsTab(StaffMember member, Upload upload, QString token,
                      std::optional<QUrl> origin = std::nullopt, QWidget* parent = nullptr);

    // The employee as a reload brings it: the cards show it, and an upload that runs keeps its
    // wait and ends with its own message.
    void setMember(StaffMember member);
    const StaffMember& member() const { return member_; }

    // The types in display order: "portrait", "id_front", "id_back".
    static QStringList types();
    // Picks a photo and uploads it as `type`; a cancelled pick sends nothing.
    QCoro::Task<> handleUpload(QString type);
    // Shows the stored document of `type`; nothing without an address.
    void preview(const QString& type);

    bool isUploading(const QString& type) const { return uploading_.contains(type); }
    StatusPill* stateTag(const QString& type) const { return tags_.value(type); }
    KitButton* viewButton(const QString& type) const { return views_.value(type); }
    KitButton* uploadButton(const QString& type) const { return uploads_.value(type); }

private:
    static QCoro::Task<> uploadOf(QPointer<StaffDocumentsTab> self, QString type);
    void refresh(const QString& type);
    std::optional<QString> addressOf(const QString& type) const;
    bool onFile(const QString& type) const;
    QString titleOf(const QString& type) const;

    StaffMember member_;
    Upload upload_;
    QString token_;
    std::optional<QUrl> origin_;
    QSet<QString> uploading_;
    QMap<QString, StatusPill*> tags_;
    QMap<QString, KitButton*> views_;
    QMap<QString, KitButton*> uploads_;
};

#pragma once

#include "design_system/glass_top_bar.h"

#include <QUrl>
#include <functional>
#include <optional>

class GlassIconButton;
class LocalCachedImage;
class QLabel;

// The workspace's top bar: the shown tab's title, a refresh button and the user's avatar,
// which opens My Account. In Arabic the avatar leads; in every other language the refresh
// button does.
class EmployeeAppBar : public GlassTopBar {
    Q_OBJECT
public:
    struct Args {
        QString title;
        std::function<void()> onRefresh;
        bool loading = false;
        std::optional<QString> portraitUrl;
        QString token;
        QString userName;
        std::function<void()> onProfileTap;
        // The workspace's validated origin: the origin the token belongs to, and the base of
        // a relative portrait address. None: the portrait is not loaded with the token.
        std::optional<QUrl> tokenOrigin;
    };

    explicit EmployeeAppBar(QWidget* parent = nullptr);
    void update(Args args);

    // Trimmed, split at each single space, the first letter of each of the first two parts;
    // "أ"/"U" for a blank name.
    static QString initials(const QString& name);

    GlassIconButton* refreshButton() const { return refresh_; }
    QWidget* avatar() const { return avatar_; }
    LocalCachedImage* avatarImage() const { return image_; }
    QLabel* initialsLabel() const { return initials_; }
    bool avatarLeads() const { return avatarLeads_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Args args_;
    bool avatarLeads_ = false;
    GlassIconButton* refresh_ = nullptr;
    QWidget* avatar_ = nullptr;
    LocalCachedImage* image_ = nullptr;
    QLabel* initials_ = nullptr;
};

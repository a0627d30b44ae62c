#pragma once

#include "platform/preferences.h"
#include "updates/release_client.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class PageNavigator;

// Stands around every page of the application. Until the updater lands it shows its
// content unchanged, without a banner.
class UpdateSurface : public QWidget {
    Q_OBJECT
public:
    UpdateSurface(std::shared_ptr<Preferences> preferences, QWidget* child, ReleaseClient client,
                  PageNavigator* navigatorKey, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }

private:
    std::shared_ptr<Preferences> preferences_;
    QPointer<QWidget> child_;
    ReleaseClient client_;
    QPointer<PageNavigator> navigator_;
};

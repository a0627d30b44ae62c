#pragma once

#include "platform/preferences.h"
#include "updates/release_client.h"
#include "updates/update_controller.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLifecycleWatcher;
class GlassIconButton;
class KitIconView;
class PageNavigator;
class QLabel;

// The beat of the periodic check: a Qt timer in the application, one the test fires by hand.
class UpdateTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void ticked();
};

struct UpdateSurfaceOptions {
    UpdateControllerOptions controller;
    // Makes the periodic timer (owned by the surface); empty means a Qt timer.
    std::function<UpdateTimer*(QObject* parent)> makeTimer;
    std::chrono::milliseconds checkInterval{std::chrono::seconds(1800)};
};

// The update banner above the page: the new version, a tap opens the update dialog, "Later"
// puts the release off.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(QWidget* parent = nullptr);

    void setVersion(const QString& version);
    void setInstalling(bool installing);
    QLabel* textLabel() const { return text_; }
    GlassIconButton* laterButton() const { return later_; }
    // Presses the tappable area, as a click does.
    void tap() { Q_EMIT tapped(); }

Q_SIGNALS:
    void tapped();
    void laterClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();

    QString version_;
    KitIconView* icon_;
    QLabel* text_;
    GlassIconButton* later_;
};

// Stands around the navigator of the whole application, once for the run: owns the update
// controller, checks at start, every 30 minutes while the window is in the foreground and on
// each return to it, shows the banner above the page, and opens the update dialog by itself
// once per release build per run.
class UpdateSurface : public QWidget {
    Q_OBJECT
public:
    UpdateSurface(std::shared_ptr<Preferences> preferences, QWidget* child, ReleaseClient client,
                  PageNavigator* navigatorKey, QWidget* parent = nullptr);
    UpdateSurface(std::shared_ptr<Preferences> preferences, QWidget* child, ReleaseClient client,
                  PageNavigator* navigatorKey, UpdateSurfaceOptions options,
                  QWidget* parent = nullptr);
    ~UpdateSurface() override;

    QWidget* child() const { return child_; }
    UpdateController* controller() const { return controller_; }
    UpdateBanner* banner() const { return banner_; }
    std::optional<qint64> lastPopupBuild() const { return lastPopupBuild_; }

private:
    void rebuild();
    void maybeShowPopup();
    void openDialog();
    void automaticCheck();

    std::shared_ptr<Preferences> preferences_;
    QPointer<QWidget> child_;
    QPointer<PageNavigator> navigator_;
    UpdateController* controller_;
    UpdateBanner* banner_;
    UpdateTimer* updateTimer_;
    AppLifecycleWatcher* lifecycle_;
    std::optional<qint64> lastPopupBuild_;
};

// Hands the controller of the nearest enclosing update surface down to the pages.
struct UpdateScope {
    // The controller of the nearest surface among `widget`'s ancestors, or none. Listen to its
    // changed() to follow it.
    static UpdateController* of(const QWidget* widget);
};

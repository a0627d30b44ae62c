/*
 * Connects the window chrome channel to this window: dark mode requests go to `theme_`, title
 * requests to the window title. The handler captures `this`, so it is registered once the members
 * exist and removed first in destruction.
 */
#include "host/main_window.h"

#include "host/window_placement.h"
#include "platform/method_channel.h"
#include "platform/window_chrome.h"

// The window is not constructed yet at this point, so the backend may store the pointer but must
// not use it.
MainWindow::MainWindow(QWidget* parent)
    : MainWindow(platformThemeBackend(this), parent) {}

MainWindow::MainWindow(WindowThemeBackend themeBackend, QWidget* parent)
    : QMainWindow(parent)
    , messenger_(new MethodMessenger(this))
    , theme_(std::move(themeBackend)) {
    setMinimumSize(kMinimumWindow.width, kMinimumWindow.height);
    setWindowTitle(QStringLiteral("كافلورا"));
    windowChrome::HostActions actions;
    actions.applyDark = [this](bool dark) { theme_.OverrideDarkMode(dark); };
    actions.applyTitle = [this](const QString& title) { setWindowTitle(title); };
    messenger_->setHandler(QString::fromLatin1(windowChrome::kChannel),
                           windowChrome::hostHandler(std::move(actions)));
}

// The messenger is a child object and outlives the member `theme_`, which the handler uses.
MainWindow::~MainWindow() {
    // The channel goes before the content, so nothing answers into a half-closed window.
    messenger_->setHandler(QString::fromLatin1(windowChrome::kChannel), {});
}

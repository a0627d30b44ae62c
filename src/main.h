#pragma once

#include <QString>
#include <QWidget>

class MethodMessenger;

// The application's entry: opens the preferences and the secure storage and builds the root
// that the host embeds in its window. `chrome` carries the window theme to the host. When
// the secure storage is not available the result is a page that says why.
QWidget* createKaveloraApplication(MethodMessenger* chrome, QWidget* parent);

// Qt warns on every start when XDG_RUNTIME_DIR is unset (a bare shell, su, a CI job) and falls
// back to a folder under /tmp. Without one the process uses a private folder of the user's
// (0700) instead. Call before the QApplication is made.
void providePrivateRuntimeDir();

// Writes a picture of `window` to `path` (PNG) once its first screen is up: the window is
// exposed, the stored identity has been read and no step of the screen is busy (or 15 s have
// passed). For a machine without a screen, where nobody sees the window.
void saveFirstScreen(QWidget* window, const QString& path);

#pragma once

#include <QWidget>

class MethodMessenger;

// The application's entry: opens the preferences and the secure storage and builds the root
// that the host embeds in its window. `chrome` carries the window theme to the host. When
// the secure storage is not available the result is a page that says why.
QWidget* createKaveloraApplication(MethodMessenger* chrome, QWidget* parent);

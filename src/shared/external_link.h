#pragma once

#include <QUrl>
#include <qcoro/qcorotask.h>

class QWidget;

// Opens `uri` in the system's browser, outside the application. When the platform declines
// or cannot open it, and `context` is still shown, a snack bar says so; any other failure
// goes to the caller unchanged.
QCoro::Task<> openExternalLink(QWidget* context, QUrl uri);

#pragma once

#include "shared/errors.h"

#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The platform could not be asked to open an address at all (no opener on this platform,
// the desktop refused the request).
class UrlOpenerError : public AppError {
public:
    using AppError::AppError;
};

// Opens web addresses in the system's browser and files with the system's default
// application, outside the application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the address was handed to an external application, false when the platform
    // declined it; raises UrlOpenerError for a platform failure. `contentType` names what a
    // file address holds, for platforms that choose the application by it (desktops choose
    // by the file itself and ignore it).
    virtual QCoro::Task<bool> openExternal(QUrl url,
                                           std::optional<QString> contentType = std::nullopt) = 0;
};

// The process-wide opener, like every other platform facility: QDesktopServices unless a
// test put its own in place.
std::shared_ptr<UrlOpener> urlOpener();
// Passing null restores the default.
void setUrlOpener(std::shared_ptr<UrlOpener> opener);

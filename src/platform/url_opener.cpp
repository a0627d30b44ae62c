#include "platform/url_opener.h"

#include <QDesktopServices>

namespace {

class DesktopUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> openExternal(QUrl url, std::optional<QString>) override {
        // QDesktopServices answers at once; it hands the address to the desktop's handler
        // (xdg-open, the shell) and never shows it inside the application.
        co_return QDesktopServices::openUrl(url);
    }
};

std::shared_ptr<UrlOpener>& slot() {
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}

} // namespace

std::shared_ptr<UrlOpener> urlOpener() {
    if (!slot())
        slot() = std::make_shared<DesktopUrlOpener>();
    return slot();
}

void setUrlOpener(std::shared_ptr<UrlOpener> opener) {
    slot() = std::move(opener);
}

/*
 * Hands a link to the platform's opener and treats a false answer and a UrlOpenerError alike, as a
 * link that did not open.
 */
#include "shared/external_link.h"

#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "platform/url_opener.h"

#include <QPointer>
#include <QWidget>

QCoro::Task<> openExternalLink(QWidget* context, QUrl uri) {
    // Turns null if the widget is destroyed during the wait, and then no notice is shown.
    const QPointer<QWidget> asking(context);
    const std::shared_ptr<UrlOpener> opener = urlOpener();
    bool opened = false;
    try {
        opened = co_await opener->openExternal(uri);
    } catch (const UrlOpenerError&) {
        opened = false;
    }
    if (opened || !asking)
        co_return;
    showSnackBar(asking,
                 appTr(QStringLiteral("تعذّر فتح الرابط في المتصفح."),
                       QStringLiteral("Could not open the link.")),
                 SnackBarDuration::Standard);
}

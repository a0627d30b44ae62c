#include "onboarding/store_application_api.h"

#include "platform/settings.h"
#include "shared/errors.h"

#include <QRegularExpression>

QUrl StoreApplicationApi::platformOrigin()
{
    static const QUrl origin = appSettings().serviceOrigin;
    return origin;
}

QUrl StoreApplicationApi::storeOrigin(const QString& host) const
{
    const QString suffix = QLatin1Char('.') + origin_.host();
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9.-]+$"));
    if (host.length() <= suffix.length() || !host.endsWith(suffix, Qt::CaseSensitive) ||
        !allowed.match(host).hasMatch())
        throw FormatError(QStringLiteral("Invalid store address"));
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(host);
    return origin;
}

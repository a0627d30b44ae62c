#include "auth/store_origin.h"

#include "shared/errors.h"

#include <QStringList>

namespace {

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

// The four numbers of a canonical dotted-decimal IPv4 literal, or none. Each must be 0 to
// 255 without a leading zero: Qt folds the octal, hex and short forms that the C library
// reads as addresses into this form, and what it leaves with a leading zero (10.0.09.11) or
// out of range (10.999.0.1) is a DNS name, whose answer may be public: no plain http.
std::optional<QList<int>> ipv4Literal(const QString& host) {
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    QList<int> numbers;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        if (part.size() > 1 && part.front() == QLatin1Char('0'))
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        const int value = part.toInt();
        if (value > 255)
            return std::nullopt;
        numbers.append(value);
    }
    return numbers;
}

bool isPrivatePlain(const QString& scheme, const QString& host) {
    if (scheme != QLatin1String("http"))
        return false;
    if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1"))
        return true;
    const auto ip = ipv4Literal(host);
    if (!ip)
        return false;
    const auto& n = *ip;
    return n[0] == 10 || (n[0] == 172 && n[1] >= 16 && n[1] <= 31) || (n[0] == 192 && n[1] == 168);
}

} // namespace

QString originText(const QUrl& origin) {
    const QString scheme = origin.scheme().toLower();
    QString text = scheme + QStringLiteral("://");
    const QString host = origin.host(QUrl::FullyEncoded).toLower();
    text += host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    const int port = origin.port();
    if (port >= 0 && port != defaultPort(scheme))
        text += QStringLiteral(":%1").arg(port);
    return text;
}

QUrl validateStoreOrigin(const QUrl& uri) {
    const QString scheme = uri.scheme();
    const QString host = uri.host();
    const QString path = uri.path();
    const bool accepted = uri.isValid() &&
                          (scheme == QLatin1String("https") || isPrivatePlain(scheme, host)) &&
                          !host.isEmpty() && uri.userInfo().isEmpty() && !uri.hasQuery() &&
                          !uri.hasFragment() && (path.isEmpty() || path == QLatin1String("/"));
    if (!accepted)
        throw ArgumentError("A secure store origin is required.");
    return QUrl(originText(uri));
}

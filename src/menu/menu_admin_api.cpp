/*
 * Sends the JSON requests of the menu administration and its image upload, and builds the
 * addresses of media files. The get, post, del and upload calls differ only in the method and
 * options they fill in; each goes through call, which checks the origin, awaits the request and
 * accepts nothing but a JSON object. A refused origin, a failed parse or an answer of another kind
 * reaches the awaiting caller as an exception.
 */
#include "menu/menu_admin_api.h"

#include "auth/mobile_json_request.h"
#include "auth/store_origin.h"
#include "platform/crypto.h"
#include "shared/errors.h"

namespace {

// A byte becomes one or two hex digits, so 18 of them give a boundary of 18 to 36 characters,
// within the 70 that multipart allows.
constexpr int kBoundaryBytes = 18;

// The length must be 7 + 40 + 5 = 52 characters, which also keeps the loop's at() in range.
// Uppercase digits, slashes and dots within the 40 are refused, so no path can climb out of the
// folder.
bool isMediaPath(const QString& path) {
    // Checked character by character: a regular expression's "$" would also accept a final
    // line feed.
    static const QString prefix = QStringLiteral("/media/");
    static const QString suffix = QStringLiteral(".webp");
    if (path.size() != prefix.size() + 40 + suffix.size() || !path.startsWith(prefix) ||
        !path.endsWith(suffix))
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + 40; ++i) {
        const QChar c = path.at(i);
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

QCoro::Task<Json> MenuAdminApi::call(QString method, QString path,
                                     MobileJsonOptions options) const {
    // Refused before anything is sent: the bearer token only goes to a checked store origin.
    const QUrl origin = validateStoreOrigin(origin_);
    const QString text = co_await mobileJsonRequest(
        origin, method, QStringLiteral("admin/menu/") + path, session_.token, std::move(options));
    Json answer = json::parse(text, QStringLiteral("Invalid menu response."));
    // A valid array, string or number is refused too, so callers can look up keys without checking
    // the kind first.
    if (!answer.is_object())
        throw TypeError(QStringLiteral("The menu response is not an object."));
    co_return answer;
}

QCoro::Task<Json> MenuAdminApi::get(QString path) const {
    co_return co_await call(QStringLiteral("GET"), std::move(path), {});
}

QCoro::Task<Json> MenuAdminApi::post(QString path, Json body) const {
    MobileJsonOptions options;
    options.data = std::move(body);
    co_return co_await call(QStringLiteral("POST"), std::move(path), std::move(options));
}

QCoro::Task<Json> MenuAdminApi::del(QString path, std::optional<Json> body) const {
    MobileJsonOptions options;
    options.data = std::move(body);
    co_return co_await call(QStringLiteral("DELETE"), std::move(path), std::move(options));
}

QCoro::Task<Json> MenuAdminApi::upload(QString path, QString alt, QByteArray image) const {
    const QByteArray bytes =
        random_ ? random_(kBoundaryBytes) : crypto::randomBytes(kBoundaryBytes);
    // Checked before the body is built, because an injected source may return another length;
    // nothing is sent then.
    if (bytes.size() != kBoundaryBytes)
        throw StateError(QStringLiteral("The random source gave too few bytes."));
    const QString boundary = boundaryOf(bytes);
    MobileJsonOptions options;
    options.expectedStatus = 201;
    options.upload = multipartBody(boundary, alt, image);
    options.uploadType = QByteArrayLiteral("multipart/form-data; boundary=") + boundary.toLatin1();
    co_return co_await call(QStringLiteral("POST"), std::move(path), std::move(options));
}

QString MenuAdminApi::boundaryOf(const QByteArray& bytes) {
    QString boundary;
    // The cast keeps a byte such as 0xff from being sign-extended where char is signed: it gives
    // "ff", and 0x0a gives "a".
    for (const char byte : bytes)
        boundary += QString::number(static_cast<unsigned char>(byte), 16);
    return boundary;
}

QByteArray MenuAdminApi::multipartBody(const QString& boundary, const QString& alt,
                                       const QByteArray& image) {
    QByteArray body;
    body += (QStringLiteral("--") + boundary +
             QStringLiteral("\r\nContent-Disposition: form-data; name=\"alt\"\r\n\r\n") + alt +
             QStringLiteral("\r\n"))
                .toUtf8();
    body += (QStringLiteral("--") + boundary +
             QStringLiteral("\r\nContent-Disposition: form-data; name=\"image\"; "
                            "filename=\"menu-image\"\r\nContent-Type: "
                            "application/octet-stream\r\n\r\n"))
                .toUtf8();
    // Appended as raw bytes; a detour through QString would alter image data that is not valid
    // text.
    body += image;
    // The leading line break belongs to the delimiter, not to the image, and the trailing "--"
    // marks the last part.
    body += (QStringLiteral("\r\n--") + boundary + QStringLiteral("--\r\n")).toUtf8();
    return body;
}

QUrl MenuAdminApi::imageUrl(const QString& path) const {
    // Scheme, host and port stay; the rest is dropped before the path is set.
    QUrl url = origin_.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                QUrl::RemoveUserInfo);
    url.setPath(isMediaPath(path) ? path : QStringLiteral("/404"));
    return url;
}

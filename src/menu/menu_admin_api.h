#pragma once

#include "auth/mobile_auth_api.h"
#include "auth/mobile_json_request.h"
#include "shared/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

// The client of the store's menu administration ("admin/menu/..." under the store origin).
// It holds the origin and the session only; making one sends nothing and cannot fail. Every
// call checks the origin first, so the token never goes to a host that is not a store's.
class MenuAdminApi {
public:
    // Gives `count` bytes for the multipart boundary; the secure source unless a test sets one.
    using RandomSource = std::function<QByteArray(int count)>;

    MenuAdminApi(QUrl origin, MobileSession session, RandomSource random = {})
        : origin_(std::move(origin))
        , session_(std::move(session))
        , random_(std::move(random)) {}

    const QUrl& origin() const { return origin_; }
    const MobileSession& session() const { return session_; }

    // GET / POST / DELETE of "admin/menu/" + path; the answer must be a JSON object.
    QCoro::Task<Json> get(QString path) const;
    QCoro::Task<Json> post(QString path, Json body) const;
    QCoro::Task<Json> del(QString path, std::optional<Json> body = std::nullopt) const;
    // POST of a multipart body with the parts "alt" and "image"; 201 and 200 are accepted.
    QCoro::Task<Json> upload(QString path, QString alt, QByteArray image) const;

    // The address of a media path: only "/media/" + 40 lowercase hex digits + ".webp" on the
    // store's own origin; anything else gives the origin's "/404".
    QUrl imageUrl(const QString& path) const;

    // The boundary from 18 random bytes, each in lowercase hex without padding.
    static QString boundaryOf(const QByteArray& bytes);
    static QByteArray multipartBody(const QString& boundary, const QString& alt,
                                    const QByteArray& image);

private:
    QCoro::Task<Json> call(QString method, QString path, MobileJsonOptions options) const;

    QUrl origin_;
    MobileSession session_;
    RandomSource random_;
};

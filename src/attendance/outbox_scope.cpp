#include "attendance/outbox_scope.h"

#include "auth/store_origin.h"
#include "platform/crypto.h"
#include "shared/codecs.h"
#include "shared/errors.h"
#include "shared/json.h"

AttendanceOutboxScope::AttendanceOutboxScope(const QUrl& origin, qint64 cafeId, qint64 userId)
    : origin_(validateStoreOrigin(origin))
    , cafeId_(cafeId)
    , userId_(userId) {
    if (cafeId_ <= 0 || userId_ <= 0)
        throw ArgumentError(QStringLiteral("Invalid outbox owner."));
    // nlohmann's compact form escapes only quote, backslash and control characters and
    // leaves "/" alone, which is exactly the form the id is defined over.
    const Json owner = Json::array({originText(origin_).toStdString(), cafeId_, userId_});
    id_ = codecs::encodeHex(crypto::sha256(json::dumpUtf8(owner)));
}

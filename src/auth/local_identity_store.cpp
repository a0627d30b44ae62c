/*
 * Converts the signed-in identity between a session, a record and JSON text, and keeps that text
 * in secure storage. A save goes through toJson() into secure storage only; a load goes through
 * readSecretWithLegacyCopy(), which may first move an old plain copy, and then fromJson(). The
 * free functions at the end work on two stores, either of which may be absent, and can be used
 * with other keys too.
 */
#include "auth/local_identity_store.h"

#include "auth/store_origin.h"
#include "design_system/local_image_cache.h"
#include "shared/errors.h"

#include <QDebug>

namespace {

const QString kInvalidRecord = QStringLiteral("Invalid identity record");

// An absent or null member reads as empty.
QString textOf(const Json& map, const char* key)
{
    return json::optionalText(map, key, kInvalidRecord).value_or(QString());
}

// Zero stands for no id in the record, so an absent member needs no separate case.
qint64 integerOf(const Json& map, const char* key)
{
    return json::optionalInteger(map, key, kInvalidRecord).value_or(0);
}

} // namespace

// Accepts an empty token or name; loadCurrent() is what turns such a record away.
LocalIdentityRecord LocalIdentityRecord::fromJson(const Json& map)
{
    if (!map.is_object())
        throw TypeError(QStringLiteral("Invalid identity record."));
    LocalIdentityRecord record;
    record.token = textOf(map, "token");
    record.name = textOf(map, "name");
    record.origin = textOf(map, "origin");
    record.role = json::optionalText(map, "role", kInvalidRecord);
    record.userId = integerOf(map, "user_id");
    record.cafeId = integerOf(map, "cafe_id");
    const QString role = record.role.value_or(QString());
    // Either the flag or the role is enough: a record with role "admin" and no flag still loads as
    // platform admin, and toJson() then writes the flag out.
    record.isPlatformAdmin = json::isTrue(map, "is_platform_admin") ||
                             role == QLatin1String("platform_admin") ||
                             role == QLatin1String("admin");
    record.isKiosk = json::isTrue(map, "is_kiosk") || role == QLatin1String("kiosk");
    record.canViewMenu = json::isTrue(map, "can_view_menu");
    record.canManageMenu = json::isTrue(map, "can_manage_menu");
    return record;
}

// The role and the flags are written only when set, since fromJson() reads their absence as none
// or false. The ids are always written, with 0 for none.
Json LocalIdentityRecord::toJson() const
{
    Json out = Json::object();
    out["token"] = token.toStdString();
    out["name"] = name.toStdString();
    out["user_id"] = userId;
    out["cafe_id"] = cafeId;
    out["origin"] = origin.toStdString();
    if (role)
        out["role"] = role->toStdString();
    if (isPlatformAdmin)
        out["is_platform_admin"] = true;
    if (isKiosk)
        out["is_kiosk"] = true;
    if (canViewMenu)
        out["can_view_menu"] = true;
    if (canManageMenu)
        out["can_manage_menu"] = true;
    return out;
}

LocalIdentityRecord LocalIdentityRecord::fromSession(const MobileSession& session,
                                                     const QUrl& origin)
{
    LocalIdentityRecord record;
    record.token = session.token;
    record.name = session.name;
    // A missing id becomes 0 here, and toSession() turns it back into a missing one.
    record.userId = session.userId.value_or(0);
    record.cafeId = session.cafeId.value_or(0);
    record.origin = originText(origin);
    record.role = session.role;
    record.isPlatformAdmin = session.isPlatformAdmin;
    record.isKiosk = session.isKiosk;
    record.canViewMenu = session.canViewMenu;
    record.canManageMenu = session.canManageMenu;
    return record;
}

MobileSession LocalIdentityRecord::toSession() const
{
    MobileSession session;
    session.token = token;
    session.name = name;
    // Zero and negative ids leave the session's id unset: 7 is passed on, 0 and -3 are not.
    if (userId >= 1)
        session.userId = userId;
    if (cafeId >= 1)
        session.cafeId = cafeId;
    if (!origin.isEmpty()) {
        const QUrl parsed(origin, QUrl::TolerantMode);
        // A bare host name parses as a valid relative URL, so the scheme is checked as well;
        // without one the session gets no origin.
        if (parsed.isValid() && !parsed.scheme().isEmpty())
            session.origin = parsed;
    }
    session.role = role;
    session.isPlatformAdmin = isPlatformAdmin;
    session.isKiosk = isKiosk;
    session.canViewMenu = canViewMenu;
    session.canManageMenu = canManageMenu;
    return session;
}

std::optional<QString> readSecretWithLegacyCopy(const StorageOptions& storage, const QString& key)
{
    std::optional<QString> secure;
    // Tells "read, but nothing there" from "could not be read". Only the first allows the move
    // below; after a failed read, writing could replace a newer secret with the old plain one.
    bool secureReadable = false;
    if (storage.secure) {
        try {
            secure = storage.secure->read(key);
            secureReadable = true;
        } catch (const std::exception&) {
            secure.reset();
        }
    }
    std::optional<QString> plain;
    if (storage.preferences)
        plain = storage.preferences->getString(key);

    if (secure && !secure->isEmpty()) {
        // Secure storage already holds the value: the plain copy is only a leak.
        removePlainCopy(storage, key);
        return secure;
    }
    // With no plain copy the secure result is passed on as it is: none, or an empty text.
    if (!plain || plain->isEmpty())
        return secure;
    if (secureReadable) {
        try {
            // Written before the plain copy is removed, so a failed write loses nothing. If only
            // the removal fails, the next read finds the secure value and tries the removal again.
            storage.secure->write(key, *plain);
            storage.preferences->remove(key);
        } catch (const std::exception& error) {
            qDebug().noquote() << "[SecureStorage] legacy copy move error:" << error.what();
        }
    }
    // Returned whether or not the move worked, so the caller gets the secret either way.
    return plain;
}

// A failed removal is ignored; readSecretWithLegacyCopy() tries again on a later read.
void removePlainCopy(const StorageOptions& storage, const QString& key)
{
    if (!storage.preferences || !storage.preferences->contains(key))
        return;
    try {
        storage.preferences->remove(key);
    } catch (const std::exception&) {
    }
}

// Each store has its own try block, so a failure in one does not keep the other from being
// cleared. A plain copy left behind would be moved back into secure storage by the next read.
void deleteSecretEverywhere(const StorageOptions& storage, const QString& key)
{
    if (storage.secure) {
        try {
            storage.secure->remove(key);
        } catch (const std::exception&) {
        }
    }
    if (storage.preferences) {
        try {
            storage.preferences->remove(key);
        } catch (const std::exception&) {
        }
    }
}

std::optional<LocalIdentityRecord> SecureLocalIdentityStore::loadCurrent() const
{
    const std::optional<QString> text =
        readSecretWithLegacyCopy(storage_, QString::fromLatin1(kKey));
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        const Json value = json::parse(*text);
        if (!value.is_object())
            return std::nullopt;
        LocalIdentityRecord record = LocalIdentityRecord::fromJson(value);
        // An identity without a token or a name counts as none; the other members may be missing.
        if (record.token.isEmpty() || record.name.isEmpty())
            return std::nullopt;
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void SecureLocalIdentityStore::saveCurrent(const LocalIdentityRecord& record) const
{
    // Without secure storage nothing is saved; the token is not written to the plain preferences
    // instead.
    if (!storage_.secure)
        return;
    try {
        storage_.secure->write(QString::fromLatin1(kKey), json::dump(record.toJson()));
    } catch (const std::exception&) {
        return;
    }
    // Reached only after a successful write, so an older plain copy is not dropped before its
    // replacement is stored.
    removePlainCopy(storage_, QString::fromLatin1(kKey));
}

void SecureLocalIdentityStore::clearCurrent() const
{
    LocalImageCache::clearPrivateInBackground();
    deleteSecretEverywhere(storage_, QString::fromLatin1(kKey));
}

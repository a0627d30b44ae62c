/*
 * Keeps station signing credentials, the active station's id and a cached station list under names
 * that contain a hash of the store origin, so different origins use different names. Saving builds
 * a signer first to check the credentials; loading parses the record, builds a signer again and
 * compares its id. Secrets are read through one helper that prefers secure storage and falls back
 * to a plain copy. Finding the active station tries the remembered id, then searches the stored
 * names.
 */
#include "station/station_key_storage.h"

#include "auth/store_origin.h"
#include "platform/crypto.h"
#include "shared/errors.h"

#include <QDebug>
#include <cmath>

namespace {

const QString kInvalid = QStringLiteral("Invalid station credentials.");

// A positive decimal id, or none.
std::optional<qint64> positiveDecimal(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // toLongLong alone would accept signs and surrounding spaces, so each character is checked
    // first: "+5" and " 5" give none, while "007" passes and gives 7.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // ok is false when the digits do not fit 64 bits, as with 9223372036854775808, so an overlong
    // id is refused instead of wrapped. The second test refuses "0".
    if (!ok || value < 1) {
        return std::nullopt;
    }
    return value;
}

// A number member as an integer. A real is truncated toward zero, but only a finite one
// inside the 64-bit range: converting any other is undefined and must not pick an id.
std::optional<qint64> idMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    // Absent and null both count as no id, which decode turns into FormatError.
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_number_integer()) {
        const std::optional<qint64> value = json::wholeNumber(*it);
        if (!value) {
            throw FormatError(kInvalid);
        }
        return value;
    }
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // 2^63 is exact in a double; every finite value below it and at or above -2^63 fits.
        if (!std::isfinite(value) || value >= 9223372036854775808.0 ||
            value < -9223372036854775808.0) {
            throw FormatError(kInvalid);
        }
        // The cast drops the fraction, so 7.9 gives 7 and 0.4 gives 0. This function sets no
        // minimum of its own.
        return qint64(value);
    }
    throw TypeError(QStringLiteral("Invalid station credentials: \"%1\" is not a number.")
                        .arg(QString::fromLatin1(key)));
}

// Reads a secret from secure storage, else the copy an earlier version left in the plain
// preferences. A plain copy is moved into secure storage and deleted only once the secure
// copy reads back the same; it stays when the secure read failed or the move did not hold.
std::optional<QString> readSecureOrLegacy(const StorageOptions& storage, const QString& key,
                                          const char* logPrefix) {
    // Tells a secure store that answered without a value from one that failed or is not there.
    // Only the first may receive the plain copy: after a failed read, a write could replace a
    // newer secret that was merely unreadable at that moment.
    bool secureReadable = true;
    if (storage.secure) {
        try {
            const auto value = storage.secure->read(key);
            // An empty secure value counts as absent, so the plain copy still gets its turn.
            if (value && !value->isEmpty()) {
                return value;
            }
        } catch (const std::exception& error) {
            secureReadable = false;
            qDebug().noquote() << logPrefix << "secure read error:" << error.what();
        }
    } else {
        secureReadable = false;
    }
    std::optional<QString> plain;
    if (storage.preferences) {
        try {
            plain = storage.preferences->getString(key);
        } catch (const std::exception&) {
            plain.reset();
        }
    }
    if (!plain || plain->isEmpty()) {
        return std::nullopt;
    }
    // Both stores are known to exist here: the flag is false without a secure store, and a plain
    // value can only have come from the preferences. The plain value is returned below whether or
    // not the move succeeds.
    if (secureReadable) {
        try {
            storage.secure->write(key, *plain);
            if (storage.secure->read(key) == plain) {
                storage.preferences->remove(key);
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << logPrefix << "legacy move error:" << error.what();
        }
    }
    return plain;
}

} // namespace

StationKeyStorage::StationKeyStorage(const QUrl& origin, StorageOptions storage)
    : storage_(std::move(storage)) {
    const QString text = originText(validateStoreOrigin(origin));
    // The hash is 64 hexadecimal digits whatever the origin's length, so the names carry no origin
    // text.
    originHash_ = QString::fromLatin1(crypto::sha256(text.toUtf8()).toHex());
}

QString StationKeyStorage::key(qint64 stationId) const {
    return QStringLiteral("kavlora.station.%1.%2").arg(originHash_).arg(stationId);
}

QString StationKeyStorage::activeKey() const {
    // This name shares the station prefix but ends in letters. positiveDecimal refuses that
    // ending, so the search in loadActive passes over it, as it does over the cached list's name.
    return QStringLiteral("kavlora.station.%1.active_id").arg(originHash_);
}

QString StationKeyStorage::cachedStationsKey() const {
    return QStringLiteral("kavlora.station.%1.cached_stations").arg(originHash_);
}

OpticalProofSigner StationKeyStorage::decode(const Json& value) {
    if (!value.is_object()) {
        throw FormatError(kInvalid);
    }
    const auto stationId = idMember(value, "station_id");
    const auto branchId = idMember(value, "branch_id");
    const auto keyId = idMember(value, "key_id");
    const auto secret = json::optionalText(value, "secret", kInvalid);
    if (!stationId || !branchId || !keyId || !secret) {
        throw FormatError(kInvalid);
    }
    try {
        return OpticalProofSigner(*stationId, *branchId, *keyId, *secret);
    } catch (const ArgumentError&) {
        // The signer's own refusal is translated, so callers see the same error as for a missing
        // member.
        throw FormatError(kInvalid);
    }
}

void StationKeyStorage::save(const Json& credentials) {
    // Decoding comes before any write, so credentials that make no signer leave the stored record
    // and active id as they were.
    const OpticalProofSigner signer = decode(credentials);
    // The record is rebuilt from the checked ids instead of storing the input: extra members are
    // dropped and an id given as 7.9 is stored as 7. Only the secret is copied unchanged.
    Json record = Json::object();
    record["station_id"] = signer.stationId();
    record["branch_id"] = signer.branchId();
    record["key_id"] = signer.keyId();
    record["secret"] = credentials.at("secret");
    // The id is recorded even if the write below fails. loadActive copes with an id that has no
    // record by going on to its search.
    saveActiveId(signer.stationId());
    try {
        storage_.secure->write(key(signer.stationId()), json::dump(record));
    } catch (const std::exception& error) {
        qDebug().noquote() << "[StationKeyStorage] secure write error:" << error.what();
    }
}

std::optional<QString> StationKeyStorage::readRecord(const QString& recordKey) {
    return readSecureOrLegacy(storage_, recordKey, "[StationKeyStorage]");
}

std::optional<OpticalProofSigner> StationKeyStorage::load(qint64 stationId) {
    const auto text = readRecord(key(stationId));
    if (!text) {
        return std::nullopt;
    }
    const OpticalProofSigner signer = decode(json::parse(*text));
    // The id stands in the record as well as in its name, so a record filed under another
    // station's name is refused instead of signing as that station.
    if (signer.stationId() != stationId) {
        throw FormatError(QStringLiteral("Station identity mismatch."));
    }
    return signer;
}

std::optional<OpticalProofSigner> StationKeyStorage::loadActive() {
    // This attempt stands outside the try, so an error from a damaged active record reaches the
    // caller. In the search below a standard exception ends the search with none.
    if (const auto id = loadActiveId()) {
        if (auto signer = load(*id)) {
            return signer;
        }
    }
    const QString prefix = QStringLiteral("kavlora.station.%1.").arg(originHash_);
    try {
        QStringList names = storage_.secure ? storage_.secure->keys() : QStringList();
        if (storage_.preferences) {
            names += storage_.preferences->keys();
        }
        // Secure names come before preference names, and the first record that loads wins. With
        // several stations stored, the result therefore follows the order in which the stores list
        // their names.
        for (const QString& name : names) {
            if (!name.startsWith(prefix)) {
                continue;
            }
            const auto id = positiveDecimal(name.mid(prefix.size()));
            if (!id) {
                continue;
            }
            if (auto signer = load(*id)) {
                // Remembering the id lets the next call find this station without a search.
                saveActiveId(*id);
                return signer;
            }
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::nullopt;
}

void StationKeyStorage::saveActiveId(qint64 stationId) {
    // Each store has its own try, so a failure in one does not keep the id from reaching the
    // other. loadActiveId can then read whichever copy survived, secure storage first.
    try {
        storage_.preferences->setInt(activeKey(), stationId);
    } catch (const std::exception&) {
    }
    try {
        storage_.secure->write(activeKey(), QString::number(stationId));
    } catch (const std::exception&) {
    }
}

std::optional<qint64> StationKeyStorage::loadActiveId() {
    try {
        if (const auto text = storage_.secure->read(activeKey())) {
            if (const auto id = positiveDecimal(*text)) {
                return id;
            }
        }
    } catch (const std::exception&) {
    }
    try {
        const auto id = storage_.preferences->getInt(activeKey());
        if (id && *id > 0) {
            return id;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void StationKeyStorage::saveCachedStations(const std::vector<Json>& stations) {
    Json array = Json::array();
    for (const Json& station : stations) {
        array.push_back(station);
    }
    try {
        storage_.preferences->setString(cachedStationsKey(), json::dump(array));
    } catch (const std::exception&) {
    }
}

std::vector<Json> StationKeyStorage::loadCachedStations() {
    std::vector<Json> stations;
    try {
        const auto text = storage_.preferences->getString(cachedStationsKey());
        if (!text || text->isEmpty()) {
            return stations;
        }
        const Json array = json::parse(*text);
        if (!array.is_array()) {
            return stations;
        }
        for (const Json& element : array) {
            // Elements that are not objects are skipped and the others kept, so a list of one
            // object and the number 5 gives one station.
            if (element.is_object()) {
                stations.push_back(element);
            }
        }
    } catch (const std::exception&) {
        // A failure part way through gives an empty list, not a partial one.
        stations.clear();
    }
    return stations;
}

QString kioskSecretKey(std::optional<qint64> userId) {
    return QStringLiteral("kavlora.kiosk_secret.") +
           (userId ? QString::number(*userId) : QStringLiteral("null"));
}

std::optional<QString> loadKioskSecret(const StorageOptions& storage,
                                       std::optional<qint64> userId) {
    return readSecureOrLegacy(storage, kioskSecretKey(userId), "[StationSetup]");
}

void saveKioskSecret(const StorageOptions& storage, std::optional<qint64> userId,
                     const QString& secret) {
    if (secret.isEmpty() || !storage.secure) {
        return;
    }
    try {
        storage.secure->write(kioskSecretKey(userId), secret);
    } catch (const std::exception& error) {
        qDebug().noquote() << "[StationSetup] secure write error:" << error.what();
    }
}

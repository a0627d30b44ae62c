#pragma once

#include "platform/storage_options.h"
#include "shared/json.h"
#include "station/optical_proof_signer.h"

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

// The station keys of one store origin on this machine: one record per station in secure
// storage, the active station's id, and the approved stations a manager last fetched. Keys
// are handed out only as ready signers, so a record that would not sign never leaves here.
// Storage failures are logged and swallowed; damaged records raise FormatError.
class StationKeyStorage {
public:
    // Raises the origin check's ArgumentError for an origin that fails it.
    StationKeyStorage(const QUrl& origin, StorageOptions storage);

    QString originHash() const { return originHash_; }
    QString key(qint64 stationId) const;
    QString activeKey() const;
    QString cachedStationsKey() const;

    // The common check of `save` and `load`: FormatError "Invalid station credentials." for
    // anything that does not make a signer; TypeError for a member of another JSON type.
    static OpticalProofSigner decode(const Json& value);

    void save(const Json& credentials);
    std::optional<OpticalProofSigner> load(qint64 stationId);
    std::optional<OpticalProofSigner> loadActive();
    void saveActiveId(qint64 stationId);
    std::optional<qint64> loadActiveId();
    void saveCachedStations(const std::vector<Json>& stations);
    std::vector<Json> loadCachedStations();

private:
    std::optional<QString> readRecord(const QString& key);

    QString originHash_;
    StorageOptions storage_;
};

// The kiosk registration secret of a user ("kavlora.kiosk_secret." + the id, or "null").
// Written to secure storage only and only when non-empty; read from secure storage, else
// from a copy that earlier versions left in the preferences, which is then moved.
QString kioskSecretKey(std::optional<qint64> userId);
std::optional<QString> loadKioskSecret(const StorageOptions& storage, std::optional<qint64> userId);
void saveKioskSecret(const StorageOptions& storage, std::optional<qint64> userId,
                     const QString& secret);

#pragma once

#include "attendance/attendance_operation.h"
#include "attendance/outbox_environment.h"

#include <QByteArray>
#include <QString>

// The sealed form of one operation and the fingerprint its idempotence rests on.
struct SealedOperation {
    QByteArray payload;  // nonce (12) + ciphertext + tag (16)
    QString fingerprint; // SHA-256 of the plaintext, 64 lowercase hex digits
};

// AES-256-GCM per outbox row. The associated data names this outbox format, the scope and
// the operation id, so a payload moved to another row, scope or id does not authenticate.
class OutboxCipher {
public:
    // The fixed label at the head of the associated data (20 ASCII characters).
    static constexpr const char* kLabel = "kavelora.outbox.row1";

    // ArgumentError unless the key has 32 bytes.
    OutboxCipher(QByteArray key, QString scopeId, OutboxEnvironment environment = {});

    const QString& scopeId() const { return scopeId_; }

    // The plaintext is the compact capture JSON; the nonce is drawn fresh for every sealing.
    SealedOperation seal(const AttendanceOperation& operation) const;
    // FormatError "Truncated encrypted operation." below 28 bytes, the crypto layer's
    // FormatError when the bytes do not authenticate, the JSON decoder's error, and the
    // operation reader's TypeError or ArgumentError.
    AttendanceOperation open(const QByteArray& sealed, const QString& operationId) const;

    // The exact associated data for a row; tests recompute the sealing independently.
    QByteArray associatedData(const QString& operationId) const;
    static QByteArray plaintext(const AttendanceOperation& operation);

private:
    QByteArray key_;
    QString scopeId_;
    OutboxEnvironment environment_;
};

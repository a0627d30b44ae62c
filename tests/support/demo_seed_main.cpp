// Seeds the demo data folder before `make demo` starts the app: the staff account's bound
// attendance device, its outbox key and a few signed punches, written through the app's own
// device record, signer and outbox. A build without a camera cannot scan a station, so this
// is how a person sees the offline punches go up, wait for review and show their evidence.
// Reads the same settings as the app (KAVELORA_SERVICE_ORIGIN, KAVELORA_DATA_DIR,
// KAVELORA_SECURE_STORE); leaves an outbox that already holds punches as it is.
#include "attendance/capture/capture_location.h"
#include "attendance/capture/device_capture_signer.h"
#include "attendance/capture/process_capture_clock.h"
#include "attendance/device/device_storage.h"
#include "attendance/optical_proof.h"
#include "attendance/outbox_files.h"
#include "auth/store_origin.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "platform/settings.h"
#include "shared/codecs.h"
#include "support/demo_attendance_device.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;

struct SeedPunch {
    const char* action;
    std::chrono::minutes before; // how long before now it was taken
    bool located;
};

int seed() {
    const QUrl origin = validateStoreOrigin(appSettings().serviceOrigin);
    const AttendanceOutboxScope scope(origin, demo::kStaffCafeId, demo::kStaffUserId);
    const StorageOptions storage{
        openSecureStorage(appSettings()),
        Preferences::open(QDir(appPaths::applicationSupport())
                              .filePath(QString::fromLatin1(Preferences::kFileName)))};

    // The device record gets the secret the demo service knows, through the record's own
    // preparation; an existing record is kept.
    OutboxEnvironment deviceEnvironment;
    deviceEnvironment.randomBytes = [](int count) {
        const QByteArray secret = codecs::decodeHex(QString::fromLatin1(demo::kDeviceSecret));
        return count == secret.size() ? secret : QByteArray(count, '\0');
    };
    const AttendanceDeviceStorage devices(scope, storage, deviceEnvironment);
    LocalAttendanceDevice device = runTask(devices.prepare());
    if (!device.id)
        runTask(devices.bind(device, demo::kDeviceId));
    device = *runTask(devices.load());

    const auto outbox = runTask(openAttendanceOutbox(scope, storage));
    if (!outbox->listOperations().operations.isEmpty()) {
        std::printf("demo seed: the outbox already holds punches\n");
        return 0;
    }
    const DeviceCaptureSigner signer(scope, device);
    const SeedPunch punches[] = {
        {"in", 26h, true},
        {"out", 18h, false}, // shows "Location unavailable"
        {"in", 2h, true},    // the third: held for review by the demo service
    };
    for (const SeedPunch& punch : punches) {
        const UtcInstant occurredAt =
            std::chrono::time_point_cast<std::chrono::microseconds>(utcNow() - punch.before);
        const qint64 window = unixMillis(occurredAt) / 15'000;
        const OpticalProofEnvelope envelope(2, 1, 1, 1, window, 0,
                                            QString::fromLatin1(QByteArray(16, '\x5a').toHex()));
        const CaptureLocation location =
            punch.located
                ? CaptureLocation::available(333'152'000, 443'661'000, 12'500, occurredAt, false)
                : CaptureLocation::missing(QStringLiteral("denied"));
        const CaptureClockSample sample = ProcessCaptureClock::shared().sample();
        outbox->enqueue(signer.sign(QString::fromLatin1(punch.action), sample.clock, newCaptureId(),
                                    location, occurredAt, envelope));
    }
    outbox->close();
    std::printf("demo seed: device %ld and %d punches for user %ld of store %ld\n", demo::kDeviceId,
                int(std::size(punches)), demo::kStaffUserId, demo::kStaffCafeId);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    try {
        return seed();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo seed: %s\n", error.what());
        return 1;
    }
}

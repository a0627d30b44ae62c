#pragma once

#include "platform/location.h"

#include <QGeoPositionInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class QGeoPositionInfoSource;

// The location facility over a Qt Positioning source (on the Linux desktop the GeoClue
// service, in tests an NMEA log). The source's access error stands for a permission the user
// took away, its closed error for the service switched off; this desktop has no prompt, so a
// request only reads the state again.
class QtLocationLayer : public LocationLayer {
public:
    // Takes the source over.
    explicit QtLocationLayer(QGeoPositionInfoSource* source);
    ~QtLocationLayer() override;

    // The desktop's default source when one exists and offers a way to position, else none.
    static std::shared_ptr<LocationLayer> createDefault();

    // A Qt position as a fix: the accuracy counts as reported only when it is a finite number.
    static LocationFix toFix(const QGeoPositionInfo& info, bool simulated);

    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<LocationFix> currentPosition(std::chrono::milliseconds timeLimit) override;
    std::unique_ptr<LocationSubscription> positionStream(LocationAccuracy accuracy,
                                                         std::chrono::milliseconds interval,
                                                         LocationStreamHandlers handlers) override;
    QCoro::Task<bool> openLocationSettings() override;
    QCoro::Task<bool> openAppSettings() override;

    QGeoPositionInfoSource* source() const { return source_.get(); }

private:
    struct Stream;
    struct Streams;
    class Subscription;

    bool simulated() const;

    std::shared_ptr<QGeoPositionInfoSource> source_;
    // Shared with the subscriptions, which may be cancelled after the layer is gone.
    std::shared_ptr<Streams> streams_;
    QObject context_;
};

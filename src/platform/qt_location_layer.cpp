/*
 * Turns one Qt position source into single fixes and continuous streams. The constructor connects
 * to the source once and passes its positions and errors on to the open streams, while a single
 * request adds its own short-lived connections to the same signals. The list of open streams is
 * shared with the subscriptions handed out: a new stream starts the source, and cancelling the
 * last one stops it. Service and permission state are read from the source's last error, not asked
 * of the system.
 */
#include "platform/qt_location_layer.h"

#include <QDesktopServices>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <optional>
#include <qcoro/qcorofuture.h>

#include "shared/one_shot_promise.h"

namespace {

LocationError failureOf(QGeoPositionInfoSource::Error error) {
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return LocationError(LocationFailureKind::PermissionDenied,
                             QStringLiteral("Location access was denied."));
    case QGeoPositionInfoSource::ClosedError:
        return LocationError(LocationFailureKind::ServiceDisabled,
                             QStringLiteral("The location service is switched off."));
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return LocationError(LocationFailureKind::Timeout,
                             QStringLiteral("No position arrived in time."));
    default:
        return LocationError(LocationFailureKind::Other,
                             QStringLiteral("The location source failed."));
    }
}

// What one current-fix request ends with.
struct FixOutcome {
    // The handlers in currentPosition fill exactly one of the two fields.
    std::optional<LocationFix> fix;
    std::optional<LocationError> error;
};

} // namespace

struct QtLocationLayer::Stream {
    LocationStreamHandlers handlers;
    // Seen by the open list, the subscription and a delivery in progress alike, so setting it
    // silences the stream even where a copied list still holds it.
    bool cancelled = false;
};

struct QtLocationLayer::Streams {
    QList<std::shared_ptr<Stream>> open;
    // Weak, so the list does not prolong the source's life; once the source is gone, remove only
    // updates the list.
    std::weak_ptr<QGeoPositionInfoSource> source;

    void remove(const std::shared_ptr<Stream>& stream) {
        stream->cancelled = true;
        open.removeAll(stream);
        // The source serves all streams together: with two open, cancelling one leaves it running
        // and cancelling the second stops it.
        if (const auto s = source.lock(); s && open.isEmpty())
            s->stopUpdates();
    }
};

class QtLocationLayer::Subscription : public LocationSubscription {
public:
    Subscription(std::weak_ptr<Streams> streams, std::shared_ptr<Stream> stream)
        : streams_(std::move(streams))
        , stream_(std::move(stream)) {}
    ~Subscription() override { cancel(); }
    void cancel() override {
        // Makes a repeated cancel harmless, as when an explicit cancel is followed by the
        // destructor. It also ends here when the layer's destructor has already marked the stream.
        if (stream_->cancelled)
            return;
        stream_->cancelled = true;
        if (const auto streams = streams_.lock())
            streams->remove(stream_);
    }

private:
    std::weak_ptr<Streams> streams_;
    std::shared_ptr<Stream> stream_;
};

// Ownership passes to a shared pointer that deletes through the event loop, so the source is not
// destroyed in the middle of one of its own signals.
QtLocationLayer::QtLocationLayer(QGeoPositionInfoSource* source)
    : source_(source, [](QGeoPositionInfoSource* s) { s->deleteLater(); })
    , streams_(std::make_shared<Streams>()) {
    streams_->source = source_;
    const auto deliver = [streams = streams_](auto call) {
        // Copied: a handler may cancel its own or another stream.
        const QList<std::shared_ptr<Stream>> open = streams->open;
        for (const auto& stream : open)
            if (!stream->cancelled)
                call(*stream);
    };
    // The handler uses `this`, and a pending request can keep the source alive longer than the
    // layer. With context_ as receiver the connection ends with the layer.
    QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, &context_,
                     [this, deliver](const QGeoPositionInfo& info) {
                         const LocationFix fix = toFix(info, simulated());
                         deliver([&](Stream& stream) {
                             if (stream.handlers.onPosition)
                                 stream.handlers.onPosition(fix);
                         });
                     });
    // An error is only reported: the stream stays open and can still receive later positions.
    QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, &context_,
                     [deliver](QGeoPositionInfoSource::Error error) {
                         const LocationError failure = failureOf(error);
                         deliver([&](Stream& stream) {
                             if (stream.handlers.onError)
                                 stream.handlers.onError(failure);
                         });
                     });
}

QtLocationLayer::~QtLocationLayer() {
    // A delivery in progress walks its own copy of the list, so clearing the list would not
    // silence it; the flags do.
    for (const auto& stream : std::as_const(streams_->open))
        stream->cancelled = true;
    streams_->open.clear();
    source_->stopUpdates();
}

std::shared_ptr<LocationLayer> QtLocationLayer::createDefault() {
    QGeoPositionInfoSource* source = QGeoPositionInfoSource::createDefaultSource(nullptr);
    if (!source)
        return nullptr;
    // Without a GeoClue service on the bus the source offers no way to position at all.
    if (source->supportedPositioningMethods() == QGeoPositionInfoSource::NoPositioningMethods) {
        // Nothing shares the source yet, so it is deleted directly here; otherwise the layer takes
        // it over.
        delete source;
        return nullptr;
    }
    return std::make_shared<QtLocationLayer>(source);
}

LocationFix QtLocationLayer::toFix(const QGeoPositionInfo& info, bool simulated) {
    LocationFix fix;
    fix.latitude = info.coordinate().latitude();
    fix.longitude = info.coordinate().longitude();
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        fix.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
        // An accuracy of 12.5 counts as reported; a NaN is stored but leaves this false.
        fix.accuracyReported = std::isfinite(fix.accuracy);
    }
    fix.timestamp = info.timestamp();
    fix.mocked = simulated;
    return fix;
}

bool QtLocationLayer::simulated() const {
    const auto* nmea = qobject_cast<const QNmeaPositionInfoSource*>(source_.get());
    // An NMEA source in real-time mode, or a source of another kind, gives false.
    return nmea && nmea->updateMode() == QNmeaPositionInfoSource::SimulationMode;
}

QCoro::Task<bool> QtLocationLayer::isServiceEnabled() {
    co_return source_->error() != QGeoPositionInfoSource::ClosedError &&
        source_->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<LocationPermission> QtLocationLayer::checkPermission() {
    // Without an access error as the last error, permission counts as granted, even before
    // anything was requested.
    co_return source_->error() == QGeoPositionInfoSource::AccessError
        ? LocationPermission::DeniedForever
        : LocationPermission::WhileInUse;
}

QCoro::Task<LocationPermission> QtLocationLayer::requestPermission() {
    return checkPermission();
}

// Waits for whichever comes first: a position, a source error or the time limit. An update caused
// by a running stream also answers the request, and the requested position also reaches the open
// streams.
QCoro::Task<LocationFix> QtLocationLayer::currentPosition(std::chrono::milliseconds timeLimit) {
    // Read before the wait and captured by value, so the handlers do not need the layer.
    const bool isSimulated = simulated();
    const auto outcome = std::make_shared<OneShotPromise<FixOutcome>>();
    // Connections live on a context of their own, gone when this request ends.
    const auto request = std::make_shared<QObject>();
    QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, request.get(),
                     [outcome, isSimulated](const QGeoPositionInfo& info) {
                         outcome->settle(FixOutcome{toFix(info, isSimulated), std::nullopt});
                     });
    QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, request.get(),
                     [outcome](QGeoPositionInfoSource::Error error) {
                         outcome->settle(FixOutcome{std::nullopt, failureOf(error)});
                     });
    // The source's own limit may not be kept by every backend: ours abandons the request.
    QTimer::singleShot(timeLimit, Qt::PreciseTimer, request.get(), [outcome] {
        outcome->settle(FixOutcome{std::nullopt,
                                   LocationError(LocationFailureKind::Timeout,
                                                 QStringLiteral("No position arrived in time."))});
    });
    // Keeps the source alive across the wait even if the layer is destroyed meanwhile; nothing
    // after the wait touches the layer.
    const std::shared_ptr<QGeoPositionInfoSource> source = source_;
    source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    // Called after the connections are made, so a signal raised during the call is not missed. A
    // limit of 30 s is passed as 30000.
    source->requestUpdate(int(timeLimit.count()));
    const FixOutcome result = co_await outcome->future();
    if (result.fix)
        co_return *result.fix;
    // The source's own timeout and the timer above both arrive as this kind, so callers see one
    // exception type for either.
    if (result.error && result.error->kind() == LocationFailureKind::Timeout)
        throw TimeoutError(result.error->message());
    if (result.error)
        throw *result.error;
    throw LocationError(LocationFailureKind::Other, QStringLiteral("The location source failed."));
}

std::unique_ptr<LocationSubscription>
QtLocationLayer::positionStream(LocationAccuracy accuracy, std::chrono::milliseconds interval,
                                LocationStreamHandlers handlers) {
    auto stream = std::make_shared<Stream>();
    stream->handlers = std::move(handlers);
    // Listed before the source starts, so its first signal already finds the stream.
    streams_->open.append(stream);
    // Methods and interval are settings of the one source, so the latest call decides them for the
    // streams already open too.
    source_->setPreferredPositioningMethods(
        accuracy == LocationAccuracy::High
            ? QGeoPositionInfoSource::AllPositioningMethods
            : QGeoPositionInfoSource::NonSatellitePositioningMethods);
    source_->setUpdateInterval(int(interval.count()));
    source_->startUpdates();
    // The caller must keep the returned object: destroying it cancels the stream.
    return std::make_unique<Subscription>(streams_, std::move(stream));
}

QCoro::Task<bool> QtLocationLayer::openLocationSettings() {
#if defined(Q_OS_WIN)
    co_return QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:privacy-location")));
#else
    // The Linux desktops share no way to open their location settings.
    co_return false;
#endif
}

// Leads to the same settings page as openLocationSettings on Windows; elsewhere false tells the
// caller that nothing was opened.
QCoro::Task<bool> QtLocationLayer::openAppSettings() {
#if defined(Q_OS_WIN)
    co_return QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:privacy-location")));
#else
    co_return false;
#endif
}

/*
 * Tests the Qt location layer by replaying a recorded NMEA log through Qt's own position source.
 * The replaying source is handed to the layer, and fixes are then read one at a time, from the
 * position stream, or end to end through the capture position source. The range error given to a
 * replay decides whether its fixes carry an accuracy, and with that whether a capture ends up with
 * a usable location. One test swaps the platform layer factory and leaves it yielding null again.
 */
#include "attendance/capture/capture_position_source.h"
#include "platform/location.h"
#include "platform/qt_location_layer.h"
#include "shared/errors.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QFile>
#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace std::chrono_literals;

namespace {

// A short recorded log: four seconds of fixes at 33.3152 N, 44.3661 E with an HDOP of 1.
QByteArray recordedLog() {
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/platform/nmea/baghdad.nmea"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return file.readAll();
}

// The real layer over Qt's NMEA source replaying `log`; `rangeError` makes the source report
// an accuracy (Qt gives twice HDOP times the range error), none leaves it unreported.
std::shared_ptr<QtLocationLayer> replaying(const QByteArray& log,
                                           std::optional<double> rangeError = std::nullopt) {
    auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
    // The buffer is a child of the source, so it lives as long as the source that reads from it.
    auto* device = new QBuffer(source);
    device->setData(log);
    device->open(QIODevice::ReadOnly);
    source->setDevice(device);
    if (rangeError)
        source->setUserEquivalentRangeError(*rangeError);
    return std::make_shared<QtLocationLayer>(source);
}

} // namespace

TEST(QtLocationLayerTest, ReplayedFixBecomesEvidence) {
    const auto layer = replaying(recordedLog(), 6.25);
    EXPECT_TRUE(runTask(layer->isServiceEnabled()));
    EXPECT_EQ(runTask(layer->checkPermission()), LocationPermission::WhileInUse);

    const LocationFix fix = runTask(layer->currentPosition(5s));
    EXPECT_NEAR(fix.latitude, 33.3152, 1e-9);
    EXPECT_NEAR(fix.longitude, 44.3661, 1e-9);
    EXPECT_TRUE(fix.accuracyReported);
    // With an HDOP of 1 and a range error of 6.25 the source reports 2 * 1 * 6.25 = 12.5 metres.
    EXPECT_DOUBLE_EQ(fix.accuracy, 12.5);
    EXPECT_TRUE(fix.mocked) << "a replayed log is a simulated position";
    EXPECT_TRUE(fix.timestamp.isValid());

    // End to end through the position source.
    CapturePositionSource source(replaying(recordedLog(), 6.25), {5s, 5s});
    const CaptureLocation location = runTask(source.locate());
    ASSERT_TRUE(location.isAvailable());
    // Capture locations hold integers: 33.3152 degrees times 10^7 is 333152000, and 12.5 metres is
    // 12500 millimetres.
    EXPECT_EQ(location.latitudeE7(), 333'152'000);
    EXPECT_EQ(location.longitudeE7(), 443'661'000);
    EXPECT_EQ(location.accuracyMm(), 12'500);
    EXPECT_TRUE(location.mocked());
}

TEST(QtLocationLayerTest, AFixWithoutAccuracyIsUnavailableWithoutTryingTheStream) {
    const auto layer = replaying(recordedLog());
    const LocationFix fix = runTask(layer->currentPosition(5s));
    EXPECT_FALSE(fix.accuracyReported);

    CapturePositionSource source(replaying(recordedLog()), {5s, 5s});
    // A position does arrive here but lacks an accuracy, so the status differs from the timeout
    // that silence gives.
    EXPECT_EQ(runTask(source.locate()).status(), QStringLiteral("unavailable"));
}

TEST(QtLocationLayerTest, SilenceTimesOut) {
    const auto layer = replaying(QByteArray());
    EXPECT_THROW(runTask(layer->currentPosition(200ms)), TimeoutError);

    CapturePositionSource source(replaying(QByteArray()), {200ms, 300ms});
    EXPECT_EQ(runTask(source.locate()).status(), QStringLiteral("timeout"));
}

TEST(QtLocationLayerTest, TheStreamDeliversUntilCancelled) {
    const auto layer = replaying(recordedLog(), 2.5);
    int positions = 0;
    std::optional<LocationFix> first;
    LocationStreamHandlers handlers;
    // The handler refers to locals of this test. The subscription is declared after them and so is
    // destroyed first.
    handlers.onPosition = [&](const LocationFix& fix) {
        ++positions;
        if (!first)
            first = fix;
    };
    std::unique_ptr<LocationSubscription> subscription =
        layer->positionStream(LocationAccuracy::Medium, 1s, std::move(handlers));
    // Waiting this way runs the event loop, without which the replay could not deliver anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return positions > 0; }, 10'000));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->accuracy, 5.0);
    subscription->cancel();
    const int seen = positions;
    // Cancelled twice is harmless, and nothing more arrives.
    subscription->cancel();
    // Running the event loop a little longer gives a delivery that was already queued the chance
    // to show up in the count.
    QTest::qWait(50);
    EXPECT_EQ(positions, seen);
}

TEST(QtLocationLayerTest, AccuracyCountsOnlyWhenItIsAFiniteNumber) {
    // A position built from a coordinate and a time alone has no accuracy attribute at all, the
    // first of the cases without a usable accuracy.
    QGeoPositionInfo info(QGeoCoordinate(33.3152, 44.3661), QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(QtLocationLayer::toFix(info, false).accuracyReported);
    for (double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, value);
        EXPECT_FALSE(QtLocationLayer::toFix(info, false).accuracyReported) << value;
    }
    info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, 7.5);
    const LocationFix fix = QtLocationLayer::toFix(info, false);
    EXPECT_TRUE(fix.accuracyReported);
    EXPECT_DOUBLE_EQ(fix.accuracy, 7.5);
    EXPECT_FALSE(fix.mocked);
}

TEST(QtLocationLayerTest, TestsGetNoDesktopLayerUnlessTheyAskForOne) {
    EXPECT_EQ(platformLocationLayer(), nullptr);
    const auto mine = replaying(recordedLog(), 1.0);
    // The factory holds its own reference to the layer, and the comparison below proves that the
    // very same instance is handed out.
    setPlatformLocationLayerFactory([mine] { return std::shared_ptr<LocationLayer>(mine); });
    EXPECT_EQ(platformLocationLayer(), mine);
    // The factory outlives this test, so one that yields null is put in place for whatever runs
    // afterwards.
    setPlatformLocationLayerFactory([] { return std::shared_ptr<LocationLayer>(); });
    EXPECT_EQ(platformLocationLayer(), nullptr);
}

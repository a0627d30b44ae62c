#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

// The entry's private runtime folder, before the QApplication as in the app.
#include "main.h"
#include "platform/location.h"
#include "platform/settings.h"

// One main for every test binary: widget tests need a QApplication, and nothing should
// need a real screen or write into the user's real folders.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    providePrivateRuntimeDir();
    QApplication app(argc, argv);
    // The desktop's location service answers differently on every machine; a test that wants
    // a location layer brings its own.
    setPlatformLocationLayerFactory([] { return std::shared_ptr<LocationLayer>(); });
    // No test may reach the real release host.
    Settings settings = appSettings();
    settings.releaseFeedHost = QStringLiteral("127.0.0.1");
    setAppSettings(settings);
    return RUN_ALL_TESTS();
}

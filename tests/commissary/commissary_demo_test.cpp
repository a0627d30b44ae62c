// The commissary part of the demo service, driven through the real screen.
#include "commissary/commissary_modal.h"
#include "commissary/commissary_screen.h"
#include "commissary/receive_manifest_modal.h"
#include "design_system/confirm_dialog.h"
#include "design_system/kit_button.h"
#include "platform/preferences.h"
#include "platform/url_opener.h"
#include "shared/async.h"
#include "support/demo_commissary_routes.h"
#include "support/fake_service.h"
#include "support/recording_url_opener.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

MobileSession driverSession() {
    MobileSession s;
    s.token = QStringLiteral("demo-driver-token");
    s.userId = 15;
    s.cafeId = 1;
    s.role = QStringLiteral("driver");
    return s;
}

const CommissaryManifest* manifestOf(const CommissaryScreen& screen, qint64 id) {
    for (const CommissaryManifest& m : screen.dashboard()->activeManifests)
        if (m.id == id)
            return &m;
    return nullptr;
}

} // namespace

TEST(CommissaryDemoRoutes, PickupAndReceiptChangeTheNextLoadAndTheExportIsAWorkbook) {
    FakeService service;
    installCommissaryDemo(service, [](const std::string& token) -> std::optional<DemoEmployee> {
        if (token != "demo-driver-token")
            return std::nullopt;
        DemoEmployee who;
        who.userId = 15;
        who.name = "حيدر السائق";
        who.role = "driver";
        who.storeId = 1;
        return who;
    });
    QTemporaryDir folder;
    auto opener = std::make_shared<RecordingUrlOpener>();
    setUrlOpener(opener);
    CommissaryScreenOptions options;
    options.exportFolder = folder.path();
    CommissaryScreen screen(driverSession(), service.origin(), false, Preferences::open(QString()),
                            nullptr, options);
    screen.resize(1000, 800);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    ASSERT_FALSE(screen.statusMessage()) << "the demo dashboard loads";
    EXPECT_EQ(screen.dashboard()->items.size(), 20);
    EXPECT_EQ(screen.dashboard()->locations.size(), 5);
    EXPECT_TRUE(screen.dashboard()->commissaryActions.isEmpty()) << "a driver";
    QSet<QString> statuses;
    for (const CommissaryManifest& m : screen.dashboard()->activeManifests)
        statuses.insert(m.status);
    EXPECT_EQ(statuses, (QSet<QString>{"dispatched", "in_transit", "received_clean",
                                       "received_with_variance", "completed"}));
    const qint64 dispatched = screen.dashboard()->stats.dispatchedCount;

    // Pickup: the next dashboard has it on the road, with this driver.
    ConfirmDialog::setNextAnswer(true);
    runTask(screen.handlePickup(*manifestOf(screen, 5001)));
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    ASSERT_NE(manifestOf(screen, 5001), nullptr);
    EXPECT_EQ(manifestOf(screen, 5001)->status, "in_transit");
    EXPECT_EQ(manifestOf(screen, 5001)->driverName.value_or(""), "حيدر السائق");
    EXPECT_EQ(screen.dashboard()->stats.dispatchedCount, dispatched - 1);

    // Receipt with one line short: received with a variance.
    screen.showReceiveSheet(*manifestOf(screen, 5001));
    auto* sheet =
        qobject_cast<ReceiveManifestModal*>(CommissaryModal::openIn(&screen).last()->content());
    ASSERT_NE(sheet, nullptr);
    sheet->receivedField(0)->setText("11");
    bool written = false;
    QObject::connect(&screen, &CommissaryScreen::writeEnded, &screen, [&] { written = true; });
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] { return written && !screen.isLoading(); }));
    EXPECT_EQ(manifestOf(screen, 5001)->status, "received_with_variance");

    // The export: a zip workbook for a signed-in token.
    bool exported = false;
    QObject::connect(&screen, &CommissaryScreen::exportEnded, &screen, [&] { exported = true; });
    fireAndForget(screen.handleExportExcel("today"), "test");
    ASSERT_TRUE(waitUntil([&] { return exported; }));
    ASSERT_EQ(opener->opened.size(), 1);
    QFile file(opener->opened[0].toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("PK\x03\x04"));
    EXPECT_TRUE(opener->opened[0].toLocalFile().endsWith("commissary-today.xlsx"));
    setUrlOpener(nullptr);
    ConfirmDialog::clearNextAnswers();
}

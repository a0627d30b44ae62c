// The host window: its placement on this desktop and the caption theme through the channel.
#include "host/main_window.h"
#include "platform/method_channel.h"
#include "platform/window_chrome.h"
#include "support/ui_wait.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<WindowThemeAttribute>;

// Stands in for the system: the caption attributes set and the registry's theme value.
struct FakeSystem {
    Pairs set;
    std::optional<std::uint32_t> appsUseLightTheme;

    WindowThemeBackend backend() {
        WindowThemeBackend b;
        b.apply = [this](bool dark) {
            applyWindowThemeWith(
                [this](std::uint32_t a, std::uint32_t v) {
                    set.push_back({a, v});
                },
                dark);
        };
        b.systemDark = [this]() -> std::optional<bool> {
            if (!appsUseLightTheme)
                return std::nullopt;
            return systemThemeIsDark(*appsUseLightTheme);
        };
        return b;
    }
    std::optional<bool> lastDark() const {
        if (set.empty())
            return std::nullopt;
        return set[set.size() - 3].value == 1;
    }
};

const Pairs kDark = {{20, 1}, {35, 0x0020130E}, {36, 0x00FCFAF8}};
const Pairs kLight = {{20, 0}, {35, 0x00FEFEFE}, {36, 0x00271811}};

MethodResponse call(MainWindow& window, const QString& method, const QVariant& arguments) {
    std::optional<MethodResponse> answer;
    MethodChannel(QString::fromLatin1(windowChrome::kChannel), window.messenger())
        .invokeMethod(method, arguments, [&](const MethodResponse& r) { answer = r; });
    EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
    return answer.value_or(MethodResponse::error("no answer"));
}

} // namespace

TEST(MainWindow, AttributeTableIsTheCaptionColours) {
    const auto dark = windowThemeAttributes(true);
    const auto light = windowThemeAttributes(false);
    EXPECT_EQ(Pairs(dark.begin(), dark.end()), kDark);
    EXPECT_EQ(Pairs(light.begin(), light.end()), kLight);
}

TEST(MainWindow, CaptionFollowsTheSystemUntilTheApplicationChooses) {
    FakeSystem system;
    system.appsUseLightTheme = 0; // the system is dark
    MainWindow window(system.backend());
    EXPECT_TRUE(system.set.empty()); // nothing before the native window exists
    window.placeOnScreen();
    EXPECT_EQ(system.set, kDark);

    // A title alone changes the title; the theme still follows the system.
    EXPECT_EQ(call(window, "setWindowTheme", QVariantMap{{"title", "Kavlora"}}).kind,
              MethodResponse::Kind::Success);
    EXPECT_EQ(window.windowTitle(), "Kavlora");
    EXPECT_FALSE(window.theme().themeOverridden());
    system.appsUseLightTheme = 1;
    window.theme().colorizationChanged();
    EXPECT_EQ(system.lastDark(), false);

    // The application says dark; a system change then re-applies dark.
    system.appsUseLightTheme = 1;
    call(window, "setWindowTheme", QVariantMap{{"dark", true}});
    EXPECT_EQ(system.lastDark(), true);
    window.theme().colorizationChanged();
    EXPECT_EQ(system.lastDark(), true);

    // "dark": false turns it light, and it stays light when the system's colours change.
    system.appsUseLightTheme = 0;
    call(window, "setWindowTheme", QVariantMap{{"dark", false}});
    const size_t before = system.set.size();
    window.theme().colorizationChanged();
    ASSERT_EQ(system.set.size(), before + 3);
    EXPECT_EQ(Pairs(system.set.end() - 3, system.set.end()), kLight);

    // An empty title keeps the old one; another method is not implemented.
    call(window, "setWindowTheme", QVariantMap{{"title", ""}});
    EXPECT_EQ(window.windowTitle(), "Kavlora");
    EXPECT_EQ(call(window, "setWindowIcon", QVariantMap{}).kind,
              MethodResponse::Kind::NotImplemented);
}

TEST(MainWindow, UnreadableSystemThemeLeavesTheCaption) {
    FakeSystem system; // no registry value
    MainWindow window(system.backend());
    window.placeOnScreen();
    window.theme().colorizationChanged();
    EXPECT_TRUE(system.set.empty());
    EXPECT_EQ(window.windowTitle(), "كافلورا");
}

TEST(MainWindow, ChoiceMadeBeforeTheWindowExistsHoldsAtCreation) {
    // The application starts inside the window and may speak before the native window is made.
    FakeSystem system;
    system.appsUseLightTheme = 1; // the system is light
    MainWindow window(system.backend());
    call(window, "setWindowTheme", QVariantMap{{"dark", true}, {"title", "كافلورا"}});
    EXPECT_TRUE(system.set.empty());
    window.placeOnScreen();
    EXPECT_EQ(system.set, kDark);
}

TEST(MainWindow, OpensCentredAtItsDefaultSizeOnThisDesktop) {
    MainWindow window(WindowThemeBackend{});
    window.placeOnScreen();
    EXPECT_EQ(window.minimumSize(), QSize(900, 620));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize expected(qMax(900, qMin(1280, area.width())), qMax(620, qMin(720, area.height())));
    EXPECT_EQ(window.size(), expected);
    if (area.width() >= 1280 && area.height() >= 720)
        EXPECT_EQ(window.geometry().center(), area.center());
}

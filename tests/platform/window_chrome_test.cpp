// The in-process method channel and both sides of the window theme protocol.
#include "platform/method_channel.h"
#include "platform/window_chrome.h"
#include "support/ui_wait.h"

#include <gtest/gtest.h>
#include <optional>

// The record lambda appends answers in the order they arrive, so the indexes used below follow the
// order of the calls. The channel starts with no handler and gets one halfway through.
TEST(MethodChannel, AnswersComeFromTheEventLoop) {
    MethodMessenger messenger;
    MethodChannel channel("test/channel", &messenger);
    std::vector<MethodResponse> answers;
    const auto record = [&](const MethodResponse& r) { answers.push_back(r); };

    channel.invokeMethod("ping", {}, record);
    EXPECT_TRUE(answers.empty()); // never inside the caller's own call
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 1; }));
    // With no handler set on the channel, the caller still gets an answer, an error it can tell
    // from a handler's own failure by its code.
    EXPECT_EQ(answers[0].kind, MethodResponse::Kind::Error);
    EXPECT_EQ(answers[0].errorCode, "no_handler");

    // The handler may throw: the exception must come back to the caller as handler_failed, with
    // the text of what() as the message, and not escape into the event loop.
    channel.setMethodCallHandler([](const QString& method, const QVariant& arguments) {
        if (method == "fail")
            throw std::runtime_error("broken");
        return MethodResponse::success(arguments.toInt() + 1);
    });
    channel.invokeMethod("add", 41, record);
    channel.invokeMethod("fail", {}, record);
    // Three includes the earlier ping, so answers[1] belongs to add (41 + 1 = 42) and answers[2]
    // to fail.
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[1].kind, MethodResponse::Kind::Success);
    EXPECT_EQ(answers[1].value.toInt(), 42);
    EXPECT_EQ(answers[2].errorCode, "handler_failed");
    EXPECT_EQ(answers[2].errorMessage, "broken");

    MethodChannel orphan("test/channel", nullptr);
    orphan.invokeMethod("ping", {}, record);
    // Read without a wait: with a null messenger the answer has to be there once invokeMethod
    // returns, or back() would still be the handler_failed one.
    EXPECT_EQ(answers.back().errorCode, "no_messenger");
}

TEST(WindowChrome, HostAppliesOnlyWellTypedValues) {
    struct Case {
        const char* name;
        QString method;
        QVariant arguments;
        // An empty optional here means the setter must not be called at all, which differs from
        // being called with false or with an empty text.
        std::optional<bool> dark;
        std::optional<QString> title;
        MethodResponse::Kind kind;
    };
    const Case cases[] = {
        {"both", "setWindowTheme", QVariantMap{{"dark", true}, {"title", "Kavlora"}}, true,
         QStringLiteral("Kavlora"), MethodResponse::Kind::Success},
        {"empty title", "setWindowTheme", QVariantMap{{"dark", false}, {"title", ""}}, false,
         std::nullopt, MethodResponse::Kind::Success},
        {"wrong types", "setWindowTheme", QVariantMap{{"dark", "yes"}, {"title", 5}}, std::nullopt,
         std::nullopt, MethodResponse::Kind::Success},
        {"not a map", "setWindowTheme", QVariant(QStringLiteral("dark")), std::nullopt,
         std::nullopt, MethodResponse::Kind::Success},
        {"other method", "setWindowIcon", QVariantMap{{"dark", true}}, std::nullopt, std::nullopt,
         MethodResponse::Kind::NotImplemented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a value set by one case cannot pass for the result of
        // the next.
        std::optional<bool> dark;
        std::optional<QString> title;
        const MethodHandler handler = windowChrome::hostHandler(
            {[&](bool d) { dark = d; }, [&](const QString& t) { title = t; }});
        const MethodResponse response = handler(c.method, c.arguments);
        EXPECT_EQ(response.kind, c.kind);
        EXPECT_FALSE(response.value.isValid());
        EXPECT_EQ(dark, c.dark);
        EXPECT_EQ(title, c.title);
    }
}

TEST(WindowChrome, ApplicationSendsDarkAndTitle) {
    EXPECT_EQ(windowChrome::titleFor("en"), "Kavlora");
    EXPECT_EQ(windowChrome::titleFor("ar"), QStringLiteral("كافلورا"));
    EXPECT_EQ(windowChrome::titleFor("ur"), QStringLiteral("كافلورا"));

    MethodMessenger messenger;
    std::optional<bool> dark;
    std::optional<QString> title;
    messenger.setHandler(QString::fromLatin1(windowChrome::kChannel),
                         windowChrome::hostHandler(
                             {[&](bool d) { dark = d; }, [&](const QString& t) { title = t; }}));
    windowChrome::sendWindowTheme(&messenger, true, "en");
    // Only the title is awaited, so the check of dark below needs both values to have been applied
    // by the time the title is.
    ASSERT_TRUE(waitUntil([&] { return title.has_value(); }));
    EXPECT_EQ(dark, true);
    EXPECT_EQ(title, QString("Kavlora"));
    // Nobody listening is not a failure of the sender.
    windowChrome::sendWindowTheme(nullptr, false, "ar");
}

/*
 * Implements both ends of the window theme protocol. The sender packs the dark flag and the
 * localised title into a map and invokes one method on the channel; the host's handler unpacks
 * that map and calls the matching actions.
 */
#include "platform/window_chrome.h"

namespace windowChrome {

QString titleFor(const QString& language) {
    return language == QLatin1String("en") ? QStringLiteral("Kavlora") : QStringLiteral("كافلورا");
}

QVariantMap themeArguments(bool dark, const QString& language) {
    QVariantMap arguments;
    arguments.insert(QStringLiteral("dark"), dark);
    arguments.insert(QStringLiteral("title"), titleFor(language));
    return arguments;
}

void sendWindowTheme(MethodMessenger* messenger, bool dark, const QString& language) {
    const MethodChannel channel(QString::fromLatin1(kChannel), messenger);
    channel.invokeMethod(QString::fromLatin1(kSetWindowTheme), themeArguments(dark, language),
                         [](const MethodResponse&) {});
}

MethodHandler hostHandler(HostActions actions) {
    // The handler owns the moved actions, so it can outlive the caller's copy.
    return [actions = std::move(actions)](const QString& method, const QVariant& arguments) {
        if (method != QLatin1String(kSetWindowTheme))
            return MethodResponse::notImplemented();
        if (arguments.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = arguments.toMap();
            const QVariant dark = map.value(QStringLiteral("dark"));
            // The type must match exactly: a number 1 or the text "true" is skipped rather than
            // converted. An unset action is skipped too, and neither case stops the title from
            // being applied.
            if (dark.typeId() == QMetaType::Bool && actions.applyDark)
                actions.applyDark(dark.toBool());
            const QVariant title = map.value(QStringLiteral("title"));
            if (title.typeId() == QMetaType::QString && !title.toString().isEmpty() &&
                actions.applyTitle)
                actions.applyTitle(title.toString());
        }
        return MethodResponse::success();
    };
}

} // namespace windowChrome

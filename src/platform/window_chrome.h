#pragma once

#include "platform/method_channel.h"

#include <QString>
#include <QVariantMap>
#include <functional>

// The window theme protocol between the application and its host window.
namespace windowChrome {

inline constexpr const char* kChannel = "com.tuvani.kavelora/window_chrome";
inline constexpr const char* kSetWindowTheme = "setWindowTheme";

// "Kavlora" for English, "كافلورا" for Arabic and Urdu alike.
QString titleFor(const QString& language);
// {"dark": dark, "title": titleFor(language)}.
QVariantMap themeArguments(bool dark, const QString& language);

// Sends the theme and forgets it: the answer and every failure are ignored.
void sendWindowTheme(MethodMessenger* messenger, bool dark, const QString& language);

// The host's side. "setWindowTheme" applies "dark" when it is a flag and "title" when it is
// a non-empty text, and answers success in every case, also when the argument is no map;
// any other method is not implemented.
struct HostActions {
    std::function<void(bool dark)> applyDark;
    std::function<void(const QString& title)> applyTitle;
};
MethodHandler hostHandler(HostActions actions);

} // namespace windowChrome

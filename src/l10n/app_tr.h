#pragma once

#include <QString>
#include <optional>

// Every text is written at its call site in Arabic and English side by side; Urdu is derived
// from the Arabic (a fixed table, then a few prefix and suffix rules) unless the call site
// brings its own. There are no resource files.

// The language of the run: "ar", "en" or "ur". Set by the root at start and on every change;
// read by appTr. Starts as "ar".
void setAppLanguage(const QString& code);
QString appLanguage();

// The text of the current language.
QString appTr(const QString& arabic, const QString& english,
              const std::optional<QString>& urdu = std::nullopt);

// "ar": the Arabic text; "ur": `urdu`, else the derived Urdu text, else the English text;
// any other code: the English text.
QString appTrCode(const QString& code, const QString& arabic, const QString& english,
                  const std::optional<QString>& urdu = std::nullopt);

// The Urdu form of an Arabic text, or none when neither the table nor a rule knows it.
std::optional<QString> translateArToUr(const QString& arabic);

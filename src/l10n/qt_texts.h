#pragma once

#include <QString>

// Qt's own texts (the file chooser, the text fields' right-click menus) in the app's
// language. Only Arabic has a translation of them: English is Qt's own, and Urdu keeps the
// English texts as appTr does for a text it does not know. Called at start and after every
// language change; nothing happens when the language's texts are already in place.
// Returns whether Qt's texts are now translated.
bool applyQtTexts(const QString& language);

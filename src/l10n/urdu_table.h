#pragma once

#include <QHash>
#include <QString>

// Arabic interface texts and their Urdu forms, matched against the whole text exactly as
// written (no trimming, no folding of diacritics). Rows are added as screens are built.
const QHash<QString, QString>& urduTable();

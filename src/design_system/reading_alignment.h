#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

class QLabel;

// QLabel aligns plain text by the direction of the text itself, so a Latin name in a
// right-to-left card would sit at the left while the Arabic around it starts at the right.
// This gives the label a fixed side taken from its layout direction instead (leading is the
// right in right to left) and keeps it on that side when the direction changes. Call it again
// to change the alignment; a plain setAlignment() is undone at the next direction change.
void alignToReading(QLabel* label, Qt::Alignment alignment = Qt::AlignLeading | Qt::AlignVCenter);

// A number, phone, date, time, time range, e-mail, id, file name or Latin word joined into
// right-to-left text. Inside Arabic the bidi rules read digits and their dashes, plus signs
// and spaces as Arabic numbers and turn the groups around ("0142 555 770 964+"); a
// left-to-right isolate (LRI ... PDI) keeps the run in its own order and, unlike the older
// embeddings, leaves the text around it alone. In a left-to-right layout the text comes back
// as it is. Display text only: never on the clipboard, in a request, a stored value, a
// search key or a translation key.
QString leftToRightRun(const QString& text, Qt::LayoutDirection direction);
// The same in the direction of the current language.
QString leftToRightRun(const QString& text);

// A name that may be written in either script (a product, branch or item name) or a time
// that carries its own marks ("06:00 ص", "06:00 AM"), joined into a line: a first-strong
// isolate (FSI ... PDI) lets it read in its own direction without pulling the separators
// and numbers around it into it. In the direction of the current language; in a
// left-to-right layout only a text with right-to-left letters gets the marks.
QString isolatedRun(const QString& text);
// The same for a screen of a fixed direction (the Arabic-only commissary).
QString isolatedRun(const QString& text, Qt::LayoutDirection direction);

// A text of the Arabic-only commissary for a widget that lays its text out in the
// application's direction whatever its own (a plain push button): a right-to-left isolate
// (RLI ... PDI) makes it one right-to-left run in an English app too, "الكل (20)" rather than
// "(20) الكل". Display text only.
QString rightToLeftRun(const QString& text);

// `text` with every occurrence of `part` turned into a left-to-right run, for a translated
// text that carries a Latin part of its own ("(.exe)"): the translation key stays as it is
// and only the displayed text gets the marks.
QString withLeftToRightPart(const QString& text, const QString& part,
                            Qt::LayoutDirection direction);

// A line that should read in the screen's direction even when it opens with a name of the
// other script, a number or only isolated runs: a leading right-to-left (or left-to-right)
// mark sets its direction, which QLabel takes from the first strong letter outside isolates.
// A text that already opens with that mark comes back as it is.
QString inReadingDirection(const QString& text, Qt::LayoutDirection direction);

// A line built from parts joined with " · " (a kind, a date, a branch): it reads in
// `direction`, which its leading mark sets, never in the direction of the first letter of a
// part. A text from the service goes in through isolatedRun and a number, date or id through
// leftToRightRun, so that no part pulls the separators or its neighbours into its own order.
// An empty part stays: the line then opens (or closes) with the separator.
QString joinedLine(const QStringList& parts, Qt::LayoutDirection direction);
// The same in the direction of the current language.
QString joinedLine(const QStringList& parts);

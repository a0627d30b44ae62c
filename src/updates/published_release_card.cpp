/*
 * Shows one platform's published release as a card with a fixed title and a subtitle. The
 * constructor and setEntry both build the subtitle through the static subtitleFor, which works on
 * raw JSON and tolerates missing or oddly typed members instead of validating them. The language
 * is read from appLanguage() at each of these calls, so the text changes only when an entry is
 * set.
 */
#include "updates/published_release_card.h"

#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// A member in its text form; a missing one reads as empty.
QString memberText(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return {};
    // Strings are taken directly because dump() would keep their JSON quotes. Other values go
    // through dump(), so "47" and 47 both read as 47.
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

} // namespace

QString PublishedReleaseCard::subtitleFor(const std::optional<Json>& entry,
                                          const QString& languageCode) {
    const bool arabic = languageCode == QLatin1String("ar");
    if (!entry || !entry->is_object())
        return arabic ? QStringLiteral("لا يوجد إصدار منشور.")
                      : QStringLiteral("No release published.");
    const QString version = memberText(*entry, "version");
    const QString build = memberText(*entry, "build");
    const auto run = [arabic](const QString& part) {
        return leftToRightRun(part, arabic ? Qt::RightToLeft : Qt::LeftToRight);
    };
    // The two-argument arg() fills both places in one pass, so a "%2" inside the version text is
    // not replaced by the build. In Arabic each value passes through leftToRightRun first, as
    // digits and dots sit in right-to-left text.
    QString text = arabic ? QStringLiteral("الإصدار %1 · البناء %2").arg(run(version), run(build))
                          : QStringLiteral("Version %1 · Build %2").arg(version, build);
    const auto notes = entry->find("notes");
    // Only the note of the exact language is shown; unlike AppRelease::notesFor, there is no
    // fallback to another language.
    if (notes != entry->end() && notes->is_object()) {
        const auto note = notes->find(languageCode.toStdString());
        if (note != notes->end() && note->is_string() && !note->get<std::string>().empty())
            text += QLatin1Char('\n') + QString::fromStdString(note->get<std::string>());
    }
    return text;
}

PublishedReleaseCard::PublishedReleaseCard(QString label, std::optional<Json> entry,
                                           QWidget* parent)
    : GlassCard(parent) {
    setObjectName(QStringLiteral("PublishedReleaseCard"));
    QVBoxLayout* column = contentLayout();
    column->setSpacing(4);
    title_ = new QLabel(label, this);
    title_->setProperty("kitRole", QStringLiteral("title"));
    title_->setTextFormat(Qt::PlainText);
    alignToReading(title_);
    // Version, build and notes come from the service: plain text only.
    subtitle_ = new QLabel(subtitleFor(entry, appLanguage()), this);
    subtitle_->setProperty("kitRole", QStringLiteral("muted"));
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    alignToReading(subtitle_);
    column->addWidget(title_);
    column->addWidget(subtitle_);
}

void PublishedReleaseCard::setEntry(std::optional<Json> entry) {
    subtitle_->setText(subtitleFor(entry, appLanguage()));
}

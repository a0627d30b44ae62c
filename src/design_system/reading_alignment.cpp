/*
 * Keeps labels and lines in order when scripts of both directions meet. For labels, an event
 * filter turns a logical alignment into an absolute side again at each layout direction change.
 * For strings, stateless helpers wrap a run in Unicode isolates or open a line with a direction
 * mark. The overloads without a direction take it from the app language at the time of the call,
 * so a text built earlier keeps its old marks.
 */
#include "design_system/reading_alignment.h"

#include "design_system/kavelora_theme.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <algorithm>

namespace {

const char* const kName = "kitReadingAlignment";

// A child of its label, so it is deleted with the label and the raw pointer stays valid while
// events arrive.
class ReadingAlignment : public QObject {
public:
    explicit ReadingAlignment(QLabel* label)
        : QObject(label)
        , label_(label) {
        setObjectName(QLatin1String(kName));
        label->installEventFilter(this);
    }

    void setAlignment(Qt::Alignment alignment) {
        logical_ = alignment;
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::LayoutDirectionChange)
            apply();
        // The event goes on to the label, which needs it for its own layout.
        return false;
    }

private:
    // visualAlignment turns leading and trailing into an absolute left or right, which
    // QLabel then keeps whatever the text's own direction.
    void apply() {
        // With leading as the logical side, a right-to-left label gets AlignRight with
        // AlignAbsolute. The logical value is kept apart because the result can no longer be
        // flipped back.
        label_->setAlignment(QStyle::visualAlignment(label_->layoutDirection(), logical_));
    }

    QLabel* label_;
    Qt::Alignment logical_;
};

} // namespace

void alignToReading(QLabel* label, Qt::Alignment alignment) {
    if (!label)
        return;
    // The class has no Q_OBJECT, so the lookup goes by object name and dynamic_cast confirms the
    // type. Reusing the one found keeps two filters from setting different sides on one label.
    auto* keeper = dynamic_cast<ReadingAlignment*>(
        label->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
    if (!keeper)
        keeper = new ReadingAlignment(label);
    keeper->setAlignment(alignment);
}

namespace {
const QChar kLeftToRightIsolate(0x2066);
const QChar kRightToLeftIsolate(0x2067);
const QChar kFirstStrongIsolate(0x2068);
const QChar kPopIsolate(0x2069);
} // namespace

QString leftToRightRun(const QString& text, Qt::LayoutDirection direction) {
    if (direction != Qt::RightToLeft || text.isEmpty())
        return text;
    // The marks are invisible but count as characters: "0142" comes back with length 6.
    return kLeftToRightIsolate + text + kPopIsolate;
}

QString leftToRightRun(const QString& text) {
    return leftToRightRun(text, layoutDirectionForLanguage(appLanguage()));
}

QString rightToLeftRun(const QString& text) {
    if (text.isEmpty())
        return text;
    return kRightToLeftIsolate + text + kPopIsolate;
}

QString isolatedRun(const QString& text) {
    return isolatedRun(text, layoutDirectionForLanguage(appLanguage()));
}

namespace {
// Digits and punctuation have other direction classes, so "2026-12-18" alone gives false.
bool hasRightToLeftLetter(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const QChar::Direction d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL;
    });
}
} // namespace

// In a left-to-right line too a name with right-to-left letters is isolated: bare, "سارة ·
// 2026-12-18" in an English line reads as one right-to-left run, the date first.
QString isolatedRun(const QString& text, Qt::LayoutDirection direction) {
    if (text.isEmpty() || (direction != Qt::RightToLeft && !hasRightToLeftLetter(text)))
        return text;
    return kFirstStrongIsolate + text + kPopIsolate;
}

QString withLeftToRightPart(const QString& text, const QString& part,
                            Qt::LayoutDirection direction) {
    if (direction != Qt::RightToLeft || part.isEmpty())
        return text;
    QString out = text;
    // replace() carries on after the text it has inserted, so the part inside a new run is not
    // wrapped again.
    return out.replace(part, leftToRightRun(part, direction));
}

QString inReadingDirection(const QString& text, Qt::LayoutDirection direction) {
    // Only this direction's own mark counts as present; a text opening with the opposite one gets
    // this in front, where it is the first strong character and decides.
    const QChar mark(direction == Qt::RightToLeft ? 0x200F : 0x200E);
    // A line already marked (a joined line handed to a label that marks its text) keeps one.
    if (text.isEmpty() || text.startsWith(mark))
        return text;
    return mark + text;
}

QString joinedLine(const QStringList& parts, Qt::LayoutDirection direction) {
    // An empty list joins to an empty text and so gets no mark.
    return inReadingDirection(parts.join(QStringLiteral(" · ")), direction);
}

QString joinedLine(const QStringList& parts) {
    return joinedLine(parts, layoutDirectionForLanguage(appLanguage()));
}

/*
 * Presents cards to assistive technology: a clickable card reads as a button named by the labels
 * inside it, any other as a pane. Qt calls the factory registered here when it needs an object's
 * interface, which then queries the card on every request.
 */
#include "design_system/kit_accessible.h"

#include "design_system/elided_label.h"
#include "design_system/glass_card.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QStringList>

namespace {

QString shownText(const QLabel* label) {
    // Take the full text, so a name is not cut to the label's width.
    if (const auto* elided = qobject_cast<const ElidedLabel*>(label))
        return elided->fullText();
    return label->text();
}

class CardAccessible : public QAccessibleWidget {
public:
    explicit CardAccessible(GlassCard* card)
        : QAccessibleWidget(card, QAccessible::Button) {}

    QAccessible::Role role() const override {
        return static_cast<const GlassCard*>(widget())->isClickable() ? QAccessible::Button
                                                                      : QAccessible::Pane;
    }

    QString text(QAccessible::Text kind) const override {
        const QString own = QAccessibleWidget::text(kind);
        // A name Qt already finds, such as accessibleName, wins over the composed one.
        if (kind != QAccessible::Name || !own.isEmpty() ||
            !static_cast<const GlassCard*>(widget())->isClickable())
            return own;
        // Read when asked: the texts of the record the card shows now.
        QStringList parts;
        for (const QLabel* label : widget()->findChildren<QLabel*>()) {
            // Judged relative to the card, so labels still count while an ancestor of the card is
            // hidden.
            if (!label->isVisibleTo(widget()))
                continue;
            const QString text = shownText(label).trimmed();
            if (!text.isEmpty())
                parts << text;
        }
        // Labels "A", blank and "B" give "A · B"; without any text the name stays empty.
        return parts.join(QStringLiteral(" · "));
    }
};

QAccessibleInterface* kitAccessible(const QString&, QObject* object) {
    if (auto* card = qobject_cast<GlassCard*>(object))
        return new CardAccessible(card);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

void installKitAccessibility() {
    // The static initialiser runs once, so repeated calls register nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

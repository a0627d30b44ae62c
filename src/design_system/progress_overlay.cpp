/*
 * Puts a 36 px ring, and a wrapped label under it when there is text, in a centred glass card;
 * showFor also opens it and returns the pointer.
 */
#include "design_system/progress_overlay.h"

#include "design_system/glass_card.h"
#include "design_system/progress_ring.h"

#include <QLabel>
#include <QVBoxLayout>

ProgressOverlay::ProgressOverlay(QWidget* context, const QString& text)
    : GlassOverlay(context, Placement::Centre) {
    setObjectName(QStringLiteral("kitProgressOverlay"));
    setDismissible(false);
    // Without text the card only has to hold the ring, hence the narrow cap.
    setCardMaxWidth(text.isEmpty() ? 96 : 280);
    QVBoxLayout* column = cardLayout();
    column->addWidget(new ProgressRing(36, card()), 0, Qt::AlignCenter);
    if (!text.isEmpty()) {
        auto* label = new QLabel(text, card());
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
}

ProgressOverlay* ProgressOverlay::showFor(QWidget* context, const QString& text) {
    auto* overlay = new ProgressOverlay(context, text);
    overlay->open();
    return overlay;
}

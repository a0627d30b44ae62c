/*
 * Lays out a fixed-size logo above a progress ring, centred between two equal stretches.
 * Everything is set up once in the constructor, and the page has no further state or behaviour of
 * its own.
 */
#include "app/start_page.h"

#include "design_system/kavelora_theme.h"
#include "design_system/progress_ring.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

StartPage::StartPage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("StartPage"));
    // Without this a child widget does not paint its Window colour, and the palette set below
    // would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFFFEFEFE));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("StartPageLogo"));
    logo->setFixedSize(100, 100);
    logo->setAlignment(Qt::AlignCenter);
    const QPixmap pixmap(QStringLiteral(":/assets/kavelora-logo.png"));
    // If the image cannot be loaded, the label stays blank but keeps its 100 by 100 space, so the
    // ring does not move.
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    auto* ring = new ProgressRing(24, this);
    ring->setObjectName(QStringLiteral("StartPageProgress"));
    ring->setStrokeWidth(2.5);
    ring->setColor(QColor::fromRgba(KitColors::brandOrange));
    layout->addWidget(ring, 0, Qt::AlignHCenter);
    layout->addStretch();
}

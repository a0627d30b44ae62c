#include "app/start_page.h"

#include "design_system/kavelora_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An indeterminate ring: a quarter arc that turns, 24 by 24 with a 2.5 stroke.
class StartRing : public QWidget {
public:
    explicit StartRing(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("StartPageProgress"));
        setFixedSize(24, 24);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        timer->start(60);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen{QColor::fromRgba(KitColors::brandOrange), 2.5};
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF ring = QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25);
        painter.drawArc(ring, -angle_ * 16, 100 * 16);
    }

private:
    int angle_ = 0;
};

} // namespace

StartPage::StartPage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("StartPage"));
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
    if (!pixmap.isNull())
        logo->setPixmap(pixmap.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    layout->addWidget(new StartRing(this), 0, Qt::AlignHCenter);
    layout->addStretch();
}

#include "employee/shift_card.h"

#include "design_system/kavelora_theme.h"
#include "design_system/reading_alignment.h"

#include <QEvent>

namespace {

constexpr QRgb kLateDark = 0xFFFFD54F;
constexpr QRgb kLateLight = 0xFF4E342E;

} // namespace

ShiftLateness::ShiftLateness(qint64 minutes, bool arabic, QWidget* parent)
    : QLabel(textFor(minutes, arabic), parent)
    , minutes_(minutes) {
    setObjectName(QStringLiteral("ShiftLateness"));
    setTextFormat(Qt::PlainText);
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    setFont(font);
    alignToReading(this);
    setVisible(minutes > 0);
    refreshColor();
}

QString ShiftLateness::textFor(qint64 minutes, bool arabic) {
    if (minutes <= 0)
        return {};
    const QString n = QString::number(minutes);
    return arabic ? QStringLiteral("متأخر ") + n + QStringLiteral(" دقيقة")
                  : n + QStringLiteral(" min late");
}

void ShiftLateness::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshColor();
}

void ShiftLateness::refreshColor() {
    const QColor wanted = QColor::fromRgba(themeFor(this).dark() ? kLateDark : kLateLight);
    if (palette().color(QPalette::WindowText) != wanted)
        setTextColor(this, wanted);
}

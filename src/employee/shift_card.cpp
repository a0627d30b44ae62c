#include "employee/shift_card.h"

#include "design_system/kavelora_theme.h"

#include <QEvent>
#include <QLabel>

namespace {

constexpr QRgb kLateDark = 0xFFFFD54F;
constexpr QRgb kLateLight = 0xFF4E342E;

class LatenessLabel : public QLabel {
public:
    LatenessLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent) {
        setObjectName(QStringLiteral("ShiftLateness"));
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        refresh();
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            refresh();
    }

private:
    void refresh() {
        const QColor color = QColor::fromRgba(themeFor(this).dark() ? kLateDark : kLateLight);
        if (property("latenessColor").value<QColor>() == color)
            return;
        setProperty("latenessColor", color);
        setTextColor(this, color);
    }
};

} // namespace

std::optional<QString> shiftLatenessText(qint64 minutes, bool arabic) {
    if (minutes <= 0)
        return std::nullopt;
    return arabic ? QStringLiteral("متأخر %1 دقيقة").arg(minutes)
                  : QStringLiteral("%1 min late").arg(minutes);
}

QLabel* ShiftLateness(qint64 minutes, bool arabic, QWidget* parent) {
    const std::optional<QString> text = shiftLatenessText(minutes, arabic);
    if (!text)
        return nullptr;
    return new LatenessLabel(*text, parent);
}

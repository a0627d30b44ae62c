#pragma once

// The application's look (style, palette, font, style sheet, direction) as a test found it,
// put back when the test is done: a test that paints with the app's theme leaves the tests
// after it running as they would alone.
#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <QStyleFactory>

class KeptApplicationLook {
public:
    KeptApplicationLook()
        : styleName_(QApplication::style()->name())
        , styleClass_(QApplication::style()->metaObject()->className())
        , palette_(QApplication::palette())
        , font_(QApplication::font())
        , styleSheet_(qApp->styleSheet())
        , direction_(QGuiApplication::layoutDirection()) {}

    void restore() const {
        qApp->setStyleSheet(styleSheet_);
        if (QApplication::style()->name() != styleName_ ||
            styleClass_ != QApplication::style()->metaObject()->className())
            QApplication::setStyle(QStyleFactory::create(styleName_));
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
        QGuiApplication::setLayoutDirection(direction_);
    }

private:
    QString styleName_;
    QByteArray styleClass_;
    QPalette palette_;
    QFont font_;
    QString styleSheet_;
    Qt::LayoutDirection direction_;
};

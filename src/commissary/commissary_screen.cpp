#include "commissary/commissary_screen.h"

CommissaryScreen::CommissaryScreen(MobileSession session, QUrl baseAddress, bool offline,
                                   QWidget* parent)
    : PlaceholderPage(QStringLiteral("العهدة والتجهيز"), QStringLiteral("Commissary"), parent)
    , session_(std::move(session))
    , baseAddress_(std::move(baseAddress))
    , offline_(offline) {
    setObjectName(QStringLiteral("CommissaryScreen"));
}

#include "updates/update_surface.h"

#include "app/page_navigator.h"

#include <QVBoxLayout>

UpdateSurface::UpdateSurface(std::shared_ptr<Preferences> preferences, QWidget* child,
                             ReleaseClient client, PageNavigator* navigatorKey, QWidget* parent)
    : QWidget(parent)
    , preferences_(std::move(preferences))
    , child_(child)
    , client_(client)
    , navigator_(navigatorKey) {
    setObjectName(QStringLiteral("UpdateSurface"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

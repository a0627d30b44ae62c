#include "app/screen_frame.h"

#include "app/page_navigator.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"

#include <QPointer>
#include <QVBoxLayout>

ScreenFrame addScreenFrame(QWidget* screen)
{
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new GlassPage(screen);
    layout->addWidget(page);

    auto* bar = new GlassTopBar({}, page);
    bar->setBackVisible(true);
    const QPointer<QWidget> guard(screen);
    QObject::connect(bar, &GlassTopBar::backRequested, screen, [guard] {
        if (PageNavigator* navigator = guard ? PageNavigator::of(guard) : nullptr)
            navigator->maybePop();
    });
    page->setTopBar(bar);
    return {page, bar};
}

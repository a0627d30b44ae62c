/*
 * Gives screens a shared frame and sets the width and vertical placement of their content by page
 * kind. addScreenFrame() comes first and returns the page and bar that the other functions work
 * on. setPageBody() leaves the kind and the centring choice on the page as dynamic properties, and
 * setPageKind() reads them back when the kind changes later.
 */
#include "app/screen_frame.h"

#include "design_system/glass_icon_button.h"
#include "design_system/glass_top_bar.h"

#include <QLabel>
#include <QShortcut>

#include "app/page_navigator.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr const char* kKindProperty = "kitPageKind";
constexpr const char* kCentredProperty = "kitFormCentred";

} // namespace

int pageContentWidth(PageKind kind) {
    switch (kind) {
    case PageKind::Form:
        return 480;
    case PageKind::List:
        break;
    }
    return 720;
}

void setPageBody(GlassPage* page, QWidget* body, PageKind kind, GlassPage::BodyOptions options) {
    // `options` is a copy, so replacing the width does not touch the caller's value.
    options.maxWidth = pageContentWidth(kind);
    page->setBody(body, options);
    page->setProperty(kKindProperty, int(kind));
    // Kept even for a list, which ignores it: if the page later becomes a form, setPageKind()
    // takes the choice from here.
    page->setProperty(kCentredProperty, options.centreVertically);
    page->setCentredVertically(kind == PageKind::Form && options.centreVertically);
}

void setPageKind(GlassPage* page, PageKind kind) {
    if (!page)
        return;
    // Read before the next line overwrites it, or the comparison at the end would find no change.
    const QVariant before = page->property(kKindProperty);
    page->setProperty(kKindProperty, int(kind));
    if (QWidget* body = page->body())
        body->setMaximumWidth(pageContentWidth(kind));
    // A list starts at the top, however short; a form keeps its own choice.
    page->setCentredVertically(kind == PageKind::Form && page->property(kCentredProperty).toBool());
    // The property is invalid on a page that never had a kind, so the first call does not scroll.
    // Setting the same kind again keeps the reader's scroll position.
    if (before.isValid() && before.toInt() != int(kind))
        page->scrollToTop();
}

ScreenFrame addScreenFrame(QWidget* screen) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new GlassPage(screen);
    layout->addWidget(page);

    auto* bar = new GlassTopBar({}, page);
    bar->setBackVisible(true);
    // The pointer turns null when the screen is destroyed, so the handler never looks for a
    // navigator from a dead widget.
    const QPointer<QWidget> guard(screen);
    QObject::connect(bar, &GlassTopBar::backRequested, screen, [guard] {
        if (PageNavigator* navigator = guard ? PageNavigator::of(guard) : nullptr)
            navigator->maybePop();
    });
    page->setTopBar(bar);
    return {page, bar};
}

void setBoldTitle(GlassTopBar* bar) {
    QFont font = bar->titleLabel()->font();
    font.setBold(true);
    bar->titleLabel()->setFont(font);
}

GlassIconButton* addRefreshAction(QWidget* screen, GlassTopBar* bar, const QString& objectName,
                                  std::function<void()> reload) {
    auto* refresh = new GlassIconButton(QStringLiteral("refresh"), {}, bar);
    refresh->setObjectName(objectName);
    QObject::connect(refresh, &QAbstractButton::clicked, screen, std::move(reload));
    bar->addAction(refresh);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), screen);
    // F5 works while the focus is on the screen or inside it, so screens in the same window do not
    // answer for each other.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    // Goes through click() rather than calling `reload` directly: click() does nothing on a
    // disabled button, so one enabled state governs both ways in.
    QObject::connect(f5, &QShortcut::activated, refresh, &QAbstractButton::click);
    return refresh;
}

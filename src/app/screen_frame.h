#pragma once

#include "design_system/glass_page.h"

#include <functional>

class GlassIconButton;
class GlassTopBar;
class QWidget;

struct ScreenFrame {
    GlassPage* page;
    GlassTopBar* bar;
};

// What a page shows decides how wide its centred column grows on a wide window, the same for
// every page of a kind: a form (fields and a button) stays narrow enough to read in one
// glance, a list or a dashboard takes more room. Pages never grow wider than their kind.
enum class PageKind { Form, List };

int pageContentWidth(PageKind kind);

// Sets `body` as the page's body, a centred column at the kind's width; `options` gives the
// rest (their width is replaced by the kind's).
void setPageBody(GlassPage* page, QWidget* body, PageKind kind,
                 GlassPage::BodyOptions options = {});

// A page whose body changes kind (the sign-in page turning into the signed-in hub): the column
// takes the new kind's width, and the new content opens at its top. A list stands at the top
// of the page even when it is short; a form may stand in the middle (its options say).
void setPageKind(GlassPage* page, PageKind kind);

// Fills `screen` with a glass page under a top bar whose back button asks the page navigator
// to go back (the page on top may still veto it). The caller sets the body and bar actions.
ScreenFrame addScreenFrame(QWidget* screen);

// The top bar's title in bold, for pages whose title is their heading.
void setBoldTitle(GlassTopBar* bar);

// A refresh button on the top bar, named `objectName`, that runs `reload`, and F5 on `screen`
// pressing it (pulling a list down has no desktop gesture); a disabled button takes no F5.
GlassIconButton* addRefreshAction(QWidget* screen, GlassTopBar* bar, const QString& objectName,
                                  std::function<void()> reload);

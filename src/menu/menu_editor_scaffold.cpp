/*
 * Frames a form with an error line and a save button, and drives the saving. A click runs save(),
 * which checks the visible fields and then hands the page's action to a GuardedStep. The step's
 * busy and error signals lead to refresh(), which brings form, button and error text in line with
 * it. Only a successful run emits saved() and closes the page.
 */
#include "menu/menu_editor_scaffold.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "menu/menu_fields.h"
#include "shared/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kColumnWidth = 680;
}

MenuEditorScaffold::MenuEditorScaffold(const QString& title, SaveAction saveAction, QWidget* parent)
    : QWidget(parent)
    , action_(std::move(saveAction)) {
    setObjectName(QStringLiteral("MenuEditorScaffold"));
    const ScreenFrame frame = addScreenFrame(this);
    bar_ = frame.bar;
    bar_->setTitle(title);
    form_ = new QWidget;
    column_ = new QVBoxLayout(form_);
    column_->setContentsMargins(0, 0, 0, 0);
    GlassPage::BodyOptions options;
    options.maxWidth = kColumnWidth;
    frame.page->setBody(form_, options);

    // The bar spans the page; its column stands in the middle, as wide as the form.
    auto* bar = new QWidget;
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(0, 0, 0, 0);
    auto* bottom = new QWidget(bar);
    bottom->setMaximumWidth(kColumnWidth);
    barLine->addStretch(1);
    // The stretch of 1000 against 1 gives the column nearly the whole width until its maximum
    // stops it: in a bar 1000 wide it takes 680, and the two sides share the other 320.
    barLine->addWidget(bottom, 1000);
    barLine->addStretch(1);
    auto* bottomLayout = new QVBoxLayout(bottom);
    error_ = new QLabel(bottom);
    error_->setObjectName(QStringLiteral("MenuEditorError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    setTextColor(error_, themeFor(bottom).error);
    error_->hide();
    saveButton_ = new KitButton(menuText(QStringLiteral("حفظ"), QStringLiteral("Save")),
                                ButtonVariant::Filled, QStringLiteral("check"), bottom);
    saveButton_->setObjectName(QStringLiteral("MenuEditorSave"));
    bottomLayout->addWidget(error_);
    bottomLayout->addWidget(saveButton_);
    frame.page->setBottomBar(bar);

    step_ = new GuardedStep(this, QStringLiteral("MenuEditor"));
    connect(step_, &GuardedStep::busyChanged, this, [this] { refresh(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { refresh(); });
    connect(saveButton_, &QPushButton::clicked, this,
            [this] { fireAndForget(save(), "MenuEditor", "save"); });
    refresh();
}

void MenuEditorScaffold::addChild(QWidget* child) {
    column_->addWidget(child);
}

void MenuEditorScaffold::addField(MenuField* field) {
    addChild(field);
}

// The owner is held by a QPointer, so deleting that widget retires its check without any call to
// unregister it.
void MenuEditorScaffold::addCheck(QWidget* owner, std::function<bool()> check) {
    checks_.append({owner, std::move(check)});
}

bool MenuEditorScaffold::validate() {
    bool valid = true;
    // Goes on after a failure so that all wrong fields show their messages together. The two
    // results read in opposite ways: a field returns a text when it fails, a check returns true
    // when it passes. Visibility is asked relative to the form, so the fields still count while
    // the page itself is not shown.
    for (MenuField* field : form_->findChildren<MenuField*>())
        if (field->isVisibleTo(form_) && field->validate())
            valid = false;
    for (const auto& [owner, check] : checks_)
        if (owner && owner->isVisibleTo(form_) && !check())
            valid = false;
    return valid;
}

void MenuEditorScaffold::addAction(QWidget* action) {
    bar_->addAction(action);
}

bool MenuEditorScaffold::isSaving() const {
    return step_->isBusy();
}

QString MenuEditorScaffold::errorText() const {
    return step_->error();
}

void MenuEditorScaffold::refresh() {
    const bool saving = step_->isBusy();
    // Disabling the form disables the widgets in it, so the user cannot change the record while it
    // is being sent.
    form_->setEnabled(!saving);
    saveButton_->setEnabled(!saving);
    saveButton_->setText(saving ? menuText(QStringLiteral("جارٍ الحفظ…"), QStringLiteral("Saving…"))
                                : menuText(QStringLiteral("حفظ"), QStringLiteral("Save")));
    error_->setText(step_->error());
    error_->setVisible(step_->hasError());
}

QCoro::Task<> MenuEditorScaffold::save() {
    // A second call during a running save ends here, before the checks run again.
    if (step_->isBusy())
        co_return;
    if (!validate())
        co_return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    QPointer<MenuEditorScaffold> self(this);
    // Named first: g++ 12 destroys temporaries of a co_await expression too early.
    GuardedStep::Fallback fallback = [](const std::exception&) {
        return menuText(QStringLiteral("تعذّر الحفظ. تحقق من الاتصال."),
                        QStringLiteral("Could not save. Check connection."));
    };
    // The action is passed without a move, so that a save after a failure can run it again.
    const bool done = co_await step_->run(action_, std::move(fallback));
    // The page may have been destroyed during the wait, so members are reached only after self is
    // checked.
    if (!done || !self)
        co_return;
    Q_EMIT self->saved();
    // A slot of saved() may have opened or closed a page; only this one, and only while on top, is
    // popped.
    if (PageNavigator* navigator = PageNavigator::of(self))
        if (navigator->top() == self)
            navigator->pop(QVariant(true));
}

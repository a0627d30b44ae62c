/*
 * Builds a column of labels and buttons whose translated texts are set in one place,
 * retranslate(). The constructor creates the widgets without those texts and calls it at the end;
 * addAction() and the composing setDetail() store their data first and then call it, and
 * changeEvent() calls it again on a language change. The back button's visibility is settled
 * separately, at each show, from the page's place in the navigator.
 */
#include "app/placeholder_page.h"

#include "app/page_navigator.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(QString arabicTitle, QString englishTitle, QWidget* parent)
    : QWidget(parent)
    , arabicTitle_(std::move(arabicTitle))
    , englishTitle_(std::move(englishTitle)) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);

    auto* bar = new QHBoxLayout;
    back_ = new QPushButton(this);
    back_->setObjectName(QStringLiteral("PlaceholderBack"));
    back_->setFlat(true);
    // Hidden until showEvent() finds the page's place, which is not known while the page is still
    // being built.
    back_->setVisible(false);
    connect(back_, &QPushButton::clicked, this, [this] {
        // The navigator is looked up at the click, so the page may be built before it is placed in
        // one; without a navigator the click does nothing.
        if (PageNavigator* navigator = PageNavigator::of(this))
            navigator->maybePop();
    });
    bar->addWidget(back_);
    bar->addStretch();
    layout->addLayout(bar);

    layout->addStretch();
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("PlaceholderTitle"));
    title_->setAlignment(Qt::AlignCenter);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    layout->addWidget(title_);

    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("PlaceholderDetail"));
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setVisible(false);
    layout->addWidget(detail_);

    soon_ = new QLabel(this);
    soon_->setObjectName(QStringLiteral("PlaceholderSoon"));
    soon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(soon_);

    actions_ = new QVBoxLayout;
    actions_->setContentsMargins(0, 16, 0, 0);
    actions_->setAlignment(Qt::AlignHCenter);
    layout->addLayout(actions_);
    layout->addStretch();
    // Has to come after the widgets are created, since it writes to the back button and the labels
    // without checking them.
    retranslate();
}

void PlaceholderPage::setDetail(const QString& text) {
    // Drops an earlier composing function; otherwise the next retranslate() would write its text
    // over this one.
    composeDetail_ = {};
    detail_->setText(text);
    detail_->setVisible(!text.isEmpty());
}

void PlaceholderPage::setDetail(std::function<QString()> compose) {
    // The function is run at once by retranslate(), which also hides the line when the result is
    // empty.
    composeDetail_ = std::move(compose);
    retranslate();
}

QPushButton* PlaceholderPage::addAction(QString arabic, QString english,
                                        std::function<void()> action, const QString& objectName,
                                        std::optional<QString> urdu) {
    auto* button = new QPushButton(this);
    button->setObjectName(objectName);
    button->setMinimumWidth(200);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    actions_->addWidget(button);
    // Stored before retranslate(), which walks this list and so gives the new button its first
    // text along with the others.
    actionList_.append({button, std::move(arabic), std::move(english), std::move(urdu)});
    retranslate();
    return button;
}

QString PlaceholderPage::titleText() const {
    return title_->text();
}

void PlaceholderPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PlaceholderPage::showEvent(QShowEvent* event) {
    // Only a page above another one can go back; the home page cannot.
    const PageNavigator* navigator = PageNavigator::of(this);
    const QWidget* page = navigator ? navigator->pageOf(this) : nullptr;
    // Worked out again at each show, as the same page may be placed differently by then. Outside a
    // navigator `page` is null and the button stays hidden.
    back_->setVisible(page && page != navigator->home());
    QWidget::showEvent(event);
}

void PlaceholderPage::retranslate() {
    back_->setText(appTr(QStringLiteral("رجوع"), QStringLiteral("Back")));
    title_->setText(appTr(arabicTitle_, englishTitle_));
    soon_->setText(appTr(QStringLiteral("قريباً"), QStringLiteral("Coming soon")));
    if (composeDetail_) {
        const QString detail = composeDetail_();
        detail_->setText(detail);
        detail_->setVisible(!detail.isEmpty());
    }
    for (const Action& action : actionList_)
        action.button->setText(appTr(action.arabic, action.english, action.urdu));
}

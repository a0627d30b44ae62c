/*
 * Shows and drives account deletion: a user's own request, or a paged queue that administrators
 * confirm from. Load and confirm wrap their calls in an Operation that the guarded step runs; a
 * successful answer replaces data_, and the body widget is then rebuilt from data_, page_ and the
 * busy state. The queue widget keeps no link to the screen beyond the callbacks in its Args. Since
 * the screen can be destroyed during a network call or a dialog, the coroutines hold a QPointer to
 * it and test that after each wait before touching a member.
 */
#include "employee/account_deletion_screen.h"

#include "app/screen_frame.h"
#include "auth/mobile_json_request.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/reading_alignment.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <limits>

namespace {

const QString kOwnPath = QStringLiteral("employee/account-deletion");
const QString kQueuePath = QStringLiteral("admin/account-deletions");

// Adapts a Task<bool> to the Task<> handed to fireAndForget by awaiting it and dropping the
// result. The task is a parameter of the inner coroutine, not a capture, so it lives in the
// coroutine's frame after the lambda itself is gone.
void discardBool(QCoro::Task<bool> task, const char* operation) {
    fireAndForget(
        [](QCoro::Task<bool> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)),
        "AccountDeletionScreen", operation);
}

// Plain text matters because some of these lines carry names from the server: markup in a name is
// shown as typed instead of being rendered.
QLabel* textLine(const QString& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    alignToReading(label);
    return label;
}

// How an id or user id reads after "#": as sent.
QString valueText(const Json& value) {
    // A string is unwrapped first because dump() would keep its quotes: "17" and 17 both read as
    // 17.
    if (value.is_string())
        return json::toQt(value.get<std::string>());
    return json::toQt(value.dump());
}

// Gives the region along with the language, since the short date format depends on both. Any
// language other than English and Urdu gets the Arabic locale.
QLocale userLocale() {
    const QString language = appLanguage();
    if (language == QLatin1String("en"))
        return QLocale(QLocale::English, QLocale::UnitedStates);
    if (language == QLatin1String("ur"))
        return QLocale(QLocale::Urdu, QLocale::Pakistan);
    return QLocale(QLocale::Arabic);
}

} // namespace

// ---- Queue ---------------------------------------------------------------------------------

std::optional<qint64> AccountDeletionQueue::requestId(const Json& item) {
    if (!item.is_object())
        return std::nullopt;
    const auto it = item.find("id");
    if (it == item.end())
        return std::nullopt;
    // Integers only (5, not 5.0 nor "5"), in the signed range, from 1 on.
    const std::optional<qint64> value = json::wholeNumber(*it);
    return value && *value >= 1 ? value : std::nullopt;
}

// Page numbers are int here, so a larger count is capped instead of being cut off: 5000000000
// becomes 2147483647. A missing answer, or a value of 0, counts as one page.
int AccountDeletionQueue::lastPage(const std::optional<Json>& data) {
    if (!data)
        return 1;
    const std::optional<qint64> last = json::integer(*data, "last_page");
    if (!last || *last < 1)
        return 1;
    return int(qMin<qint64>(*last, std::numeric_limits<int>::max()));
}

AccountDeletionQueue::AccountDeletionQueue(Args args, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AccountDeletionQueue"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QList<Json> items;
    if (args.data && args.data->is_object()) {
        const auto it = args.data->find("items");
        if (it != args.data->end() && it->is_array())
            for (const Json& item : *it)
                items.append(item);
    }
    // The note needs an answer: before the first load there is no data and the queue stays blank.
    // An answer without an "items" array counts as an empty queue.
    if (args.data && items.isEmpty()) {
        auto* empty =
            textLine(appTr(QStringLiteral("لا توجد طلبات."), QStringLiteral("No requests.")), this,
                     "AccountDeletionQueueEmpty");
        empty->setProperty("kitRole", QStringLiteral("muted"));
        empty->setAlignment(Qt::AlignCenter);
        column->addWidget(empty);
    }

    for (const Json& item : items) {
        auto* card = new GlassCard(this);
        card->setObjectName(QStringLiteral("AccountDeletionRequest"));
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);

        // An entry that is not an object still gets a card, with the fallback title and a bare
        // "#", so the number of cards always equals the number of items.
        const std::optional<QString> name =
            item.is_object() ? json::text(item, "name") : std::nullopt;
        const bool named = name && !name->trimmed().isEmpty();
        QLabel* title = textLine(
            named ? *name : appTr(QStringLiteral("حساب محذوف"), QStringLiteral("Deleted account")),
            card, "AccountDeletionRequestTitle");
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        texts->addWidget(title);

        const Json* userId = item.is_object() ? json::present(item, "user_id") : nullptr;
        const Json* id = item.is_object() ? json::present(item, "id") : nullptr;
        // The user id is preferred, and the request's own id stands in when there is none. With
        // user_id 3 and id 7 the line starts "#3"; with id 7 alone it starts "#7".
        const Json* shownId = userId ? userId : id;
        // The key is tested first because operator[] on a const object needs it to exist; a
        // missing date is passed to the formatter as JSON null.
        const Json due = item.is_object() && item.contains("due_at") ? item["due_at"] : Json();
        const QString formatted = args.formatDate ? args.formatDate(due) : QString();
        // No letter of its own: without the line's mark an Arabic screen read it left to right.
        QLabel* subtitle =
            textLine(joinedLine({leftToRightRun(QStringLiteral("#") +
                                                (shownId ? valueText(*shownId) : QString())),
                                 isolatedRun(formatted)}),
                     card, "AccountDeletionRequestSubtitle");
        subtitle->setProperty("kitRole", QStringLiteral("muted"));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);

        // Only an erased account is confirmed, and only under an id that is a number.
        const std::optional<qint64> completeId = requestId(item);
        // With id 7 and no user_id the card gets a button. With user_id 3 as well, or with the id
        // sent as the text "7", it gets none.
        if (!userId && completeId) {
            auto* send = new KitButton(
                appTr(QStringLiteral("إرسال التأكيد"), QStringLiteral("Send confirmation")),
                ButtonVariant::Text, {}, card);
            send->setObjectName(QStringLiteral("AccountDeletionComplete_") +
                                QString::number(*completeId));
            send->setEnabled(!args.busy);
            // The callback and the number are copied because args ends with the constructor, while
            // the click comes later.
            const auto onComplete = args.onComplete;
            const qint64 value = *completeId;
            connect(send, &QPushButton::clicked, this, [onComplete, value] {
                if (onComplete)
                    onComplete(value);
            });
            row->addWidget(send);
        }
        card->contentLayout()->addLayout(row);
        column->addWidget(card);
        cards_.append(card);
    }

    const int last = lastPage(args.data);
    // The second test keeps a way back when the queue has shrunk. On page 3 with one page left the
    // pager reads "3 / 1", with the previous button enabled and the next one disabled, as 3 < 1 is
    // false.
    if (last > 1 || args.page > 1) {
        auto* pager = new QWidget(this);
        pager->setObjectName(QStringLiteral("AccountDeletionPager"));
        auto* line = new QHBoxLayout(pager);
        line->setContentsMargins(0, 0, 0, 0);
        line->addStretch(1);
        previous_ = new GlassIconButton(QStringLiteral("chevron_back"), {}, pager);
        previous_->setObjectName(QStringLiteral("AccountDeletionPrevious"));
        previous_->setEnabled(!args.busy && args.page > 1);
        line->addWidget(previous_);
        auto* position = new QLabel(
            QString::number(args.page) + QStringLiteral(" / ") + QString::number(last), pager);
        position->setObjectName(QStringLiteral("AccountDeletionPage"));
        line->addWidget(position);
        next_ = new GlassIconButton(QStringLiteral("chevron_forward"), {}, pager);
        next_->setObjectName(QStringLiteral("AccountDeletionNext"));
        next_->setEnabled(!args.busy && args.page < last);
        line->addWidget(next_);
        line->addStretch(1);
        const auto onPage = args.onPage;
        const int page = args.page;
        connect(previous_, &QAbstractButton::clicked, this, [onPage, page] {
            if (onPage)
                onPage(page - 1);
        });
        connect(next_, &QAbstractButton::clicked, this, [onPage, page] {
            if (onPage)
                onPage(page + 1);
        });
        column->addWidget(pager);
    }
}

// ---- Screen --------------------------------------------------------------------------------

AccountDeletionScreen::AccountDeletionScreen(MobileSession session, bool admin, QString title,
                                             QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session))
    , admin_(admin)
    , title_(std::move(title))
    , origin_(session_.origin ? *session_.origin : MobileAuthApi::configured().origin()) {
    // The origin was read from the session_ member and not from the parameter, which had been
    // moved from by then. This relies on session_ being declared before origin_.
    setObjectName(QStringLiteral("AccountDeletionScreen"));
    step_ = new GuardedStep(this, QStringLiteral("AccountDeletionScreen"));
    connect(step_, &GuardedStep::busyChanged, this, [this] { render(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { render(); });

    const ScreenFrame frame = addScreenFrame(this);
    pageFrame_ = frame.page;
    frame.bar->setTitle(title_);
    refresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, frame.bar);
    refresh_->setObjectName(QStringLiteral("AccountDeletionRefresh"));
    connect(refresh_, &QAbstractButton::clicked, this, [this] {
        // A tap during a running operation is dropped, not queued.
        if (!isBusy())
            discardBool(load(), "load");
    });
    frame.bar->addAction(refresh_);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    error_ = textLine(QString(), body, "AccountDeletionError");
    error_->setProperty("kitRole", QStringLiteral("error"));
    column->addWidget(error_);
    content_ = new QVBoxLayout;
    content_->setSpacing(12);
    column->addLayout(content_);
    column->addStretch(1);
    // The width of every list page of the app.
    setPageBody(pageFrame_, body, PageKind::List);

    // Comes after every widget is built, because render() uses refresh_, error_ and content_,
    // which have no value until then. The load is started last, since a change of the busy state
    // calls render() again.
    render();
    discardBool(load(), "load");
}

bool AccountDeletionScreen::ar() {
    return appLanguage() == QLatin1String("ar");
}

bool AccountDeletionScreen::isBusy() const {
    return step_->isBusy();
}

QString AccountDeletionScreen::error() const {
    return step_->error();
}

// A moment is moved to local time before its day is taken, so 2024-05-01T22:30:00Z reads as 2 May
// at UTC+3. Anything but a string, and any text that gives no valid day, returns an empty string.
QString AccountDeletionScreen::date(const Json& value) {
    if (!value.is_string())
        return {};
    const QString text = json::toQt(value.get<std::string>()).trimmed();
    QDate day;
    if (const std::optional<IsoDateTime> parsed = parseIsoDateTime(text)) {
        day = parsed->toDateTime().toLocalTime().date();
    } else if (text.size() == 10) {
        // A plain calendar date names that day.
        day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    }
    if (!day.isValid())
        return {};
    return userLocale().toString(day, QLocale::ShortFormat);
}

// Static and with its arguments by value, so it needs nothing from the screen while it waits. It
// throws FormatError when the answer is JSON but no object, such as an array, so callers can store
// the result without checking its type.
QCoro::Task<Json> AccountDeletionScreen::request(QUrl origin, QString token, QString method,
                                                 QString path) {
    MobileJsonOptions options;
    // Must come before the call below, which moves method away. Submitting and completing are both
    // POSTs, so both send this confirmation.
    if (method == QLatin1String("POST"))
        options.data = Json{{"confirm", "yes"}};
    const QString text = co_await mobileJsonRequest(std::move(origin), std::move(method),
                                                    std::move(path), token, std::move(options));
    Json answer = json::parse(text, QStringLiteral("Invalid account deletion response."));
    if (!answer.is_object())
        throw FormatError(QStringLiteral("Invalid account deletion response."));
    co_return answer;
}

// The second argument gives one general text for whatever exception it is handed, in the language
// current at that time, so no technical message reaches the page from here.
QCoro::Task<bool> AccountDeletionScreen::run(Operation action) {
    return step_->run(std::move(action), [](const std::exception&) {
        return ar() ? QStringLiteral("تعذّر إكمال العملية. حاول مرة أخرى.")
                    : QStringLiteral("Could not complete the request.");
    });
}

// Origin, token and path are copied when the call is made, so a later change of page_ does not
// alter a request under way. For administrators on page 2 the path is
// "admin/account-deletions?page=2".
QCoro::Task<bool> AccountDeletionScreen::load() {
    const QPointer<AccountDeletionScreen> self(this);
    const QUrl origin = origin_;
    const QString token = session_.token;
    const QString path =
        admin_ ? kQueuePath + QStringLiteral("?page=") + QString::number(page_) : kOwnPath;
    // The lambda is a coroutine and its captures live in the Operation object, so that object must
    // last until the coroutine has ended.
    return run([self, origin, token, path]() -> QCoro::Task<> {
        Json answer = co_await request(origin, token, QStringLiteral("GET"), path);
        if (!self)
            co_return;
        // Reached only with a valid object: a failed request throws above, and the earlier answer
        // stays in place.
        self->data_ = std::move(answer);
        self->renderBody();
    });
}

void AccountDeletionScreen::goToPage(int page) {
    // A page change while an operation runs would show one page under another's number.
    if (isBusy() || page < 1)
        return;
    // Set before load(), which builds its path from page_. There is no upper bound here; the pager
    // keeps to it by disabling its next button on the last page.
    page_ = page;
    discardBool(load(), "load");
}

// Returns false for an id below 1, a declined dialog or a screen destroyed meanwhile; otherwise it
// returns the result of run(). The id is checked before the dialog, so the user is not asked about
// a request that could not be sent.
QCoro::Task<bool> AccountDeletionScreen::confirm(std::optional<qint64> id) {
    const QPointer<AccountDeletionScreen> self(this);
    if (id && *id < 1)
        co_return false;
    ConfirmOptions options;
    if (id) {
        options.title =
            appTr(QStringLiteral("تأكيد الإنجاز"), QStringLiteral("Confirm completion"));
        options.message = appTr(
            QStringLiteral("أكد فقط بعد إتمام حذف بيانات الحساب. سنرسل رسالة تأكيد إلى صاحبه."),
            QStringLiteral("Confirm after erasing the account data. The user will receive an "
                           "email."));
    } else {
        options.title = title_;
        options.message =
            appTr(QStringLiteral("هل تريد إرسال طلب حذف حسابك وبياناتك الشخصية؟"),
                  QStringLiteral("Request deletion of your account and personal data?"));
        options.destructive = true;
    }
    options.confirmText = appTr(QStringLiteral("تأكيد"), QStringLiteral("Confirm"));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    const bool yes = co_await ConfirmDialog::ask(this, options);
    // From here on the screen is reached through self, because this may dangle once the dialog has
    // been awaited.
    if (!yes || !self)
        co_return false;

    const QUrl origin = self->origin_;
    const QString token = self->session_.token;
    // Named before the co_await: g++ 12 destroys a temporary handed over inside one wrongly.
    Operation operation;
    if (!id) {
        operation = [self, origin, token]() -> QCoro::Task<> {
            Json answer = co_await request(origin, token, QStringLiteral("POST"), kOwnPath);
            if (!self)
                co_return;
            // The answer to the submission is kept as the new state, so userItems() reads its
            // "status" without another load.
            self->data_ = std::move(answer);
            self->renderBody();
        };
        co_return co_await self->run(std::move(operation));
    }
    // Request 42 gives "admin/account-deletions/42/complete". The id is an integer by now, so it
    // can add nothing but digits to the path.
    const QString path =
        kQueuePath + QStringLiteral("/") + QString::number(*id) + QStringLiteral("/complete");
    operation = [self, origin, token, path]() -> QCoro::Task<> {
        // The answer is dropped, but it still has to be a JSON object: otherwise request() throws
        // and the lines below are not reached.
        co_await request(origin, token, QStringLiteral("POST"), path);
        if (!self)
            co_return;
        // Back to the first page, whatever the reload brings.
        self->page_ = 1;
        // Fetched inside the same operation and not through load(), which would start a second run
        // while this one is still going. The path names no page, in step with page_ being 1.
        Json answer = co_await request(origin, token, QStringLiteral("GET"), kQueuePath);
        if (!self)
            co_return;
        self->data_ = std::move(answer);
        self->renderBody();
    };
    co_return co_await self->run(std::move(operation));
}

// Most texts are chosen while the widgets are built, so a new language needs the body rebuilt.
void AccountDeletionScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

// Brings the refresh button, the error line and the body in line with the step. Buttons take their
// enabled state when they are built, so the body has to be replaced on each busy change, not
// merely updated.
void AccountDeletionScreen::render() {
    refresh_->setToolTip(ar() ? QStringLiteral("تحديث") : QStringLiteral("Refresh"));
    refresh_->setEnabled(!isBusy());
    error_->setText(step_->error());
    error_->setVisible(step_->hasError());
    renderBody();
}

// Replaces the whole body. The deletion is deferred because a click inside the old body can lead
// here, through goToPage or confirm, while its button is still handling the click. Until then the
// old body would stay visible outside the layout, hence hide().
void AccountDeletionScreen::renderBody() {
    if (shown_) {
        content_->removeWidget(shown_);
        shown_->hide();
        shown_->deleteLater();
    }
    // The old widgets still exist at this point, so the guarded pointers have not cleared
    // themselves. Without the reset, submitButton() could return a button of the body just
    // removed.
    submit_ = nullptr;
    queue_ = nullptr;
    QWidget* body = nullptr;
    if (admin_) {
        AccountDeletionQueue::Args args;
        args.data = data_;
        args.busy = isBusy();
        args.page = page_;
        // The callbacks hold a guarded pointer, so one that outlives the screen does nothing.
        const QPointer<AccountDeletionScreen> self(this);
        args.onPage = [self](int page) {
            if (self)
                self->goToPage(page);
        };
        args.onComplete = [self](qint64 id) {
            if (self)
                discardBool(self->confirm(id), "complete");
        };
        args.formatDate = [](const Json& value) { return date(value); };
        queue_ = new AccountDeletionQueue(std::move(args));
        body = queue_;
    } else {
        body = userItems();
    }
    // The body is built without a parent and gets one when the layout takes it. show() comes after
    // that, as a widget without a parent would open as a window of its own.
    content_->addWidget(body);
    body->show();
    shown_ = body;
}

QWidget* AccountDeletionScreen::userItems() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("AccountDeletionUser"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(textLine(
        ar() ? QStringLiteral("ترسل طلبًا لحذف حسابك وبياناتك الشخصية. المعالجة قد تستغرق حتى 30 "
                              "يومًا. سنرسل تأكيدًا إلى بريدك عند إتمام الحذف.")
             : QStringLiteral("Request deletion of your account and personal data. Processing "
                              "may take up to 30 days. We will email you when deletion is "
                              "complete."),
        box, "AccountDeletionExplanation"));
    // Before the first answer, or with a status other than "pending" and "none", the form shows
    // the explanation alone, so no request can be submitted while the state is unknown.
    const std::optional<QString> status =
        data_ ? json::text(*data_, "status") : std::optional<QString>();
    // An empty optional equals no string, so a match proves that data_ is set and may be
    // dereferenced below.
    if (status == QStringLiteral("pending")) {
        const Json due = data_->contains("due_at") ? (*data_)["due_at"] : Json();
        // In Arabic the date is marked as a left-to-right run, so that its digits and separators
        // keep their order inside the right-to-left line.
        QLabel* line = textLine(ar() ? QStringLiteral("الطلب قيد المعالجة · ") +
                                           leftToRightRun(date(due), Qt::RightToLeft)
                                     : QStringLiteral("Request pending · Due ") + date(due),
                                box, "AccountDeletionPending");
        QFont f = line->font();
        f.setWeight(QFont::DemiBold);
        line->setFont(f);
        column->addWidget(line);
    } else if (status == QStringLiteral("none")) {
        submit_ = new KitButton(appTr(QStringLiteral("إرسال طلب حذف الحساب"),
                                      QStringLiteral("Submit account deletion request")),
                                ButtonVariant::Filled, {}, box);
        submit_->setObjectName(QStringLiteral("AccountDeletionSubmit"));
        submit_->setDanger(true);
        submit_->setIconName(QStringLiteral("delete"));
        submit_->setEnabled(!isBusy());
        const QPointer<AccountDeletionScreen> self(this);
        connect(submit_, &QPushButton::clicked, this, [self] {
            if (self)
                discardBool(self->confirm(), "submit");
        });
        column->addWidget(submit_);
    }
    return box;
}

// Empty for the administrator form, whose content is reached through queue(). The order is that in
// which the labels were added to the box, so userItems() has to create them from top to bottom.
QStringList AccountDeletionScreen::userLines() const {
    QStringList lines;
    if (!shown_ || admin_)
        return lines;
    for (QLabel* label : shown_->findChildren<QLabel*>())
        lines << label->text();
    return lines;
}

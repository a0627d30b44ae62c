/*
 * Turns what an administrator types, or what is already published, into a manifest for one
 * platform and hands it to the owner's publish handler. The field texts go through
 * parseReleaseDraft, which yields both the release shown in the confirm dialog and the JSON entry
 * that is sent. A file upload is a separate path that fills in the download link on Android only.
 * Both paths are coroutines that may outlive the form, so they look at a guarded pointer after
 * each wait. The busy and uploading flags are shared state, and refresh() is the one place that
 * turns them into enabled controls and progress display.
 */
#include "updates/release_publish_form.h"

#include "auth/mobile_auth_failure.h"
#include "design_system/confirm_dialog.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_area.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "platform/file_chooser.h"
#include "shared/async.h"
#include "shared/codecs.h"
#include "shared/errors.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The character limits are checked before any decoding, the byte limits after it. They fit
// together: 8192 bytes become 10924 Base64 characters, just under 11000.
constexpr int kMaxPayloadCharacters = 11000;
constexpr int kMaxSignatureCharacters = 128;
constexpr int kMaxPayloadBytes = 8192;
// A signature has to decode to exactly this many bytes. That takes 88 Base64 characters with
// padding, so the limit of 128 leaves some room.
constexpr int kSignatureBytes = 64;
constexpr int kMaxNoteCharacters = 2000;

// Decodes strictly, then parses. The result can be any JSON value, such as an array or a number,
// so the caller has to check that it is an object.
Json decodeJsonObject(const QByteArray& bytes) {
    // Stateless makes a multi-byte character cut off at the end count as an error; otherwise the
    // decoder would hold the partial bytes back for a next call that never comes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result, and storing it in a QString is what runs the conversion.
    // hasError() tells nothing useful before this line.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError("Invalid UTF-8.");
    return json::parse(text);
}

// A missing member and an explicit null both give an empty text, so a field for either starts
// blank.
QString memberText(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Strings are returned above because dump() would put quotes around them. Other values use
    // their JSON form, so a build stored as the number 42 shows as 42.
    return QString::fromStdString(it->dump());
}

// The reason an upload failed, in the words the service or the system gave.
QString uploadFailureReason(const std::exception& failure) {
    // A service refusal and a local failure, such as an unreadable file, arrive through the same
    // catch, so the real type is tested here. A refusal whose message is missing or only spaces
    // falls back to its status, for example "HTTP 500".
    QString reason;
    if (const auto* refused = dynamic_cast<const MobileAuthFailure*>(&failure)) {
        reason = refused->serverMessage() && !refused->serverMessage()->trimmed().isEmpty()
                     ? *refused->serverMessage()
                     : QStringLiteral("HTTP %1").arg(refused->statusCode());
    } else {
        reason = QString::fromUtf8(failure.what());
    }
    // An oversized reply carries no text: never show "()".
    return reason.trimmed().isEmpty() ? generalFailureText() : reason;
}

} // namespace

// The same entry that passes AppRelease::fromEntry is returned for publishing on mobile, so what
// was checked is what is sent. On Windows the checked record comes out of the payload, while the
// entry keeps the pasted texts.
std::optional<std::pair<AppRelease, Json>>
parseReleaseDraft(ReleasePlatform platform,
                  const std::function<QString(const QString& key)>& value) {
    if (platform == ReleasePlatform::windows) {
        const QString payload = value(QStringLiteral("payload"));
        const QString signature = value(QStringLiteral("signature"));
        // Refusing overlong text first keeps a huge paste from being decoded at all.
        if (payload.size() > kMaxPayloadCharacters || signature.size() > kMaxSignatureCharacters)
            return std::nullopt;
        const QByteArray payloadBytes = codecs::decodeBase64(payload);
        const QByteArray signatureBytes = codecs::decodeBase64(signature);
        // The payload has an upper limit, but the signature length must match exactly: 63 or 65
        // bytes are refused. Only the length is looked at here.
        if (payloadBytes.size() > kMaxPayloadBytes || signatureBytes.size() != kSignatureBytes)
            return std::nullopt;
        // This can throw FormatError when the payload is not UTF-8 or not JSON; confirm() treats
        // that like an empty result.
        const Json record = decodeJsonObject(payloadBytes);
        if (!record.is_object())
            return std::nullopt;
        // The version and build for the review come from inside the signed payload, as the Windows
        // form has no fields of its own for them.
        std::optional<AppRelease> release = AppRelease::fromEntry(
            record, ReleasePlatform::windows, QString::fromLatin1(kWindowsPackage));
        if (!release)
            return std::nullopt;
        Json entry = Json::object();
        // The original Base64 text is stored instead of a re-encoded record. Writing the JSON out
        // again could change spacing or member order, and the signature would no longer match the
        // bytes.
        entry["payload"] = payload.toStdString();
        entry["signature"] = signature.toStdString();
        return std::make_pair(std::move(*release), std::move(entry));
    }
    Json entry = Json::object();
    entry["package"] = kMobilePackage;
    entry["version"] = value(QStringLiteral("version")).toStdString();
    bool parsed = false;
    const qint64 build = value(QStringLiteral("build")).toLongLong(&parsed);
    // Text that is no whole number, such as "12a", or one too large for 64 bits becomes null.
    // Without the flag it would turn into 0 and look like a number the user had typed.
    entry["build"] = parsed ? Json(build) : Json(nullptr);
    entry["url"] = value(QStringLiteral("url")).toStdString();
    entry["notes"] = Json{{"ar", value(QStringLiteral("ar")).toStdString()},
                          {"en", value(QStringLiteral("en")).toStdString()}};
    std::optional<AppRelease> release =
        AppRelease::fromEntry(entry, platform, QString::fromLatin1(kMobilePackage));
    if (!release)
        return std::nullopt;
    return std::make_pair(std::move(*release), std::move(entry));
}

// Maps a form key to its place in the entry: the two notes sit one level down under "notes", other
// keys at the top. Both the starting text and the comparison in setPublished() go through here, so
// they always agree on the text form.
QString publishedReleaseField(const std::optional<Json>& entry, const QString& key) {
    if (!entry || !entry->is_object())
        return {};
    if (key == QLatin1String("ar") || key == QLatin1String("en")) {
        const auto notes = entry->find("notes");
        if (notes == entry->end() || !notes->is_object())
            return {};
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid for the whole call. Storing only the pointer in a variable first would leave
        // it dangling.
        return memberText(*notes, key.toLatin1().constData());
    }
    return memberText(*entry, key.toLatin1().constData());
}

QString releaseManifestText(ReleasePlatform platform, const Json& entry) {
    Json platforms = Json::object();
    // Only the one platform being published gets a key, so the manifest says nothing about the
    // others.
    platforms[releasePlatformName(platform).toStdString()] = entry;
    Json manifest = Json::object();
    manifest["schema"] = 1;
    manifest["platforms"] = std::move(platforms);
    return json::dump(manifest);
}

// Builds the fields in display order and fills them from the published entry. The upload handler
// may be empty, in which case the upload widgets are never created and their pointers stay null.
ReleasePublishForm::ReleasePublishForm(ReleasePlatform platform, QString label,
                                       std::optional<Json> published, PublishHandler onPublish,
                                       UploadHandler onUpload, QWidget* parent)
    : QWidget(parent)
    , platform_(platform)
    , label_(std::move(label))
    , published_(std::move(published))
    , onPublish_(std::move(onPublish))
    , onUpload_(std::move(onUpload)) {
    setObjectName(QStringLiteral("ReleasePublishForm_") + releasePlatformName(platform));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* heading =
        new QLabel(appTr(QStringLiteral("إصدار جديد"), QStringLiteral("New release")), this);
    heading->setProperty("kitRole", QStringLiteral("heading"));
    heading->setTextFormat(Qt::PlainText);
    alignToReading(heading);
    column->addWidget(heading);

    const bool windows = platform == ReleasePlatform::windows;
    // Called at the point in the layout where the block belongs: before the payload on Windows,
    // right after the link field on Android. iOS never calls it.
    const auto addUploadBlock = [&](const QString& buttonText, const QString& uploadingText) {
        if (!onUpload_)
            return;
        uploadButton_ =
            new KitButton(buttonText, ButtonVariant::Outlined, QStringLiteral("upload"), this);
        uploadButton_->setObjectName(QStringLiteral("ReleaseUploadButton"));
        // A click cannot await a coroutine, so the task is started and left to run on its own. The
        // coroutine guards itself against the form going away.
        connect(uploadButton_, &QPushButton::clicked, this,
                [this] { fireAndForget(pickAndUpload(), "ReleasePublishForm", "upload"); });
        column->addWidget(uploadButton_, 0, Qt::AlignLeading);
        uploadStatus_ = new QWidget(this);
        auto* status = new QVBoxLayout(uploadStatus_);
        status->setContentsMargins(0, 0, 0, 0);
        status->setSpacing(4);
        uploadingLabel_ = new QLabel(uploadingText, uploadStatus_);
        uploadingLabel_->setTextFormat(Qt::PlainText);
        alignToReading(uploadingLabel_);
        uploadBar_ = new LinearProgress(uploadStatus_);
        uploadLine_ = new QLabel(uploadStatus_);
        uploadLine_->setObjectName(QStringLiteral("ReleaseUploadLine"));
        uploadLine_->setProperty("kitRole", QStringLiteral("caption"));
        uploadLine_->setTextFormat(Qt::PlainText);
        alignToReading(uploadLine_);
        status->addWidget(uploadingLabel_);
        status->addWidget(uploadBar_);
        status->addWidget(uploadLine_);
        // A hidden widget takes no room in the layout, so the block leaves no gap until an upload
        // starts.
        uploadStatus_->setVisible(false);
        column->addWidget(uploadStatus_);
    };

    if (windows) {
        auto* hint = new QLabel(
            appTr(QStringLiteral("استخدم القيم المولّدة من أداة توقيع المثبّت."),
                  QStringLiteral("Use the values generated by the installer signing tool.")),
            this);
        hint->setProperty("kitRole", QStringLiteral("muted"));
        hint->setTextFormat(Qt::PlainText);
        hint->setWordWrap(true);
        alignToReading(hint);
        column->addWidget(hint);
        // The extension is marked as a left-to-right part so that its dot and brackets stay in
        // order inside the Arabic button text.
        addUploadBlock(
            withLeftToRightPart(appTr(QStringLiteral("رفع مثبّت ويندوز (.exe)"),
                                      QStringLiteral("Upload Windows installer (.exe)")),
                                QStringLiteral("(.exe)"), layoutDirectionForLanguage(appLanguage())),
            appTr(QStringLiteral("جاري رفع مثبّت ويندوز…"), QStringLiteral("Uploading installer…")));
        addField(column, QStringLiteral("payload"),
                 appTr(QStringLiteral("بيانات الإصدار الموقّعة"),
                       QStringLiteral("Signed release payload")),
                 3);
        addField(column, QStringLiteral("signature"),
                 appTr(QStringLiteral("التوقيع"), QStringLiteral("Signature")), 1);
    } else {
        addField(
            column, QStringLiteral("version"),
            appTr(QStringLiteral("رقم الإصدار، مثل 1.2.0"), QStringLiteral("Version, e.g. 1.2.0")),
            1);
        addField(column, QStringLiteral("build"),
                 appTr(QStringLiteral("رقم البناء"), QStringLiteral("Build number")), 1);
        // The hint only suggests a digit keyboard to input methods and does not reject other
        // characters. The real check is the number conversion in parseReleaseDraft().
        if (auto* build = qobject_cast<KitTextField*>(fields_.value(QStringLiteral("build"))))
            build->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        const bool android = platform == ReleasePlatform::android;
        addField(column, QStringLiteral("url"),
                 android ? appTr(QStringLiteral("رابط الأندرويد (Google Play / APK)"),
                                 QStringLiteral("Android Download URL"))
                         : appTr(QStringLiteral("رابط الآيفون (App Store / TestFlight)"),
                                 QStringLiteral("iOS Download URL")),
                 1);
        if (android)
            addUploadBlock(
                appTr(QStringLiteral("رفع ملف APK مباشرة"), QStringLiteral("Upload APK file")),
                appTr(QStringLiteral("جاري رفع ملف الـ APK…"), QStringLiteral("Uploading APK…")));
        addField(column, QStringLiteral("ar"),
                 appTr(QStringLiteral("ملاحظات التحديث بالعربي"),
                       QStringLiteral("Arabic release notes")),
                 2);
        addField(column, QStringLiteral("en"),
                 appTr(QStringLiteral("ملاحظات التحديث بالإنكليزي"),
                       QStringLiteral("English release notes")),
                 2);
    }

    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName(QStringLiteral("ReleaseFormError"));
    errorLabel_->setProperty("kitRole", QStringLiteral("error"));
    // Plain text matters here because the message can contain words sent by the server, which Qt
    // might otherwise detect and render as rich text.
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setVisible(false);
    alignToReading(errorLabel_);
    column->addWidget(errorLabel_);

    publishButton_ =
        new KitButton(appTr(QStringLiteral("مراجعة ونشر"), QStringLiteral("Review and publish")),
                      ButtonVariant::Filled, QStringLiteral("cloud_upload"), this);
    publishButton_->setObjectName(QStringLiteral("ReleasePublishButton"));
    connect(publishButton_, &QPushButton::clicked, this,
            [this] { fireAndForget(confirm(), "ReleasePublishForm", "publish"); });
    column->addWidget(publishButton_);
    // Has to come last: refresh() uses the publish button without a null check and sets the state
    // of the fields added above.
    refresh();
}

// The line count picks the widget: one line gives a KitTextField, more give a KitTextArea.
// fieldText() and setFieldText() try both types, so a third kind of widget would need a branch
// there too.
void ReleasePublishForm::addField(QVBoxLayout* column, const QString& key, const QString& label,
                                  int lines) {
    QWidget* widget = nullptr;
    const QString start = publishedReleaseField(published_, key);
    if (lines > 1) {
        auto* area = new KitTextArea(label, lines, this);
        // Only the notes get a limit in the widget. The payload is also multi-line, but its length
        // is checked when the draft is parsed.
        if (key == QLatin1String("ar") || key == QLatin1String("en"))
            area->setMaxLength(kMaxNoteCharacters);
        area->setText(start);
        // Everything except the Arabic note reads left to right, including links, versions and
        // Base64, whatever the language of the app.
        area->setLeftToRight(key != QLatin1String("ar"));
        widget = area;
    } else {
        auto* line = new KitTextField(label, this);
        line->setText(start);
        line->setLeftToRight(true);
        widget = line;
    }
    widget->setObjectName(QStringLiteral("ReleaseField_") + key);
    fields_.insert(key, widget);
    // QMap sorts by key, so iterating it would give ar, build, en, url, version. This list keeps
    // the order in which the fields were added.
    keys_.append(key);
    column->addWidget(widget);
}

QStringList ReleasePublishForm::fieldKeys() const {
    return keys_;
}

QWidget* ReleasePublishForm::field(const QString& key) const {
    return fields_.value(key);
}

QString ReleasePublishForm::fieldText(const QString& key) const {
    if (auto* line = qobject_cast<KitTextField*>(fields_.value(key)))
        return line->text();
    if (auto* area = qobject_cast<KitTextArea*>(fields_.value(key)))
        return area->text();
    // A key without a field gives an empty text instead of failing, which is what
    // parseReleaseDraft() expects of its value function.
    return {};
}

void ReleasePublishForm::setFieldText(const QString& key, const QString& text) {
    if (auto* line = qobject_cast<KitTextField*>(fields_.value(key)))
        line->setText(text);
    else if (auto* area = qobject_cast<KitTextArea*>(fields_.value(key)))
        area->setText(text);
}

void ReleasePublishForm::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

// Compares three texts per field: the old published one, the new one and the one on screen. If the
// build goes from 41 to 42, a field still showing 41 changes to 42, while one where the user typed
// 43 is left alone.
void ReleasePublishForm::setPublished(std::optional<Json> published) {
    for (const QString& key : keys_) {
        const QString before = publishedReleaseField(published_, key);
        const QString after = publishedReleaseField(published, key);
        if (after != before && fieldText(key) == before)
            setFieldText(key, after);
    }
    // Replaced only after the loop, because the loop needs the old entry to tell untouched fields
    // from edited ones.
    published_ = std::move(published);
}

// An empty text clears the error and hides its label. The signal is sent either way, even when the
// text is the same as before.
void ReleasePublishForm::setError(const QString& error) {
    error_ = error;
    errorLabel_->setText(error);
    errorLabel_->setVisible(!error.isEmpty());
    Q_EMIT stateChanged();
}

void ReleasePublishForm::setUploading(bool uploading) {
    uploading_ = uploading;
    refresh();
}

void ReleasePublishForm::setProgress(double value) {
    uploadProgress_ = value;
    refresh();
}

// Works out the whole display from the flags and the progress value, so it can be called after any
// change and in any order. It also sends stateChanged each time.
void ReleasePublishForm::refresh() {
    const bool idle = !busy_ && !uploading_;
    for (QWidget* widget : std::as_const(fields_))
        widget->setEnabled(idle);
    publishButton_->setEnabled(idle);
    if (uploadButton_)
        uploadButton_->setEnabled(idle);
    if (uploadStatus_) {
        uploadStatus_->setVisible(uploading_);
        const double p = uploadProgress_;
        // The bar gets a number only strictly between 0 and 1. At 0, at 1 and for NaN it gets
        // none, since there is no useful share to draw.
        uploadBar_->setValue(p > 0.0 && p < 1.0 ? std::optional<qreal>(p) : std::nullopt);
        // Rounds down, so 0.427 shows as 42% and 100% is never claimed early. At 1.0 the saving
        // text takes over; NaN ends up there as well, because comparing it with 1.0 is false.
        uploadLine_->setText(p < 1.0 ? QStringLiteral("%1%").arg(int(std::floor(p * 100)))
                                     : appTr(QStringLiteral("جاري حفظ الملف على السيرفر…"),
                                             QStringLiteral("Saving file on server…")));
    }
    Q_EMIT stateChanged();
}

QCoro::Task<> ReleasePublishForm::confirm() {
    // The dialog and the publish request both suspend this coroutine, and the form may be deleted
    // meanwhile. The pointer then turns null, whereas `this` would dangle.
    const QPointer<ReleasePublishForm> self(this);
    std::optional<std::pair<AppRelease, Json>> draft;
    try {
        // Trimming happens here, not in the fields, so stray spaces or line breaks around a pasted
        // value do no harm and the text on screen stays as typed.
        draft = parseReleaseDraft(platform_,
                                  [this](const QString& key) { return fieldText(key).trimmed(); });
    } catch (const FormatError&) {
        draft.reset();
    }
    if (!draft) {
        setError(
            platform_ == ReleasePlatform::windows
                ? appTr(QStringLiteral("ألصق البيانات والتوقيع المولّدين للمثبّت."),
                        QStringLiteral("Paste the generated installer payload and signature."))
                : appTr(QStringLiteral("تحقق من رقم الإصدار والبناء ورابط التحميل (https://)."),
                        QStringLiteral("Check the version, build, and download URL (https://).")));
        co_return;
    }
    setError({});
    // Takes the keyboard focus away from a field of this form before the dialog opens. Focus held
    // elsewhere in the application is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    const QString version = draft->first.version();
    const QString build = QString::number(draft->first.build());
    ConfirmOptions options;
    options.title = appTr(QStringLiteral("نشر إصدار %1"), QStringLiteral("Publish %1 release"),
                          QStringLiteral("ریلیز شائع کریں: %1"))
                        .arg(leftToRightRun(label_));
    options.message =
        appTr(QStringLiteral("الإصدار %1 · البناء %2"), QStringLiteral("Version %1 · Build %2"),
              QStringLiteral("ورژن %1 · بلڈ %2"))
            .arg(leftToRightRun(version), leftToRightRun(build));
    options.confirmText = appTr(QStringLiteral("نشر"), QStringLiteral("Publish"));
    options.confirmIconName = QStringLiteral("cloud_upload");
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    // Built before the dialog opens, so what gets published is the draft the user reviewed, even
    // if a field changes while the question is on screen.
    const QString manifest = releaseManifestText(platform_, draft->second);
    const bool yes = co_await ConfirmDialog::ask(this, options);
    // Everything is tested again after the wait: the form may be gone, or the screen may have
    // started a request in the meantime. `self` must be tested before its members are read.
    if (!yes || !self || self->busy_ || !self->onPublish_)
        co_return;
    // The returned bool is not used here; dealing with the outcome is left to the handler.
    co_await self->onPublish_(manifest);
}

QCoro::Task<> ReleasePublishForm::pickAndUpload() {
    // The button is disabled in these states, but the method is public and can be called without
    // it.
    if (!onUpload_ || uploading_ || busy_)
        co_return;
    const QPointer<ReleasePublishForm> self(this);
    const bool windows = platform_ == ReleasePlatform::windows;
    const QString extension = windows ? QStringLiteral(".exe") : QStringLiteral(".apk");
    const FileTypeFilter filter =
        windows ? FileTypeFilter{QStringLiteral("EXE"), {QStringLiteral("exe")}}
                : FileTypeFilter{QStringLiteral("APK"), {QStringLiteral("apk")}};
    const std::optional<QString> path = co_await chooseExistingFile(this, filter);
    if (!path || !self)
        co_return;
    // The chosen path is checked even though the chooser was given a filter. Lower-casing first
    // lets a name like App.APK through.
    if (!path->toLower().endsWith(extension)) {
        setError(windows ? appTr(QStringLiteral("يرجى اختيار ملف بصيغة .exe فقط."),
                                 QStringLiteral("Please select a .exe file only."))
                         : appTr(QStringLiteral("يرجى اختيار ملف بصيغة .apk فقط."),
                                 QStringLiteral("Please select a .apk file only.")));
        co_return;
    }
    // Reset before setUploading() shows the block. A value of 1.0 left from an earlier upload
    // would show the saving text at once and hold back the new steps below.
    uploadProgress_ = 0.0;
    setError({});
    setUploading(true);
    const UploadProgress progress = [self](double value) {
        if (!self)
            return;
        // Steps under one percent are dropped to avoid needless redraws: with 0.40 on display,
        // 0.405 is ignored and 0.42 is shown. Exactly 1.0 always passes, or the last small step
        // might never switch to the saving text.
        if (std::isnan(value) || value == 1.0 || value >= self->uploadProgress_ + 0.01)
            self->setProgress(value);
    };
    // The copy lives in this coroutine's frame, so the callable and what it captured stay alive
    // during the upload even if the form and its member are destroyed.
    const UploadHandler upload = onUpload_;
    std::optional<QString> failure;
    QString address;
    try {
        address = co_await upload(*path, progress);
    } catch (const std::exception& error) {
        failure = uploadFailureReason(error);
    }
    // Deleting the form does not stop the upload; its result is simply dropped here.
    if (!self)
        co_return;
    if (failure) {
        setError(appTr(QStringLiteral("تعذّر رفع ملف الـ APK."),
                       QStringLiteral("Could not upload APK file.")) +
                 QStringLiteral(" (") + *failure + QStringLiteral(")"));
    } else {
        // The signed payload carries the installer's address; only android fills it in.
        if (!windows)
            setFieldText(QStringLiteral("url"), address);
        showSnackBar(this, windows ? appTr(QStringLiteral("تم رفع مثبّت ويندوز بنجاح."),
                                           QStringLiteral("Windows installer uploaded."))
                                   : appTr(QStringLiteral("تم رفع ملف الـ APK وتعبئة الرابط."),
                                           QStringLiteral("APK uploaded and URL filled.")));
    }
    // Comes after the link is filled in and the error is set, so the controls are enabled again
    // only once the form shows the final outcome.
    setUploading(false);
}

#pragma once

#include "shared/json.h"
#include "updates/app_release.h"
#include "updates/release_upload.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

class KitButton;
class LinearProgress;
class QLabel;
class QVBoxLayout;

// The package names the drafts must carry.
inline constexpr const char* kMobilePackage = "com.tuvani.kavelora";
inline constexpr const char* kWindowsPackage = "kavelora";

// Builds and checks one platform's entry from the form's trimmed field texts (`value` gives
// "" for a field that does not exist). Windows takes the signed "payload" and "signature" as
// the installer signing tool made them (the signature is the clients' to verify); android and
// ios build {"package", "version", "build", "url", "notes"}. None when any rule fails; bad
// Base64, UTF-8 or JSON may raise FormatError, which callers treat as none.
std::optional<std::pair<AppRelease, Json>>
parseReleaseDraft(ReleasePlatform platform,
                  const std::function<QString(const QString& key)>& value);

// The text a field starts with: for "ar" and "en" the entry's note, else the entry's member in
// its text form; "" when missing.
QString publishedReleaseField(const std::optional<Json>& entry, const QString& key);

// {"schema":1,"platforms":{<platform>: entry}} as JSON text.
QString releaseManifestText(ReleasePlatform platform, const Json& entry);

// One platform's form: its fields, the file upload for android and windows, and the review
// before publishing. The form keeps its typed values while the screen reloads.
class ReleasePublishForm : public QWidget {
    Q_OBJECT
public:
    // Awaits the screen's publish with the manifest text; true when it was taken over.
    using PublishHandler = std::function<QCoro::Task<bool>(QString manifest)>;
    // Uploads the chosen file with a progress callback; returns the uploaded file's address.
    using UploadHandler = std::function<QCoro::Task<QString>(QString filePath, UploadProgress)>;

    ReleasePublishForm(ReleasePlatform platform, QString label, std::optional<Json> published,
                       PublishHandler onPublish, UploadHandler onUpload = {},
                       QWidget* parent = nullptr);

    ReleasePlatform platform() const { return platform_; }
    // The screen's request is running.
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // A newer published entry: fields still showing the old published value take the new
    // one; fields the user edited keep their text.
    void setPublished(std::optional<Json> published);

    QStringList fieldKeys() const;
    QWidget* field(const QString& key) const;
    QString fieldText(const QString& key) const;
    void setFieldText(const QString& key, const QString& text);
    QString error() const { return error_; }
    bool isUploading() const { return uploading_; }
    double uploadProgress() const { return uploadProgress_; }
    KitButton* uploadButton() const { return uploadButton_; }
    KitButton* publishButton() const { return publishButton_; }

    // Review and publish (the filled button).
    QCoro::Task<> confirm();
    // Choose a file and upload it (the outlined button).
    QCoro::Task<> pickAndUpload();

Q_SIGNALS:
    void stateChanged();

private:
    void addField(QVBoxLayout* column, const QString& key, const QString& label, int lines);
    void setError(const QString& error);
    void setUploading(bool uploading);
    void setProgress(double value);
    void refresh();

    ReleasePlatform platform_;
    QString label_;
    std::optional<Json> published_;
    PublishHandler onPublish_;
    UploadHandler onUpload_;
    QMap<QString, QWidget*> fields_;
    QStringList keys_;
    QLabel* errorLabel_ = nullptr;
    KitButton* uploadButton_ = nullptr;
    KitButton* publishButton_ = nullptr;
    QWidget* uploadStatus_ = nullptr;
    LinearProgress* uploadBar_ = nullptr;
    QLabel* uploadLine_ = nullptr;
    QLabel* uploadingLabel_ = nullptr;
    QString error_;
    bool busy_ = false;
    bool uploading_ = false;
    double uploadProgress_ = 0.0;
};

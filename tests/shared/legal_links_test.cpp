// The legal links and the external opener, with a recording URL opener in place of the
// desktop's.
#include "design_system/glass_page.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "platform/settings.h"
#include "platform/url_opener.h"
#include "shared/external_link.h"
#include "shared/legal_links.h"
#include "support/recording_url_opener.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

namespace {

using RecordingOpener = RecordingUrlOpener;

// Shows the links inside a page, with an opener that records addresses. The test and the
// application share the opener, so a test can set the next answer and read what was opened. links
// starts without a parent and is handed to the page in SetUp.
class LegalLinksTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    GlassPage page;
    LegalLinks* links = new LegalLinks;

    void SetUp() override {
        Settings settings = appSettings();
        // The port, path and query are there to be dropped: only the host may reach the addresses,
        // which take https and their own file name.
        settings.legalSite = QUrl(QStringLiteral("https://legal.kavlora.test:8443/ignored?q=1"));
        setAppSettings(settings);
        setUrlOpener(opener);
        setAppLanguage(QStringLiteral("ar"));
        page.setBody(links);
        page.resize(500, 400);
        page.show();
    }
    void TearDown() override {
        // Opener and language are application-wide. Without this reset, the test that switches to
        // English would pass its language on to the next one.
        setUrlOpener(nullptr);
        setAppLanguage(QStringLiteral("ar"));
    }

    // Gives an empty text when no snack bar is showing, so one comparison covers both the message
    // and its absence.
    QString snack() const {
        return page.snackBars()->isShowing() ? page.snackBars()->currentText() : QString();
    }
};

} // namespace

TEST_F(LegalLinksTest, AddressesUseHttpsOnTheLegalHostOnly) {
    EXPECT_EQ(LegalLinks::privacyPolicyUrl(),
              QUrl("https://legal.kavlora.test/privacy-policy.html"));
    EXPECT_EQ(LegalLinks::termsOfUseUrl(),
              QUrl("https://legal.kavlora.test/terms-of-service.html"));
    links->privacyButton()->click();
    links->termsButton()->click();
    // A click returns before the task it starts must have finished. Waiting for both records makes
    // the indexing below valid, and their order follows the clicks.
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 2; }));
    EXPECT_EQ(opener->opened[0], LegalLinks::privacyPolicyUrl());
    EXPECT_EQ(opener->opened[1], LegalLinks::termsOfUseUrl());
    EXPECT_EQ(snack(), "");
}

TEST_F(LegalLinksTest, OpenerOutcomes) {
    struct Case {
        RecordingOpener::Answer answer;
        bool snackBar;
        bool raises;
    };
    // A declined address and a platform error look the same to the user, a snack bar. Another
    // error shows nothing and reaches the caller as a StateError.
    const Case cases[] = {
        {RecordingOpener::Answer::Opened, false, false},
        {RecordingOpener::Answer::Declined, true, false},
        {RecordingOpener::Answer::PlatformError, true, false},
        {RecordingOpener::Answer::OtherError, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // The snack bar of the previous row could still be showing; it would make the platform
        // error row pass by itself and the last row fail.
        page.snackBars()->hideCurrent();
        opener->answer = c.answer;
        if (c.raises) {
            EXPECT_THROW(runTask(openExternalLink(links, LegalLinks::termsOfUseUrl())), StateError);
        } else {
            runTask(openExternalLink(links, LegalLinks::termsOfUseUrl()));
        }
        EXPECT_EQ(snack(), c.snackBar ? QStringLiteral("تعذّر فتح الرابط في المتصفح.") : QString());
        if (c.snackBar)
            EXPECT_EQ(page.snackBars()->currentDuration(), std::chrono::milliseconds(4000));
    }
}

TEST_F(LegalLinksTest, LanguageChangesTheTextsButNotTheAddresses) {
    EXPECT_EQ(links->privacyButton()->text(), QStringLiteral("سياسة الخصوصية"));
    setAppLanguage(QStringLiteral("en"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once, and a widget passes a language change on to its children, so the
    // buttons have their new texts by the next line.
    QCoreApplication::sendEvent(&page, &change);
    EXPECT_EQ(links->privacyButton()->text(), "Privacy Policy");
    EXPECT_EQ(links->termsButton()->text(), "Terms of Use");
    opener->answer = RecordingOpener::Answer::Declined;
    runTask(openExternalLink(links, LegalLinks::privacyPolicyUrl()));
    EXPECT_EQ(snack(), "Could not open the link.");
    EXPECT_EQ(opener->opened.back(), QUrl("https://legal.kavlora.test/privacy-policy.html"));
}

TEST_F(LegalLinksTest, AnswerAfterTheViewClosedShowsNothing) {
    opener->answer = RecordingOpener::Answer::Declined;
    // Keeps the answer back long enough for the view to be deleted while the task waits.
    opener->delay = std::chrono::milliseconds(50);
    auto* host = new QWidget;
    auto* doomed = new LegalLinks(host);
    host->show();
    // A QCoro task starts running when it is called, so the opener is already asked before the
    // host goes away.
    QCoro::Task<> pending = openExternalLink(doomed, LegalLinks::privacyPolicyUrl());
    // Takes the child view with it. The waiting task must then notice that its widget is gone
    // instead of using it.
    delete host;
    runTask(std::move(pending));
    EXPECT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(snack(), "");
}

// The legal viewer, the agreement pane and the terms window, offscreen.
#include "firstrun/TermsWindow.h"

#include "foundation/MakerSite.h"
#include "presentation/kit/ViewFactories.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using testing_support::writeFile;

namespace {

QByteArray document(const char* kind, int paragraphs)
{
    QByteArray blocks = R"({"t":"h1","runs":[{"s":"Title"}]})";
    for (int i = 0; i < paragraphs; ++i)
        blocks += R"(,{"t":"p","runs":[{"s":"A sentence of the document that takes a line or two."}]})";
    return QByteArray(R"({"kind":")") + kind + R"(","title":"The )" + kind + R"(","version":"1","updated":"",)"
           + R"("blocks":[)" + blocks + "]}";
}

class Legal : public testing::Test {
protected:
    void SetUp() override { use(60, 60); }
    void TearDown() override
    {
        Agreement::setFolderForTesting({});
        Agreement::clearCacheForTesting();
    }
    void use(int termsParagraphs, int privacyParagraphs)
    {
        if (termsParagraphs >= 0)
            writeFile(dir.path() + "/terms.json", document("terms", termsParagraphs));
        else
            QFile::remove(dir.path() + "/terms.json");
        writeFile(dir.path() + "/privacy.json", document("privacy", privacyParagraphs));
        Agreement::setFolderForTesting(dir.path());
        Agreement::clearCacheForTesting();
    }
    static void scrollToEnd(LegalViewer* viewer)
    {
        QScrollBar* bar = viewer->text()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    static void shown(QWidget* w)
    {
        w->show();
        QCoreApplication::processEvents();
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Legal, TheEndOfTheTermsIsReportedOnceAndOnlyForTheTerms)
{
    LegalViewer viewer;
    viewer.resize(500, 300);
    int reached = 0;
    viewer.onReachedEnd = [&] { ++reached; };
    shown(&viewer);
    EXPECT_FALSE(viewer.reachedEnd);

    viewer.show(Agreement::Kind::privacy);
    scrollToEnd(&viewer);
    EXPECT_FALSE(viewer.reachedEnd);  // the privacy policy never counts

    viewer.show(Agreement::Kind::terms);
    EXPECT_EQ(viewer.text()->verticalScrollBar()->value(), 0);  // from the top
    scrollToEnd(&viewer);
    EXPECT_TRUE(viewer.reachedEnd);
    viewer.text()->verticalScrollBar()->setValue(0);
    scrollToEnd(&viewer);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(viewer.text()->accessibleName(), "The terms");
}

TEST_F(Legal, ShortOrMissingTermsCountAsReadAtTheFirstLayout)
{
    for (int paragraphs : {1, -1}) {
        use(paragraphs, 1);
        LegalViewer viewer;
        viewer.resize(500, 300);
        shown(&viewer);
        EXPECT_TRUE(viewer.reachedEnd) << paragraphs;
    }
    const QString plain = [] {
        LegalViewer viewer;
        return viewer.text()->toPlainText();
    }();
    EXPECT_EQ(plain, "This copy of Pellix is missing its Terms of Use. Read it at " + MakerSite::address()
                         + "/terms.");
}

TEST_F(Legal, LinksSwitchDocumentsOpenOutsideOrAreIgnored)
{
    LegalViewer viewer;
    QList<QUrl> opened;
    viewer.openExternally = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    QList<Agreement::Kind> shows;
    viewer.onShow = [&](Agreement::Kind k) { shows << k; };
    const QString site = MakerSite::address();

    struct Case { QString url; std::optional<Agreement::Kind> showing; bool opens; };
    const Case cases[] = {
        {site + "/privacy", Agreement::Kind::privacy, false},
        {site + "/terms", Agreement::Kind::terms, false},
        {site + "/help", std::nullopt, true},
        {"https://elsewhere.test/privacy", std::nullopt, true},
        {"http://elsewhere.test/", std::nullopt, true},
        {"mailto:help@pellix.test", std::nullopt, true},
        {"file:///etc/passwd", std::nullopt, false},
        {"javascript:alert(1)", std::nullopt, false},
        {"ssh://host/", std::nullopt, false},
    };
    for (const Case& c : cases) {
        opened.clear();
        shows.clear();
        viewer.linkClicked(QUrl(c.url));
        EXPECT_EQ(!opened.isEmpty(), c.opens) << c.url.toStdString();
        if (c.showing) {
            ASSERT_EQ(shows.size(), 1) << c.url.toStdString();
            EXPECT_EQ(viewer.showing, *c.showing);
        } else {
            EXPECT_TRUE(shows.isEmpty()) << c.url.toStdString();
        }
    }
}

// A link nothing on this computer opens is written out under the text: the
// Terms' contact address, to write to from elsewhere.
TEST_F(Legal, ALinkNothingOpensIsWrittenOutUnderTheText)
{
    Agreement::setFolderForTesting({});
    Agreement::clearCacheForTesting();
    LegalViewer viewer;
    viewer.resize(500, 400);
    shown(&viewer);
    viewer.openExternally = [](const QUrl&) { return false; };
    ASSERT_TRUE(viewer.linkNote()->isHidden());
    const QString contact = MakerSite::address();
    viewer.linkClicked(QUrl(contact));
    ASSERT_TRUE(viewer.linkNote()->isVisible());
    EXPECT_TRUE(viewer.linkNote()->text().contains(contact)) << viewer.linkNote()->text().toStdString();
    // Inside the viewer, not cut by it.
    EXPECT_TRUE(viewer.rect().contains(QRect(viewer.linkNote()->mapTo(&viewer, QPoint(0, 0)), viewer.linkNote()->size())));
    viewer.linkClicked(QUrl("mailto:help@pellix.test"));
    EXPECT_TRUE(viewer.linkNote()->text().contains("Write to help@pellix.test")) << viewer.linkNote()->text().toStdString();
    // A link that opens, or another document, takes it away.
    viewer.openExternally = [](const QUrl&) { return true; };
    viewer.linkClicked(QUrl(contact + "/help"));
    EXPECT_TRUE(viewer.linkNote()->isHidden());
    viewer.openExternally = [](const QUrl&) { return false; };
    viewer.linkClicked(QUrl(contact + "/help"));
    viewer.show(Agreement::Kind::privacy);
    EXPECT_TRUE(viewer.linkNote()->isHidden());
}

// Every link in the shipped Terms leads somewhere else: none shows the
// Terms again from the top, as a contact link to the Terms page did.
TEST_F(Legal, NoLinkOfTheShippedTermsLeadsBackToThem)
{
    Agreement::setFolderForTesting({});
    Agreement::clearCacheForTesting();
    const std::optional<Agreement::Loaded> terms = Agreement::load(Agreement::Kind::terms);
    ASSERT_TRUE(terms) << "the build's share/pellix/legal/terms.json";
    int links = 0;
    for (const Agreement::Block& block : terms->doc.blocks) {
        for (const Agreement::Run& run : block.runs.value_or(QList<Agreement::Run>())) {
            if (!run.a)
                continue;
            ++links;
            LegalViewer viewer;
            QList<QUrl> opened;
            viewer.openExternally = [&](const QUrl& url) {
                opened << url;
                return true;
            };
            QList<Agreement::Kind> shows;
            viewer.onShow = [&](Agreement::Kind kind) { shows << kind; };
            viewer.linkClicked(QUrl(*run.a));
            EXPECT_FALSE(shows.contains(Agreement::Kind::terms)) << run.a->toStdString();
            EXPECT_TRUE(!opened.isEmpty() || !shows.isEmpty()) << run.a->toStdString() << " leads nowhere";
        }
    }
    EXPECT_GT(links, 0);
}

TEST_F(Legal, ThePaneMayAgreeOnlyWithTheEndReachedAndTheBoxTicked)
{
    AgreementPane pane("Title", "Line", false, 300);
    pane.resize(600, 500);
    QList<bool> reports;
    pane.onChange = [&](bool may) { reports << may; };
    shown(&pane);
    EXPECT_FALSE(pane.hint->isHidden());

    pane.agree->setOn(true);  // ticked before the end: not yet
    EXPECT_FALSE(pane.mayAgree());
    pane.showPrivacy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto links = pane.privacyLine->findChildren<QAbstractButton*>();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0]->text(), "Back to the Terms of Use");
    pane.showTerms();
    EXPECT_TRUE(pane.agree->isOn());  // switching documents keeps the box

    scrollToEnd(pane.viewer);  // reaching the end then enables at once
    EXPECT_TRUE(pane.mayAgree());
    EXPECT_TRUE(pane.hint->isHidden());
    pane.agree->setOn(false);  // unticking disables again; the hint stays hidden
    EXPECT_FALSE(pane.mayAgree());
    EXPECT_TRUE(pane.hint->isHidden());
    EXPECT_EQ(reports, QList<bool>({false, true, false}));
}

TEST_F(Legal, ABoxTogglesByClickOnItOrItsWordsSpaceAndAccessibility)
{
    AgreeRow row(false);
    row.resize(400, 24);
    shown(&row);
    QList<bool> changes;
    row.onChange = [&](bool on) { changes << on; };

    QTest::mouseClick(row.box, Qt::LeftButton);
    QTest::mouseClick(row.tap, Qt::LeftButton, {}, row.tap->rect().center());
    row.box->setFocus();
    QTest::keyClick(row.box, Qt::Key_Space);
    QTest::keyClick(row.box, Qt::Key_A);  // other keys do nothing
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(row.box);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_EQ(box->text(QAccessible::Value), "1");
    box->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(box->text(QAccessible::Value), "0");
    EXPECT_EQ(box->text(QAccessible::Name), "I am 18 or older and I agree to the Terms of Use");
    EXPECT_EQ(changes, QList<bool>({true, false, true, false}));
}

TEST_F(Legal, APaneOfAnEarlierAgreementMayAgreeAtOnce)
{
    AgreementPane pane("Title", "Line", true, 300);
    EXPECT_TRUE(pane.viewer->reachedEnd);
    EXPECT_TRUE(pane.agree->isOn());
    EXPECT_TRUE(pane.hint->isHidden());
    EXPECT_TRUE(pane.mayAgree());
}

TEST_F(Legal, TheWindowAgreesOnlyWhenAllowedAndQuitsWithoutRecording)
{
    int agreed = 0, quits = 0;
    TermsWindow window(false, [&] { ++agreed; return true; });
    window.quit = [&] { ++quits; };
    shown(&window);
    // 680 × 620, or shorter on a screen that cannot hold it with its title bar.
    EXPECT_EQ(window.width(), 680);
    EXPECT_LE(window.height(), 620);
    EXPECT_TRUE(window.screen()->availableGeometry().contains(window.geometry()));
    EXPECT_FALSE(window.agreeButton->isEnabled());

    // Return and a stale button do nothing before the end and the box.
    QTest::keyClick(&window, Qt::Key_Return);
    window.agreeNow();
    EXPECT_EQ(agreed, 0);
    // No close button: closing is refused.
    window.close();
    EXPECT_TRUE(window.isVisible());

    window.quitButton->click();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(agreed, 0);

    window.pane->agree->setOn(true);
    scrollToEnd(window.pane->viewer);
    EXPECT_TRUE(window.agreeButton->isEnabled());
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(agreed, 1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(Legal, TheWindowStaysWhenTheAgreementWasNotRecorded)
{
    TermsWindow window(true, [] { return false; });
    shown(&window);
    window.pane->agree->setOn(true);
    scrollToEnd(window.pane->viewer);
    window.agreeButton->click();
    EXPECT_TRUE(window.isVisible());
}

// Share texts and links, and the share sheet driven offscreen.
#include "platform/FakeDesktop.h"
#include "presentation/kit/FakeDialogs.h"
#include "presentation/kit/ViewFactories.h"
#include "stats/ShareSheet.h"
#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

WordStats::Summary summary(qint64 words, qint64 saved)
{
    WordStats::Summary s;
    s.words = words;
    s.savedMinutes = saved;
    return s;
}

class ShareTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(ShareTest, MessageAddsSavedTimeFromHalfAnHour)
{
    EXPECT_EQ(WordShare::message(summary(100, 20)), "I’ve spoken 100 words to my computer instead of typing them.");
    EXPECT_EQ(WordShare::message(summary(12345, 30)),
              "I’ve spoken " + WordStats::number(12345)
                  + " words to my computer instead of typing them and saved about 30 minutes.");
}

TEST_F(ShareTest, QueryValuesArePercentEncodedAsUtf8)
{
    const std::pair<QString, QString> cases[] = {
        {"a b", "a%20b"},
        {"x&y=z", "x%26y%3Dz"},
        {"-._~", "-._~"},
        {"I’ve", "I%E2%80%99ve"},
        {"café 東京", "caf%C3%A9%20%E6%9D%B1%E4%BA%AC"},
        {"https://a/?b", "https%3A%2F%2Fa%2F%3Fb"},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(WordShare::q(text), encoded) << text.toStdString();
}

TEST_F(ShareTest, EachServiceGetsItsOwnLinkLayout)
{
    const WordStats::Summary s = summary(100, 0);
    const QString m = WordShare::q(WordShare::message(s));
    struct Case {
        WordShare::Place place;
        QString path;
        QString query; // with {m}, {L} and {T} for the message, link and both
    };
    const Case cases[] = {
        {WordShare::Place::x, "/intent/post", "text={m}&url={L}"},
        {WordShare::Place::linkedIn, "/feed/", "shareActive=true&text={T}"},
        {WordShare::Place::threads, "/intent/post", "text={T}"},
        {WordShare::Place::bluesky, "/intent/compose", "text={T}"},
        {WordShare::Place::reddit, "/submit", "url={L}&title={m}"},
        {WordShare::Place::whatsApp, "/", "text={T}"},
    };
    for (const Case& c : cases) {
        const QString link = WordShare::productLink(WordShare::source(c.place));
        EXPECT_TRUE(link.endsWith("/?utm_source=" + WordShare::source(c.place) + "&utm_medium=share&utm_campaign=words"));
        const auto url = WordShare::url(c.place, s);
        ASSERT_TRUE(url) << WordShare::title(c.place).toStdString();
        EXPECT_EQ(url->scheme(), "https");
        EXPECT_EQ(url->host(), WordShare::host(c.place));
        EXPECT_EQ(url->path(), c.path);
        QString query = c.query;
        query.replace("{m}", m).replace("{L}", WordShare::q(link)).replace("{T}", WordShare::q(WordShare::message(s) + " " + link));
        EXPECT_EQ(url->query(QUrl::FullyEncoded), query) << WordShare::title(c.place).toStdString();
        EXPECT_FALSE(url->toString(QUrl::FullyEncoded).contains(' '));
    }
    EXPECT_TRUE(WordShare::productLink("mac").contains("utm_source=mac&"));
}

class ShareSheetTest : public ShareTest {
protected:
    platform::FakeDesktop fake;
    Kit::FakeOpener opener;
    testing_support::Installed<Kit::Opener> withOpener{opener};
};

TEST_F(ShareSheetTest, PostingCopiesTheCardAndOpensTheService)
{
    ShareSheet sheet(summary(4200, 45));
    sheet.post(WordShare::Place::bluesky);
    ASSERT_EQ(opener.urls.size(), 1u);
    EXPECT_EQ(opener.urls[0].path(), "/intent/compose");
    ASSERT_EQ(fake.clipboard.data.size(), 1);
    EXPECT_EQ(fake.clipboard.data[0].first, "image/png");
    EXPECT_EQ(QImage::fromData(fake.clipboard.data[0].second, "PNG").size(), QSize(1080, 1080));
    EXPECT_EQ(sheet.hint->text(), "Bluesky is open with your post written. Press Ctrl+V there to add the card.");

    sheet.copyImage();
    EXPECT_EQ(sheet.hint->text(), "Card copied. Paste it anywhere with Ctrl+V.");
}

TEST_F(ShareSheetTest, SavingAskForAPlaceAndReportsInTheHint)
{
    QTemporaryDir dir;
    ShareSheet sheet(summary(4200, 45));
    QString asked;
    std::function<void(const QString&)> answer;
    sheet.askWhere = [&](const QString& name, const QString&, std::function<void(const QString&)> then) {
        asked = name;
        answer = std::move(then);
    };
    const QString before = sheet.hint->text();
    sheet.saveImage();
    EXPECT_EQ(asked, "Pellix words.png");
    // Cancelling: the continuation never runs and the hint stays.
    EXPECT_EQ(sheet.hint->text(), before);
    answer(dir.filePath("card.png"));
    EXPECT_EQ(sheet.hint->text(), "Saved the card.");
    EXPECT_EQ(QImage(dir.filePath("card.png")).size(), QSize(1080, 1080));
    // A place that cannot hold a file: its folder is a plain file.
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    answer(dir.filePath("plain/card.png"));
    EXPECT_EQ(sheet.hint->text(), "Couldn’t save the card there.");

    sheet.saveVideo();
    EXPECT_EQ(asked, "Pellix words.mp4");
    answer(dir.filePath("words.mp4"));
    EXPECT_FALSE(sheet.saving->isEnabled());
    EXPECT_EQ(sheet.saving->text(), "Making…");
    QElapsedTimer waited;
    waited.start();
    while (!sheet.saving->isEnabled() && waited.elapsed() < 60000)
        QTest::qWait(50);
    EXPECT_EQ(sheet.saving->text(), "Save video");
    EXPECT_EQ(sheet.hint->text(), "Saved the video.");
    EXPECT_GT(QFileInfo(dir.filePath("words.mp4")).size(), 10000);
}

TEST_F(ShareSheetTest, MoreHandsTheCardAndTextToMailFromOnePrivateFile)
{
    testing_support::TempSupport support;
    ShareSheet sheet(summary(4200, 45));
    QStringList files;
    QString text;
    sheet.mail = [&](const QString& f, const QString& t) {
        files << f;
        text = t;
        return true;
    };
    sheet.more();
    sheet.more();
    EXPECT_TRUE(text.endsWith("utm_source=mac&utm_medium=share&utm_campaign=words"));
    // Each "More…" replaces the one card instead of leaving another behind.
    EXPECT_EQ(files, (QStringList{ShareSheet::cardFile(), ShareSheet::cardFile()}));
    EXPECT_TRUE(ShareSheet::cardFile().startsWith(support.path() + "/"));
    EXPECT_EQ(QImage(ShareSheet::cardFile()).size(), QSize(1080, 1080));
    EXPECT_EQ(QFileInfo(ShareSheet::cardFile()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(ShareSheetTest, PreviewLoopsTheAnimationThenHoldsIt)
{
    EXPECT_DOUBLE_EQ(CardPreview::loop(0), 5);   // the finished card first
    EXPECT_DOUBLE_EQ(CardPreview::loop(1.5), 0); // then the animation from the start
    EXPECT_DOUBLE_EQ(CardPreview::loop(4), 2.5);
    ShareSheet sheet(summary(10, 0));
    EXPECT_EQ(sheet.preview->accessibleName(), "Your card: 10 words spoken, not typed");
    EXPECT_EQ(sheet.preview->size(), QSize(320, 320));
}

} // namespace

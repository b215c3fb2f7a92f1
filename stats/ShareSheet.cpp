#include "stats/ShareSheet.h"

#include "stats/BadgesSheet.h"

#include "foundation/MakerSite.h"
#include "foundation/Paths.h"
#include "platform/Desktop.h"
#include "platform/Files.h"
#include "presentation/Brand.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Dialogs.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/ViewFactories.h"
#include "presentation/kit/WindowRoom.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

#ifndef PELLIX_SHARE_HOSTS
#define PELLIX_SHARE_HOSTS ""
#endif

namespace WordShare {

QString title(Place place)
{
    static const char* titles[] = {"X", "LinkedIn", "Threads", "Bluesky", "Reddit", "WhatsApp"};
    return QString::fromLatin1(titles[int(place)]);
}

QString source(Place place)
{
    static const char* words[] = {"x", "linkedin", "threads", "bluesky", "reddit", "whatsapp"};
    return QString::fromLatin1(words[int(place)]);
}

QString host(Place place)
{
    // Six hosts, in the places' order, separated by commas.
    const QStringList hosts = QStringLiteral(PELLIX_SHARE_HOSTS).split(QLatin1Char(','));
    return int(place) < hosts.size() ? hosts[int(place)].trimmed() : QString();
}

QString message(const WordStats::Summary& summary)
{
    QString text = QStringLiteral("I’ve spoken ") + WordStats::number(summary.words)
                   + QStringLiteral(" words to my computer instead of typing them");
    if (summary.savedMinutes > 29)
        text += QStringLiteral(" and saved ") + WordStats::spoken(summary.savedMinutes);
    return text + QLatin1Char('.');
}

QString productLink(const QString& source)
{
    const QString site = MakerSite::address();
    if (site.isEmpty())
        return {};
    return site + QStringLiteral("/?utm_source=") + source + QStringLiteral("&utm_medium=share&utm_campaign=words");
}

QString q(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray(), '%'));
}

std::optional<QUrl> url(Place place, const WordStats::Summary& summary)
{
    const QString server = host(place);
    const QString link = productLink(source(place));
    if (server.isEmpty() || link.isEmpty())
        return std::nullopt;
    const QString m = message(summary);
    const QString both = q(m + QLatin1Char(' ') + link);
    QString path, query;
    switch (place) {
    case Place::x:
        path = QStringLiteral("/intent/post");
        query = QStringLiteral("text=") + q(m) + QStringLiteral("&url=") + q(link);
        break;
    case Place::linkedIn:
        path = QStringLiteral("/feed/");
        query = QStringLiteral("shareActive=true&text=") + both;
        break;
    case Place::threads:
        path = QStringLiteral("/intent/post");
        query = QStringLiteral("text=") + both;
        break;
    case Place::bluesky:
        path = QStringLiteral("/intent/compose");
        query = QStringLiteral("text=") + both;
        break;
    case Place::reddit:
        path = QStringLiteral("/submit");
        query = QStringLiteral("url=") + q(link) + QStringLiteral("&title=") + q(m);
        break;
    case Place::whatsApp:
        path = QStringLiteral("/");
        query = QStringLiteral("text=") + both;
        break;
    }
    const QUrl made(QStringLiteral("https://") + server + path + QLatin1Char('?') + query, QUrl::StrictMode);
    if (!made.isValid() || made.host().isEmpty())
        return std::nullopt;
    return made;
}

} // namespace WordShare

// ---- the preview ---------------------------------------------------------

CardPreview::CardPreview(const WordStats::Summary& summary, int side, QWidget* parent)
    : QWidget(parent)
    , summary(summary)
    , palette(ShareArt::Palette::current())
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Your card: ") + WordStats::number(summary.words)
                      + QStringLiteral(" words spoken, not typed"));
}

double CardPreview::loop(double elapsed)
{
    return std::fmod(std::max(elapsed, 0.0) + 5, 6.5);
}

void CardPreview::showEvent(QShowEvent*)
{
    if (timer)
        timer->cancel();
    auto& clockSource = platform::Scheduler::shared();
    start_ = clockSource.uptime();
    QPointer<CardPreview> weak(this);
    timer = clockSource.every(1.0 / 30, [weak] {
        if (!weak)
            return;
        weak->clock = loop(platform::Scheduler::shared().uptime() - weak->start_);
        weak->update();
    });
}

void CardPreview::hideEvent(QHideEvent*)
{
    if (timer)
        timer->cancel();
    timer.reset();
}

void CardPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip = Kit::roundedRect(QRectF(rect()), 14);
    p.setClipPath(clip);
    p.save();
    const double k = width() / ShareArt::side;
    p.translate(0, height());
    p.scale(k, -k);
    ShareArt::draw(p, summary, std::min(clock, 5.0), false, palette);
    p.restore();
    p.setClipping(false);
    p.setPen(QPen(Brand::line(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Kit::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14));
}

// ---- the sheet -----------------------------------------------------------

namespace {

const QString kTitle = QStringLiteral("Share your words");

QString defaultHint()
{
    return QStringLiteral(
        "Your post opens ready to go, and the card is copied, so Ctrl+V adds it. Nothing is posted until you post it.");
}

} // namespace

ShareSheet::ShareSheet(const WordStats::Summary& summary, QWidget* parent)
    : QDialog(parent)
    , summary(summary)
{
    setWindowTitle(kTitle);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFixedWidth(520);
    hint = Label::help(defaultHint());
    hint->setObjectName(QStringLiteral("hint"));
    askWhere = [this](const QString& name, const QString& extension, std::function<void(const QString&)> then) {
        auto* dialog = new QFileDialog(this, QString(),
                                       QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setNameFilter(QStringLiteral("*.") + extension);
        dialog->setDefaultSuffix(extension);
        dialog->selectFile(name);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::fileSelected, this, [then](const QString& file) {
            if (!file.isEmpty())
                then(file);
        });
        dialog->open();
    };
    mail = [](const QString& file, const QString& text) {
        QStringList arguments;
        if (!file.isEmpty())
            arguments << QStringLiteral("--attach") << file;
        arguments << QStringLiteral("--body") << text;
        // Straight to the program, never through a shell.
        return QProcess::startDetached(QStringLiteral("xdg-email"), arguments);
    };
    build();
    // Its whole frame on the screen, however small the screen.
    WindowRoom::keepOnScreen(this);
}

ShareSheet::~ShareSheet() = default;

QString ShareSheet::cardFile()
{
    return Paths::scratch() + QStringLiteral("/Pellix words.png");
}

bool ShareSheet::canMail()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty();
}

QString ShareSheet::postedHint(WordShare::Place place, bool copied)
{
    return WordShare::title(place)
           + (copied ? QStringLiteral(" is open with your post written. Press Ctrl+V there to add the card.")
                     : QStringLiteral(" is open with your post written."));
}

void ShareSheet::build()
{
    KitStack* stack = BackdropView::fill(this, 12);

    auto* heading = new BrandLabel(kTitle, Brand::Role::ink, Brand::display(21, QFont::DemiBold),
                                   BrandLabel::Lines::one);
    stack->add(heading, 16);

    auto* previewRow = new QWidget;
    auto* previewLayout = new QHBoxLayout(previewRow);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    preview = new CardPreview(summary, 320);
    previewLayout->addStretch(1);
    previewLayout->addWidget(preview);
    previewLayout->addStretch(1);
    stack->add(previewRow, 24);

    stack->add(Label::heading(QStringLiteral("Post it")));
    auto* grid = new QWidget;
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(8);
    for (int i = 0; i < WordShare::placeCount; ++i) {
        const auto place = WordShare::Place(i);
        auto* button = new OutlineButton(WordShare::title(place), [this, place] { post(place); });
        button->setFixedWidth(152);
        button->setObjectName(QStringLiteral("post-") + WordShare::source(place));
        gridLayout->addWidget(button, i / 3, i % 3, Qt::AlignLeft);
    }
    gridLayout->setColumnStretch(3, 1);
    stack->add(grid);
    stack->add(hint, 24);

    stack->add(Label::heading(QStringLiteral("Or keep it")));
    auto* keep = new QWidget;
    auto* keepLayout = new QHBoxLayout(keep);
    keepLayout->setContentsMargins(0, 0, 0, 0);
    keepLayout->setSpacing(8);
    keepLayout->addWidget(new OutlineButton(QStringLiteral("Copy image"), [this] { copyImage(); }));
    keepLayout->addWidget(new OutlineButton(QStringLiteral("Save image"), [this] { saveImage(); }));
    saving = new OutlineButton(QStringLiteral("Save video"), [this] { saveVideo(); });
    keepLayout->addWidget(saving);
    auto* moreOne = new OutlineButton(QStringLiteral("More…"), [this] { more(); });
    moreOne->setToolTip(QStringLiteral("Send the card by mail"));
    moreButton = moreOne;
    moreButton->setVisible(canMail());
    keepLayout->addWidget(moreButton);
    keepLayout->addStretch(1);
    stack->add(keep, 8);
    stack->add(Label::micro(QStringLiteral("Video works for Instagram, TikTok and Stories.")));

    auto* footer = new QWidget;
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->addStretch(1);
    auto* doneButton = new FilledButton(QStringLiteral("Done"), [this] { close(); });
    doneButton->setObjectName(QStringLiteral("done"));
    footerLayout->addWidget(doneButton);
    stack->add(footer);
}

void ShareSheet::keyPressEvent(QKeyEvent* event)
{
    // Return is the Done button's key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShareSheet::putOnClipboard(const QByteArray& png)
{
    platform::Clipboard* clipboard = platform::Desktop::shared().clipboard;
    if (png.isEmpty() || !clipboard)
        return false;
    clipboard->clear();
    clipboard->write({{QStringLiteral("image/png"), png}});
    return true;
}

void ShareSheet::post(WordShare::Place place)
{
    const bool copied = putOnClipboard(ShareArt::png(summary));
    const std::optional<QUrl> link = WordShare::url(place, summary);
    if (!link)
        return;
    Kit::Opener::shared().openUrl(*link);
    hint->setText(postedHint(place, copied));
}

void ShareSheet::copyImage()
{
    hint->setText(putOnClipboard(ShareArt::png(summary)) ? QStringLiteral("Card copied. Paste it anywhere with Ctrl+V.")
                                                         : QStringLiteral("Couldn’t make the card."));
}

void ShareSheet::saveImage()
{
    const QByteArray png = ShareArt::png(summary);
    if (png.isEmpty())
        return;
    QPointer<ShareSheet> self(this);
    askWhere(QStringLiteral("Pellix words.png"), QStringLiteral("png"), [self, png](const QString& path) {
        if (!self)
            return;
        const bool ok = platform::files::writeAtomically(path, png, false);
        self->hint->setText(ok ? QStringLiteral("Saved the card.") : QStringLiteral("Couldn’t save the card there."));
    });
}

void ShareSheet::saveVideo()
{
    QPointer<ShareSheet> self(this);
    askWhere(QStringLiteral("Pellix words.mp4"), QStringLiteral("mp4"), [self](const QString& path) {
        if (!self || !self->saving)
            return;
        self->saving->setEnabled(false);
        self->saving->setText(QStringLiteral("Making…"));
        ShareArt::video(self->summary, path, [self](bool ok) {
            if (!self)
                return;
            if (self->saving) {
                self->saving->setEnabled(true);
                self->saving->setText(QStringLiteral("Save video"));
            }
            self->hint->setText(ok ? QStringLiteral("Saved the video.") : QStringLiteral("Couldn’t make the video."));
        });
    });
}

void ShareSheet::more()
{
    const QString text = WordShare::message(summary) + QLatin1Char(' ') + WordShare::productLink(QStringLiteral("mac"));
    QString file;
    const QByteArray png = ShareArt::png(summary);
    if (!png.isEmpty() && platform::files::writeAtomically(cardFile(), png))
        file = cardFile();
    if (!mail(file, text))
        hint->setText(QStringLiteral("Couldn’t open your mail program."));
}

void ShareSheet::close()
{
    QDialog::done(QDialog::Accepted);
}

void ShareSheet::reject()
{
    close();
}

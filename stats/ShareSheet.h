// ShareSheet: sharing the words card. WordShare writes the post text and
// each service's share link with a tracked link back to the maker's site;
// ShareSheet is the window-modal sheet over the settings window with a live
// preview (CardPreview), six post buttons, copy, save image, save video and
// "More…".
//
// On this desktop: the card goes on the clipboard as image/png; links open
// in the user's browser through the desktop; "More…" has no system share
// picker to call, so it hands the card and the text to the desktop's mail
// composer (xdg-email --attach), and is hidden where there is none. The
// services' hosts and the maker's site are build settings; a service with
// no host gives no link (its button then only copies the card).
//
// Main thread only; the video is written on a worker thread.
#pragma once

#include "platform/Scheduler.h"
#include "stats/ShareCard.h"
#include "stats/WordStats.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class BrandLabel;
class KitButton;

namespace WordShare {

enum class Place { x, linkedIn, threads, bluesky, reddit, whatsApp };
inline constexpr int placeCount = 6;

// The button title of a place ("X", "LinkedIn"...) and its source word ("x", "linkedin"...).
QString title(Place place);
QString source(Place place);
// The host of a place's share endpoint (a build setting); empty: none.
QString host(Place place);

QString message(const WordStats::Summary& summary);
// The maker's site with the tracking query for a source word; empty when no site is set.
QString productLink(const QString& source);
// The share link; none when the place has no host or the text makes no URL.
std::optional<QUrl> url(Place place, const WordStats::Summary& summary);
// Percent-encodes every character but letters, digits and "-._~" as UTF-8.
QString q(const QString& text);

} // namespace WordShare

class CardPreview : public QWidget {
public:
    CardPreview(const WordStats::Summary& summary, int side, QWidget* parent = nullptr);

    platform::TimerPtr timer;
    double clock = 5;
    WordStats::Summary summary;
    ShareArt::Palette palette;

    // The card time shown when the preview has run `elapsed` seconds since
    // its start (which begins 5 s in): a 5 s animation, then 1.5 s held.
    static double loop(double elapsed);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double start_ = 0;
};

class ShareSheet : public QDialog {
public:
    explicit ShareSheet(const WordStats::Summary& summary, QWidget* parent = nullptr);
    ~ShareSheet() override;

    WordStats::Summary summary;
    BrandLabel* hint = nullptr;
    QPointer<KitButton> saving;
    CardPreview* preview = nullptr;
    QWidget* moreButton = nullptr;

    void post(WordShare::Place place);
    void copyImage();
    void saveImage();
    void saveVideo();
    void more();
    void close();

    // The save panel: calls then(path) when the user chose a place. Tests replace it.
    std::function<void(const QString& name, const QString& extension, std::function<void(const QString&)> then)>
        askWhere;
    // Hands a file and a text to the mail composer; false when none started. Tests replace it.
    std::function<bool(const QString& file, const QString& text)> mail;
    // Whether a mail composer is there (decides whether "More…" shows).
    static bool canMail();
    // The card "More…" hands to the mail composer: one file in the private
    // scratch folder, replaced by each "More…" and removed at the next launch
    // (the composer may read it any time until the mail goes).
    static QString cardFile();

    // The hint texts.
    static QString postedHint(WordShare::Place place, bool copied);

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    bool putOnClipboard(const QByteArray& png);
};

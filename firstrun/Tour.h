// Tour: the guided tour, a small window "Get started with Pellix" of five
// pages (welcome, dictating, fixing by voice, settings, done). Two pages hold
// a try box: a text field the user dictates into while the page watches
// whether anything arrived. The tour changes no setting. One tour is made per
// process and shown again from its first page.
//
// The window is as tall as its tallest page, so the buttons at its foot stay
// where they are from page to page, under the pointer that pressed them.
// Main thread only.
#pragma once

#include "commands/CommandSandbox.h"
#include "commands/VoiceCommands.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class KitStack;
class PaddedField;
class BrandLabel;
class QHBoxLayout;

class Tour : public QWidget {
public:
    struct Facts {
        QString session; // the shortcut as people read it
        std::function<void()> openSettings;
        std::function<void()> selfCheck;
    };
    enum class Step { welcome = 0, dictate = 1, commands = 2, settings = 3, done = 4 };

    // Opens the tour at its first page, or brings the one tour back to it with these facts.
    static void show(const Facts& facts);
    // The one tour, once shown.
    static Tour* current();
    // Forgets the tour (tests).
    static void resetForTesting();

    explicit Tour(Facts facts, QWidget* parent = nullptr);
    ~Tour() override;

    Facts facts;
    Step step = Step::welcome;
    QHBoxLayout* hero;
    KitStack* body;
    QHBoxLayout* footer;
    QHBoxLayout* dots;

    void next();
    void back();
    void openSettings() { facts.openSettings(); }
    void selfCheck() { facts.selfCheck(); }
    void render();

    // The page's try box and its status line, while the page has one.
    QPointer<PaddedField> tryBox;
    QPointer<BrandLabel> tryStatus;

    // The page's headline.
    static QString headline(Step step, const QString& session);

    // The tour whose try box has the keyboard focus in its active window:
    // dictation goes into that box. None otherwise.
    static Tour* takingDictation();
    // Plays dictated words and editing commands on the try box, as typing
    // into a text field would ("scratch that" takes the last words back).
    void dictate(const QList<VoiceCommands::Item>& items);

private:
    // Whether the try box's line shows while there are words in the box, or
    // once words that were in it are gone.
    enum class Shows { whileWords, onceGone };
    void addTryBox(const QString& placeholder, const QString& doneLine, Shows shows);
    // Makes the current page's views (none of them watched while measuring).
    void build();
    // The height of the tallest page at the window's width.
    int tallestPage() const;
    void fit();

    CommandSandbox sandbox_;
    // Set when the tour opens: the next fit centres the window.
    bool centreOnFit_ = false;
    // The tallest page's height, once measured for these facts; 0 before.
    int tallest_ = 0;
    bool measuring_ = false;
};

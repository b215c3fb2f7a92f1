// Every line the user dictates ends in exactly one of two ways, whatever
// happens on the desktop meanwhile: typed once into the field it was said
// into, or handed back with a card that names it; "scratch that" takes back
// the last line said and no other; the user's own clipboard comes back,
// unless they copied something since, and nothing they copied is ever
// pasted by us.
//
// The whole program runs over the in-memory desktop, on the fake clock, for
// thousands of runs, each made from a seed: lines said in sessions and
// single takes, "scratch that", programs on and off the accessibility bus
// (terminals among them) that stop at a paste chord or at any moment for any
// time and wake again, or end; the focus moving between them; the user
// copying something; hand-back cards closed or left open. The user is in the
// window they chose, whatever the program puts in front to type a session's
// words: a take they start then is said in theirs. Each program takes
// the keys sent to it in order once it runs, some of them a while after they
// came (a busy machine), and asks the clipboard for a paste as an X11
// program does, as recorded on the test desktop (tests/desktop/pastes): for
// the key event's time, GTK asking again with another target while the
// answer is empty, Qt once with each of its two targets, stamped with the
// latest event it has seen. The user's clipboard is a text-only one
// (UTF8_STRING, STRING, TEXT, as xclip and terminals copy) or a Qt
// program's of several formats; it must come back once every chord ended,
// read back target by target. The microphone runs on the desktop's clock,
// and hears the program's own sounds and spoken lines through speakers (their
// echo at most half as loud as the sound and up to a quarter second late, as
// an output's buffers play it, its power adding to the voice's; the user
// louder than half of all that plays)
// or not at all (a headset). The engine hears in each recording the lines
// whose audio it holds: a line said over our sound, no louder than it at
// the microphone, is not cut on its own but heard with the next one in the
// same recording, or, said wholly over the sound, may go unheard. A run
// that breaks the rule prints its seed and what happened; keep it in
// kKeptSeeds.
//
// Also: a program that takes a paste chord and never asks for it; the user
// pressing Ctrl+V themselves (after a card asks them to, or any time), which
// gets what the clipboard holds for anyone on its first ask (words of a
// chord owed, taken for that chord's paste, go in at the cursor); the owner of
// the user's copy too slow to hand over its picture, or exiting; and the
// accessibility bus holding a program that let a question pass as hung for
// a while. A program that answers again gets its next line typed; a card
// naming words the user copied over goes on naming the program that may
// paste that copy when it wakes; the clipboard holds every line a card
// names; a copy that comes back without a format says so.
#include "session/AppHarness.h"

#include "audio/SessionLog.h"
#include "commands/Router.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/NoticeCard.h"
#include "session/SessionTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>

#include <gtest/gtest.h>

#include <deque>
#include <random>

using platform::FakeKeys;
using session_tests::AppHarness;

namespace {

// Seeds that once broke the rule.
const quint32 kKeptSeeds[] = {103147, 103472, 104481, 200242, 4002528, 2000112, 2000114, 4000421,
                               5001741, 5002580, 5002902, 1647,
                               // A paste after an ended chord, a program that answers again, a
                               // line that joins a card, a card that names who may paste.
                               97, 305, 487, 556, 8, 2,
                               // The user's paste keys as lines are about to be typed; a card
                               // shown again once words were taken off it.
                               20020000, 20049286, 20035762,
                               // A program woken with chords queued, asking for each with one late
                               // time; the user's paste elsewhere long before that.
                               212, 1358, 878,
                               // Takes in quick succession while a card is up; a program woken
                               // with an ended chord, its words taken back, and a later one queued.
                               80040067, 90034908,
                               // The user's Ctrl+V queued among chords in a stopped Qt program, and
                               // pressed before a chord the program stops at.
                               389, 807, 957,
                               // A line said partly over our sound, heard only with the next.
                               96013289,
                               // A program that pasted the user's copy for a chord they copied
                               // over, then stopped at its next chord with their Ctrl+V queued.
                               98002400,
                               // A take said as the session stops, the card's spoken line over
                               // all but its first moment, the user no louder than half of it.
                               99002183,
                               // A stopped program woken while another owes a chord pastes for the
                               // user's press queued in it: no paste of that chord's words.
                               101018027,
                               // A Qt program woken with the user's Ctrl+V queued ahead of a chord
                               // that ended, its words handed back on the clipboard; one woken with
                               // it behind a chord, after it pasted an earlier chord from the copy;
                               // one whose paste for the user's press was taken for a chord owed.
                               102007633, 107036146, 108022229};

// Seeds that once broke the rule as a session ended: a take typed into a
// window it was not said in, a line said over the program's sound, or
// before its late echo, never transcribed; a line that goes on over a
// sound, cut short; a take in the window the end brought forward, said once
// the user went back to theirs after it came and then to it; a take said
// over two spoken lines' echo, which once cancelled the voice in the model.
const quint32 kKeptAtTheSessionsEnd[] = {10001222, 10004099, 10004390, 10014500, 10024220, 10040346, 10049639,
                                         80004170, 80012233, 80021561, 80036191, 80042889, 101047331, 110023930};

// How a program asks for text (the list of targets aside), as recorded:
// GTK asks for its text view's own format first, then again with the next
// target while the answer is empty; Qt asks text/plain, then UTF8_STRING,
// and given nothing, nothing more.
const QStringList kGtkAsks = testing_support::recordedAsks(QStringLiteral("mousepad"));
const QStringList kQtAsks = testing_support::recordedAsks(QStringLiteral("qt-lineedit"));

// A copy as a text-only owner makes it, or as a Qt program does.
platform::ClipboardContents copyOf(const QString& text, bool textOnly)
{
    if (textOnly)
        return {{QStringLiteral("UTF8_STRING"), text.toUtf8()},
                {QStringLiteral("STRING"), text.toLatin1()},
                {QStringLiteral("TEXT"), text.toUtf8()}};
    return {{QStringLiteral("image/png"), QByteArray("\x89PNG", 4)}, {QStringLiteral("text/plain"), text.toUtf8()}};
}

struct Program {
    qint64 pid = 0;
    QString name;
    QString id;
    quint64 window = 0;
    bool onBus = true;
    bool terminal = false;
    std::shared_ptr<platform::FakeElement> field;
    bool stopped = false;
    bool stopAtChord = false;
    bool dropsChord = false; // takes the next chord and never asks for its paste
    bool dropped = false; // it did so once
    double wokeAt = -1e9;
    bool alive = true;
    QStringList asks = kGtkAsks;
    double lag = 0; // how long after they come it takes keys
    struct Queued {
        FakeKeys::Press press;
        double at = 0;
        bool dropped = false; // taken, never asked for
        bool users = false; // the user's own press
    };
    std::deque<Queued> queue;
    // GTK's pastes still asking: the next ask comes once the answer to the
    // last one arrived, after the keys already queued were taken, with the
    // latest time the program used for the clipboard (a later paste's key
    // event may have raised it), from a window of its own while another
    // ask is out.
    struct Asking {
        quint32 time = 0;
        int next = 0;
        quint64 requestor = 0;
        bool users = false; // a paste the user made
    };
    std::vector<Asking> asking;
    quint32 clipboardTime = 0;
    // Qt asks with the latest event time it has seen: once woken, that of
    // the events that came while it was stopped, whatever press it handles.
    quint32 latestEvent = 0;
    quint64 windows = 0;
    double lastChord = -100; // when the last paste chord went to it
    // A chord's paste went to the owner of the user's copy (we never saw it),
    // and no chord's paste got words of ours since.
    bool pastedAChordElsewhere = false;
    QString document() const { return field->value.value_or(QString()); }
};

struct Line {
    QString text;
    qint64 target = 0; // the program whose field it was said into
    bool scratched = false; // the target of a "scratch that" said after it
    double from = 0; // when it was said (the desktop's seconds since 1970)
};

const char* kUsers = "ORIGINAL of the user";

class DeliveryModel {
public:
    explicit DeliveryModel(quint32 seed) : seed_(seed), rng_(seed)
    {
        h.app->setBirdShown(false); // its frames would only cost time here
        hearOwnSounds();
        userCopies(QString::fromLatin1(kUsers));
        h.desk.clipboard.wrote = [this](const platform::ClipboardContents&) {
            if (copying_)
                return;
            for (Program* p : alive())
                if (Paste::owedBy(p->pid))
                    fail(QStringLiteral("the user's contents came back while a chord into %1 was owed").arg(p->name));
        };
        const Program all[] = {
            {101, "Mousepad", "org.xfce.mousepad", 11, true, false},
            {102, "Chat", "org.example.chat", 12, true, false},
            {103, "Terminal", "org.gnome.Terminal", 13, true, true},
            {104, "XTerm", "xterm", 14, false, true},
            {105, "Notepad", "org.example.notepad", 15, false, false},
        };
        for (const Program& p : all)
            if (programs_.size() < 2 || chance(0.6))
                programs_.push_back(p);
        for (Program& p : programs_) {
            p.asks = p.name == QLatin1String("Chat") || p.name == QLatin1String("Notepad") ? kQtAsks : kGtkAsks;
            p.lag = chance(0.5) ? 0 : 0.1 * (1 + pick(15));
        }
        h.desk.workspace.apps.clear();
        for (Program& p : programs_) {
            p.field = std::make_shared<platform::FakeElement>();
            p.field->pidValue = p.pid;
            p.field->roleName = p.terminal ? QStringLiteral("terminal") : QStringLiteral("text");
            p.field->value = QString();
            p.field->selected = platform::TextSpan{0, 0};
            h.desk.workspace.apps << platform::RunningApp{p.pid, p.name, p.id, p.window};
        }
        // What the router hands on, for the story of a failed run.
        auto deliver = h.app->router().deliver;
        h.app->router().deliver = [this, deliver](const QList<VoiceCommands::Item>& items) {
            QStringList parts;
            for (const auto& item : items)
                parts << (item.kind == VoiceCommands::Item::Kind::text ? item.text : item.command.describe());
            note("typing into " + frontName() + ": " + parts.join(" | "));
            return deliver(items);
        };
        h.desk.keys.sent = [this](const FakeKeys::Press& press) {
            if (press.keysym == XK_v) {
                note(QStringLiteral("chord to %1 with \"%2\" on the clipboard").arg(frontName(), h.desk.clipboard.text()));
                lastChord_ = h.clock.uptime();
            }
            if (Program* p = program(h.desk.workspace.front)) {
                if (press.keysym == XK_v)
                    p->lastChord = h.clock.uptime();
                p->queue.push_back({press, h.clock.uptime()});
                chordSent(*p);
                if (p->stopAtChord && press.keysym == XK_v) {
                    p->stopAtChord = false;
                    stop(*p, true);
                    note(p->name + " stops at the chord");
                }
            }
        };
        h.hearIn = [this](const QString& wav) {
            const QString heard = wordsIn(wav);
            note(QStringLiteral("transcribed: \"%1\"").arg(heard));
            return heard;
        };
        h.desk.workspace.activated = [this](qint64 pid) {
            if (Program* p = program(pid))
                focus(*p, false);
        };
        focus(programs_.front(), false);
        usersFront_ = programs_.front().pid;
    }

    ~DeliveryModel()
    {
        h.mic->hears = nullptr;
        h.mic->onCall = nullptr;
        h.desk.clipboard.wrote = nullptr;
        h.desk.keys.sent = nullptr;
        h.desk.workspace.activated = nullptr;
        if (NoticeCard* card = NoticeCard::current())
            card->dismiss(false);
    }

    // The failures of the run, or nothing when the rule held.
    QString run()
    {
        const int events = 4 + int(rng_() % 12);
        for (int i = 0; i < events && failures_.isEmpty(); ++i)
            step();
        finish();
        check();
        if (failures_.isEmpty())
            return {};
        if (qEnvironmentVariableIsSet("PELLIX_MODEL_ONLY"))
            log_ << h.diagnostics() << QString::fromUtf8(testing_support::readFile(SessionLog::path()));
        return QStringLiteral("seed %1\n%2\nwhat happened:\n  %3\n").arg(seed_).arg(failures_.join('\n'), log_.join("\n  "));
    }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int pick(int n) { return int(rng_() % unsigned(n)); }
    void note(const QString& what) { log_ << QStringLiteral("%1 s: %2").arg(h.clock.uptime(), 0, 'f', 2).arg(what); }

    QString frontName()
    {
        Program* p = program(h.desk.workspace.front);
        return p ? p->name : QStringLiteral("nothing");
    }

    Program* program(qint64 pid)
    {
        for (Program& p : programs_)
            if (p.pid == pid && p.alive)
                return &p;
        return nullptr;
    }
    std::vector<Program*> alive()
    {
        std::vector<Program*> out;
        for (Program& p : programs_)
            if (p.alive)
                out.push_back(&p);
        return out;
    }

    void focus(Program& p, bool byTheUser)
    {
        if (byTheUser)
            usersFront_ = p.pid;
        h.desk.workspace.front = p.pid;
        h.desk.accessibility.focus = p.onBus ? p.field : nullptr;
        h.desk.accessibility.onTheBus = false;
        if (byTheUser) {
            h.activeAppWatch->activate();
            note("focus to " + p.name);
        }
    }

    void stop(Program& p, bool stopped)
    {
        if (p.stopped && !stopped) {
            p.wokeAt = h.clock.uptime();
            if (p.asks == kQtAsks)
                p.latestEvent = ++h.desk.serverTime;
        }
        p.stopped = stopped;
        p.field->answersEdits = !stopped;
        if (stopped && p.onBus)
            h.desk.accessibility.silent << p.pid;
        else
            h.desk.accessibility.silent.remove(p.pid);
    }

    // The user copies something: as text only, or in several formats.
    void userCopies(const QString& text)
    {
        copying_ = true;
        h.desk.clipboard.userCopies(copyOf(text, chance(0.5)));
        copying_ = false;
        users_ = h.desk.clipboard.data;
        ownerOfTheCopy();
    }

    // Each running program takes the keys sent to it, in order, once its lag passed.
    bool takeKeys()
    {
        bool any = false;
        for (Program& p : programs_) {
            while (p.alive && !p.stopped && !p.queue.empty()
                   && h.clock.uptime() - p.queue.front().at >= p.lag - 1e-9) {
                const Program::Queued queued = p.queue.front();
                p.queue.pop_front();
                any = true;
                take(p, queued);
                h.clock.runPending();
            }
            if (p.alive && !p.stopped && !p.asking.empty()) {
                any = true;
                askAgain(p);
                h.clock.runPending();
            }
        }
        return any;
    }

    void type(Program& p, const FakeKeys::Press& press)
    {
        auto& field = *p.field;
        const auto at = field.selected.value_or(platform::TextSpan{});
        QString& value = *field.value;
        const bool control = press.modifiers & platform::ModControl;
        const bool shift = press.modifiers & platform::ModShift;
        if (press.keysym == XK_v && control) {
            // A terminal takes Ctrl+Shift+V; Ctrl+V there is a control byte.
            if (p.terminal != shift) {
                value.insert(at.location, QStringLiteral("^V"));
                field.selected = platform::TextSpan{at.location + 2, 0};
                return;
            }
            const bool busy = std::any_of(p.asking.begin(), p.asking.end(),
                                          [&](const Program::Asking& a) { return a.requestor == p.window; });
            const quint32 time = qint32(p.latestEvent - press.time) > 0 ? p.latestEvent : press.time;
            Program::Asking asking{time, 0, busy ? p.window * 1000 + ++p.windows : p.window};
            ask(p, asking);
            return;
        }
        if (press.keysym == XK_BackSpace && at.location > 0) {
            int from = at.location - 1;
            if (control) {
                while (from > 0 && value[from].isSpace())
                    --from;
                while (from > 0 && !value[from - 1].isSpace())
                    --from;
            }
            value.remove(from, at.location - from);
            field.selected = platform::TextSpan{from, 0};
        }
    }

    double epoch() const { return double(h.clock.now().toMSecsSinceEpoch()) / 1000.0; }

    // Every sound and spoken line the program has plays for as long as its
    // recording; the microphone's buffers carry the desktop's time, and,
    // through speakers, the echo of what played within them.
    void hearOwnSounds()
    {
        // A generator of its own, so a kept seed's desktop stays as it was.
        std::mt19937 rng(seed_ ^ 0x5e0f5u);
        std::uniform_real_distribution<double> unit(0, 1);
        speakers_ = unit(rng) < 0.5;
        gain_ = float(0.1 + 0.4 * unit(rng));
        for (const QString& folder : {QStringLiteral("/sounds"), QStringLiteral("/voice")}) {
            QDirIterator files(Paths::resources() + folder, {QStringLiteral("*.wav")}, QDir::Files,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                const auto wav = platform::FakeAudioInput::readWav(path);
                if (!wav || wav->format.sampleRate <= 0 || wav->format.channels < 1)
                    continue;
                const double seconds = double(wav->samples.size()) / wav->format.channels / wav->format.sampleRate;
                // The user (0.1) stays louder than half of two sounds at once.
                const float loudness = float(0.05 + 0.045 * unit(rng));
                h.sounds.add(path, seconds, loudness);
                lengths_.insert(path, {seconds, loudness});
            }
        }
        late_ = 0.25 * unit(rng);
        h.mic->onCall = [this] { h.mic->setClockOrigin(epoch()); };
        h.mic->hears = [this](float* samples, std::size_t frames, double at) {
            followSounds();
            const double from = at - double(frames) / 16000.0;
            // Each sample hears what played a moment before it (the echo's
            // delay): a sound cut off by the next one is not heard after it.
            // The echo and the user's voice have nothing to do with each
            // other: their powers add, and neither ever cancels the other.
            for (std::size_t i = 0; speakers_ && i < frames; ++i) {
                const double t = from - late_ + double(i) / 16000.0;
                float echo = 0;
                for (const Playing& p : playing_)
                    if (p.from <= t && p.to > t)
                        echo += gain_ * p.loudness;
                if (echo == 0)
                    continue;
                const float voice = samples[i];
                samples[i] = voice == 0 ? (i % 2 ? -echo : echo) : std::copysign(std::sqrt(voice * voice + echo * echo), voice);
            }
            captured(samples, frames, from, at);
        };
    }

    // What the microphone heard, buffer by buffer: where the recorder put
    // it, how loud it was, and how loud what played meanwhile (the sounds
    // themselves, heard or not).
    struct Captured {
        double from = 0;
        double to = 0;
        QString file;
        float level = 0;
        float ours = 0;
    };
    void captured(const float* samples, std::size_t frames, double from, double to)
    {
        double sum = 0;
        for (std::size_t i = 0; i < frames; ++i)
            sum += double(samples[i]) * samples[i];
        float ours = 0;
        const double late = speakers_ ? late_ : 0;
        for (double t = from; t < to; t += 0.01) {
            float atOnce = 0;
            for (const Playing& p : played_)
                if (p.from <= t && p.to + late > t)
                    atOnce += p.loudness;
            ours = std::max(ours, atOnce);
        }
        captured_.push_back({from, to, h.app->recorder.recordingFile().value_or(QString()),
                             float(std::sqrt(sum / double(std::max<std::size_t>(frames, 1)))), ours});
    }

    // What the engine hears in a recording: every line said whose audio
    // is mostly in it, in the order said (one segment may hold two, when
    // the first was said over our sound and not cut on its own).
    QString wordsIn(const QString& wav) const
    {
        QStringList heard;
        for (const Spoken& line : spoken_) {
            const double middle = line.from + 0.5;
            if (std::any_of(captured_.begin(), captured_.end(), [&](const Captured& c) {
                    return c.file == wav && c.from <= middle && middle < c.to;
                }))
                heard << line.text;
        }
        return heard.join(QLatin1Char(' '));
    }

    // A line said wholly over our sound, no louder at the microphone than
    // what played: it counts as that sound, and may go unheard. A buffer
    // holding less than half the user's voice (0.1) holds only the edge of
    // a line, a few milliseconds of it, not words.
    bool overOurSound(const Line& line) const
    {
        bool any = false;
        for (const Captured& c : captured_) {
            const double middle = (c.from + c.to) / 2;
            if (middle < line.from || middle >= line.from + 1.0 || c.level < 0.05f)
                continue;
            any = true;
            if (c.ours <= 0 || c.level > c.ours)
                return false;
        }
        return any;
    }

    // What the player did since the last look, at the clock's time.
    void followSounds()
    {
        const double now = epoch();
        const QStringList& log = h.sounds.log();
        for (; soundsSeen_ < log.size(); ++soundsSeen_) {
            const QString& entry = log[soundsSeen_];
            const QString path = entry.mid(entry.indexOf(QLatin1Char(' ')) + 1);
            if (entry.startsWith(QLatin1String("play "))) {
                const auto [seconds, loudness] = lengths_.value(path);
                playing_.push_back({now, now + seconds, loudness});
                played_.push_back(playing_.back());
                if (path.contains(QLatin1String("/voice/")))
                    note(QStringLiteral("a spoken line plays (%1 s)").arg(seconds, 0, 'f', 1));
            } else if (entry.startsWith(QLatin1String("stop "))) {
                const double seconds = lengths_.value(path).first;
                for (auto it = playing_.rbegin(); it != playing_.rend(); ++it)
                    if (it->to > now && std::abs(it->to - it->from - seconds) < 1e-6) {
                        for (Playing& q : played_)
                            if (q.from == it->from && q.to == it->to) {
                                q.to = now;
                                break;
                            }
                        it->to = now;
                        break;
                    }
            }
        }
        std::erase_if(playing_, [&](const Playing& p) { return p.to < now - 10; });
    }

    // The microphone hears `seconds` of the user (amplitude 0.1) or of
    // quiet while the desktop's clock runs, a buffer at a time.
    void feed(double seconds, float amplitude)
    {
        constexpr double kStep = 4096.0 / 16000.0;
        for (double fed = 0; fed < seconds - 1e-9; fed += kStep) {
            const double part = std::min(kStep, seconds - fed);
            followSounds();
            if (h.micRuns()) {
                h.mic->append(session_tests::square(amplitude, part));
                h.mic->pump();
            }
            h.clock.advance(part);
            // The server's clock counts milliseconds as the desktop's runs.
            const quint32 now = 1000 + quint32(h.clock.uptime() * 1000);
            if (qint32(now - h.desk.serverTime) > 0)
                h.desk.serverTime = now;
            settle();
        }
    }

    // One ask of a paste; true once it ended (text came, or no target is
    // left), with the text put in at the cursor.
    bool askOnce(Program& p, Program::Asking& asking)
    {
        if (asking.users)
            return usersAsk(p, asking);
        // GTK's time for the clipboard never goes back.
        const quint32 time = qint32(asking.time - p.clipboardTime) >= 0 ? asking.time : p.clipboardTime;
        p.clipboardTime = asking.time = time;
        const QString target = p.asks[asking.next++];
        const bool ours = h.desk.clipboard.ours;
        const QByteArray bytes = h.desk.clipboard.ask(p.window, time, target, asking.requestor).value_or(QByteArray());
        const QString text = target == QLatin1String("STRING") ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
        if (text.isEmpty() && asking.next < p.asks.size())
            return false;
        note(QStringLiteral("%1 pastes \"%2\"").arg(p.name, text));
        if (text.contains(QLatin1String(kUsers)) || text.contains(QLatin1String("USER COPY"))) {
            if (ours)
                failures_ << QStringLiteral("%1 was given the user's own copy by us: \"%2\"").arg(p.name, text);
            else
                usersPasted_ << text; // asked the user's program: nothing of ours could stop it
        }
        if (!ours)
            p.pastedAChordElsewhere = true;
        else if (!text.isEmpty())
            p.pastedAChordElsewhere = false;
        insert(p, text);
        return true;
    }

    // A paste's text goes in at the program's cursor.
    static void insert(Program& p, const QString& text)
    {
        auto& field = *p.field;
        const auto at = field.selected.value_or(platform::TextSpan{});
        field.value->replace(at.location, at.length, text);
        field.selected = platform::TextSpan{int(at.location + text.size()), 0};
    }

    // The answers to the asks still out arrive: each paste asks again.
    void askAgain(Program& p)
    {
        while (!p.asking.empty()) {
            auto asking = std::move(p.asking);
            p.asking.clear();
            for (Program::Asking& a : asking)
                if (!askOnce(p, a))
                    p.asking.push_back(a);
        }
    }

    // Runs the program's work, with every running program taking its keys.
    void settle()
    {
        for (int round = 0; round < 50; ++round) {
            h.clock.runPending();
            if (!takeKeys())
                break;
        }
        look();
    }

    // Time passes, in small steps so that running programs take their keys
    // about when they come.
    void wait(double seconds) { feed(seconds, 0.0f); }

    // What the hand-back names now.
    void look()
    {
        if (!h.app)
            return;
        const QString card = NoticeCard::current() && NoticeCard::current()->view()
                                 ? NoticeCard::current()->view()->accessibleName()
                                 : QString();
        if (card != lastCard_)
            note(card.isEmpty() ? QStringLiteral("no card") : QStringLiteral("card: ") + card);
        lookAtCard(card, card != lastCard_);
        lastCard_ = card;
        const QString back = h.app->handBacks().words();
        if (back != lastBack_)
            note(QStringLiteral("handed back: \"%1\"").arg(back));
        lastBack_ = back;
        for (const Line& line : said_)
            if (back.contains(line.text))
                handedBack_ << line.text;
    }

    bool sessionOn() const { return !h.app->session.isOff(); }

    // While the program has another window in front for a moment (typing a
    // session's words there), the user waits up to that long for theirs to
    // come back.
    void waitForTheirWindow(double seconds)
    {
        for (double waited = 0; waited < seconds && h.desk.workspace.front != usersFront_ && program(usersFront_);
             waited += 0.25)
            wait(0.25);
    }

    void say(const QString& text, bool command)
    {
        // A session's line is said into the window in front: the user waits
        // for theirs to come back first.
        if (sessionOn() || h.app->recorder.isRecording())
            waitForTheirWindow(3);
        if (!sessionOn() && !h.app->recorder.isRecording()) {
            if (chance(0.7)) {
                waitForTheirWindow(3);
                h.app->startSession();
                sessionTarget_.reset();
                note("session starts");
            } else {
                // A single take of its own, said in the window the user is
                // in, whatever the program put in front meanwhile: they start
                // at once or after a while, or click back into theirs first.
                waitForTheirWindow(user(0.5) ? 0 : 0.25 * std::uniform_int_distribution<int>(0, 12)(user_));
                if (Program* theirs = program(usersFront_); theirs && h.desk.workspace.front != theirs->pid && user(0.3))
                    focus(*theirs, true);
                Program* in = program(usersFront_);
                if (!in)
                    in = program(h.desk.workspace.front);
                h.app->toggle();
                spoken_.push_back({text, epoch()});
                note(QStringLiteral("take in %1 (%2 in front): \"%3\"").arg(in ? in->name : "nothing", frontName(), text));
                feed(1.0, 0.1f);
                if (!command)
                    said_ << Line{text, in ? in->pid : 0, false, spoken_.back().from};
                else
                    scratch();
                h.app->toggle();
                settle();
                return;
            }
        }
        if (!sessionOn())
            return;
        Program* front = program(h.desk.workspace.front);
        // The session holds the first text box its words reach, commands too.
        if (!sessionTarget_ && front)
            sessionTarget_ = front->pid;
        spoken_.push_back({text, epoch()});
        note(QStringLiteral("said in %1: \"%2\"").arg(front ? front->name : "nothing", text));
        if (!command)
            said_ << Line{text, sessionTarget_.value_or(front ? front->pid : 0), false, spoken_.back().from};
        else
            scratch();
        feed(1.0, 0.1f);
        feed(2.0, 0.0f); // a pause the microphone's buffers surely cut at
    }

    // "Scratch that" means the last line said that was not taken back yet.
    void scratch()
    {
        for (auto it = said_.rbegin(); it != said_.rend(); ++it)
            if (!it->scratched) {
                it->scratched = true;
                return;
            }
    }

    void step()
    {
        meanwhile();
        const int what = pick(100);
        auto programs = alive();
        Program& someone = *programs[std::size_t(pick(int(programs.size())))];
        if (what < 30) {
            say(QStringLiteral("Line %1 of %2.").arg(++lines_).arg(seed_), false);
        } else if (what < 38) {
            say(QStringLiteral("Pellix, scratch that."), true);
        } else if (what < 46) {
            if (Program* front = program(h.desk.workspace.front); front && !front->stopped) {
                front->stopAtChord = true;
                note(front->name + " will stop at its next chord");
            }
        } else if (what < 52) {
            stop(someone, true);
            note(someone.name + " stops");
        } else if (what < 60) {
            for (Program* p : programs)
                if (p->stopped) {
                    stop(*p, false);
                    note(p->name + " wakes");
                    break;
                }
            settle();
        } else if (what < 70) {
            // A click into the window the program put in front changes
            // nothing anyone could see: such a click is left out.
            if (someone.pid != h.desk.workspace.front || someone.pid == usersFront_)
                focus(someone, true);
            settle();
        } else if (what < 74) {
            userCopies(QStringLiteral("USER COPY %1").arg(++copies_));
            note("the user copies");
        } else if (what < 77 && programs.size() > 1) {
            someone.alive = false;
            someone.queue.clear();
            h.desk.workspace.apps.removeIf([&](const platform::RunningApp& a) { return a.pid == someone.pid; });
            note(someone.name + " ends");
            if (h.desk.workspace.front == someone.pid)
                focus(*alive().front(), true);
        } else if (what < 82) {
            closeCard();
        } else if (what < 86) {
            if (sessionOn()) {
                h.app->stopSession();
                note("session stops");
                settle();
            }
        } else {
            const double seconds = chance(0.5) ? 0.05 + pick(30) * 0.05 : 1.0 + pick(140) * 0.1;
            note(QStringLiteral("%1 s pass").arg(seconds));
            wait(seconds);
        }
    }

    void closeCard()
    {
        NoticeCard* card = NoticeCard::current();
        if (!card || !card->view())
            return;
        note("the user closes the card");
        card->view()->closeMark()->click();
        settle();
    }

    void finish()
    {
        note("the end");
        if (h.app->recorder.isRecording() && !sessionOn())
            h.app->toggle();
        if (sessionOn())
            h.app->stopSession();
        // Programs that stay stopped past every bound, then wake.
        wait(Paste::kOwedBound + 1);
        for (Program& p : programs_)
            if (p.stopped)
                stop(p, false);
        wait(Router::kRunnerBound + Paste::kOwedBound);
        closeCard();
        wait(Paste::kRestoreDelay + 1);
        look();
    }

    void fail(const QString& what) { failures_ << what; }

    void check()
    {
        QStringList history;
        for (const History::Entry& e : h.history())
            history << e.text;
        for (const Line& line : said_) {
            int inTarget = 0;
            int elsewhere = 0;
            for (const Program& p : programs_) {
                const int n = int(p.document().count(line.text));
                (p.pid == line.target ? inTarget : elsewhere) += n;
            }
            const bool back = handedBack_.contains(line.text);
            // A segment that holds two lines is one entry.
            const bool kept = std::any_of(history.begin(), history.end(),
                                          [&](const QString& entry) { return entry.contains(line.text); });
            if (inTarget == 0 && elsewhere == 0 && !back && !kept && overOurSound(line)) {
                log_ << QStringLiteral("\"%1\" was said over our sound, no louder than it: not heard").arg(line.text);
                continue;
            }
            const QString what = QStringLiteral("\"%1\" (typed %2 time(s) where said, %3 elsewhere, %4)")
                                     .arg(line.text)
                                     .arg(inTarget)
                                     .arg(elsewhere)
                                     .arg(back ? "handed back" : "not handed back");
            if (!kept)
                fail(what + ": not in History");
            if (elsewhere > 0 || inTarget > 1)
                fail(what + ": typed where it was not said, or twice");
            else if (inTarget == 1 && back)
                fail(what + ": typed and handed back");
            else if (inTarget == 0 && !back && !line.scratched)
                fail(what + ": lost");
        }
        for (const Program& p : programs_)
            for (const QString& piece : {QStringLiteral("^V")})
                if (p.document().contains(piece))
                    fail(p.name + " got a paste chord it does not paste with");
        // Read back as any program reads it, target by target.
        const platform::ClipboardContents users = cameBack();
        for (const auto& [type, bytes] : users)
            if (h.desk.clipboard.ask(0, 0, type) != bytes)
                fail(QStringLiteral("the clipboard gives \"%1\" for %2, not the user's own")
                         .arg(QString::fromUtf8(h.desk.clipboard.ask(0, 0, type).value_or("(nothing)")), type));
        if (h.desk.clipboard.data != users)
            fail(QStringLiteral("the clipboard holds \"%1\", not the user's own").arg(h.desk.clipboard.text()));
        if (const int open = h.app->commands().openLines())
            fail(QStringLiteral("%1 line(s) still without an ending").arg(open));
        for (const Program& p : programs_)
            log_ << QStringLiteral("%1 holds \"%2\"").arg(p.name, p.document());
    }

    // ---- Chords never asked for, the user's own paste, slow and exiting
    // owners, the accessibility bus's hold, what cards say ----------------

    bool mine(double p) { return std::uniform_real_distribution<double>(0, 1)(mine_) < p; }

    void meanwhile()
    {
        if ((std::exchange(prompted_, false) && mine(0.7)) || mine(0.05))
            if (Program* p = program(h.desk.workspace.front))
                usersPaste(*p);
        if (Program* front = program(h.desk.workspace.front); front && mine(0.06)) {
            front->dropsChord = true;
            note(front->name + " will drop its next chord");
        }
        if (mine(0.03) && !h.desk.clipboard.ours) {
            // The program the user copied from exits: nothing is on the clipboard now.
            h.desk.clipboard.data.clear();
            h.desk.clipboard.slow.clear();
            ++h.desk.clipboard.count;
            users_.clear();
            note("the program the user copied from exits");
        }
    }

    void chordSent(Program& p)
    {
        const FakeKeys::Press& press = p.queue.back().press;
        if (p.dropsChord && press.keysym == XK_v) {
            p.dropsChord = false;
            p.dropped = true;
            p.queue.back().dropped = true;
            note(p.name + " takes the chord and never asks for its paste");
        }
    }

    void take(Program& p, const Program::Queued& queued)
    {
        if (queued.dropped)
            return;
        if (!queued.users) {
            type(p, queued.press);
            return;
        }
        const bool busy = std::any_of(p.asking.begin(), p.asking.end(),
                                      [&](const Program::Asking& a) { return a.requestor == p.window; });
        const quint32 time = qint32(p.latestEvent - queued.press.time) > 0 ? p.latestEvent : queued.press.time;
        Program::Asking asking{time, 0, busy ? p.window * 1000 + ++p.windows : p.window, true};
        ask(p, asking);
    }

    // A paste's asks: GTK goes on with the next keys while an answer is on
    // its way; Qt waits for each answer, and asks for its next target at once.
    void ask(Program& p, Program::Asking& asking)
    {
        if (p.asks == kQtAsks)
            while (!askOnce(p, asking)) {
            }
        else if (!askOnce(p, asking))
            p.asking.push_back(asking);
    }

    // The user presses the paste keys in the program in front, once every
    // line said has found its end and no chord of ours is owed (the
    // clipboard would show its words meanwhile), and it takes them at once
    // (queued behind keys it has not taken, the press could come after a
    // chord sent later). Now and then also into a Qt program that is
    // stopped or slow, behind a chord of ours it owes: it pastes for them
    // all, in order, once it gets to them.
    void usersPaste(Program& p)
    {
        bool owed = Paste::awaitingTarget() || h.app->commands().openLines() > 0;
        for (const Program& q : programs_)
            owed = owed || Paste::owedBy(q.pid);
        const bool atOnce = p.lag == 0 && !p.stopped && p.queue.empty() && p.asking.empty();
        if (p.terminal && !p.onBus)
            return; // xterm: they would paste the primary selection
        if (owed || !atOnce) {
            // Behind a chord of ours it has not got to (one before every
            // chord cannot be told from a paste the user's copy answered,
            // nor, in a program that dropped a chord, from that chord's paste).
            const bool behindOurs = std::any_of(p.queue.begin(), p.queue.end(), [](const Program::Queued& q) {
                return !q.users && q.press.keysym == XK_v;
            }) && !p.dropped;
            const bool queued = p.asks == kQtAsks && behindOurs
                                && std::uniform_real_distribution<double>(0, 1)(queued_) < 0.5;
            if (!queued)
                return;
        }
        const unsigned modifiers = platform::ModControl | (p.terminal ? platform::ModShift : 0u);
        p.queue.push_back({FakeKeys::Press{XK_v, modifiers, h.desk.clipboard.userPressesPaste(p.window)},
                           h.clock.uptime(), false, true});
        note("the user presses the paste keys in " + p.name + (atOnce ? "" : ", which has not got to its keys"));
        settle();
    }

    // One ask of the user's paste: it gets what the clipboard gives any
    // program, never an answer kept for a chord of ours; or nothing, while
    // words of ours are there for the program: owed to it, or just pasted
    // into it (in the pause before the user's clipboard comes back); or
    // nothing in a program that pasted a chord of ours from the user's copy
    // (it asked us nothing: its later pastes cannot be told from that
    // chord's).
    bool usersAsk(Program& p, Program::Asking& asking)
    {
        const quint32 time = qint32(asking.time - p.clipboardTime) >= 0 ? asking.time : p.clipboardTime;
        p.clipboardTime = asking.time = time;
        const QString target = p.asks[asking.next++];
        const QByteArray anyone = h.desk.clipboard.given(target).value_or(QByteArray());
        const bool owed = Paste::owedBy(p.pid);
        const QByteArray got = h.desk.clipboard.ask(p.window, time, target, asking.requestor).value_or(QByteArray());
        const bool oursThere = h.desk.clipboard.ours
                               && (Paste::owedBy(p.pid) || h.clock.uptime() - p.lastChord < Paste::kRestoreDelay + 0.05
                                   || p.pastedAChordElsewhere);
        if (got != anyone && !(got.isEmpty() && oursThere))
            fail(QStringLiteral("the user's paste in %1 got \"%2\" for %3, where the clipboard holds \"%4\"")
                     .arg(p.name, QString::fromUtf8(got), target, QString::fromUtf8(anyone)));
        if (got.isEmpty() && asking.next < p.asks.size())
            return false;
        note(QStringLiteral("the user's paste in %1 gets \"%2\"").arg(p.name, QString::fromUtf8(got)));
        // Words of ours while a chord is owed to the program: this paste was
        // taken for that chord's (a program woken with presses queued asks
        // for each with one time), and they go in at the cursor, where that
        // chord's would have.
        if (owed && !got.isEmpty() && h.desk.clipboard.ours)
            insert(p, QString::fromUtf8(got));
        return true;
    }

    // The program the user copied from may be too slow to hand its picture over.
    void ownerOfTheCopy()
    {
        const auto& data = h.desk.clipboard.data;
        slowCopy_ = std::any_of(data.begin(), data.end(), [](const auto& f) { return f.first == QLatin1String("image/png"); })
                    && mine(0.3);
        if (slowCopy_) {
            h.desk.clipboard.slow = {QStringLiteral("image/png")};
            note("the program the user copied from is slow to hand over its picture");
        }
        toldPartlyBack_ = false;
    }

    // What must be on the clipboard at the end: the user's copy, without
    // the picture its owner was too slow with once a card said so; what an
    // exited owner left is nothing of the user's.
    platform::ClipboardContents cameBack()
    {
        const platform::ClipboardContents& now = h.desk.clipboard.data;
        if (users_.isEmpty()) {
            const QString text = h.desk.clipboard.text();
            return text.contains(QLatin1String(kUsers)) || text.contains(QLatin1String("USER COPY")) ? users_ : now;
        }
        platform::ClipboardContents served = users_;
        served.removeIf([](const auto& item) { return item.first == QLatin1String("image/png"); });
        if (!slowCopy_ || now != served)
            return users_;
        if (!toldPartlyBack_)
            fail("the user's copy came back without its picture, and no card said so");
        return served;
    }

    void lookAtCard(const QString& card, bool changed)
    {
        const double now = h.clock.uptime();
        if (changed && card.contains(QStringLiteral("press Ctrl+V")))
            prompted_ = true;
        if (card == SessionTexts::partlyBackTitle())
            toldPartlyBack_ = true;
        // A program that answers again is asked again before its line is
        // handed back: words said to be unanswered now (on a card, or on the
        // pill while a session keeps them for its end) were read while their
        // program was stopped.
        const QString pill = h.pill();
        QStringList toldNow;
        // Words taken off a card (scratch that) show it again: nothing new is said.
        const QString back = h.app->handBacks().words();
        if (changed && back != lastBack_ && !lastBack_.contains(back))
            toldNow << card;
        if (pill != lastPill_)
            toldNow << pill;
        lastPill_ = pill;
        for (const QString& told : toldNow)
            for (Program* p : alive())
                if (told.startsWith(p->name + QStringLiteral(" didn’t answer, so nothing was typed")) && !p->stopped
                    && !std::exchange(unansweredTold_, true))
                    fail(QStringLiteral("%1 answers again (woke %2 s ago), and its line was handed back as unanswered")
                             .arg(p->name)
                             .arg(now - p->wokeAt, 0, 'f', 2));
        // Once a card says a program may paste the user's copy when it
        // wakes, it says so whatever joins.
        if (h.app->handBacks().namesOnly() && !card.isEmpty()) {
            if (card.contains(QStringLiteral("may paste it when")))
                wakeNamed_ = true;
            else if (wakeNamed_ && changed)
                fail(QStringLiteral("the card no longer says who may paste the user's copy: \"%1\"").arg(card));
        } else {
            wakeNamed_ = false;
        }
        // A card whose words are on the clipboard has every line it names
        // there, once no paste of ours stands in front of them (pastes in
        // quick succession keep theirs there until the last one's pause is
        // over).
        bool owed = Paste::awaitingTarget() || now - lastChord_ < Paste::kRestoreDelay + 0.05;
        for (const Program& p : programs_)
            owed = owed || Paste::owedBy(p.pid);
        const bool shown = NoticeCard::current() && h.app->handBacks().waiting() && !h.app->handBacks().namesOnly()
                           && h.desk.clipboard.ours && !owed;
        if (shown && h.desk.clipboard.text() != h.app->handBacks().words()) {
            if (!apart_)
                apart_ = now;
            else if (now - *apart_ >= 3 && !std::exchange(apartTold_, true))
                fail(QStringLiteral("the card names \"%1\", the clipboard holds \"%2\"")
                         .arg(h.app->handBacks().words(), h.desk.clipboard.text()));
        } else {
            apart_.reset();
        }
    }

    // ---- end of those ----------------------------------------------------

    AppHarness h;
    struct Playing {
        double from = 0;
        double to = 0;
        float loudness = 0;
    };
    bool speakers_ = false;
    float gain_ = 0;
    double late_ = 0; // how long after it plays a sound's echo reaches the microphone
    QHash<QString, std::pair<double, float>> lengths_;
    std::vector<Playing> playing_;
    std::vector<Playing> played_; // all of the run's
    // Every line said, commands too, and when (a second of speech from then).
    struct Spoken {
        QString text;
        double from = 0;
    };
    std::vector<Spoken> spoken_;
    std::vector<Captured> captured_;
    qsizetype soundsSeen_ = 0;
    qint64 usersFront_ = 0;
    quint32 seed_;
    std::mt19937 rng_;
    std::vector<Program> programs_;
    QList<Line> said_;
    QSet<QString> handedBack_;
    QStringList usersPasted_;
    platform::ClipboardContents users_;
    std::optional<qint64> sessionTarget_;
    int lines_ = 0;
    int copies_ = 0;
    bool copying_ = false;
    QStringList log_;
    QStringList failures_;
    QString lastBack_;
    QString lastCard_;
    // Chords never asked for, the user's own paste, slow and exiting owners,
    // what cards say: drawn from a generator of their own, so the events a
    // seed made before they came still come in the same order.
    std::mt19937 mine_{seed_ ^ 0x70b3u};
    // When the user starts a take in their window: a generator of its own too.
    std::mt19937 user_{seed_ ^ 0x05e2u};
    bool user(double p) { return std::uniform_real_distribution<double>(0, 1)(user_) < p; }
    // The user's presses into a program that has not got to its keys.
    std::mt19937 queued_{seed_ ^ 0x9e37u};
    bool prompted_ = false;
    bool slowCopy_ = false;
    bool toldPartlyBack_ = false;
    bool wakeNamed_ = false;
    std::optional<double> apart_;
    double lastChord_ = -100; // when the last paste chord went out
    bool apartTold_ = false;
    QString lastPill_;
    bool unansweredTold_ = false;
};

int runs()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("PELLIX_MODEL_RUNS", &ok);
    return ok && n > 0 ? n : 2000;
}

} // namespace

TEST(DeliveryModel, EveryLineIsTypedOnceWhereSaidOrHandedBack)
{
    // Each run keeps its history and counters in a folder of its own, and
    // every save waits for the disk: in memory, thousands of runs take
    // seconds instead of minutes.
    const QByteArray tmp = qgetenv("TMPDIR");
    if (QDir(QStringLiteral("/dev/shm")).exists())
        qputenv("TMPDIR", "/dev/shm");
    struct Restore {
        QByteArray tmp;
        ~Restore() { tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp); }
    } restore{tmp};
    ASSERT_EQ(kGtkAsks.value(0), QStringLiteral("GTK_TEXT_BUFFER_CONTENTS")) << "the recordings are read";
    ASSERT_EQ(kQtAsks.size(), 2);
    QStringList failed;
    const quint32 base = quint32(qEnvironmentVariableIntValue("PELLIX_MODEL_SEED"));
    std::vector<quint32> seeds(std::begin(kKeptSeeds), std::end(kKeptSeeds));
    seeds.insert(seeds.end(), std::begin(kKeptAtTheSessionsEnd), std::end(kKeptAtTheSessionsEnd));
    if (const int only = qEnvironmentVariableIntValue("PELLIX_MODEL_ONLY"))
        seeds = {quint32(only)};
    else
        for (int i = 0; i < runs(); ++i)
            seeds.push_back(base + quint32(i) + 1);
    for (const quint32 seed : seeds) {
        const QString broke = DeliveryModel(seed).run();
        if (!broke.isEmpty()) {
            failed << broke;
            if (failed.size() >= 3)
                break;
        }
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.join("\n").toStdString();
}

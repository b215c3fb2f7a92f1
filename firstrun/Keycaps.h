// Keycaps: a shortcut label drawn as keyboard keys, one cap a modifier and
// one for the key. Labels written with the modifier glyphs (⌃ ⌥ ⇧ ⌘) give a
// cap per glyph and one for the rest; labels as this desktop writes them
// ("Super+E") give a cap per part between the "+" signs.
//
// Waiting: a status line of a pulsing accent dot and a short text; the dot
// keeps still when the desktop asks for less motion.
#pragma once

#include <QStringList>
#include <memory>
#include <QWidget>

namespace platform {
class Timer;
}

class Keycaps : public QWidget {
public:
    explicit Keycaps(const QString& label, QWidget* parent = nullptr);

    // The caps' texts for a label.
    static QStringList caps(const QString& label);
    // A cap's width for its text: 13 a character plus 24, at least 44.
    static int capWidth(const QString& text);

    class Cap : public QWidget {
    public:
        explicit Cap(const QString& text, QWidget* parent = nullptr);
        QString text;

    protected:
        void paintEvent(QPaintEvent*) override;
    };
};

class Waiting : public QWidget {
public:
    explicit Waiting(const QString& text, QWidget* parent = nullptr);
    ~Waiting() override;

    QWidget* dot() const { return dot_; }
    bool pulsing() const;
    // The dot's opacity at t seconds of pulsing: 1 to 0.25 over 0.7 s and back.
    static double pulse(double t);

private:
    QWidget* dot_;
    std::shared_ptr<platform::Timer> timer_;
};

// A small program with text fields for the desktop tests, driven over its
// standard input one command a line; every answer is one line on standard
// output. Texts travel percent-encoded UTF-8.
//
//   focus <field>                  -> ok
//   set <field> <text>             -> ok
//   select <field> <start> <len>   -> ok          (UTF-16 offsets)
//   get <field>                    -> <start> <len> <text>
//   copy <text>                    -> ok          (puts text on the clipboard)
//   copyrich                       -> ok          (text, HTML and a PNG image)
//   copystalling                   -> ok          (text, and HTML it is too busy to hand over)
//   copyslow                       -> ok          (text and ten formats it hands over slowly)
//   clipboard                      -> <text>
//   formats                        -> <type>,<type>...  (what the clipboard offers)
//   html <field> <html>            -> ok          (area only)
//   crowd <n>                      -> ok          (n more check boxes, then a field that takes the focus)
//   keys                           -> <text>      (key presses seen, as keysyms joined by '+')
//   droppaste on|off               -> ok          (Ctrl+V in line and area does nothing: the paste is never asked for)
//   await <field> <text>           -> <ns>        (once the field holds text: when the change that
//                                                  brought it happened, CLOCK_MONOTONIC nanoseconds)
//   destroy <field> [<next>]       -> ok          (deletes the field; next, when given, takes the focus)
//   hide <field>                   -> ok          (line or second: shows the text as dots, a password field)
//   quit
// Fields: line, area, password, and second (a line field in a window of its
// own, shown by its first focus).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSocketNotifier>
#include <QThread>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Brings a window to the front with the keyboard, as a person does from a
// taskbar (at the end of the file: Xlib's macros clash with Qt's headers).
void bringForward(QWidget* top);

// Hands over its text, but stalls on its HTML past any requestor's patience.
class StallingData final : public QMimeData {
protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (type == QLatin1String("text/html"))
            QThread::sleep(6);
        return QMimeData::retrieveData(type, preferred);
    }
};

// Hands over every format, each after a pause.
class SlowData final : public QMimeData {
protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override
    {
        if (type.startsWith(QLatin1String("application/x-pellix-slow")))
            QThread::msleep(400);
        return QMimeData::retrieveData(type, preferred);
    }
};

QString decode(const QByteArray& s)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s));
}

QByteArray encode(const QString& s)
{
    return s.toUtf8().toPercentEncoding();
}

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void reply(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class KeyLog : public QObject {
public:
    QStringList seen;
    bool dropPaste = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
                seen << QStringLiteral("%1:%2").arg(key->nativeVirtualKey()).arg(key->nativeModifiers() & 0xff);
            if (dropPaste && key->matches(QKeySequence::Paste))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("pellix-textfield"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Text fields"));
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    auto* area = new QTextEdit;
    auto* password = new QLineEdit;
    area->setAcceptRichText(false);
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(line);
    layout->addWidget(area);
    layout->addWidget(password);
    QWidget secondWindow;
    secondWindow.setWindowTitle(QStringLiteral("Second window"));
    auto* second = new QLineEdit(&secondWindow);
    secondWindow.resize(300, 60);
    secondWindow.move(500, 400);
    KeyLog keys;
    line->installEventFilter(&keys);
    area->installEventFilter(&keys);
    window.resize(400, 300);
    bringForward(&window);
    line->setFocus();

    // When each field last changed, and the awaited texts not there yet.
    qint64 lineChanged = 0;
    qint64 areaChanged = 0;
    QList<std::pair<QWidget*, QString>> awaited;
    auto holds = [&](QWidget* field, const QString& text) {
        return field == area ? area->toPlainText().contains(text) : static_cast<QLineEdit*>(field)->text().contains(text);
    };
    auto answerAwaited = [&] {
        for (qsizetype i = 0; i < awaited.size();) {
            if (holds(awaited[i].first, awaited[i].second)) {
                reply(QByteArray::number(awaited[i].first == area ? areaChanged : lineChanged));
                awaited.removeAt(i);
            } else {
                ++i;
            }
        }
    };
    QObject::connect(line, &QLineEdit::textChanged, [&] {
        lineChanged = monotonicNanoseconds();
        answerAwaited();
    });
    QObject::connect(area, &QTextEdit::textChanged, [&] {
        areaChanged = monotonicNanoseconds();
        answerAwaited();
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray buffer;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            app.quit();
            return;
        }
        buffer.append(chunk, n);
        qsizetype end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = buffer.left(end).split(' ');
            buffer.remove(0, end + 1);
            const QByteArray cmd = words.value(0);
            auto fieldNamed = [&](const QByteArray& name) -> QWidget* {
                return name == "area"   ? static_cast<QWidget*>(area)
                    : name == "password" ? static_cast<QWidget*>(password)
                    : name == "second"   ? static_cast<QWidget*>(second)
                                         : static_cast<QWidget*>(line);
            };
            QWidget* field = fieldNamed(words.value(1));
            static const QList<QByteArray> onAField{"focus", "set", "select", "get", "html", "await", "destroy", "hide"};
            if (!field && onAField.contains(cmd)) {
                reply("gone");
                continue;
            }
            auto* edit = qobject_cast<QLineEdit*>(field);
            if (cmd == "focus") {
                bringForward(field->window());
                field->setFocus();
                reply("ok");
            } else if (cmd == "destroy") {
                // The field goes away while it may hold the focus.
                if (field == line)
                    line = nullptr;
                else if (field == area)
                    area = nullptr;
                else if (field == password)
                    password = nullptr;
                else
                    second = nullptr;
                awaited.removeIf([field](const auto& waiting) { return waiting.first == field; });
                delete field;
                if (words.size() > 2)
                    if (QWidget* next = fieldNamed(words.value(2)))
                        next->setFocus();
                reply("ok");
            } else if (cmd == "hide" && edit) {
                edit->setEchoMode(QLineEdit::Password);
                reply("ok");
            } else if (cmd == "set") {
                if (edit)
                    edit->setText(decode(words.value(2)));
                else
                    area->setPlainText(decode(words.value(2)));
                reply("ok");
            } else if (cmd == "select") {
                const int start = words.value(2).toInt();
                const int length = words.value(3).toInt();
                if (edit) {
                    edit->setSelection(start, length);
                } else {
                    QTextCursor cursor = area->textCursor();
                    cursor.setPosition(start);
                    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
                    area->setTextCursor(cursor);
                }
                reply("ok");
            } else if (cmd == "get") {
                int start = 0, length = 0;
                QString text;
                if (edit) {
                    text = edit->text();
                    start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
                    length = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
                } else {
                    text = area->toPlainText();
                    const QTextCursor cursor = area->textCursor();
                    start = cursor.selectionStart();
                    length = cursor.selectionEnd() - cursor.selectionStart();
                }
                reply(QByteArray::number(start) + ' ' + QByteArray::number(length) + ' ' + encode(text));
            } else if (cmd == "copy") {
                QApplication::clipboard()->setText(decode(words.value(1)));
                reply("ok");
            } else if (cmd == "copyrich") {
                auto* data = new QMimeData;
                data->setText(QStringLiteral("rich words"));
                data->setHtml(QStringLiteral("<b>rich</b> words"));
                QImage image(4, 4, QImage::Format_RGB32);
                image.fill(Qt::red);
                data->setImageData(image);
                QApplication::clipboard()->setMimeData(data);
                reply("ok");
            } else if (cmd == "copystalling") {
                auto* data = new StallingData;
                data->setText(QStringLiteral("stalling words"));
                data->setHtml(QStringLiteral("<b>stalling</b> words"));
                QApplication::clipboard()->setMimeData(data);
                reply("ok");
            } else if (cmd == "copyslow") {
                auto* data = new SlowData;
                data->setText(QStringLiteral("slow words"));
                for (int i = 0; i < 10; ++i)
                    data->setData(QStringLiteral("application/x-pellix-slow-%1").arg(i), QByteArray("slow"));
                QApplication::clipboard()->setMimeData(data);
                reply("ok");
            } else if (cmd == "formats") {
                const QMimeData* data = QApplication::clipboard()->mimeData();
                QStringList types = data ? data->formats() : QStringList();
                types.sort();
                reply(types.join(QLatin1Char(',')).toUtf8());
            } else if (cmd == "crowd") {
                auto* crowd = new QWidget;
                auto* grid = new QGridLayout(crowd);
                const int n = words.value(1).toInt();
                for (int i = 0; i < n; ++i)
                    grid->addWidget(new QCheckBox(QString::number(i)), i / 50, i % 50);
                auto* last = new QLineEdit;
                grid->addWidget(last, n / 50 + 1, 0);
                layout->insertWidget(0, crowd);
                bringForward(&window);
                last->setFocus();
                reply("ok");
            } else if (cmd == "html") {
                area->setHtml(decode(words.value(2)));
                reply("ok");
            } else if (cmd == "clipboard") {
                reply(encode(QApplication::clipboard()->text()));
            } else if (cmd == "droppaste") {
                keys.dropPaste = words.value(1) == "on";
                reply("ok");
            } else if (cmd == "keys") {
                reply(encode(keys.seen.join(QLatin1Char(' '))));
                keys.seen.clear();
            } else if (cmd == "await" && field != password) {
                awaited.append({field, decode(words.value(2))});
                answerAwaited();
            } else if (cmd == "quit") {
                reply("ok");
                app.quit();
            } else {
                reply("unknown");
            }
        }
    });
    reply("ready " + QByteArray::number(QCoreApplication::applicationPid()));
    return app.exec();
}

#include <X11/Xlib.h>

namespace {

// Under a window manager a program may not take the focus for itself (its
// focus-stealing prevention refuses that), while a pager's request (source 2
// of _NET_ACTIVE_WINDOW) is always honoured.
void bringForward(QWidget* top)
{
    top->show();
    top->raise();
    top->activateWindow();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    for (int i = 0; i < 100 && !(top->windowHandle() && top->windowHandle()->isExposed()); ++i)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    Display* dpy = x11->display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = top->winId();
    event.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(dpy);
}

} // namespace

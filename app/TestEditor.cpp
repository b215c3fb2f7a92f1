// pellix-test-editor: the plain editor the self-test types into, so the
// checks never touch a document of the user's. One window, one text area
// holding the focus; it says "ready" on standard output once it is in front
// with the focus, and nothing it holds is ever saved.
#include <QApplication>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Test Editor"));
    QApplication::setDesktopFileName(QStringLiteral("pellix-test-editor"));
    QTextEdit editor;
    editor.setAcceptRichText(false);
    editor.setWindowTitle(QStringLiteral("Untitled — Test Editor"));
    editor.resize(480, 320);
    editor.show();
    editor.raise();
    editor.activateWindow();
    editor.setFocus();
    // Ready once the window is active and the text area has the focus,
    // however long a busy window manager takes to get there.
    bool told = false;
    const auto tellWhenReady = [&editor, &told] {
        if (told || !editor.isActiveWindow() || !editor.hasFocus())
            return;
        told = true;
        std::puts("ready");
        std::fflush(stdout);
    };
    QObject::connect(&app, &QApplication::focusChanged, &editor, tellWhenReady);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &editor, tellWhenReady);
    // A window asked to the front before it was mapped may not get there:
    // it asks again until it is.
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, &editor, [&] {
        tellWhenReady();
        if (told) {
            retry.stop();
            return;
        }
        editor.activateWindow();
        editor.setFocus();
    });
    retry.start(300);
    QTimer::singleShot(0, &editor, tellWhenReady);
    return app.exec();
}

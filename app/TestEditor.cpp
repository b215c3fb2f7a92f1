// pellix-test-editor: the plain editor the self-test types into, so the
// checks never touch a document of the user's. One window, one text area
// holding the focus; it says "ready" on standard output once it is shown,
// and nothing it holds is ever saved.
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
    // Ready once the window is mapped and has taken the focus.
    QTimer::singleShot(300, &editor, [&editor] {
        editor.activateWindow();
        editor.setFocus();
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}

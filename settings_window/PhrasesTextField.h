// PhrasesTextField: the growing multi-line input of a personal phrase's
// "Pellix types" text: a framed box that starts one line high (32 points),
// grows with its text up to 170 and then scrolls. Return adds a line, since
// a phrase may type several; Tab and Shift-Tab move the focus on.
#pragma once

#include <QWidget>

#include <functional>

class QTextEdit;

class PhrasesTextField : public QWidget {
public:
    explicit PhrasesTextField(const QString& placeholder, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QTextEdit* box() const { return box_; }
    // After every change of the text.
    std::function<void()> onChange;

    static constexpr int minHeight = 32;
    static constexpr int maxHeight = 170;
    // The field's height for a text block of this many pixels.
    static int heightFor(qreal documentHeight);
    // Above and below the text, so that one line sits centred.
    static int verticalInset();
    // Fits the height to the text.
    void fit();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextEdit* box_;
};

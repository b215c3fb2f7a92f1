#include "firstrun/TermsWindow.h"

#include "presentation/Brand.h"
#include "presentation/kit/ColouredView.h"
#include "presentation/kit/ViewFactories.h"
#include "presentation/kit/WindowRoom.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kViewer = 370;
constexpr int kLeastViewer = 120;

} // namespace

TermsWindow::TermsWindow(bool changed, std::function<bool()> agreed, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
    , pane(new AgreementPane(changed ? QStringLiteral("Our Terms have changed") : QStringLiteral("Please agree to our Terms"),
                             changed ? QStringLiteral("What changed is summarised at the top of the Terms. Read them to "
                                                      "the end and agree to keep using Pellix.")
                                     : QStringLiteral("Pellix now asks everyone to agree to its Terms of Use. Read them "
                                                      "to the end and agree to keep using Pellix."),
                             false, kViewer))
    , agreeButton(nullptr)
    , quitButton(nullptr)
    , onAgree(std::move(agreed))
    , quit([] { QApplication::quit(); })
{
    setWindowTitle(QStringLiteral("Pellix Terms of Use"));

    QPointer<TermsWindow> self(this);
    quitButton = Buttons::quiet(QStringLiteral("Quit Pellix"), [self] { if (self) self->quitApp(); });
    quitButton->setAccessibleName(QStringLiteral("Quit Pellix without agreeing"));
    agreeButton = new FilledButton(QStringLiteral("I agree"), [self] { if (self) self->agreeNow(); });
    agreeButton->setAccessibleName(QStringLiteral("I agree to the Terms of Use"));

    auto* background = new ColouredView(Brand::bg);
    auto* separator = new ColouredView(Brand::line);
    separator->setFixedHeight(1);
    auto* footer = new ColouredView(Brand::panel);
    footer->setFixedHeight(56);
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 0, 18, 0);
    buttons->setSpacing(16);
    buttons->addStretch(1);
    buttons->addWidget(quitButton, 0, Qt::AlignVCenter);
    buttons->addWidget(agreeButton, 0, Qt::AlignVCenter);

    auto* content = new QVBoxLayout(background);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    auto* paneBox = new QVBoxLayout;
    paneBox->setContentsMargins(28, 26, 28, 16);
    paneBox->addWidget(pane);
    paneBox->addStretch(1);
    content->addLayout(paneBox, 1);
    content->addWidget(separator);
    content->addWidget(footer);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(background);

    agreeButton->setEnabled(pane->mayAgree());
    pane->onChange = [self](bool may) { if (self) self->agreeButton->setEnabled(may); };

    // On a screen too short for it the Terms get less room, never the buttons.
    const auto fitTo = [this](const QSize& size) {
        pane->viewer->setFixedHeight(std::max(kLeastViewer, kViewer - (620 - size.height())));
        setFixedSize(size);
    };
    fitTo(WindowRoom::fitted(this, QSize(680, 620)));
    WindowRoom::centre(this);
    WindowRoom::keepOnScreen(this, fitTo);
}

void TermsWindow::agreeNow()
{
    // A stale enabled button never records an agreement.
    if (!pane->mayAgree())
        return;
    if (!onAgree())
        return;
    closing_ = true;
    close();
}

void TermsWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        agreeNow();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TermsWindow::closeEvent(QCloseEvent* event)
{
    // No close button: only agreeing (or quitting) ends the window.
    if (closing_)
        event->accept();
    else
        event->ignore();
}

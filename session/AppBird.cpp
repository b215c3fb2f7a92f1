// The floating bird in the application object: its hooks, the pill's bird
// functions, the status menu's bird item and the "shown" setting.
#include "session/App.h"

namespace {

BirdState birdStateOf(StatusMenu::BirdState state)
{
    switch (state) {
    case StatusMenu::BirdState::listening:
        return BirdState::listening;
    case StatusMenu::BirdState::working:
        return BirdState::working;
    case StatusMenu::BirdState::idle:
        break;
    }
    return BirdState::idle;
}

} // namespace

void App::wireBird()
{
    const Weak weak = self_;
    bird.onClick = [weak] { with(weak, [](App& app) { app.birdClicked(); }); };
    bird.onMoved = [weak](QPointF centre) { with(weak, [centre](App& app) { app.birdMoved(centre); }); };
    bird.onHide = [weak] { with(weak, [](App& app) { app.setBirdShown(false); }); };
    bird.onSettings = [weak] { with(weak, [](App& app) { app.openSettings(); }); };
    // Opening the settings window brings the program forward.
    bird.onOpen = [weak] { with(weak, [](App& app) { app.openSettings(); }); };
    // Without a tray item on the desktop, the bird's menu is where Quit is.
    bird.offersQuit = [weak] {
        bool offers = false;
        with(weak, [&](App& app) { offers = !app.statusItem.tray().shownByDesktop(); });
        return offers;
    };
    bird.onQuit = [weak] { with(weak, [](App& app) { app.quit(); }); };

    // From here on the pill always stands beside the bird or its resting place.
    hud.birdFrame = [weak] {
        std::optional<QRectF> frame;
        with(weak, [&](App& app) {
            // A hidden bird that was never placed has no resting place yet.
            if (app.bird.isVisible() || app.savedBirdCentre())
                frame = app.birdPlace().art;
        });
        return frame;
    };
    hud.birdFacesLeft = [weak] {
        bool left = true;
        with(weak, [&](App& app) { left = app.birdPlace().facesLeft; });
        return left;
    };
    hud.birdVisible = [weak] {
        bool visible = false;
        with(weak, [&](App& app) { visible = app.bird.isVisible(); });
        return visible;
    };

    statusItem.hooks.onBirdState = [weak](StatusMenu::BirdState state) {
        with(weak, [state](App& app) { app.bird.setState(birdStateOf(state)); });
    };
    statusItem.hooks.toggleBird = [weak] { with(weak, [](App& app) { app.setBirdShown(!app.bird.isVisible()); }); };
    wired_ << QStringLiteral("bird");

    if (settings.bird.shown)
        showBird();
    hud.reposition();
}

std::optional<QPointF> App::savedBirdCentre() const
{
    if (settings.bird.x && settings.bird.y)
        return QPointF(*settings.bird.x, *settings.bird.y);
    return std::nullopt;
}

void App::showBird()
{
    bird.show(savedBirdCentre());
    settings.save();
    settingsChanged();
    hud.reposition();
}

void App::setBirdShown(bool shown)
{
    settings.bird.shown = shown;
    if (shown) {
        showBird();
        return;
    }
    bird.hide();
    settings.save();
    settingsChanged();
    hud.reposition();
}

void App::birdMoved(QPointF centre)
{
    settings.bird.x = centre.x();
    settings.bird.y = centre.y();
    settings.save();
    if (hud.isShown())
        hud.reposition();
}

FloatingBird::Resting App::birdPlace() const
{
    if (bird.isVisible())
        return {bird.artFrame(), bird.view().facingTarget() < 0};
    return FloatingBird::restingPlace(savedBirdCentre());
}

// MacPlaces: text places read from EWMH windows and the AT-SPI accessibility bus.
//
// Text places: where spoken words are meant to go.
//
// When speech begins the program remembers the application and the focused
// element, and what kind of place it is. The router delivers words there once
// it has focus again, brings it back to the front, and locks dictation onto
// an application named in speech.
#pragma once

#include "platform/Accessibility.h"
#include "platform/Scheduler.h"
#include "platform/Workspace.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct Place {
    enum class Kind { text, unknown, none, secure, transient, pellix };

    qint32 pid = 0;
    QString name = QStringLiteral("this app");
    Kind kind = Kind::unknown;
    platform::ElementPtr element;
    quint64 window = 0; // the window in front there; 0 when not known
};

class PlaceReading {
public:
    virtual ~PlaceReading() = default;
    virtual Place current() = 0;
    // The process of the window in front, without asking it anything.
    virtual qint32 frontPid() { return current().pid; }
    virtual std::optional<Place> place(const QString& spokenApp) = 0;
    virtual QStringList appNames() = 0;
    virtual void bringBack(const Place& place, std::function<void(bool)> then) = 0;
    virtual QDateTime lastKeyAt() const = 0;
    virtual bool isAlive(const platform::ElementPtr& element) = 0;
    virtual bool isSamePlace(const Place& place) = 0;
    // Whether the application with this process id still runs.
    virtual bool isRunning(qint32 pid) = 0;
    // Brings the application's window to the front (no options).
    virtual void activate(qint32 pid) = 0;
};

class MacPlaces final : public PlaceReading {
public:
    MacPlaces();
    ~MacPlaces() override;

    Place current() override;
    qint32 frontPid() override;
    std::optional<Place> place(const QString& spokenApp) override;
    QStringList appNames() override;
    void bringBack(const Place& place, std::function<void(bool)> then) override;
    QDateTime lastKeyAt() const override { return lastKeyAt_; }
    void setLastKeyAt(const QDateTime& at) { lastKeyAt_ = at; }
    // Keeps lastKeyAt on every key the user presses anywhere (our own
    // synthetic keys do not count); false when the desktop refuses the watch.
    bool watchKeys();
    bool isAlive(const platform::ElementPtr& element) override;
    bool isSamePlace(const Place& place) override;
    bool isRunning(qint32 pid) override;
    void activate(qint32 pid) override;

    // The classification of a focused element in an application (by id).
    static Place::Kind kind(const platform::ElementPtr& element, const platform::RunningApp* app);
    // Launchers, docks, panels and system overlays that go away by themselves.
    static bool isTransient(const QString& appId);
    static bool isFileManager(const QString& appId);

private:
    QList<platform::RunningApp> regularApps();

    QDateTime lastKeyAt_;
    bool watching_ = false;
    std::shared_ptr<MacPlaces*> self_;
};

// FakeDialogs: alerts a test answers by hand and an opener that records.
#pragma once

#include "presentation/kit/Dialogs.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace Kit {

class FakeAlerts final : public Alerts {
public:
    struct Asked {
        Question question;
        QPointer<QWidget> from;
        bool sheet = false; // the view was in a window
        std::function<void(int)> done;
    };

    void ask(const Question& question, QWidget* from, std::function<void(int)> done) override
    {
        asked.push_back({question, from, from && from->window() && from->window()->isVisible(), std::move(done)});
    }
    // Answers the oldest open question with a button index (or -1).
    void answer(int button)
    {
        if (asked.empty() || answered >= asked.size())
            return;
        auto done = asked[answered++].done;
        if (done)
            done(button);
    }
    bool open() const { return answered < asked.size(); }

    std::vector<Asked> asked;
    size_t answered = 0;
};

class FakeOpener final : public Opener {
public:
    bool openUrl(const QUrl& url) override
    {
        urls.push_back(url);
        return accept;
    }
    bool openFolder(const QString& path) override
    {
        folders.push_back(path);
        return accept;
    }

    std::vector<QUrl> urls;
    std::vector<QString> folders;
    bool accept = true;
};

} // namespace Kit

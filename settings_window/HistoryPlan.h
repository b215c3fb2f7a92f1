// HistoryPlan: what the History panel lists for its filters, worked out
// without widgets: the sittings kept by the search, span, app and kind
// filters in the chosen order, the four figures, the empty note, and the
// rows of the list (day headings, sitting cards, "show more" buttons, year
// headings and month folds) with the spacing after each. The panel turns the
// rows into views one for one.
#pragma once

#include "commands/History.h"
#include "foundation/LocalFormat.h"
#include "foundation/Meter.h"
#include "settings_window/HistoryLabels.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

namespace HistoryPlan {

enum class Sort { newest, oldest, words, longest };
enum class Kind { all, sessions, takes, automations };

// Raw values are the case names; a raw value that names no case reads as the first.
QString rawValue(Sort sort);
QString rawValue(Kind kind);
Sort sortFrom(const QString& raw);
Kind kindFrom(const QString& raw);

// Whether a sitting (entries oldest first) is of the kind.
bool contains(Kind kind, const History::Group& group);

// The panel's view state, kept by the window while the process lives.
struct State {
    QString query;
    Sort sort = Sort::newest;
    QString span = QStringLiteral("all");
    QString app = QStringLiteral("all");
    Kind kind = Kind::all;
    int shown = 20;
    QSet<qint64> opened;          // sittings unfolded, by start time in ms since 1970
    QSet<QString> monthsOpen;     // month keys
    QMap<QString, int> monthShown; // month key -> sittings shown (20 when missing)
};

constexpr int listSpacing = 12;

struct Row {
    enum class Type { dayHeading, sitting, more, yearHeading, fold };
    Type type = Type::sitting;
    QString title;        // headings, buttons, folds
    QString detail;       // folds
    QString id;           // "more" buttons and toggling folds: the month key (or empty)
    int sitting = -1;     // sitting cards: index into Plan::kept
    bool withDay = false; // sitting cards: the day goes into the title
    bool open = false;    // folds
    bool toggles = false; // folds that open
    int spaceAfter = listSpacing;
};

struct Plan {
    QList<History::Group> kept;
    bool narrowed = false;
    bool resetShown = false;
    QList<HistoryLabels::Figure> figures;
    bool listShown = false;
    bool noteShown = false;
    QString note;
    QList<Row> rows;
};

// A sitting with what the filters, the sorts and the sums read of it,
// worked out once for a state of the history rather than on every refresh.
struct Sitting {
    History::Group group;
    QString searched;    // folded(group.text())
    QStringList apps;    // group.apps()
    qint64 words = 0;
    double seconds = 0;
    QDate startDay;      // civil days and month keys in the formatter's zone
    QString startMonth;
    QDate endDay;
    QString endMonth;

    bool operator==(const Sitting&) const = default;
};
// `before`: sittings made earlier with the same format; those of groups that
// did not change are taken over (after an add, all but the newest).
QList<Sitting> sittings(const QList<History::Group>& groups, const LocalFormat& format,
                        const QList<Sitting>& before = {});

// Text with every character case-folded on its own: a folded text holds a
// folded query exactly when the text holds the query ignoring case. The
// search folds the sittings once instead of on every keystroke.
QString folded(const QString& text);

Plan plan(const QList<History::Group>& groups, const State& state, const Meter::Totals& meter,
          const QDateTime& now, const LocalFormat& format);
// The same over sittings made by sittings() with the same format.
Plan plan(const QList<Sitting>& sittings, const State& state, const Meter::Totals& meter, const QDateTime& now,
          const LocalFormat& format);

// The app menu: "All apps", then every app of the sittings in text order.
QList<HistoryLabels::Option> appOptions(const QList<History::Group>& groups);
QList<HistoryLabels::Option> appOptions(const QList<Sitting>& sittings);

// A sitting's start as the "Show all" link carries it: seconds since 1970
// in the shortest decimal text that reads back the same; and back (none for
// text that is not a number or starts with white space).
QString startId(const QDateTime& start);
std::optional<qint64> startFromId(const QString& id);

} // namespace HistoryPlan

// Tables of polishing cases shared by the polishing tests: lines the rules
// keep whole at every level, and model answers typed or refused.
#pragma once

#include "actions/Polish.h"

#include "platform/FakeScheduler.h"
#include "platform/LanguageModel.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace polish_cases {

// The rules alone, no model.
inline QString rulesOnly(const QString& said, Polish::Level level, const QString& language = {})
{
    static platform::UnavailableLanguageModel noModel;
    platform::FakeScheduler scheduler;
    Polish::Deps deps{noModel, scheduler};
    deps.language = language;
    return Polish::run(said, level, deps).line;
}

// Each line comes out of the rules exactly as said, at every level.
inline void expectKeptWhole(std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        for (const Polish::Level level : {Polish::Level::light, Polish::Level::standard, Polish::Level::full})
            EXPECT_EQ(rulesOnly(QString::fromUtf8(line), level).toStdString(), line)
                << Polish::rawValue(level).toStdString();
}

struct Answer {
    const char* line;
    const char* answer;
    Polish::Level level;
    bool typed;
};

inline void expectAnswers(std::initializer_list<Answer> cases)
{
    for (const Answer& c : cases)
        EXPECT_EQ(Polish::accept(QString::fromUtf8(c.answer), QString::fromUtf8(c.line), c.level), c.typed)
            << c.line << "  ->  " << c.answer << " (" << Polish::rawValue(c.level).toStdString() << ")";
}

} // namespace polish_cases

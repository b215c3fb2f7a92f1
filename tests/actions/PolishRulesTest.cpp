// The rules alone (no model), at every level, on lines as people say them:
// words that only look like speech mess stay exactly as said, and the real
// stumbles and filler sounds around them still go.
#include "actions/Polish.h"
#include "PolishCases.h"

#include "platform/FakeScheduler.h"
#include "platform/LanguageModel.h"

#include <gtest/gtest.h>

using Polish::Level;

namespace {

std::string rulesOnly(const char* said, Level level)
{
    return polish_cases::rulesOnly(QString::fromUtf8(said), level).toStdString();
}

} // namespace

TEST(PolishRules, KeepsWordsThatCarryMeaning)
{
    polish_cases::expectKeptWhole({
        // numbers said in parts
        "Call 555 555 1234.",
        "Dial 1 1 2 now.",
        "The PIN is 1 1 2 2.",
        "Call 555 555 0100 after six.",
        "The code is 4 4 4 7 and then hash.",
        "The train leaves at 10 10 tomorrow.",
        "We drew 3 3 in the first half.",
        "It costs 1 1 5 dollars.",
        "Dial nine nine nine.",
        "My PIN is one one two two.",
        "Testing one two one two, can you hear me?",
        // grammatical doubles
        "Come in in five minutes.",
        "What it is is a problem.",
        "What it was was a mistake.",
        "The thing is is that nobody called.",
        "The problem is is that it's late.",
        "Turn it on on Monday.",
        "Log me in in the morning.",
        "I'll log in in a minute.",
        "Sign in in the top corner.",
        "Fill it in in pen.",
        "Hold on, on second thought, leave it.",
        "I told you you were right.",
        "I bet you you can't.",
        "She gave her her keys back.",
        "Ask her her name.",
        "He said that that was fine.",
        "We had had enough by then.",
        "What he did did help.",
        "I do do my homework.",
        "The will will be read tomorrow.",
        // a repeat that starts a habit phrase
        "I told you, you know.",
        "Fine, I told you, you see.",
        // quotes and brackets
        "\"Stop, stop!\" he shouted.",
        "(the the) is a typo.",
        "She said \"the the\" twice.",
        "Quote: \xE2\x80\x9Cthe the\xE2\x80\x9D is wrong.",
        "He wrote \xE2\x80\x9Cum, well, maybe\xE2\x80\x9D on the card.",
        "She yelled, \"No, no, no!\"",
        // sounds that are words
        "The membrane is 2 um thick.",
        "The membrane is two um thick.",
        "Add 2 um of gold to the layer.",
        "The 2 um layer is thin.",
        "Cut it at 10 mm please.",
        "A 5 mm gap is fine.",
        "Set the variable um to zero.",
        "The field uh holds the height.",
        "The word uh is short.",
        "Call uh() and then er().",
        "Call um.size() first.",
        "Use um_count here.",
        "Set um = 5 in the test.",
        "The um in that sentence is a filler.",
        "Take him to the ER now.",
        "The UM campus is big.",
        "We met Uh Jin today.",
        "Her name is Um Ji-won.",
        "I hummed a tune.",
        // a content word said twice: a name or an emphasis
        "I ordered the mahi mahi with rice.",
        "Mahi mahi is on the menu.",
        "We drove to walla walla last year.",
        "We flew to Bora Bora.",
        "The band is called the the.",
        "It was so so, nothing special.",
        "It was a very very big deal.",
        "I really really want it.",
        "No, no, no, that's wrong.",
        "Don't, don't touch that.",
        "My, my, look at you.",
        "Bye bye for now.",
        "There there, it's fine.",
        "Now now, be nice.",
        "Knock knock, who's there?",
        "Sing la la la with me.",
        "He served time in Sing Sing.",
        "Well my my, look at that.",
        "They danced the can can all night.",
        "Chop chop, tut tut, we drove to walla walla.",
        "Gate four four, then two two.",
        // a phrase said again across a clause
        "I met the boss, the boss was angry.",
        "We fed the dog, the dog slept.",
        // sounds that are words where they stand: a name, a word talked
        // about, a list of sounds
        "Um Kalthoum sang all night.",
        "Er is German for he.",
        "Hm is the symbol for the hectometre.",
        "Say er, not uh.",
        "The sounds nm, um and mm are nasal.",
        "Um or uh, both are fillers.",
        // German, Portuguese, Norwegian, Dutch
        "Er ist heute nicht da.",
        "Ich glaube, er kommt morgen.",
        "Er kommt.",
        "Wir treffen uns um acht Uhr.",
        "Um 5 Uhr beginnt es.",
        "Eu tenho um carro novo.",
        "Um dia vou voltar.",
        "Ele \xC3\xA9 um bom amigo.",
        "Det er fint i dag.",
        "Hun er her n\xC3\xA5.",
        "Hva er klokka?",
        "Er is geen tijd.",
        // doubles that grammar may want, sounds where a word may stand
        "It's in in the drawer.",
        "In in the morning we left.",
        "I want to to go home.",
        "Can you you send it?",
        "And and then we left.",
        "It is is broken.",
        "We should should go.",
        "Because because I said so.",
        "With with milk, please.",
        "This this is the one.",
        "Send it to to Anna by Friday.",
        "The meeting is at at 3.",
        "If if it rains, we stay.",
        "He said \"yes\" and and left.",
        "I went to the um store.",
        "The uh ER is busy.",
        "We went, Um, to the store.",
        "I think, Uh, we should go.",
        "I went uh home.",
        "Is it er ready?",
        // habits and corrections used as words
        "If you know, you know.",
        "It's kind of you to come.",
        "Buy eggs and flour, make that cake tonight.",
        "Tell them to wait, the doctor is late.",
        // signs and hyphens
        "Set the offset to -5 and run rm -rf on the the-folder.",
        "It was a no-no, so-so at best.",
    });
}

TEST(PolishRules, StillTakesOutStumblesAndSounds)
{
    struct Line {
        const char* said;
        const char* light;
        const char* standard;
        const char* full = nullptr; // as standard
    };
    const Line lines[] = {
        // a short function word said twice
        {"The the shop is closed.", "The the shop is closed.", "The shop is closed."},
        {"I I think so.", "I I think so.", "I think so."},
        {"I I I think so.", "I I I think so.", "I think so."},
        {"We went to the the the store.", "We went to the the the store.", "We went to the store."},
        {"We went to the the store.", "We went to the the store.", "We went to the store."},
        {"Who who won the cup?", "Who who won the cup?", "Who won the cup?"},
        {"What time does the, the shop close?", "What time does the, the shop close?", "What time does the shop close?"},
        {"Write me a, a short story about a dragon.", "Write me a, a short story about a dragon.",
         "Write me a short story about a dragon."},
        {"Is is it ready?", "Is is it ready?", "Is it ready?"},
        {"What what did you say?", "What what did you say?", "What did you say?"},
        {"It's it's fine now.", "It's it's fine now.", "It's fine now."},
        {"They they said no.", "They they said no.", "They said no."},
        {"Turn on the, the lights.", "Turn on the, the lights.", "Turn on the lights."},
        {"Basically, basically fine", "Basically, basically fine", "Basically, basically fine", "Basically fine"},
        // a run of words said twice
        {"We built, we built the new page.", "We built, we built the new page.", "We built the new page."},
        {"I think I think we should go.", "I think I think we should go.", "I think we should go."},
        {"You know, you know, it's fine.", "You know, you know, it's fine.", "You know, it's fine."},
        // filler sounds
        {"Um, so we start now", "So we start now", "So we start now"},
        {"I think, um, we should go.", "I think we should go.", "I think we should go."},
        {"Hmm, let me see.", "Let me see.", "Let me see."},
        {"Hmm. Let me think.", "Let me think.", "Let me think."},
        {"Er, what was I saying?", "What was I saying?", "What was I saying?"},
        {"Okay, um.", "Okay.", "Okay."},
        {"So, uhh, where were we?", "So where were we?", "So where were we?"},
        {"I went to the, uh, store.", "I went to the store.", "I went to the store."},
        {"The membrane is, um, 2 microns thick.", "The membrane is 2 microns thick.", "The membrane is 2 microns thick."},
        {"Mm, the 10 mm bolt.", "The 10 mm bolt.", "The 10 mm bolt."},
        {"Uhm, the list (a, b) is done.", "The list (a, b) is done.", "The list (a, b) is done."},
        {"Um, \xC2\xBF" "d\xC3\xB3nde est\xC3\xA1?", "\xC2\xBF" "D\xC3\xB3nde est\xC3\xA1?",
         "\xC2\xBF" "D\xC3\xB3nde est\xC3\xA1?"},
        {"\xC2\xBFUm, d\xC3\xB3nde est\xC3\xA1?", "\xC2\xBF" "D\xC3\xB3nde est\xC3\xA1?",
         "\xC2\xBF" "D\xC3\xB3nde est\xC3\xA1?"},
        {"Uh, \xC2\xA1qu\xC3\xA9 bien!", "\xC2\xA1Qu\xC3\xA9 bien!", "\xC2\xA1Qu\xC3\xA9 bien!"},
        // the meaning kept, the mess around it gone
        {"Uh, call me at 555 555 1234.", "Call me at 555 555 1234.", "Call me at 555 555 1234."},
        {"Dial 1 1 2, um, now.", "Dial 1 1 2 now.", "Dial 1 1 2 now."},
        {"The the PIN is 1 1 2 2.", "The the PIN is 1 1 2 2.", "The PIN is 1 1 2 2."},
        {"Um, the the PIN is 4 4 1 2.", "The the PIN is 4 4 1 2.", "The PIN is 4 4 1 2."},
        {"He said, uh, that that was fine.", "He said that that was fine.", "He said that that was fine."},
        {"It was, uh, so so.", "It was so so.", "It was so so."},
        {"The band is, um, called the the.", "The band is called the the.", "The band is called the the."},
        {"Come in in, uh, five minutes.", "Come in in five minutes.", "Come in in five minutes."},
        {"Um, come in in five minutes.", "Come in in five minutes.", "Come in in five minutes."},
        {"She she told you, you know.", "She she told you, you know.", "She told you, you know."},
        {"He was, um, in in the garden.", "He was in in the garden.", "He was in in the garden."},
        {"We, uh, we met in Paris.", "We, we met in Paris.", "We met in Paris."},
        {"(See the the appendix.)", "(See the the appendix.)", "(See the appendix.)"},
        {"The um in that sentence, um, is a filler.", "The um in that sentence is a filler.",
         "The um in that sentence is a filler."},
        {"Set the variable um to, uh, zero.", "Set the variable um to zero.", "Set the variable um to zero."},
        {"The membrane is 2 um thick, um, I think.", "The membrane is 2 um thick I think.",
         "The membrane is 2 um thick I think."},
        {"So um.", "So.", "So."},
        {"Um so we start.", "So we start.", "So we start."},
        {"Er, is German hard?", "Is German hard?", "Is German hard?"},
        {"Um Kalthoum sang, um, all night.", "Um Kalthoum sang all night.", "Um Kalthoum sang all night."},
        {"I met the boss, the boss, the boss was angry.", "I met the boss, the boss, the boss was angry.",
         "I met the boss, the boss, the boss was angry."},
        {"We went to the, to the shop.", "We went to the, to the shop.", "We went to the shop."},
        {"Yesterday, the boss, the boss was angry.", "Yesterday, the boss, the boss was angry.",
         "Yesterday, the boss was angry."},
        {"We could\xE2\x80\x94uh\xE2\x80\x94 go later.", "We could\xE2\x80\x94uh\xE2\x80\x94 go later.",
         "We could\xE2\x80\x94uh\xE2\x80\x94 go later."},
        {"We could, uh\xE2\x80\x94 go later.", "We could\xE2\x80\x94 go later.", "We could\xE2\x80\x94 go later."},
        // the opener, for full
        {"You know, I think so.", "You know, I think so.", "You know, I think so.", "I think so."},
        {"I mean, the the plan works.", "I mean, the the plan works.", "I mean, the plan works.", "The plan works."},
        {"Like, 5 people came.", "Like, 5 people came.", "Like, 5 people came.", "Like, 5 people came."},
        {"Like, the the plan works.", "Like, the the plan works.", "Like, the plan works.", "The plan works."},
        {"Basically, \xC2\xBFqu\xC3\xA9 hora es?", "Basically, \xC2\xBFqu\xC3\xA9 hora es?",
         "Basically, \xC2\xBFqu\xC3\xA9 hora es?", "\xC2\xBFQu\xC3\xA9 hora es?"},
    };
    for (const Line& l : lines) {
        EXPECT_EQ(rulesOnly(l.said, Level::light), l.light) << l.said;
        EXPECT_EQ(rulesOnly(l.said, Level::standard), l.standard) << l.said;
        EXPECT_EQ(rulesOnly(l.said, Level::full), l.full ? l.full : l.standard) << l.said;
    }
}

#include "actions/AskingWords.h"

#include <QHash>
#include <QRegularExpression>

namespace AskingWords {

namespace {

// One section a paragraph: its name, a colon, then its phrases separated by
// "|". Apostrophes are straight; a hyphen or other mark splits words.
// Nothing here may undo, ask about or change a request ("cancel", "did",
// "every"): a word missing from here is kept, and a reading that leaves it
// out is refused.
const char* const kLexicon = R"(
remind:
remind | remind me | remind me to | remind me that | remind me about | remind me of | remind me later |
remind me later to | reminder | a reminder | reminders | my reminders | to my reminders | in my reminders |
in reminders | to reminders | a quick reminder | a little reminder | a gentle reminder | a reminder to | reminder to |
set a reminder | set me a reminder | set up a reminder | create a reminder | add a reminder | make a reminder |
new reminder | a new reminder | put in a reminder | put a reminder in | give me a reminder | send me a reminder |
i'd like a reminder | i need a reminder | nudge | nudge me | a nudge | a quick nudge | a little nudge |
give me a nudge | ping | ping me | give me a ping | a ping | give me a shout | a shout | shout | buzz me |
give me a buzz | poke me | give me a poke | jog my memory | prompt me | alert me | tell me | make sure i |
make sure i do | make sure to | make sure that i | make sure i don't forget | make sure i do not forget |
make sure i remember | make sure i remember to | don't forget | do not forget | don't let me forget |
do not let me forget | don't let me forget to | not to forget | so i don't forget | so i do not forget |
so i remember | i need to remember | i need to remember to | i have to remember to | i must remember to |
i should remember to | help me remember | help me remember to | i'll forget | i will forget |
i'm going to forget | i'm gonna forget | i might forget | i keep forgetting | i'll never remember |
or i'll forget | otherwise i'll forget | i'll forget otherwise | add a task | a task | new task | a new task | add a to do | a to do |
to do | on my to do list | to my to do list | my to do list | to do list | my to do | the to do list | my list |
to my list | on my list | the list | to the list | add it to my list | put it on my list | add it | add that |
add this | put it | put that
calendar:
calendar | the calendar | my calendar | in my calendar | on my calendar | to my calendar | into my calendar |
in the calendar | on the calendar | to the calendar | into the calendar | calendar event | schedule | schedule in |
schedule me | schedule me in | schedule me for | book | book in | book me in | book me in for | book me |
put me down for | put me in for | pencil in | pencil me in | pencil me in for | pencil it in | pencil that in |
block out | block off | block | block out time for | set up | arrange | plan | an event | event | a new event |
add an event | create an event | new event | an appointment | appointment | make an appointment |
add an appointment | get | let's get | can we get | pop | pop it | pop that | pop this | pop it in | pop that in |
stick | stick it | stick that | stick it in | put | put it | put that | put this | put it in | put that in | add |
add it | add that | add this
note:
note | a note | notes | my notes | in my notes | to my notes | into my notes | note that | note this | note it |
note it down | note down | note this down | note that down | note to self | a note to self | make a note |
make a note that | make a note of | make a note of that | make a note of this | take a note | take a note that |
take note | take note of | new note | a new note | add a note | add a note that | a quick note | quick note |
a mental note | mental note | make a mental note | write down | write this down | write that down | write it down |
write down that | write this | write that | jot | jot down | jot this down | jot that down | jot it down | jot this |
jot that | jot down that | jot this somewhere | jot this one down | write this one down | note this one |
note this one down | keep this one | something to write down | something to remember | something to keep | write this somewhere | somewhere |
for the record | on record | save this | save that | save this thought | remember this | remember that |
remember this idea | keep this | keep that | keep this in my notes | keep a note | worth keeping |
an idea worth keeping | an idea | idea | a thought | thought | quick thought | a quick thought |
i'd better write this down | better write this down | i should write this down | let me write this down |
file this | file that | log this | log that | record this | record that | put that | put this | put it |
add this | add that | add it
journal:
journal | my journal | the journal | in my journal | to my journal | into my journal | for my journal |
for the journal | journal entry | a journal entry | a new journal entry | new journal entry | add to my journal |
diary | the diary | my diary | in my diary | to my diary | into my diary | for the diary | for my diary |
dear diary | diary entry | a diary entry | today's entry | put that | put this | put it | add this |
add that | add it | add this to | log this | log that
email:
email | e mail | an email | an e mail | a quick email | a short email | a little email | mail | send an email |
send an email to | send email to | send a mail to | send | write | write to | write an email | write an email to |
drop | drop a line | drop a line to | a line | draft | draft an email | draft an email to | draft a message |
draft a message to | message | a message | a message to | message to | by email | by e mail | know by email |
know by e mail | let | know | tell | from me | an email from me | needs an email | should get an email | get an email |
shoot an email | shoot an email over to | shoot | over to | fire off an email | fire off an email to | email to |
to say | saying | i want to send | i want to email
send:
send | send this | send this to | send it | send it to | send that | send that to | send to | post | post this |
post to | post this to | post that to | share | share this | share with | share to | share this with | forward |
forward this | forward this to | forward to | drop this into | drop this in | drop it in | drop that in |
drop that into | drop into | get this | gets this | a quick message | a message | message | over to
asking:
could you | can you | would you | will you | could | can | would | will | you | i'd like | i would like |
i'd like you to | i'd better | i want | i want you to | i'd love | i'd love you to | i need | i need to | i need you to | need |
i have to | i've got to | i got to | i gotta | i must | i should | i'll need to | we need to | let's | let us |
something | set something up | set something up so | so i | so that i | help | it'd help | it would help |
to have | it'd help to have | would help | i think | do me a favour | do me a favor | quick | quickly | just |
real quick | for me | for us | me | myself | us | i | it | this | that | these | this one | that one | here |
here's | here is | there's | there is | i've got | i have | we have | we've got | i'm | got | one thing |
a thing | also | too | as well | and also
closing:
please | pls | thanks | thank you | thanks a lot | thanks so much | many thanks | cheers | ta | thx |
if you can | if you could | if you would | if you would be so kind | if you don't mind | if you do not mind |
if possible | if that's ok | if that's okay | if that's alright | if that's all right | that'd be great |
that would be great | that'd be good | would be great | would be good | would be nice | would be lovely |
would be handy | would be helpful | would be useful | would be ideal | would be brilliant | be great |
appreciate it | i appreciate it | much appreciated | before i forget | when you get a chance |
when you have a moment | that's all | that's it | that's everything | kindly
filler:
um | umm | uh | uhh | uhm | er | erm | err | hmm | hm | mm | mmm | ah | oh | eh | well | so | like | you know |
anyway | anyways | basically | hey | hi | hello | yo | ok | okay | right | alright | all right | now | let me think |
let me see | let's see | oh and | by the way | btw | listen | look
joining:
to | that | the | a | an | my | our | about | of | for | on | in | into | at | by | with | and | then | saying |
says | say | to say | which | as | some
)";

// Said outside what a request is about, these make it no single action;
// a reminder or an event cannot keep them anywhere.
const char* const kRepeatsAndConditions =
    "every | each | daily | weekly | nightly | hourly | monthly | yearly | annually | fortnightly | everyday | "
    "always | twice | weekdays | weekends | weeknights | repeatedly | regularly | as long as | so long as | "
    "provided | providing | in case | only on | only if | only when | assuming | whenever";

QList<QStringList> parsePhrases(const QString& text)
{
    QList<QStringList> out;
    static const QRegularExpression splitter(QStringLiteral("[^a-z0-9']+"));
    for (const QString& phrase : text.split(u'|')) {
        const QStringList words = phrase.trimmed().toLower().split(splitter, Qt::SkipEmptyParts);
        if (!words.isEmpty())
            out << words;
    }
    return out;
}

const QHash<QString, QList<QStringList>>& sections()
{
    static const QHash<QString, QList<QStringList>> table = [] {
        QHash<QString, QList<QStringList>> out;
        static const QRegularExpression heading(QStringLiteral("^([a-z]+):$"), QRegularExpression::MultilineOption);
        const QString text = QString::fromUtf8(kLexicon);
        QRegularExpressionMatchIterator it = heading.globalMatch(text);
        QList<QRegularExpressionMatch> found;
        while (it.hasNext())
            found << it.next();
        for (int i = 0; i < found.size(); ++i) {
            const qsizetype from = found[i].capturedEnd();
            const qsizetype to = i + 1 < found.size() ? found[i + 1].capturedStart() : text.size();
            out.insert(found[i].captured(1), parsePhrases(text.mid(from, to - from)));
        }
        return out;
    }();
    return table;
}

} // namespace

const QList<QStringList>& phrases(const QString& section)
{
    static const QList<QStringList> none;
    const auto it = sections().constFind(section);
    return it == sections().constEnd() ? none : *it;
}

const QList<QStringList>& repeatsAndConditions()
{
    static const QList<QStringList> out = parsePhrases(QString::fromUtf8(kRepeatsAndConditions));
    return out;
}

} // namespace AskingWords

#include "platform/Launcher.h"
#include "platform/SettingsLinks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using platform::expandExec;

namespace {

QString show(const std::optional<QStringList>& args)
{
    return args ? QStringLiteral("[") + args->join(QStringLiteral("|")) + QStringLiteral("]") : QStringLiteral("none");
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Exec values as they stand after the general string escapes of the file.
TEST(ExpandExec, QuotingAndFieldCodes)
{
    const platform::ExecContext none;
    const platform::ExecContext one{{QStringLiteral("/tmp/a b; rm -rf ~ $(id)")}, QStringLiteral("Text Editor"),
                                    QStringLiteral("accessories-text-editor"), QStringLiteral("/apps/ed.desktop")};
    const platform::ExecContext two{{QStringLiteral("/tmp/x"), QStringLiteral("/tmp/y z")}, {}, {}, {}};
    const struct {
        const char* exec;
        const platform::ExecContext& context;
        const char* expected;
    } cases[] = {
        {"gedit", none, "[gedit]"},
        {"  gedit   --new-window  ", none, "[gedit|--new-window]"},
        {"gedit %U", none, "[gedit]"},
        {"gedit %f", none, "[gedit]"},
        {"gedit %f", one, "[gedit|/tmp/a b; rm -rf ~ $(id)]"},
        {"gedit %u", one, "[gedit|file:///tmp/a%20b;%20rm%20-rf%20~%20$(id)]"},
        {"gedit %F", two, "[gedit|/tmp/x|/tmp/y z]"},
        {"gedit --file=%f", two, "[gedit|--file=/tmp/x]"},
        {"gedit %i --title %c %k", one,
         "[gedit|--icon|accessories-text-editor|--title|Text Editor|/apps/ed.desktop]"},
        {"gedit %i", none, "[gedit]"},
        {"app 100%% %d%D%n%N%v%m", none, "[app|100%]"},
        {"\"/opt/My App/run\" \"one arg; touch /tmp/pwned\"", none, "[/opt/My App/run|one arg; touch /tmp/pwned]"},
        {R"(sh -c "echo \"q\" \$HOME \`id\` \\ %f")", one, R"([sh|-c|echo "q" $HOME `id` \ %f])"},
        {"app \"\"", none, "[app|]"},
        {"app --x=\"a b\"c", none, "[app|--x=a bc]"},
        {"app \"unclosed", none, "none"},
        {"app %z", none, "none"},
        {"app --files=%F", two, "none"},
        {"app %", none, "none"},
        {"", none, "none"},
        {"%f", none, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(expandExec(QString::fromUtf8(c.exec), c.context)), QString::fromUtf8(c.expected)) << c.exec;
}

class MimeDefaults : public ::testing::Test {
protected:
    MimeDefaults()
    {
        for (const char* var : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
            saved.append({var, qgetenv(var)});
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/usr").toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (dir.path() + "/etc").toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "Lab");
        // The MIME database itself is found through the data folders too.
        QDir().mkpath(dir.path() + "/usr");
        QFile::link("/usr/share/mime", dir.path() + "/usr/mime");
    }
    ~MimeDefaults() override
    {
        for (const auto& [var, value] : saved)
            qputenv(var, value);
    }
    void app(const QString& where, const char* mime, const char* extra = "")
    {
        write(dir.path() + "/" + where,
              QByteArray("[Desktop Entry]\nType=Application\nName=A\nExec=a %f\nMimeType=") + mime + "\n" + extra);
    }
    QString handler(const char* mime)
    {
        const auto entry = platform::defaultAppFor(QString::fromLatin1(mime));
        return entry ? entry->id : QStringLiteral("none");
    }

    QTemporaryDir dir;
    QList<std::pair<const char*, QByteArray>> saved;
};

TEST_F(MimeDefaults, ChosenDefaultsThenListedTypesThenParents)
{
    app("usr/applications/files.desktop", "inode/directory;");
    app("usr/applications/viewer.desktop", "text/plain;", "NoDisplay=true\n");
    app("usr/applications/kde4/writer.desktop", "text/plain;");
    EXPECT_EQ(handler("inode/directory"), "files");
    // No handler lists Markdown: its parent type text/plain is asked.
    EXPECT_EQ(handler("text/markdown"), "viewer");

    write(dir.path() + "/usr/applications/mimeapps.list", "[Default Applications]\ntext/plain=kde4-writer.desktop\n");
    EXPECT_EQ(handler("text/markdown"), "kde4-writer");
    // The user's choice wins over the system's, and a missing entry is passed over.
    write(dir.path() + "/config/mimeapps.list",
          "[Added Associations]\ntext/plain=files.desktop\n[Default Applications]\ntext/plain=gone.desktop;viewer.desktop\n");
    EXPECT_EQ(handler("text/plain"), "viewer");
    // The desktop's own list comes before the general one.
    write(dir.path() + "/config/lab-mimeapps.list", "[Default Applications]\ntext/plain=files.desktop\n");
    EXPECT_EQ(handler("text/plain"), "files");

    // The user's copy of an entry hides the system one: here it handles nothing.
    write(dir.path() + "/data/applications/files.desktop", "[Desktop Entry]\nType=Application\nName=F\nExec=f\n");
    EXPECT_EQ(handler("inode/directory"), "none");
    EXPECT_EQ(handler("application/x-unknown-to-all"), "none");
}

TEST_F(MimeDefaults, FindsEntriesByIdThroughSubFolders)
{
    app("usr/applications/org.example.App.desktop", "");
    app("usr/applications/kde4/k-write.desktop", "", "NoDisplay=true\n");
    EXPECT_TRUE(platform::findDesktopEntry("org.example.App"));
    EXPECT_FALSE(platform::findDesktopEntry("kde4-k-write"));
    ASSERT_TRUE(platform::findDesktopEntry("kde4-k-write", true));
    EXPECT_TRUE(platform::findDesktopEntry("kde4-k-write", true)->path.endsWith("kde4/k-write.desktop"));
    for (const char* id : {"", "../x", ".hidden", "a/b"})
        EXPECT_FALSE(platform::findDesktopEntry(id, true)) << id;
}

TEST_F(MimeDefaults, AChosenEntryNeverLiesOutsideTheApplicationsFolders)
{
    // An entry beside the applications folders, named through ".." steps
    // from mimeapps.list: its Exec line must never be started.
    app("usr/applications/x/placeholder.desktop", "");
    app("outside.desktop", "text/plain;");
    app("usr/outside.desktop", "text/plain;");
    for (const char* id : {"x-..-..-outside", "x-..-outside", "x-.-placeholder", "x-..-applications-x-placeholder"})
        EXPECT_FALSE(platform::findDesktopEntry(id, true)) << id;
    write(dir.path() + "/config/mimeapps.list", "[Default Applications]\ntext/plain=x-..-..-outside.desktop\n");
    EXPECT_EQ(handler("text/plain"), "none");
    EXPECT_TRUE(platform::findDesktopEntry("x-placeholder", true));
}

// A web or mail link counts as openable only where something takes it: the
// scheme's default program, the BROWSER variable, or a browser on the PATH.
TEST_F(MimeDefaults, ALinkOpensOnlyWhereAProgramTakesIt)
{
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
    QTemporaryDir bin;
    qputenv("PATH", bin.path().toUtf8());
    qunsetenv("BROWSER");
    const QUrl web("https://example.com/terms"), mail("mailto:help@example.com");
    EXPECT_FALSE(platform::canOpenLink(web));
    EXPECT_FALSE(platform::canOpenLink(mail));
    EXPECT_FALSE(platform::openLink(web)) << "nothing would show it";

    app("usr/applications/mailer.desktop", "x-scheme-handler/mailto;");
    EXPECT_TRUE(platform::canOpenLink(mail));
    EXPECT_FALSE(platform::canOpenLink(web));
    qputenv("BROWSER", "lynx");
    EXPECT_TRUE(platform::canOpenLink(web));
    qunsetenv("BROWSER");
    write(bin.path() + "/firefox", "#!/bin/sh\n");
    QFile(bin.path() + "/firefox").setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(platform::canOpenLink(web));
    // Never a file or a program named by a link.
    EXPECT_FALSE(platform::canOpenLink(QUrl("file:///etc/passwd")));

    qputenv("PATH", path);
    if (!browser.isNull())
        qputenv("BROWSER", browser);
}

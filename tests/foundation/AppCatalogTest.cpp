#include "foundation/AppCatalog.h"
#include "platform/FakeScheduler.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::writeFile;

namespace {

QByteArray entry(const char* name, const char* extra = "")
{
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=true\n" + extra;
}

} // namespace

class Catalog : public ::testing::Test {
protected:
    Catalog()
    {
        AppCatalog::resetForTesting();
        saved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"), qgetenv("LC_ALL")};
        qputenv("XDG_DATA_HOME", (dir.path() + "/home").toUtf8());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/usr/local:" + dir.path() + "/usr").toUtf8());
        qputenv("LC_ALL", "de_DE.UTF-8");
    }
    ~Catalog() override
    {
        qputenv("XDG_DATA_HOME", saved[0]);
        qputenv("XDG_DATA_DIRS", saved[1]);
        qputenv("LC_ALL", saved[2]);
        AppCatalog::resetForTesting();
    }
    void add(const QString& where, const QByteArray& content) { writeFile(dir.path() + "/" + where, content); }
    QStringList names()
    {
        QStringList out;
        for (const auto& app : AppCatalog::apps())
            out << app.name;
        return out;
    }

    QTemporaryDir dir;
    platform::FakeScheduler clock;
    QList<QByteArray> saved;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

TEST_F(Catalog, ListsShownApplicationsOnceSortedAndLocalised)
{
    add("usr/applications/org.gnome.gedit.desktop", entry("Text Editor", "Name[de]=Texteditor\n"));
    add("home/applications/org.gnome.gedit.desktop", entry("My Editor")); // the user's copy wins
    add("usr/applications/calc.desktop", entry("calculator"));
    add("usr/local/applications/calc2.desktop", entry("Calculator")); // same name, earlier folder
    add("usr/applications/kde4/kwrite.desktop", entry("KWrite", "Icon=kwrite\n"));
    add("usr/applications/kde4/deeper/no.desktop", entry("Too Deep"));
    add("usr/applications/setup.desktop", entry("Foo Uninstaller"));
    add("usr/applications/inst.desktop", entry("Some INSTALLER"));
    add("usr/applications/pellix.desktop", entry("Pellix"));
    add("usr/applications/hidden.desktop", entry("Hidden One", "Hidden=true\n"));
    add("usr/applications/nodisplay.desktop", entry("Helper", "NoDisplay=true\n"));
    add("usr/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Web\n");
    add("usr/applications/broken.desktop", "garbage");

    EXPECT_EQ(names(), (QStringList{"Calculator", "KWrite", "My Editor"}));
    const auto apps = AppCatalog::apps();
    EXPECT_EQ(apps[0].bundleID, "calc2");
    EXPECT_EQ(apps[1].bundleID, "kde4-kwrite");
    EXPECT_EQ(apps[1].icon, "kwrite") << "read with the rest of the entry, not again for the settings' list";
    EXPECT_TRUE(apps[2].url.endsWith("home/applications/org.gnome.gedit.desktop"));

    const auto found = AppCatalog::app("kwrite");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "KWrite");
    EXPECT_FALSE(AppCatalog::app("kwrit"));
}

TEST_F(Catalog, LocalisedNameAndSixtySecondCache)
{
    add("usr/applications/a.desktop", entry("Files", "Name[de]=Dateien\n"));
    EXPECT_EQ(names(), QStringList{"Dateien"});
    add("usr/applications/b.desktop", entry("Bar"));
    clock.advance(30);
    EXPECT_EQ(names(), QStringList{"Dateien"});
    clock.advance(31);
    EXPECT_EQ(names(), (QStringList{"Bar", "Dateien"}));
}

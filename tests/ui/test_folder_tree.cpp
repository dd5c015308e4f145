// SPDX-License-Identifier: GPL-3.0-or-later
// The folder tree: its own listing of folders only, exact native paths, live
// changes, the roots under "Computer", and the path rules it shares with the
// rest of the window.

#include "FolderFixture.h"

#include "ui/NativePath.h"
#include "ui/ShellTree.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>

namespace {

constexpr TPathStyle Posix = TPathStyle::Posix;
constexpr TPathStyle Windows = TPathStyle::Windows;

// ---------------------------------------------------------------- path rules

struct TNameCase {
    TPathStyle Style;
    const char* Path;
    const char* Name;
};

TEST(NativePath, NamePartEndsAtTheLastSeparator)
{
    const TNameCase cases[] = {
        {Posix, "/loops/kick.wav", "kick.wav"},
        {Posix, "kick.wav", "kick.wav"},
        {Posix, "/loops/", ""},
        // A backslash is part of a POSIX name.
        {Posix, "/loops/a\\b.wav", "a\\b.wav"},
        {Posix, "/loops/C:kick.wav", "C:kick.wav"},
        {Windows, "C:\\loops\\kick.wav", "kick.wav"},
        {Windows, "C:/loops/kick.wav", "kick.wav"},
        {Windows, "C:\\loops/sub\\kick.wav", "kick.wav"},
        {Windows, "C:kick.wav", "kick.wav"},
        {Windows, "\\\\server\\share\\kick.wav", "kick.wav"},
    };
    for (const TNameCase& c : cases)
        EXPECT_EQ(NativePath::NamePart(c.Path, c.Style), c.Name) << c.Path;
}

struct TTwoPathCase {
    TPathStyle Style;
    const char* A;
    const char* B;
    const char* Expected;
};

TEST(NativePath, JoinPutsOneSeparatorBetween)
{
    const TTwoPathCase cases[] = {
        {Posix, "/", "loops", "/loops"},
        {Posix, "/home/me", "loops", "/home/me/loops"},
        {Posix, "/home/me/", "loops", "/home/me/loops"},
        {Posix, "/home\\", "loops", "/home\\/loops"},
        {Windows, "C:\\", "loops", "C:\\loops"},
        {Windows, "C:\\Music", "loops", "C:\\Music\\loops"},
        {Windows, "C:/Music/", "loops", "C:/Music/loops"},
    };
    for (const TTwoPathCase& c : cases)
        EXPECT_EQ(NativePath::Join(c.A, c.B, c.Style), c.Expected) << c.A << " + " << c.B;
}

TEST(NativePath, RelativeFolderIsTheFolderBelowTheRoot)
{
    // A: the file's path, B: the searched root.
    const TTwoPathCase cases[] = {
        {Posix, "/r/a.wav", "/r", ""},
        {Posix, "/r/s/t/a.wav", "/r", "s/t"},
        {Posix, "/r/s/a.wav", "/r/", "s"},
        {Posix, "/a/b.wav", "/", "a"},
        // "/rx" is no folder below "/r" though it starts with its bytes.
        {Posix, "/rx/a.wav", "/r", "/rx"},
        {Posix, "/R/s/a.wav", "/r", "/R/s"},
        {Windows, "C:\\r\\s\\a.wav", "C:\\r", "s"},
        {Windows, "c:/r/s/t/a.wav", "C:\\r", "s/t"},
        {Windows, "C:\\R\\a.wav", "C:\\r", ""},
        {Windows, "C:\\a.wav", "C:\\", ""},
        {Windows, "C:\\rx\\a.wav", "C:\\r", "C:\\rx"},
    };
    for (const TTwoPathCase& c : cases)
        EXPECT_EQ(NativePath::RelativeFolder(c.A, c.B, c.Style), c.Expected) << c.A << " under " << c.B;
}

TEST(NativePath, TidyKeepsWhatARootNeeds)
{
    const TNameCase cases[] = {
        {Posix, "/a//b/", "/a/b"},
        {Posix, "/", "/"},
        {Posix, "//", "/"},
        {Posix, "/a/./b", "/a/./b"},
        {Windows, "C:/a//b\\", "C:\\a\\b"},
        {Windows, "C:\\", "C:\\"},
        {Windows, "C:", "C:\\"},
        {Windows, "\\\\server\\share\\", "\\\\server\\share"},
    };
    for (const TNameCase& c : cases)
        EXPECT_EQ(NativePath::Tidy(c.Path, c.Style), c.Name) << c.Path;
}

TEST(NativePath, TextAndBytes)
{
    // Bytes that are no UTF-8 show, but cannot come back from the text.
    const QString lossy = NativePath::ToDisplay("/loops/bad\xff", Posix);
    EXPECT_TRUE(lossy.contains(QChar::ReplacementCharacter));
    EXPECT_FALSE(NativePath::SurvivesQt("/loops/bad\xff", Posix));
    // The replacement character spelt in UTF-8 is a name like any other.
    EXPECT_TRUE(NativePath::SurvivesQt("/loops/bad\xef\xbf\xbd", Posix));
    EXPECT_EQ(NativePath::ToDisplay("/\xc3\x9c"
                                    "ber",
                                    Posix),
              QStringLiteral("/\u00dcber"));
    EXPECT_EQ(NativePath::FromQt(QStringLiteral("/\u00dcber"), Posix), "/\xc3\x9c"
                                                                       "ber");

    EXPECT_EQ(NativePath::ToDisplay("C:/Music\\\xc3\x9c"
                                    "ber",
                                    Windows),
              QStringLiteral("C:\\Music\\\u00dcber"));
    EXPECT_EQ(NativePath::FromQt(QStringLiteral("C:/Music/\u00dcber"), Windows), "C:\\Music\\\xc3\x9c"
                                                                                 "ber");
    EXPECT_TRUE(NativePath::SurvivesQt("C:/Music\\x", Windows));
    EXPECT_FALSE(NativePath::SurvivesQt("C:\\bad\xff", Windows));
}

TEST(NativePath, ShownTextEscapesWhatIsNoUtf8)
{
    struct TCase {
        TPathStyle Style;
        const char* Path;
        QString Shown;
    } const cases[] = {
        {Posix, "/loops/caf\xe9 loop.wav", QStringLiteral("/loops/caf\\xE9 loop.wav")},
        {Posix, "/loops/caf\xc3\xa9 loop.wav", QStringLiteral("/loops/caf\u00e9 loop.wav")},
        // The name's own text that looks like an escape, and its own U+FFFD.
        {Posix, "/loops/caf\\xE9 loop.wav", QStringLiteral("/loops/caf\\\\xE9 loop.wav")},
        {Posix, "/loops/bad\xef\xbf\xbd", QStringLiteral("/loops/bad\ufffd")},
        {Posix, "bad\xff", QStringLiteral("bad\\xFF")},
        {Posix, "overlong \xc0\xaf", QStringLiteral("overlong \\xC0\\xAF")},
        {Posix, "surrogate \xed\xa0\x80", QStringLiteral("surrogate \\xED\\xA0\\x80")},
        {Posix, "past U+10FFFF \xf4\x90\x80\x80", QStringLiteral("past U+10FFFF \\xF4\\x90\\x80\\x80")},
        {Posix, "cut \xe2\x82", QStringLiteral("cut \\xE2\\x82")},
        {Posix, "\xf0\x9f\xa5\x81 drums", QStringLiteral("\U0001F941 drums")},
        // Characters that would reorder or split the line that shows them.
        {Posix, "evil\xe2\x80\xae.wav", QStringLiteral("evil\\u202E.wav")},
        {Posix,
         "a\xe2\x80\xa8"
         "b\xe2\x81\xa6",
         QStringLiteral("a\\u2028b\\u2066")},
        {Posix, "two\nlines\x7f", QStringLiteral("two\\x0Alines\\x7F")},
        {Posix, "c1 \xc2\x85 tag \xf3\xa0\x80\x81", QStringLiteral("c1 \\u0085 tag \\U000E0001")},
        {Windows, "C:/Music\\caf\xc3\xa9", QStringLiteral("C:\\Music\\caf\u00e9")},
        // A lone surrogate, which a Windows name may hold, in its UTF-8 form.
        {Windows, "C:\\a\\\xed\xa0\x80.wav", QStringLiteral("C:\\a\\\\xED\\xA0\\x80.wav")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NativePath::ToShown(c.Path, c.Style), c.Shown) << c.Path;

    // Names that Qt's text makes alike are told apart.
    const std::string lookalikes[] = {"caf\xe9",     "caf\\xE9",  "caf\\\\xE9", "caf\\xe9",      "caf\xef\xbf\xbd",
                                      "caf\xc3\xa9", "caf\xe9\\", "caf\\\xe9",  "x\xe2\x80\xae", "x\\u202E"};
    QStringList shown;
    for (const std::string& name : lookalikes)
        shown << NativePath::ToShown(name, Posix);
    shown.removeDuplicates();
    EXPECT_EQ(shown.size(), static_cast<qsizetype>(std::size(lookalikes))) << shown.join(" | ").toStdString();
}

TEST(NativePath, HoldsOnlyWhatLiesBelow)
{
    struct TCase {
        TPathStyle Style;
        const char* Root;
        const char* Path;
        bool Holds;
    } const cases[] = {
        {Posix, "/", "/anything", true},         {Posix, "/home/me", "/home/me", true},
        {Posix, "/home/me", "/home/me/x", true}, {Posix, "/home/me", "/home/meg", false},
        {Posix, "/home/me", "/home", false},     {Posix, "/home/me", "/HOME/me", false},
        {Windows, "C:\\", "c:/x", true},         {Windows, "D:\\", "C:\\x", false},
        {Windows, "C:\\a", "C:\\ab", false},     {Posix, "", "/x", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NativePath::Holds(c.Root, c.Path, c.Style), c.Holds) << c.Root << " / " << c.Path;
}

// ---------------------------------------------------------------- roots

TEST(FolderRoots, PosixRootHomeAndRealVolumes)
{
    const std::vector<TVolume> volumes = {
        {"/", "/", "ext4"},
        {"/proc", "proc", "proc"},
        {"/dev/shm", "shm", "tmpfs"},
        {"/media/me/USB STICK", "USB STICK", "vfat"},
        {"/etc/resolv.conf", "resolv.conf", "ext4", true, false},
        {"/mnt/cdrom", "cdrom", "iso9660", false},
        {"/home/me", "me", "ext4"},
        {"/mnt/nas", "nas", "nfs4"},
    };
    using K = TFolderRoot::TKind;
    EXPECT_EQ(ChooseFolderRoots(Posix, "/home/me", volumes, {"/"}),
              (std::vector<TFolderRoot>{{"/", "/", K::FileSystem},
                                        {"Home", "/home/me", K::Home},
                                        {"USB STICK", "/media/me/USB STICK", K::Drive},
                                        {"nas", "/mnt/nas", K::Drive}}));
    // A home that is the root itself is no second node.
    EXPECT_EQ(ChooseFolderRoots(Posix, "/", {}, {"/"}), (std::vector<TFolderRoot>{{"/", "/", K::FileSystem}}));
}

TEST(FolderRoots, WindowsDrivesInLetterOrder)
{
    const std::vector<TVolume> volumes = {
        {"F:/", "Data", "NTFS"},
        {"C:/", "System", "NTFS"},
        // No label: Qt names the volume by its root.
        {"D:/", "D:/", "NTFS"},
        // Mounted in a folder, or without a letter: reached through a drive.
        {"C:/mnt/backup/", "Backup", "NTFS"},
        {"//?/Volume{0b1c}/", "Recovery", "NTFS"},
    };
    // A drive with no medium is listed but has no ready volume.
    const QStringList drives = {"C:/", "D:/", "e:/", "F:/"};
    using K = TFolderRoot::TKind;
    EXPECT_EQ(ChooseFolderRoots(Windows, "C:/Users/me", volumes, drives),
              (std::vector<TFolderRoot>{{"System (C:)", "C:\\", K::Drive},
                                        {"D:", "D:\\", K::Drive},
                                        {"E:", "E:\\", K::Drive},
                                        {"Data (F:)", "F:\\", K::Drive}}));
}

// ---------------------------------------------------------------- the tree

void MakeFiles(const std::string& folder, int count, const char* stem)
{
    for (int i = 0; i < count; ++i) {
        const std::string name = folder + "/" + stem + std::to_string(i) + ".wav";
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << name;
        ::close(fd);
    }
}

class FolderTree : public FolderFixture {
protected:
    void SetUp() override
    {
        FolderFixture::SetUp();
        Tree = Form->findChild<TShellTree*>(QStringLiteral("ShellTree1"));
        ASSERT_NE(Tree, nullptr);
        Model = Tree->ShellModel();
    }

    // The folder's node, opened and listed.
    QModelIndex Opened(const std::string& path)
    {
        EXPECT_TRUE(Tree->SelectPath(path)) << path;
        const QModelIndex index = Tree->currentIndex();
        Tree->expand(index);
        EXPECT_TRUE(WaitUntil([&] { return Model->ListingsRunning() == 0; }));
        return index;
    }

    QStringList Names(const QModelIndex& parent) const
    {
        QStringList names;
        for (int row = 0; row < Model->rowCount(parent); ++row)
            names << Model->index(row, 0, parent).data().toString();
        return names;
    }

    TShellTree* Tree = nullptr;
    TShellTreeModel* Model = nullptr;
};

TEST_F(FolderTree, OpeningAFolderOfManyFilesShowsItsFoldersOnly)
{
    const std::string many = Temp.File("many");
    ::mkdir(many.c_str(), 0755);
    MakeFiles(many, 2000, "loop");
    for (const char* name : {"c", "a", "B", ".hidden"})
        ::mkdir((many + "/" + name).c_str(), 0755);
    ::mkdir((many + "/c/deeper").c_str(), 0755);
    ASSERT_EQ(::symlink("c", (many + "/linked").c_str()), 0);
    ASSERT_EQ(::symlink("loop0.wav", (many + "/file link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (many + "/dangling").c_str()), 0);

    ASSERT_TRUE(Tree->SelectPath(many));
    const QPersistentModelIndex folder = Tree->currentIndex();
    // Before it is listed, the folder offers to open.
    EXPECT_TRUE(Model->hasChildren(folder));
    QSignalSpy inserts(Model, &QAbstractItemModel::rowsInserted);
    Tree->expand(folder);
    ASSERT_TRUE(WaitUntil([&] { return Model->ListingsRunning() == 0; }));

    EXPECT_EQ(Names(folder), QStringList({"a", "B", "c", "linked"}));
    // One insert of the four folder rows, none for any file.
    std::vector<std::pair<int, int>> intoFolder;
    for (const QList<QVariant>& insert : inserts)
        if (insert[0].value<QModelIndex>() == QModelIndex(folder))
            intoFolder.emplace_back(insert[1].toInt(), insert[2].toInt());
    EXPECT_EQ(intoFolder, (std::vector<std::pair<int, int>>{{0, 3}}));

    const QModelIndex a = Model->index(0, 0, folder);
    const QModelIndex c = Model->index(2, 0, folder);
    const QModelIndex linked = Model->index(3, 0, folder);
    EXPECT_EQ(Tree->PathOf(linked), many + "/linked");
    // The link carries its mark; a folder does not.
    const qint64 plain = a.data(Qt::DecorationRole).value<QIcon>().cacheKey();
    EXPECT_NE(linked.data(Qt::DecorationRole).value<QIcon>().cacheKey(), plain);
    EXPECT_EQ(c.data(Qt::DecorationRole).value<QIcon>().cacheKey(), plain);
    EXPECT_FALSE(a.data(Qt::DecorationRole).value<QIcon>().isNull());

    // Opened, a folder without folders drops its arrow; one with keeps it.
    Tree->expand(a);
    Tree->expand(c);
    ASSERT_TRUE(WaitUntil([&] { return Model->ListingsRunning() == 0; }));
    EXPECT_FALSE(Model->hasChildren(a));
    EXPECT_TRUE(Model->hasChildren(c));
    EXPECT_EQ(Names(c), QStringList({"deeper"}));
}

TEST_F(FolderTree, NamesThatAreNotUtf8KeepTheirBytes)
{
    // Qt reads "bad\xff" as "bad\uFFFD", which is also the exact name of its
    // neighbour; each must still lead to its own folder.
    const std::string lossy = Temp.File("bad\xff");
    const std::string lookalike = Temp.File("bad\xef\xbf\xbd");
    ::mkdir(lossy.c_str(), 0755);
    ::mkdir(lookalike.c_str(), 0755);
    WriteBytes(lossy + "/x.wav", SmallWave(3));
    WriteBytes(lookalike + "/y.wav", SmallWave(4));

    const QModelIndex top = Opened(Temp.Path());
    std::vector<std::string> listed;
    for (int row = 0; row < Model->rowCount(top); ++row)
        listed.push_back(Tree->PathOf(Model->index(row, 0, top)));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), lossy), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), lookalike), 1);

    const struct {
        std::string Folder;
        std::string File;
    } cases[] = {{lossy, lossy + "/x.wav"}, {lookalike, lookalike + "/y.wav"}};
    for (const auto& c : cases) {
        Select(c.Folder);
        EXPECT_EQ(Tree->Path(), c.Folder);
        EXPECT_EQ(Form->WaveFiles(), std::vector<std::string>{c.File});
        EXPECT_TRUE(Form->btnGo->isEnabled());
    }
    // Qt's text of the two is the same; the tree shows them apart.
    EXPECT_EQ(Q(lossy), Q(lookalike));
    EXPECT_EQ(Model->IndexOfFolder(lossy).data().toString(), QStringLiteral("bad\\xFF"));
    EXPECT_EQ(Model->IndexOfFolder(lookalike).data().toString(), QStringLiteral("bad\uFFFD"));

    // The menu cannot hand the lossy name to the file manager or the
    // clipboard as text: that text names its neighbour.
    const struct {
        std::string Folder;
        bool Offered;
    } menus[] = {{lossy, false}, {lookalike, true}};
    for (const auto& m : menus) {
        const QModelIndex node = Model->IndexOfFolder(m.Folder);
        Tree->scrollTo(node);
        const QPoint at = Tree->visualRect(node).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Tree->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(Tree->viewport(), &event);
        for (QAction* action : Tree->PopupMenu()->actions())
            EXPECT_EQ(action->isEnabled(), m.Offered) << action->text().toStdString();
        Tree->PopupMenu()->hide();
    }
}

TEST_F(FolderTree, FollowsFoldersMadeAndRemovedAndKeepsWhatStays)
{
    const QPersistentModelIndex top = Opened(Temp.Path());
    ASSERT_EQ(Names(top), QStringList({"empty", "sub"}));
    const QPersistentModelIndex sub = Model->index(1, 0, top);
    ::mkdir(Temp.File("sub/inner").c_str(), 0755);
    Tree->expand(sub);
    ASSERT_TRUE(WaitUntil([&] { return Names(sub) == QStringList({"inner"}); }));
    Tree->setCurrentIndex(sub);
    QSignalSpy changes(Tree, &TShellTree::OnChange);

    ::mkdir(Temp.File("new").c_str(), 0755);
    ::mkdir(Temp.File("a new").c_str(), 0755);
    ::mkdir(Temp.File(".hidden").c_str(), 0755);
    EXPECT_TRUE(WaitUntil([&] {
        return Names(top) == QStringList({"a new", "empty", "new", "sub"});
    })) << Names(top).join(',').toStdString();
    ::rmdir(Temp.File("empty").c_str());
    EXPECT_TRUE(WaitUntil([&] {
        return Names(top) == QStringList({"a new", "new", "sub"});
    })) << Names(top).join(',').toStdString();
    // The folder that stayed keeps its selection and its open state.
    EXPECT_EQ(QModelIndex(sub).row(), 2);
    EXPECT_EQ(Tree->currentIndex(), QModelIndex(sub));
    EXPECT_TRUE(Tree->isExpanded(sub));
    EXPECT_EQ(Tree->Path(), Temp.File("sub"));
    EXPECT_EQ(changes.count(), 0);

    // A change made while a folder is closed and not selected, so not
    // watched, shows when it opens again.
    Tree->setCurrentIndex(top);
    Tree->collapse(sub);
    ::mkdir(Temp.File("sub/later").c_str(), 0755);
    Tree->expand(sub);
    EXPECT_TRUE(WaitUntil([&] {
        return Names(sub) == QStringList({"inner", "later"});
    })) << Names(sub).join(',').toStdString();
}

TEST_F(FolderTree, SelectedFolderDeletedLosesTheSelection)
{
    // The selected folder itself goes, or the folder that holds it.
    const struct {
        const char* Removed;
    } cases[] = {{"gone/inner"}, {"gone"}};
    for (const auto& c : cases) {
        ::mkdir(Temp.File("gone").c_str(), 0755);
        ::mkdir(Temp.File("gone/inner").c_str(), 0755);
        Select(Temp.File("gone/inner"));
        ASSERT_TRUE(WaitUntil([&] { return Model->ListingsRunning() == 0; }));
        QSignalSpy changes(Tree, &TShellTree::OnChange);
        std::filesystem::remove_all(Temp.File(c.Removed));
        ASSERT_TRUE(WaitUntil([&] { return Tree->SelectionLost(); })) << c.Removed;
        EXPECT_GE(changes.count(), 1) << c.Removed;
        EXPECT_EQ(Tree->Path(), "") << c.Removed;
        EXPECT_FALSE(Form->btnGo->isEnabled()) << c.Removed;
        std::filesystem::remove_all(Temp.File("gone"));
    }
}

TEST_F(FolderTree, PathsNamedAheadOfTheirListing)
{
    // A path is selected before any folder on its way has been listed; its
    // node is made at once, and a part that is not there goes at the listing.
    const std::string deep = Temp.File("one/two/three");
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(Tree->SelectPath(deep + "/"));
    EXPECT_EQ(Tree->Path(), deep);
    ASSERT_TRUE(Tree->SelectPath(Temp.File("one//two")));
    EXPECT_EQ(Tree->Path(), Temp.File("one/two"));
    EXPECT_FALSE(Tree->SelectPath(Temp.File("one/../one")));
    ASSERT_TRUE(WaitUntil([&] { return Model->ListingsRunning() == 0; }));

    ASSERT_TRUE(Tree->SelectPath(Temp.File("one/not there")));
    EXPECT_TRUE(WaitUntil([&] { return Tree->SelectionLost(); }));
    const QModelIndex one = Model->IndexOfFolder(Temp.File("one"));
    ASSERT_TRUE(WaitUntil([&] { return Model->ListingsRunning() == 0; }));
    EXPECT_EQ(Names(one), QStringList({"two"}));
}

} // namespace

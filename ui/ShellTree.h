// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder tree: a root node "Computer" over the places a user starts from
// (on Linux the file-system root, the home folder and each mounted volume; on
// Windows the drives), with the folders below them.
//
// The tree lists folders itself, lazily: a folder's sub-folders are read on a
// worker thread when it is first expanded, with the search's own listing, and
// reach the window as one insert of folder rows. Files are never looked at
// one by one, so a folder of 20,000 WAV files costs the window no more than
// its few sub-folders. Each node keeps its folder's path as the native bytes
// the listing gave, so any name the file system allows is selected exactly.

#include "ui/NativePath.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTreeView>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QMenu;

// A place offered under "Computer".
struct TFolderRoot {
    enum class TKind { FileSystem, Home, Drive };
    QString Label;
    std::string Path; // native bytes
    TKind Kind;
    bool operator==(const TFolderRoot&) const = default;
};

// A mounted volume as Qt reports it, with what the choice of roots needs.
struct TVolume {
    QString RootPath;
    QString Name;
    QByteArray FileSystem;
    bool Ready = true;
    bool IsFolder = true; // false for a file mounted over a file
};

// The roots under "Computer". POSIX: "/", then home, then each real volume,
// kernel and memory file systems left out. Windows: one node per drive
// letter, from the volumes and the drive list together, in letter order.
std::vector<TFolderRoot> ChooseFolderRoots(TPathStyle style, const QString& home, const std::vector<TVolume>& volumes,
                                           const QStringList& drives);

// A sub-folder found by a listing.
struct TSubFolder {
    std::string Name; // the bytes the file system gave
    QString Label;    // the name as shown
    bool Link = false;
    bool Hidden = false;
};

// The sub-folders of one folder, in the search's name order. A folder that
// cannot be read has none.
struct TFolderListing {
    bool Gone = false; // it is no folder any more (deleted, replaced)
    std::vector<TSubFolder> Folders;
};

// Lists Path's sub-folders: the listing's entry types tell folders apart,
// and only links are looked at further. Runs off the window thread.
TFolderListing ListSubFolders(const std::string& path);

class TShellTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TShellTreeModel(QObject* parent = nullptr);
    ~TShellTreeModel() override;

    const std::vector<TFolderRoot>& Drives() const { return Roots; }

    // The node's folder as native bytes; empty for "Computer".
    std::string FolderPath(const QModelIndex& index) const;
    // The node of a folder, under the root that holds it most closely. Nodes
    // are made for the parts of the path that are not listed yet, without
    // looking at the disk; a part that turns out not to be there goes away
    // when its folder is listed.
    QModelIndex IndexOfFolder(const std::string& path);

    // The folder is shown open, or selected: it is watched for changes while
    // either holds. Watch bits are the caller's own.
    enum : unsigned { WatchOpen = 1, WatchSelected = 2 };
    void SetWatch(const QModelIndex& index, unsigned bit, bool on);
    // Read the folder again now (a shown folder that was collapsed).
    void Refresh(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Listings in flight, for tests and the bench that wait for the tree.
    int ListingsRunning() const { return InFlight; }

signals:
    // Before rows of folders that went away are removed; the selection
    // model would otherwise move the current node to a neighbour.
    void FoldersGoing(const QModelIndex& parent, int first, int last);
    // A listing of the folder has been applied.
    void FolderListed(const QModelIndex& index);

private:
    struct TNode;
    enum class TState : std::uint8_t { Unlisted, Listing, Listed };

    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TNode* node) const;
    std::unique_ptr<TNode> NewNode(TNode* parent, std::string path, std::string name, QString label, bool link);
    void Forget(TNode* node);
    void Renumber(TNode* parent, std::size_t from);
    void RequestListing(TNode* node);
    void Apply(std::uint64_t id, const TFolderListing& listing);
    void Merge(TNode* node, const TFolderListing& listing);
    void FolderChanged(const QString& path);
    void AddWatch(TNode* node);
    void DropWatch(TNode* node);

    std::unique_ptr<TNode> Top;
    TNode* Computer = nullptr;
    std::vector<TFolderRoot> Roots;
    QHash<quint64, TNode*> Live;
    std::uint64_t NextId = 1;
    int InFlight = 0;
    std::map<std::string, std::vector<TNode*>> Watched;
    QFileSystemWatcher* Watcher;
    QIcon FolderIcon;
    QIcon LinkIcon;
    QIcon ComputerIcon;
    QIcon DriveIcon;
    QIcon HomeIcon;
    QThreadPool Listers;
};

class TShellTree : public QTreeView {
    Q_OBJECT
public:
    explicit TShellTree(QWidget* parent = nullptr);

    // Adds the root node, expands it and selects it; OnChange follows.
    void Build();

    // The selected folder as native bytes, exactly as listed: "/" for the
    // file-system root, a drive with its separator ("C:\"), a folder without
    // a trailing separator; empty for "Computer" and for no selection.
    std::string Path() const;
    std::string PathOf(const QModelIndex& index) const;

    // Selects the node of a folder, opening the nodes above it; false when
    // no root holds the path.
    bool SelectPath(const std::string& path);

    TShellTreeModel* ShellModel() const { return Model; }
    QMenu* PopupMenu() const { return Popup; }

    // No node is selected: the selected one went away with its folder.
    bool SelectionLost() const { return !currentIndex().isValid(); }

signals:
    // After every change of the selected node, the first one included, and
    // when the selected node goes away with its folder.
    void OnChange();
    // Enter or Return on the tree: the user wants to go on to the files.
    void EnterPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TShellTreeModel* Model;
    QMenu* Popup;
    QAction* OpenAction;
    QAction* CopyAction;
    std::string PopupPath;
};

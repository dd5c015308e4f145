#pragma once
// The folder tree: a root node "Computer" over the file-system root, the home
// folder and each mounted volume, with the folders below them. The folders
// come from a QFileSystemModel, which reads and watches them off the UI thread.

#include <QAbstractItemModel>
#include <QAbstractFileIconProvider>
#include <QFileSystemModel>
#include <QHash>
#include <QIcon>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

class QMenu;

// The tree shows folders only, but its file model learns of every file in a
// folder it reads and asks for an icon for each, on every change too. This
// provider answers from a few icons made once, without looking at the file,
// so nothing per file costs the window anything.
class TFolderIconProvider : public QAbstractFileIconProvider {
public:
    TFolderIconProvider();
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QIcon FolderIcon;
    QIcon ComputerIcon;
    QIcon DriveIcon;
};

// Shows one QFileSystemModel several times over, once under each drive node,
// below a single "Computer" node. A node is a drive and a folder of the file
// model; the same folder under two drives (home lies inside "/") is two nodes.
class TShellTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TShellTreeModel(QObject* parent = nullptr);
    ~TShellTreeModel() override;

    struct TDrive {
        QString Label;
        QString Path;
        QPersistentModelIndex Source;
    };

    const std::vector<TDrive>& Drives() const { return DriveList; }
    QFileSystemModel* Files() const { return FileModel; }

    // The node's folder as the file model names it; empty for "Computer".
    QString FolderPath(const QModelIndex& index) const;
    // The node of a folder, under the drive whose path holds it most closely.
    QModelIndex IndexOfFolder(const QString& path) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    enum class TKind { Computer, Drive, Folder };
    struct TNode {
        TKind Kind;
        int Drive;
        QPersistentModelIndex Source;
    };

    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex SourceOf(const QModelIndex& index) const;
    TNode* FolderNode(int drive, const QModelIndex& source) const;
    QModelIndex FolderIndex(int drive, const QModelIndex& source) const;
    bool DriveHolds(int drive, QModelIndex source) const;
    QIcon FolderIcon(const QModelIndex& source) const;

    void FindDrives();
    void BeginSourceChange();
    void EndSourceChange();
    void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    TFolderIconProvider Icons;
    QFileSystemModel* FileModel;
    std::vector<TDrive> DriveList;
    TNode ComputerNode{TKind::Computer, -1, {}};
    std::vector<std::unique_ptr<TNode>> DriveNodes;
    mutable QHash<QPair<int, quintptr>, TNode*> FolderNodes;
    mutable std::vector<std::unique_ptr<TNode>> NodeStore;
    mutable QHash<qint64, QIcon> LinkIcons;
    QIcon ComputerIcon;
    QIcon DriveIcon;
    QIcon HomeIcon;
    int ChangeDepth = 0;
};

class TShellTree : public QTreeView {
    Q_OBJECT
public:
    explicit TShellTree(QWidget* parent = nullptr);

    // Adds the root node, expands it and selects it; OnChange follows.
    void Build();

    // The selected folder as native bytes: "/" for the file-system root, a
    // folder without a trailing delimiter, empty for "Computer", for no
    // selection, and for a folder whose name the file model could not keep
    // exactly (bytes that are not UTF-8), so that no other folder is taken
    // for it.
    std::string Path() const;
    std::string PathOf(const QModelIndex& index) const;

    // Selects the node of a folder; false when the tree has none for it.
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
    QString PopupPath;
    bool HadSelection = false;
};

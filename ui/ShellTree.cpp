#include "ui/ShellTree.h"

#include "ui/DesignScale.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QApplication>
#include <QStyle>
#include <QGuiApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStorageInfo>
#include <QUrl>

#include <algorithm>

namespace {

// Kernel and memory file systems: nothing a user keeps loops on.
bool IsVirtualFileSystem(const QByteArray& type)
{
    static const char* const virtualTypes[] = {
        "proc",       "sysfs",    "tmpfs",   "devtmpfs",    "devpts",          "cgroup",     "cgroup2",
        "securityfs", "debugfs",  "tracefs", "configfs",    "fusectl",         "mqueue",     "hugetlbfs",
        "pstore",     "bpf",      "autofs",  "binfmt_misc", "efivarfs",        "rpc_pipefs", "nsfs",
        "ramfs",      "squashfs", "overlay", "fuse.portal", "fuse.gvfsd-fuse", "selinuxfs",  "nfsd"};
    return std::any_of(std::begin(virtualTypes), std::end(virtualTypes), [&](const char* t) { return type == t; });
}

// A small arrow in the lower left corner, the usual mark of a link.
QPixmap WithLinkMark(QPixmap pixmap)
{
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = pixmap.width() / pixmap.devicePixelRatio();
    const qreal mark = std::max<qreal>(7.0, side * 0.45);
    const QRectF box(0.5, side - mark - 0.5, mark, mark);
    painter.setPen(QPen(QColor(60, 60, 60), 1.0));
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    QPen arrow(QColor(20, 60, 180), std::max<qreal>(1.2, mark / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrow);
    const QPointF from(box.left() + mark * 0.25, box.bottom() - mark * 0.25);
    const QPointF to(box.right() - mark * 0.25, box.top() + mark * 0.25);
    painter.drawLine(from, to);
    painter.drawLine(to, QPointF(to.x() - mark * 0.35, to.y()));
    painter.drawLine(to, QPointF(to.x(), to.y() + mark * 0.35));
    return pixmap;
}

// Qt picks no icon theme outside a desktop session; take an installed one
// that has folder icons rather than none.
void ChooseIconTheme()
{
    if (QIcon::hasThemeIcon(QStringLiteral("folder")))
        return;
    const QString wanted = QIcon::themeName();
    for (const char* theme : {"Adwaita", "breeze", "gnome", "hicolor"}) {
        QIcon::setThemeName(QString::fromLatin1(theme));
        if (QIcon::hasThemeIcon(QStringLiteral("folder")))
            return;
    }
    QIcon::setThemeName(wanted);
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? QApplication::style()->standardIcon(fallback) : icon;
}

} // namespace

TFolderIconProvider::TFolderIconProvider()
{
    ChooseIconTheme();
    FolderIcon = ThemeIcon("folder", QStyle::SP_DirIcon);
    ComputerIcon = ThemeIcon("computer", QStyle::SP_ComputerIcon);
    DriveIcon = ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon);
}

QIcon TFolderIconProvider::icon(IconType type) const
{
    switch (type) {
    case Computer: return ComputerIcon;
    case Drive: return DriveIcon;
    default: return FolderIcon;
    }
}

QIcon TFolderIconProvider::icon(const QFileInfo&) const
{
    return FolderIcon;
}

QString TFolderIconProvider::type(const QFileInfo&) const
{
    return QStringLiteral("Folder");
}

TShellTreeModel::TShellTreeModel(QObject* parent) : QAbstractItemModel(parent), FileModel(new QFileSystemModel(this))
{
    // Folders only, hidden ones left out, sorted by name; the model watches
    // every folder it has read and updates itself.
    FileModel->setFilter(QDir::AllDirs | QDir::Dirs | QDir::NoDotAndDotDot);
    FileModel->setReadOnly(true);
    FileModel->setIconProvider(&Icons);
    FileModel->setRootPath(QStringLiteral("/"));
    FileModel->sort(0, Qt::AscendingOrder);

    ComputerIcon = Icons.icon(QAbstractFileIconProvider::Computer);
    DriveIcon = Icons.icon(QAbstractFileIconProvider::Drive);
    HomeIcon = ThemeIcon("user-home", QStyle::SP_DirHomeIcon);

    FindDrives();

    connect(FileModel, &QAbstractItemModel::rowsAboutToBeInserted, this, &TShellTreeModel::BeginSourceChange);
    connect(FileModel, &QAbstractItemModel::rowsInserted, this, &TShellTreeModel::EndSourceChange);
    connect(FileModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TShellTreeModel::BeginSourceChange);
    connect(FileModel, &QAbstractItemModel::rowsRemoved, this, &TShellTreeModel::EndSourceChange);
    connect(FileModel, &QAbstractItemModel::rowsAboutToBeMoved, this, &TShellTreeModel::BeginSourceChange);
    connect(FileModel, &QAbstractItemModel::rowsMoved, this, &TShellTreeModel::EndSourceChange);
    connect(FileModel, &QAbstractItemModel::layoutAboutToBeChanged, this, &TShellTreeModel::BeginSourceChange);
    connect(FileModel, &QAbstractItemModel::layoutChanged, this, &TShellTreeModel::EndSourceChange);
    connect(FileModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(FileModel, &QAbstractItemModel::modelReset, this, [this] {
        FolderNodes.clear();
        for (TDrive& drive : DriveList)
            drive.Source = FileModel->index(drive.Path);
        endResetModel();
    });
    connect(FileModel, &QAbstractItemModel::dataChanged, this, &TShellTreeModel::SourceDataChanged);
}

TShellTreeModel::~TShellTreeModel()
{
    // The file model asks the icon provider to its end; it goes first.
    delete FileModel;
}

void TShellTreeModel::FindDrives()
{
    auto add = [this](const QString& label, const QString& path) {
        if (std::any_of(DriveList.begin(), DriveList.end(), [&](const TDrive& d) { return d.Path == path; }))
            return;
        const QModelIndex source = FileModel->index(path);
        if (!source.isValid())
            return;
        DriveList.push_back({label, path, source});
        DriveNodes.push_back(std::make_unique<TNode>(TNode{TKind::Drive, static_cast<int>(DriveNodes.size()), {}}));
    };
    add(QStringLiteral("/"), QStringLiteral("/"));
    add(QStringLiteral("Home"), QDir::homePath());
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || IsVirtualFileSystem(volume.fileSystemType()))
            continue;
        // Files mounted over files (a container's resolv.conf) are no volumes.
        if (!QFileInfo(volume.rootPath()).isDir())
            continue;
        add(volume.displayName(), volume.rootPath());
    }
}

TShellTreeModel::TNode* TShellTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TShellTreeModel::SourceOf(const QModelIndex& index) const
{
    const TNode* node = NodeOf(index);
    if (!node || node->Kind == TKind::Computer)
        return {};
    if (node->Kind == TKind::Drive)
        return DriveList[static_cast<std::size_t>(node->Drive)].Source;
    return node->Source;
}

TShellTreeModel::TNode* TShellTreeModel::FolderNode(int drive, const QModelIndex& source) const
{
    const QPair<int, quintptr> key(drive, reinterpret_cast<quintptr>(source.internalPointer()));
    TNode*& node = FolderNodes[key];
    if (!node) {
        NodeStore.push_back(std::make_unique<TNode>(TNode{TKind::Folder, drive, source}));
        node = NodeStore.back().get();
    } else if (node->Source != source) {
        // The file model reused the place of a folder that went away.
        node->Source = source;
    }
    return node;
}

QModelIndex TShellTreeModel::FolderIndex(int drive, const QModelIndex& source) const
{
    if (source == DriveList[static_cast<std::size_t>(drive)].Source)
        return createIndex(drive, 0, DriveNodes[static_cast<std::size_t>(drive)].get());
    return createIndex(source.row(), 0, FolderNode(drive, source));
}

bool TShellTreeModel::DriveHolds(int drive, QModelIndex source) const
{
    const QPersistentModelIndex& root = DriveList[static_cast<std::size_t>(drive)].Source;
    for (; source.isValid(); source = source.parent())
        if (source == root)
            return true;
    return false;
}

QModelIndex TShellTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const TNode* node = NodeOf(parent);
    if (!node)
        return row == 0 ? createIndex(0, 0, const_cast<TNode*>(&ComputerNode)) : QModelIndex();
    if (node->Kind == TKind::Computer) {
        if (row >= static_cast<int>(DriveNodes.size()))
            return {};
        return createIndex(row, 0, DriveNodes[static_cast<std::size_t>(row)].get());
    }
    const QModelIndex source = FileModel->index(row, 0, SourceOf(parent));
    if (!source.isValid())
        return {};
    return createIndex(row, 0, FolderNode(node->Drive, source));
}

QModelIndex TShellTreeModel::parent(const QModelIndex& child) const
{
    const TNode* node = NodeOf(child);
    if (!node || node->Kind == TKind::Computer)
        return {};
    if (node->Kind == TKind::Drive)
        return createIndex(0, 0, const_cast<TNode*>(&ComputerNode));
    if (!node->Source.isValid())
        return {};
    return FolderIndex(node->Drive, node->Source.parent());
}

int TShellTreeModel::rowCount(const QModelIndex& parent) const
{
    const TNode* node = NodeOf(parent);
    if (!node)
        return 1;
    if (node->Kind == TKind::Computer)
        return static_cast<int>(DriveNodes.size());
    const QModelIndex source = SourceOf(parent);
    return source.isValid() ? FileModel->rowCount(source) : 0;
}

int TShellTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TShellTreeModel::hasChildren(const QModelIndex& parent) const
{
    const TNode* node = NodeOf(parent);
    if (!node)
        return true;
    if (node->Kind == TKind::Computer)
        return !DriveNodes.empty();
    const QModelIndex source = SourceOf(parent);
    return source.isValid() && FileModel->hasChildren(source);
}

bool TShellTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const QModelIndex source = SourceOf(parent);
    return source.isValid() && FileModel->canFetchMore(source);
}

void TShellTreeModel::fetchMore(const QModelIndex& parent)
{
    const QModelIndex source = SourceOf(parent);
    if (source.isValid())
        FileModel->fetchMore(source);
}

QVariant TShellTreeModel::data(const QModelIndex& index, int role) const
{
    const TNode* node = NodeOf(index);
    if (!node)
        return {};
    if (node->Kind == TKind::Computer) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QStringLiteral("Computer");
        if (role == Qt::DecorationRole)
            return ComputerIcon;
        return {};
    }
    if (node->Kind == TKind::Drive) {
        const TDrive& drive = DriveList[static_cast<std::size_t>(node->Drive)];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return drive.Label;
        if (role == Qt::DecorationRole)
            return drive.Path == QDir::homePath() ? HomeIcon : DriveIcon;
        return {};
    }
    const QModelIndex source = node->Source;
    if (role == Qt::DecorationRole)
        return FolderIcon(source);
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return FileModel->data(source, Qt::DisplayRole);
    return {};
}

QIcon TShellTreeModel::FolderIcon(const QModelIndex& source) const
{
    const QIcon icon = FileModel->fileIcon(source);
    if (!FileModel->fileInfo(source).isSymLink())
        return icon;
    QIcon& marked = LinkIcons[icon.cacheKey()];
    if (marked.isNull()) {
        for (int side : {16, 22, 24, 32, 48}) {
            const QPixmap pixmap = icon.pixmap(side, side);
            if (!pixmap.isNull())
                marked.addPixmap(WithLinkMark(pixmap));
        }
        if (marked.isNull())
            marked = icon;
    }
    return marked;
}

Qt::ItemFlags TShellTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QString TShellTreeModel::FolderPath(const QModelIndex& index) const
{
    const TNode* node = NodeOf(index);
    if (!node || node->Kind == TKind::Computer)
        return {};
    if (node->Kind == TKind::Drive)
        return DriveList[static_cast<std::size_t>(node->Drive)].Path;
    return node->Source.isValid() ? FileModel->filePath(node->Source) : QString();
}

QModelIndex TShellTreeModel::IndexOfFolder(const QString& path) const
{
    int best = -1;
    qsizetype bestLength = -1;
    for (std::size_t i = 0; i < DriveList.size(); ++i) {
        const QString& root = DriveList[i].Path;
        const bool holds = path == root || root == QLatin1String("/") || path.startsWith(root + QLatin1Char('/'));
        if (holds && root.size() > bestLength) {
            best = static_cast<int>(i);
            bestLength = root.size();
        }
    }
    if (best < 0)
        return {};
    const QModelIndex source = FileModel->index(path);
    if (!source.isValid() || !DriveHolds(best, source))
        return {};
    return FolderIndex(best, source);
}

void TShellTreeModel::BeginSourceChange()
{
    if (ChangeDepth++ == 0)
        emit layoutAboutToBeChanged();
}

void TShellTreeModel::EndSourceChange()
{
    if (--ChangeDepth > 0)
        return;
    // Every node keeps its folder; only rows moved, so each stored index is
    // recomputed from the node it points at.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        const TNode* node = NodeOf(old);
        if (node->Kind != TKind::Folder)
            after.append(old);
        else if (node->Source.isValid())
            after.append(createIndex(node->Source.row(), 0, const_cast<TNode*>(node)));
        else
            after.append(QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void TShellTreeModel::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                        const QList<int>& roles)
{
    if (ChangeDepth > 0 || !topLeft.isValid())
        return;
    const QModelIndex parent = topLeft.parent();
    for (int drive = 0; drive < static_cast<int>(DriveList.size()); ++drive) {
        if (!DriveHolds(drive, parent))
            continue;
        const QModelIndex first = FolderIndex(drive, FileModel->index(topLeft.row(), 0, parent));
        const QModelIndex last = FolderIndex(drive, FileModel->index(bottomRight.row(), 0, parent));
        emit dataChanged(first, last, roles);
    }
}

TShellTree::TShellTree(QWidget* parent) : QTreeView(parent), Model(new TShellTreeModel(this))
{
    setModel(Model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIndentation(DesignScale::Scaled(19));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        HadSelection = current.isValid();
        emit OnChange();
    });
    // The model drops a node whose folder is deleted, and with it the
    // selection, without a change of the current node being told.
    auto checkSelection = [this] {
        if (HadSelection && !currentIndex().isValid()) {
            HadSelection = false;
            emit OnChange();
        }
    };
    connect(Model, &QAbstractItemModel::layoutChanged, this, checkSelection);
    connect(Model, &QAbstractItemModel::rowsRemoved, this, checkSelection);
    connect(Model, &QAbstractItemModel::modelReset, this, checkSelection);

    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("ShellTreePopup"));
    OpenAction = Popup->addAction(QStringLiteral("Open in File Manager"));
    CopyAction = Popup->addAction(QStringLiteral("Copy Path"));
    connect(OpenAction, &QAction::triggered, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(PopupPath)); });
    connect(CopyAction, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(PopupPath); });
}

void TShellTree::Build()
{
    const QModelIndex root = Model->index(0, 0);
    expand(root);
    setCurrentIndex(root);
}

std::string TShellTree::Path() const
{
    return PathOf(currentIndex());
}

std::string TShellTree::PathOf(const QModelIndex& index) const
{
    const QString path = Model->FolderPath(index);
    if (path.isEmpty())
        return {};
    // Bytes that are not UTF-8 reach the model as U+FFFD; such a path would
    // name another folder, or none.
    const QByteArray bytes = QFile::encodeName(path);
    if (path.contains(QChar::ReplacementCharacter) || QFile::decodeName(bytes) != path)
        return {};
    return bytes.toStdString();
}

bool TShellTree::SelectPath(const std::string& path)
{
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (QFile::encodeName(name).toStdString() != path)
        return false;
    QString clean = QDir::cleanPath(name);
    const QModelIndex index = Model->IndexOfFolder(clean);
    if (!index.isValid())
        return false;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

void TShellTree::mousePressEvent(QMouseEvent* event)
{
    // A right click only opens the menu; the selection stays where it was.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TShellTree::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        emit EnterPressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TShellTree::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    PopupPath = QFile::decodeName(QByteArray::fromStdString(PathOf(index)));
    OpenAction->setEnabled(!PopupPath.isEmpty());
    CopyAction->setEnabled(!PopupPath.isEmpty());
    Popup->popup(event->globalPos());
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ShellTree.h"

#include "ui/DesignScale.h"
#include "ui/HandOff.h"

#include "search/DirEnum.h"
#include "search/PathProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStorageInfo>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

// Kernel and memory file systems: nothing a user keeps loops on.
bool IsVirtualFileSystem(const QByteArray& type)
{
    // The comparison is exact and case-sensitive, so only the listed spellings are left out:
    // "tmpfs" is hidden, while "ext4" or "fuse.sshfs" passes and the volume is offered.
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
    // The pixmap counts device pixels but the painter draws in logical units, so the ratio is
    // divided out: 32 pixels at a ratio of 2 give a side of 16.
    const qreal side = pixmap.width() / pixmap.devicePixelRatio();
    // The mark takes 45 percent of the side but never less than 7 units: a side of 16 gives 7.2, a
    // side of 48 gives 21.6.
    const qreal mark = std::max<qreal>(7.0, side * 0.45);
    // The half-unit inset keeps the whole one-unit outline inside the pixmap; on the bare edge
    // half of it would be cut off.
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
    // Each try below changes the theme for the whole application, so the name is kept to be put
    // back when none of them has a folder icon.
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
// The choice rests on the arguments alone and asks the system nothing, so the rules of one path
// style can be run on a host of the other.
std::vector<TFolderRoot> ChooseFolderRoots(TPathStyle style, const QString& home, const std::vector<TVolume>& volumes,
                                           const QStringList& drives)
{
    std::vector<TFolderRoot> roots;
    auto add = [&](const QString& label, const std::string& path, TFolderRoot::TKind kind) {
        // The first root with a path wins and keeps its label and kind. A home folder that is also
        // a mount point therefore shows once, as "Home", and the volume mounted at "/" does not
        // come up a second time.
        if (path.empty() ||
            std::any_of(roots.begin(), roots.end(), [&](const TFolderRoot& r) { return r.Path == path; }))
            return;
        roots.push_back({label, path, kind});
    };
    if (style == TPathStyle::Posix) {
        add(QStringLiteral("/"), "/", TFolderRoot::TKind::FileSystem);
        add(QStringLiteral("Home"), NativePath::Tidy(NativePath::FromQt(home, style), style), TFolderRoot::TKind::Home);
        for (const TVolume& volume : volumes) {
            if (!volume.Ready || !volume.IsFolder || IsVirtualFileSystem(volume.FileSystem))
                continue;
            add(volume.Name, NativePath::Tidy(NativePath::FromQt(volume.RootPath, style), style),
                TFolderRoot::TKind::Drive);
        }
        return roots;
    }
    // Drives only, by letter: a volume mounted in a folder is reached through
    // the drive that holds the folder. A drive with no medium is still shown.
    auto letterOf = [](const QString& root) -> char {
        // Only a bare drive passes: "c:", "C:/" and "C:\" all give 'C', while "C:/mnt/data" is too
        // long and gives no letter. Letters beyond ASCII are refused because they would not fit
        // the char they are cast to.
        const bool drive = (root.size() == 2 || (root.size() == 3 && (root[2] == u'/' || root[2] == u'\\'))) &&
                           root[1] == u':' && root[0].isLetter() && root[0].unicode() < 0x80;
        return drive ? static_cast<char>(root[0].toUpper().unicode()) : '\0';
    };
    std::map<char, QString> letters;
    // The drive list goes in first with empty names, so a drive that no volume reports still gets
    // a node.
    for (const QString& drive : drives)
        if (const char letter = letterOf(drive))
            letters.emplace(letter, QString());
    for (const TVolume& volume : volumes)
        if (const char letter = letterOf(volume.RootPath)) {
            // A volume without a label reports its root path as its name. Such a name gives its
            // own letter here and counts as no name, so the node reads "C:" and not "C:/ (C:)"; a
            // volume named "Data" on D reads "Data (D:)".
            const bool named = !volume.Name.isEmpty() && letterOf(volume.Name) != letter;
            letters[letter] = named ? volume.Name : QString();
        }
    for (const auto& [letter, name] : letters) {
        const QString drive = QString(QLatin1Char(letter)) + QLatin1Char(':');
        add(name.isEmpty() ? drive : name + QStringLiteral(" (") + drive + QLatin1Char(')'),
            std::string{letter, ':', '\\'}, TFolderRoot::TKind::Drive);
    }
    return roots;
}

// It works only on its argument and its result and touches no node, which is what lets it run on a
// worker while the window uses the tree.
TFolderListing ListSubFolders(const std::string& path)
{
    TFolderListing result;
    TDirListing listing;
    const TDirStatus status = listing.Open(path, true);
    if (!status) {
        // Any other failure, such as a folder without read permission, leaves Gone false with an
        // empty list: the node stays in the tree and loses its children.
        result.Gone = status.Error == TDirError::Missing || status.Error == TDirError::NotAFolder;
        return result;
    }
    for (TDirEntry& entry : listing.Entries()) {
        // The entry types of the listing answer these for every plain file
        // and folder; only a link is looked at, to see where it leads.
        const unsigned attributes = entry.Attributes(faDirectory | faReparsePoint | faHidden);
        const bool link = attributes & faReparsePoint;
        // A link counts when it leads to a folder; one that leads to a file, or nowhere, is
        // skipped like a plain file.
        if (link ? ProbePath(NativePath::Join(path, entry.Name())).Kind != TPathKind::Folder
                 : !(attributes & faDirectory))
            continue;
        // Hidden folders are reported with their flag rather than dropped, because Merge must tell
        // a hidden folder that exists from one that is gone.
        result.Folders.push_back(
            {entry.Name(), NativePath::ToShown(entry.Name()), link, static_cast<bool>(attributes & faHidden)});
    }
    return result;
}

// A folder in the tree, owned by its parent's Children. Model indexes, Live and Watched hold its
// raw address, so the nodes are held by pointer: the vector may grow or be sorted without moving
// them, but a node must pass through Forget before it is destroyed.
struct TShellTreeModel::TNode {
    TNode* Parent = nullptr;
    // The node's position in Parent->Children, kept so that an index can be made without a search.
    // Renumber must follow each insert, removal or sort, or indexes would point at the wrong row.
    int Row = 0;
    // Given once and never used again, so a late listing cannot be taken for that of a newer node,
    // as could happen with a reused address.
    std::uint64_t Id = 0;
    std::string Path;
    // The name as the listing gave it, by which Merge and IndexOfFolder match nodes; a root holds
    // its full path here.
    std::string Name;
    QString Label;
    bool Link = false;
    bool IsRoot = false;
    TFolderRoot::TKind RootKind = TFolderRoot::TKind::Drive;
    // Goes from Unlisted to Listing to Listed, and back to Listing for each later reading; it
    // never returns to Unlisted.
    TState State = TState::Unlisted;
    bool Again = false; // a change came while the folder was being listed
    // The watch bits set by the caller; the node stands in Watched exactly while this is not zero.
    unsigned Watch = 0;
    std::vector<std::unique_ptr<TNode>> Children;
};

TShellTreeModel::TShellTreeModel(QObject* parent)
    : QAbstractItemModel(parent), Top(std::make_unique<TNode>()), Watcher(new QFileSystemWatcher(this))
{
    // This has to come before the lookups below, which search the theme current at that moment.
    ChooseIconTheme();
    FolderIcon = ThemeIcon("folder", QStyle::SP_DirIcon);
    ComputerIcon = ThemeIcon("computer", QStyle::SP_ComputerIcon);
    DriveIcon = ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon);
    HomeIcon = ThemeIcon("user-home", QStyle::SP_DirHomeIcon);
    for (int side : {16, 22, 24, 32, 48}) {
        const QPixmap pixmap = FolderIcon.pixmap(side, side);
        if (!pixmap.isNull())
            LinkIcon.addPixmap(WithLinkMark(pixmap));
    }
    if (LinkIcon.isNull())
        LinkIcon = FolderIcon;

    // A listing that hangs on a dead network share keeps one lister; the
    // other still serves the rest of the tree.
    Listers.setMaxThreadCount(2);

    // Top is the invisible root that Qt addresses by an invalid index. Marked as listed, it is
    // never taken for a folder still to be read.
    Top->State = TState::Listed;
    Top->Children.push_back(NewNode(Top.get(), {}, {}, QStringLiteral("Computer"), false));
    Computer = Top->Children.front().get();
    // Its children are the roots chosen below and not the result of a listing, so the state is set
    // by hand and no view asks to fetch them.
    Computer->State = TState::Listed;

    std::vector<TVolume> volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        volumes.push_back({volume.rootPath(), volume.displayName(), volume.fileSystemType(),
                           volume.isValid() && volume.isReady(), QFileInfo(volume.rootPath()).isDir()});
    QStringList drives;
    for (const QFileInfo& drive : QDir::drives())
        drives << drive.absoluteFilePath();
    Roots = ChooseFolderRoots(HostPathStyle, QDir::homePath(), volumes, drives);
    for (const TFolderRoot& root : Roots) {
        auto node = NewNode(Computer, root.Path, root.Path, root.Label, false);
        node->IsRoot = true;
        node->RootKind = root.Kind;
        // No row signals are needed here, since no view can be attached while the model is still
        // being constructed.
        Computer->Children.push_back(std::move(node));
    }
    Renumber(Computer, 0);

    connect(Watcher, &QFileSystemWatcher::directoryChanged, this, &TShellTreeModel::FolderChanged);
}

TShellTreeModel::~TShellTreeModel()
{
    // A listing still running posts its result to this model; none may come
    // after it is gone.
    Listers.clear();
    // Clearing the pool only removes listings that have not started; those already running cannot
    // be stopped and use this model, so they are waited for.
    HandOff::WaitForDone(Listers);
}

// Makes a node and enters it in Live at once. The caller still has to put it into the parent's
// Children and renumber, as Row stays 0 until then.
std::unique_ptr<TShellTreeModel::TNode> TShellTreeModel::NewNode(TNode* parent, std::string path, std::string name,
                                                                 QString label, bool link)
{
    auto node = std::make_unique<TNode>();
    node->Parent = parent;
    node->Id = NextId++;
    node->Path = std::move(path);
    node->Name = std::move(name);
    node->Label = std::move(label);
    node->Link = link;
    Live.insert(node->Id, node.get());
    return node;
}

// Takes a node and everything below it out of Live and Watched but frees nothing; the caller
// erases it from Children afterwards. Without this step both tables would keep pointers to
// destroyed nodes.
void TShellTreeModel::Forget(TNode* node)
{
    for (const auto& child : node->Children)
        Forget(child.get());
    if (node->Watch)
        DropWatch(node);
    Live.remove(node->Id);
}

void TShellTreeModel::Renumber(TNode* parent, std::size_t from)
{
    for (std::size_t i = from; i < parent->Children.size(); ++i)
        parent->Children[i]->Row = static_cast<int>(i);
}

TShellTreeModel::TNode* TShellTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TShellTreeModel::IndexOf(const TNode* node) const
{
    // Top has no index of its own: the invalid index stands for it, which also makes "Computer" a
    // top-level row.
    if (!node || node == Top.get())
        return {};
    return createIndex(node->Row, 0, const_cast<TNode*>(node));
}

QModelIndex TShellTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const TNode* node = parent.isValid() ? NodeOf(parent) : Top.get();
    if (column != 0 || row < 0 || row >= static_cast<int>(node->Children.size()))
        return {};
    return createIndex(row, 0, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TShellTreeModel::parent(const QModelIndex& child) const
{
    const TNode* node = NodeOf(child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TShellTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const TNode* node = parent.isValid() ? NodeOf(parent) : Top.get();
    return static_cast<int>(node->Children.size());
}

int TShellTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TShellTreeModel::hasChildren(const QModelIndex& parent) const
{
    const TNode* node = parent.isValid() ? NodeOf(parent) : Top.get();
    // A folder not yet listed may hold folders; its arrow shows until the
    // listing says otherwise.
    return node->State != TState::Listed || !node->Children.empty();
}

bool TShellTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const TNode* node = NodeOf(parent);
    // Only an unlisted folder offers more. Saying yes during a listing would have the view ask
    // again and again for rows that are already on their way.
    return node && node->State == TState::Unlisted;
}

void TShellTreeModel::fetchMore(const QModelIndex& parent)
{
    // No rows exist yet when this returns; they come later, when Apply receives the listing.
    if (TNode* node = NodeOf(parent); node && node->State == TState::Unlisted)
        RequestListing(node);
}

QVariant TShellTreeModel::data(const QModelIndex& index, int role) const
{
    const TNode* node = NodeOf(index);
    if (!node)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return node->Label;
    if (role != Qt::DecorationRole)
        return {};
    if (node == Computer)
        return ComputerIcon;
    if (node->IsRoot)
        return node->RootKind == TFolderRoot::TKind::Home ? HomeIcon : DriveIcon;
    return node->Link ? LinkIcon : FolderIcon;
}

Qt::ItemFlags TShellTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

std::string TShellTreeModel::FolderPath(const QModelIndex& index) const
{
    const TNode* node = NodeOf(index);
    return node ? node->Path : std::string();
}

// Walks down from a root one name at a time, making the nodes that are missing. The path is
// compared as text, so no link is followed and success does not mean that the folder exists.
QModelIndex TShellTreeModel::IndexOfFolder(const std::string& path)
{
    const std::string wanted = NativePath::Tidy(path);
    TNode* node = nullptr;
    // The longest root that holds the path wins: with "/" and "/home/ann" as roots,
    // "/home/ann/music" is placed under the home folder, and "/music" is left to walk.
    for (const auto& root : Computer->Children)
        if (NativePath::Holds(root->Path, wanted) && (!node || root->Path.size() > node->Path.size()))
            node = root.get();
    if (!node)
        return {};
    std::string_view rest = std::string_view(wanted).substr(node->Path.size());
    while (!rest.empty()) {
        // Skips the separator left after a root such as "/home/ann"; below a root that ends in
        // one, such as "/", there is nothing to skip.
        while (!rest.empty() && NativePath::IsSeparator(rest.front()))
            rest.remove_prefix(1);
        std::size_t end = 0;
        while (end < rest.size() && !NativePath::IsSeparator(rest[end]))
            ++end;
        const std::string name(rest.substr(0, end));
        rest.remove_prefix(end);
        if (name.empty())
            break;
        // These name no entry of a listing, so no node could ever match them.
        if (name == "." || name == "..")
            return {};
        auto& children = node->Children;
        auto at = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c->Name == name; });
        if (at == children.end()) {
            // Not listed yet: a node in the place the listing will give it.
            at = std::lower_bound(children.begin(), children.end(), name,
                                  [](const auto& c, const std::string& n) { return DirNameLess(c->Name, n); });
            const int row = static_cast<int>(at - children.begin());
            // The row is worked out and announced before the insert, as Qt requires; the insert
            // may move the vector's storage, which is why the iterator is taken anew from its
            // result.
            beginInsertRows(IndexOf(node), row, row);
            at = children.insert(
                at, NewNode(node, NativePath::Join(node->Path, name), name, NativePath::ToShown(name), false));
            Renumber(node, static_cast<std::size_t>(row));
            endInsertRows();
            // The last listing did not have it; it may be new since.
            if (node->State != TState::Unlisted)
                RequestListing(node);
        }
        node = at->get();
    }
    return IndexOf(node);
}

// Only the step between no bits and some bits touches the watcher. A folder opened and then
// selected goes from 1 to 3; closing it leaves 2, and it stays watched until the selection moves
// on. An invalid index is ignored, so callers may pass the previous index of a first selection.
void TShellTreeModel::SetWatch(const QModelIndex& index, unsigned bit, bool on)
{
    TNode* node = NodeOf(index);
    if (!node || node == Computer)
        return;
    const unsigned before = node->Watch;
    node->Watch = on ? before | bit : before & ~bit;
    if (!before && node->Watch)
        AddWatch(node);
    else if (before && !node->Watch)
        DropWatch(node);
}

void TShellTreeModel::Refresh(const QModelIndex& index)
{
    // An unlisted folder is left to fetchMore, and one being listed is already on its way, so
    // opening a folder for the first time does not read it twice.
    if (TNode* node = NodeOf(index); node && node->State == TState::Listed && node != Computer)
        RequestListing(node);
}

void TShellTreeModel::AddWatch(TNode* node)
{
    // Several nodes can stand for one path, for instance the "Home" root and the same folder
    // reached through "/". They share one entry, and the watcher is given the path only for the
    // first of them.
    std::vector<TNode*>& nodes = Watched[node->Path];
    nodes.push_back(node);
    // A name Qt cannot hold as text is not watched: the watcher would watch
    // another folder, or none. Such a folder is read again when it is opened.
    if (nodes.size() == 1 && NativePath::SurvivesQt(node->Path))
        Watcher->addPath(NativePath::ToDisplay(node->Path));
}

void TShellTreeModel::DropWatch(TNode* node)
{
    const auto found = Watched.find(node->Path);
    if (found == Watched.end())
        return;
    // The watcher lets go of the path only when the last node sharing it has left; until then the
    // others still need its signals.
    std::erase(found->second, node);
    if (found->second.empty()) {
        Watched.erase(found);
        if (NativePath::SurvivesQt(node->Path))
            Watcher->removePath(NativePath::ToDisplay(node->Path));
    }
}

void TShellTreeModel::FolderChanged(const QString& path)
{
    const auto found = Watched.find(NativePath::FromQt(path));
    if (found == Watched.end())
        return;
    // Each node that shows this path is read again by itself. Unlisted ones are passed over, as
    // they have no finished listing to bring up to date.
    for (TNode* node : std::vector<TNode*>(found->second))
        if (node->State != TState::Unlisted)
            RequestListing(node);
}

// At most one listing runs for a node at a time. However many requests arrive meanwhile, they only
// set Again and lead to a single further reading, so a burst of changes cannot fill the pool.
void TShellTreeModel::RequestListing(TNode* node)
{
    if (node == Top.get() || node == Computer)
        return;
    if (node->State == TState::Listing) {
        node->Again = true;
        return;
    }
    node->State = TState::Listing;
    ++InFlight;
    // The task carries the id and a copy of the path, never the node itself, which may be removed
    // while the worker is reading.
    HandOff::Start(Listers, [this, id = node->Id, path = node->Path] {
        TFolderListing listing = ListSubFolders(path);
        HandOff::Post(this, [this, id, listing = std::move(listing)] { Apply(id, listing); });
    });
}

void TShellTreeModel::Apply(std::uint64_t id, const TFolderListing& listing)
{
    // Counted down before the node is looked up, so the count stays right when the node has gone
    // in the meantime.
    --InFlight;
    TNode* node = Live.value(id);
    if (!node)
        return;
    // This must be set before the request further down, which would otherwise find a listing still
    // running and merely set Again once more.
    node->State = TState::Listed;
    if (listing.Gone) {
        // The folder went away: its parent's listing drops its node.
        if (node->Parent != Computer && node->Parent->State == TState::Listed)
            RequestListing(node->Parent);
    } else {
        Merge(node, listing);
    }
    if (node->Again) {
        node->Again = false;
        RequestListing(node);
    }
    // When Again was set, the next listing is already counted by now, so this signal alone does
    // not mean that the tree is at rest.
    emit FolderListed(IndexOf(node));
}

// Brings the children in line with the listing in place: it removes, then reorders, then inserts.
// Nodes that stay keep their address, and with it their own subtree, selection and open state,
// which a model reset would lose. Each pass relies on the one before it.
void TShellTreeModel::Merge(TNode* node, const TFolderListing& listing)
{
    const QModelIndex parent = IndexOf(node);
    auto& children = node->Children;
    const bool hadChildren = !children.empty();
    // The keys are views into the names of the listing, so the map is valid only as long as the
    // listing is; it is built only when there are children to match.
    std::unordered_map<std::string_view, std::size_t> place;
    if (!children.empty())
        for (std::size_t i = 0; i < listing.Folders.size(); ++i)
            place.emplace(listing.Folders[i].Name, i);
    auto placeOf = [&](const TNode* child) {
        const auto found = place.find(child->Name);
        // The size of the list, one past the last valid place, stands for "not in the listing".
        return found == place.end() ? listing.Folders.size() : found->second;
    };

    // Folders gone, in runs from the end so that rows ahead keep their numbers.
    for (int i = static_cast<int>(children.size()) - 1; i >= 0;) {
        if (placeOf(children[static_cast<std::size_t>(i)].get()) < listing.Folders.size()) {
            --i;
            continue;
        }
        // With children a, b, c, d and a listing of a and d, d is kept, then c and b form one run:
        // last is 2, first is 1, and rows 1 to 2 go in a single removal.
        const int last = i;
        while (i >= 0 && placeOf(children[static_cast<std::size_t>(i)].get()) == listing.Folders.size())
            --i;
        const int first = i + 1;
        // Sent while the nodes are still whole and before Qt is told of the removal, so a receiver
        // can still compare indexes and give up the selection.
        emit FoldersGoing(parent, first, last);
        beginRemoveRows(parent, first, last);
        for (int k = first; k <= last; ++k)
            Forget(children[static_cast<std::size_t>(k)].get());
        children.erase(children.begin() + first, children.begin() + last + 1);
        Renumber(node, static_cast<std::size_t>(first));
        endRemoveRows();
    }

    // A folder that stays may have become a link, or stopped being one.
    for (const auto& child : children) {
        // Every child left at this point is in the listing, so the place is a valid position;
        // before the removals above it might lie past the end.
        const bool link = listing.Folders[placeOf(child.get())].Link;
        if (child->Link != link) {
            child->Link = link;
            const QModelIndex index = IndexOf(child.get());
            emit dataChanged(index, index, {Qt::DecorationRole});
        }
    }

    // Nodes made ahead of a listing sit where the name order puts them; a
    // listing in another order (the Windows one) moves them to its own.
    if (!std::is_sorted(children.begin(), children.end(),
                        [&](const auto& a, const auto& b) { return placeOf(a.get()) < placeOf(b.get()); })) {
        emit layoutAboutToBeChanged({QPersistentModelIndex(parent)});
        std::stable_sort(children.begin(), children.end(),
                         [&](const auto& a, const auto& b) { return placeOf(a.get()) < placeOf(b.get()); });
        Renumber(node, 0);
        // Qt does not follow a sort by itself, so each persistent index is made again from its
        // node. The node pointer inside an old index still holds although its row is out of date;
        // nodes elsewhere in the tree simply map to themselves.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex& old : before)
            after.append(IndexOf(NodeOf(old)));
        changePersistentIndexList(before, after);
        emit layoutChanged({QPersistentModelIndex(parent)});
    }

    // New folders, one insert for each run between folders already shown.
    // Hidden folders are never added; one is kept only when it was selected
    // by its path.
    std::size_t k = 0;
    for (std::size_t j = 0; j < listing.Folders.size();) {
        if (k < children.size() && placeOf(children[k].get()) == j) {
            ++k;
            ++j;
            continue;
        }
        // The run ends where the next existing child stands in the listing. With a, b, c, d listed
        // and only b present, a goes in at row 0, b is stepped over, and c and d go in together at
        // row 2.
        const std::size_t stop = k < children.size() ? placeOf(children[k].get()) : listing.Folders.size();
        std::vector<std::unique_ptr<TNode>> run;
        for (; j < stop; ++j) {
            const TSubFolder& folder = listing.Folders[j];
            if (!folder.Hidden)
                run.push_back(
                    NewNode(node, NativePath::Join(node->Path, folder.Name), folder.Name, folder.Label, folder.Link));
        }
        // All folders of the run were hidden, and Qt accepts no insert of zero rows. The loop
        // still moves on, because j has already reached the end of the run.
        if (run.empty())
            continue;
        const int first = static_cast<int>(k);
        beginInsertRows(parent, first, first + static_cast<int>(run.size()) - 1);
        children.insert(children.begin() + first, std::make_move_iterator(run.begin()),
                        std::make_move_iterator(run.end()));
        Renumber(node, k);
        endInsertRows();
        // Steps over the rows just added, so that k points at the same existing child as before.
        k += run.size();
    }

    // The expand arrow follows whether the folder holds folders.
    if (hadChildren != !children.empty())
        emit dataChanged(parent, parent);
}

TShellTree::TShellTree(QWidget* parent) : QTreeView(parent), Model(new TShellTreeModel(this))
{
    // The model has to be set first: the header has no column 0 to configure without it, and
    // setting it replaces the selection model that is connected to below.
    setModel(Model);
    setHeaderHidden(true);
    // The column is as wide as the deepest name shown, and scrolls sideways
    // when that is wider than the pane: no name is cut off.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformRowHeights(true);
    setIndentation(DesignScale::Scaled(19));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // Clearing and setting the bit in this order moves the watch along with the
                // selection; either index may be invalid, which SetWatch ignores.
                Model->SetWatch(previous, TShellTreeModel::WatchSelected, false);
                Model->SetWatch(current, TShellTreeModel::WatchSelected, true);
                emit OnChange();
            });
    // The selection model would move the current node to a neighbour of a
    // folder that went away, and a search would start there; the user has
    // chosen no neighbour, so the selection is lost instead.
    connect(Model, &TShellTreeModel::FoldersGoing, this, [this](const QModelIndex& parent, int first, int last) {
        // Walks up from the current node, because it is also lost when one of the folders above it
        // is removed, not only when its own row is.
        for (QModelIndex up = currentIndex(); up.isValid(); up = up.parent())
            if (up.parent() == parent && up.row() >= first && up.row() <= last) {
                // This clears the current index too, so the handler above runs while the node
                // still exists: its watch bit is taken off and OnChange reports an empty path.
                selectionModel()->clear();
                return;
            }
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // The watch starts before the folder is read again, so a change that falls between the two
        // steps is still noticed.
        Model->SetWatch(index, TShellTreeModel::WatchOpen, true);
        // Changes made while it was closed went unseen.
        Model->Refresh(index);
    });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { Model->SetWatch(index, TShellTreeModel::WatchOpen, false); });

    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("ShellTreePopup"));
    OpenAction = Popup->addAction(QStringLiteral("Open in File Manager"));
    CopyAction = Popup->addAction(QStringLiteral("Copy Path"));
    // The file manager is asked through a file URL, never through a shell
    // command, so no name is ever read as one.
    connect(OpenAction, &QAction::triggered, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(NativePath::ToDisplay(PopupPath))); });
    // Both actions read PopupPath when they are triggered; it holds the folder of the latest right
    // click, which need not be the selected one.
    connect(CopyAction, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(NativePath::ToDisplay(PopupPath)); });
}

void TShellTree::Build()
{
    const QModelIndex root = Model->index(0, 0);
    // The roots were put in place when the model was made, so they show at once without waiting
    // for a listing.
    expand(root);
    setCurrentIndex(root);
}

std::string TShellTree::Path() const
{
    return PathOf(currentIndex());
}

std::string TShellTree::PathOf(const QModelIndex& index) const
{
    return Model->FolderPath(index);
}

// True says that a node was selected, not that the folder is on the disk. If a listing started by
// the opening below finds it missing, the node is removed later and the selection is lost with an
// OnChange.
bool TShellTree::SelectPath(const std::string& path)
{
    const QModelIndex index = Model->IndexOfFolder(path);
    if (!index.isValid())
        return false;
    // Opening a node makes the view fetch it if it is unlisted, so every folder on the way gets
    // its real listing in the background.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(index);
    // The scroll comes after the nodes above are opened, since a row inside a closed folder has no
    // place to scroll to.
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
    // The Enter key of the number pad carries the keypad modifier, which is masked out; with Ctrl,
    // Shift or Alt held, the key goes on to the tree view.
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
    // The path is kept instead of the index because the menu stays open without blocking, and a
    // listing may remove the node before an action is chosen.
    PopupPath = PathOf(index);
    // A name the text cannot carry would open or copy another path.
    const bool usable = !PopupPath.empty() && NativePath::SurvivesQt(PopupPath);
    // For "Computer" the path is empty, so the menu still opens but with both entries disabled.
    OpenAction->setEnabled(usable);
    CopyAction->setEnabled(usable);
    Popup->popup(event->globalPos());
}

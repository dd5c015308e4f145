// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/FolderTree.h"

#include "platform/Win32Text.h"
#include "win32/Wide.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <utility>

namespace {

// The shell's small icon for path (or a kind of path, or an item list);
// the caller destroys it.
HICON ShellIcon(const wchar_t* path, DWORD attributes, UINT flags)
{
    SHFILEINFOW info{};
    if (!::SHGetFileInfoW(path, attributes, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | flags))
        return nullptr;
    return info.hIcon;
}

std::wstring Lower(std::wstring text)
{
    if (!text.empty())
        ::CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

std::string WithoutTrailingDelimiter(std::string path)
{
    // A drive keeps its delimiter ("C:\"); a folder has none.
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    if (path.size() == 2 && path[1] == ':')
        path += '\\';
    return path;
}

std::string Join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + "\\" + name;
}

} // namespace

bool PathWithin(const std::string& folder, const std::string& path)
{
    const std::wstring f = Lower(ShownPath(WithoutTrailingDelimiter(folder)));
    const std::wstring p = Lower(ShownPath(WithoutTrailingDelimiter(path)));
    if (p.size() < f.size() || p.compare(0, f.size(), f) != 0)
        return false;
    return p.size() == f.size() || f.back() == L'\\' || p[f.size()] == L'\\';
}

TFolderTree::TFolderTree(HWND tree, TUiQueue& queue, TWorkers& workers)
    : Tree(tree), Queue(queue), Workers(workers), Alive(std::make_shared<std::atomic<bool>>(true))
{
    // The icons in a list of the tree's own without alpha, as the wave
    // list's: blending the system list's icons was most of a paint of the
    // tree under wine, and a selection scrolls and paints it at once.
    const int side = ::GetSystemMetricsForDpi(SM_CXSMICON, ::GetDpiForWindow(Tree));
    Images = ImageList_Create(side, side, ILC_COLOR24 | ILC_MASK, 4, 4);
    TreeView_SetImageList(Tree, Images, TVSIL_NORMAL);
    // Icons by kind, not by asking each folder: no disk is touched.
    FolderIcon = AddIcon(ShellIcon(L"folder", FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES), 0);
    OpenFolderIcon =
        AddIcon(ShellIcon(L"folder", FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON), FolderIcon);
    int computerIcon = FolderIcon;
    PIDLIST_ABSOLUTE drives = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives))) {
        computerIcon = AddIcon(ShellIcon(reinterpret_cast<const wchar_t*>(drives), 0, SHGFI_PIDL), FolderIcon);
        ::CoTaskMemFree(drives);
    }
    Nodes.push_back(std::make_unique<TNode>());
    Nodes[0]->Listing = true;
    Nodes[0]->Item = AddNode(TVI_ROOT, {}, L"Computer", computerIcon, computerIcon, true);
}

TFolderTree::~TFolderTree()
{
    Alive->store(false);
    // A tree view leaves its image lists to their owner.
    if (Images)
        ImageList_Destroy(Images);
}

int TFolderTree::AddIcon(HICON icon, int otherwise)
{
    if (!icon)
        return otherwise;
    const int at = ImageList_AddIcon(Images, icon);
    ::DestroyIcon(icon);
    return at >= 0 ? at : otherwise;
}

std::size_t TFolderTree::IndexOf(HTREEITEM item) const
{
    TVITEMW tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    if (!item || !TreeView_GetItem(Tree, &tv) || tv.lParam < 0)
        return Nodes.size();
    return static_cast<std::size_t>(tv.lParam);
}

TFolderTree::TNode* TFolderTree::NodeOf(HTREEITEM item) const
{
    const std::size_t at = IndexOf(item);
    return at < Nodes.size() ? Nodes[at].get() : nullptr;
}

HTREEITEM TFolderTree::AddNode(HTREEITEM parent, const std::string& path, const std::wstring& text, int icon,
                               int openIcon, bool mayHaveChildren)
{
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<wchar_t*>(text.c_str());
    insert.item.cChildren = mayHaveChildren ? 1 : 0;
    insert.item.iImage = icon;
    insert.item.iSelectedImage = openIcon;
    insert.item.lParam = static_cast<LPARAM>(Nodes.size() - 1);
    if (parent != TVI_ROOT) {
        Nodes.back()->Path = path;
    }
    return TreeView_InsertItem(Tree, &insert);
}

void TFolderTree::ListDrives()
{
    const std::shared_ptr<std::atomic<bool>> alive = Alive;
    Workers.Start([this, alive] {
        std::vector<TFolder> drives;
        wchar_t buffer[512] = {};
        const DWORD length = ::GetLogicalDriveStringsW(static_cast<DWORD>(std::size(buffer)) - 1, buffer);
        for (const wchar_t* root = buffer; length && *root && alive->load(); root += wcslen(root) + 1) {
            TFolder drive;
            drive.Name = Utf8(root);
            drive.Drive = true;
            // A drive without a medium answers at once with an error; no
            // prompt to insert one.
            const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
            wchar_t label[MAX_PATH + 1] = {};
            if (::GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
                drive.Label = label;
            ::SetErrorMode(oldMode);
            // Asked here: the shell may look at the drive for its icon.
            drive.Icon = ShellIcon(root, 0, 0);
            drives.push_back(std::move(drive));
        }
        Queue.Post([this, alive, drives = std::make_shared<std::vector<TFolder>>(std::move(drives))] {
            if (alive->load())
                ShowChildren(0, drives);
        });
    });
}

void TFolderTree::ListChildren(std::size_t node)
{
    TNode& n = *Nodes[node];
    if (n.Listed || n.Listing)
        return;
    n.Listing = true;
    const std::string folder = n.Path;
    const std::shared_ptr<std::atomic<bool>> alive = Alive;
    Workers.Start([this, alive, node, folder] {
        std::vector<TFolder> folders;
        std::wstring pattern;
        if (Win32LongPath(folder, pattern)) {
            pattern = Win32JoinPath(pattern, L"*");
            WIN32_FIND_DATAW found;
            const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    const std::wstring_view name = found.cFileName;
                    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == L"." || name == L"..")
                        continue;
                    // Folders only, and no hidden ones, as the shell shows them.
                    if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
                        continue;
                    folders.push_back(TFolder{Utf8(name), false, {}, nullptr});
                } while (alive->load() && ::FindNextFileW(find, &found));
                ::FindClose(find);
            }
        }
        std::sort(folders.begin(), folders.end(), [](const TFolder& a, const TFolder& b) {
            const std::wstring wa = Wide(a.Name), wb = Wide(b.Name);
            const int order = ::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                                     static_cast<int>(wb.size()), TRUE);
            return order == CSTR_EQUAL ? wa < wb : order == CSTR_LESS_THAN;
        });
        Queue.Post([this, alive, node, folders = std::make_shared<std::vector<TFolder>>(std::move(folders))] {
            if (alive->load())
                ShowChildren(node, folders);
        });
    });
}

void TFolderTree::ShowChildren(std::size_t node, std::shared_ptr<std::vector<TFolder>> folders, std::size_t from)
{
    constexpr std::size_t PerTurn = 8;
    const HTREEITEM parent = Nodes[node]->Item;
    const std::string parentPath = Nodes[node]->Path;
    const std::size_t end = std::min(folders->size(), from + PerTurn);
    ::SendMessageW(Tree, WM_SETREDRAW, FALSE, 0);
    for (std::size_t i = from; i < end; ++i) {
        TFolder& folder = (*folders)[i];
        Nodes.push_back(std::make_unique<TNode>());
        std::wstring text;
        std::string path;
        if (folder.Drive) {
            const std::wstring letter = Wide(folder.Name.substr(0, 2));
            text = folder.Label.empty() ? letter : folder.Label + L" (" + letter + L")";
            path = folder.Name;
        } else {
            text = Wide(folder.Name);
            path = Join(parentPath, folder.Name);
        }
        const int icon = folder.Drive ? AddIcon(std::exchange(folder.Icon, nullptr), FolderIcon) : FolderIcon;
        Nodes.back()->Item = AddNode(parent, path, text, icon, folder.Drive ? icon : OpenFolderIcon, true);
    }
    // A node on the way to a folder being revealed opens as its first
    // folders come in, so that each later insert measures its own text:
    // opened all at once by the selection at the end, wine's tree measures
    // every folder of every level in one go (a quarter of a second for a
    // folder of a hundred folders on this machine).
    if (from == 0 && end > 0 && (node == 0 || (!RevealTarget.empty() && PathWithin(Nodes[node]->Path, RevealTarget))))
        TreeView_Expand(Tree, parent, TVE_EXPAND);
    ::SendMessageW(Tree, WM_SETREDRAW, TRUE, 0);
    if (end < folders->size()) {
        // The rest after the user's input; the node counts as being listed
        // until its last folder is in.
        Queue.Post([this, alive = Alive, node, folders, end] {
            if (alive->load())
                ShowChildren(node, folders, end);
        });
        return;
    }
    Nodes[node]->Listing = false;
    Nodes[node]->Listed = true;
    if (folders->empty()) {
        // No plus sign where there is nothing to open.
        TVITEMW tv{};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = parent;
        tv.cChildren = 0;
        TreeView_SetItem(Tree, &tv);
    }
    // Its own turn: the tree's drawing after the folders just put in costs
    // tens of milliseconds under wine, and the selection at the end of a
    // reveal as much again.
    if (!RevealTarget.empty())
        Queue.Post([this, alive = Alive, node, refreshes = Refreshes] {
            // After a refresh the node may be out of the tree; the refresh
            // reveals anew.
            if (alive->load() && refreshes == Refreshes)
                RevealFrom(node);
        });
}

void TFolderTree::Reveal(const std::string& path)
{
    RevealQuietly = false;
    RevealTarget = WithoutTrailingDelimiter(path);
    RevealFrom(0);
}

void TFolderTree::RevealFrom(std::size_t node)
{
    if (RevealTarget.empty() || !Nodes[node]->Listed)
        return;
    if (node != 0 && !PathWithin(Nodes[node]->Path, RevealTarget))
        return;
    for (HTREEITEM child = TreeView_GetChild(Tree, Nodes[node]->Item); child;
         child = TreeView_GetNextSibling(Tree, child)) {
        TNode* n = NodeOf(child);
        if (!n || !PathWithin(n->Path, RevealTarget))
            continue;
        if (PathWithin(RevealTarget, n->Path)) {
            // The folder itself.
            RevealTarget.clear();
            // Drawn after this turn, not within it: selecting scrolls the
            // tree, and wine's tree then paints itself at once, a paint of
            // 60 to 90 ms under wine on a loaded machine.
            ::SendMessageW(Tree, WM_SETREDRAW, FALSE, 0);
            Quiet = RevealQuietly;
            TreeView_SelectItem(Tree, child);
            Quiet = false;
            TreeView_EnsureVisible(Tree, child);
            ::SendMessageW(Tree, WM_SETREDRAW, TRUE, 0);
            ::RedrawWindow(Tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
            return;
        }
        const std::size_t at = IndexOf(child);
        ListChildren(at);
        TreeView_Expand(Tree, child, TVE_EXPAND);
        RevealFrom(at);
        return;
    }
    // Not in the tree (a hidden folder, a network path): nothing to select.
    const std::string target = RevealTarget;
    RevealTarget.clear();
    if (RevealQuietly) {
        // The refreshed node keeps the selection: its folder is gone, or
        // it is the node itself, and the user is told as any selection tells.
        if (OnSelect)
            OnSelect();
        return;
    }
    if (OnNotFound)
        OnNotFound(target);
}

std::string TFolderTree::SelectedPath() const
{
    return PathOf(TreeView_GetSelection(Tree));
}

std::string TFolderTree::PathOf(HTREEITEM item) const
{
    const TNode* node = NodeOf(item);
    return node ? node->Path : std::string();
}

void TFolderTree::Refresh(HTREEITEM item)
{
    const std::size_t at = IndexOf(item);
    if (at >= Nodes.size() || Nodes[at]->Listing)
        return;
    TNode& node = *Nodes[at];
    const std::string selected = SelectedPath();
    const bool within = !selected.empty() && (at == 0 || PathWithin(node.Path, selected));
    // The selection waits on the node while its folders go and come back.
    ++Refreshes;
    Quiet = true;
    if (within)
        TreeView_SelectItem(Tree, item);
    ::SendMessageW(Tree, WM_SETREDRAW, FALSE, 0);
    while (const HTREEITEM child = TreeView_GetChild(Tree, item))
        TreeView_DeleteItem(Tree, child);
    ::SendMessageW(Tree, WM_SETREDRAW, TRUE, 0);
    Quiet = false;
    if (within) {
        RevealTarget = WithoutTrailingDelimiter(selected);
        RevealQuietly = true;
    }
    node.Listed = false;
    if (at == 0) {
        node.Listing = true;
        ListDrives();
    } else {
        // A node without folders had lost its plus sign.
        TVITEMW tv{};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = item;
        tv.cChildren = 1;
        TreeView_SetItem(Tree, &tv);
        ListChildren(at);
    }
}

bool TFolderTree::Notify(const NMHDR& header, LRESULT& result)
{
    switch (header.code) {
    case TVN_ITEMEXPANDINGW: {
        const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        if (change.action & TVE_EXPAND) {
            const auto at = static_cast<std::size_t>(change.itemNew.lParam);
            if (at < Nodes.size())
                ListChildren(at);
        }
        result = FALSE;
        return true;
    }
    case TVN_SELCHANGEDW:
        if (!Quiet) {
            // The user chose a folder: a refresh still listing leaves that choice.
            if (RevealQuietly) {
                RevealTarget.clear();
                RevealQuietly = false;
            }
            if (OnSelect)
                OnSelect();
        }
        result = 0;
        return true;
    default: return false;
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "win32/FolderTree.h"

#include "platform/Win32Text.h"
#include "win32/Wide.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

namespace {

int SystemIcon(const wchar_t* path, DWORD attributes, UINT flags)
{
    SHFILEINFOW info{};
    const DWORD_PTR list =
        ::SHGetFileInfoW(path, attributes, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON | flags);
    return list ? info.iIcon : 0;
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
    SHFILEINFOW info{};
    const auto images =
        reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(L"C:\\", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                                                      SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
    if (images)
        TreeView_SetImageList(Tree, images, TVSIL_NORMAL);
    // Icons by kind, not by asking each folder: no disk is touched.
    FolderIcon = SystemIcon(L"folder", FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES);
    OpenFolderIcon = SystemIcon(L"folder", FILE_ATTRIBUTE_DIRECTORY, SHGFI_USEFILEATTRIBUTES | SHGFI_OPENICON);
    int computerIcon = FolderIcon;
    PIDLIST_ABSOLUTE drives = nullptr;
    if (SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives))) {
        computerIcon = SystemIcon(reinterpret_cast<const wchar_t*>(drives), 0, SHGFI_PIDL);
        ::CoTaskMemFree(drives);
    }
    Nodes.push_back(std::make_unique<TNode>());
    Nodes[0]->Listing = true;
    Nodes[0]->Item = AddNode(TVI_ROOT, {}, L"Computer", computerIcon, computerIcon, true);
}

TFolderTree::~TFolderTree()
{
    Alive->store(false);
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
            drive.Icon = SystemIcon(root, 0, 0);
            drives.push_back(std::move(drive));
        }
        Queue.Post([this, alive, drives = std::move(drives)]() mutable {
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
                    folders.push_back(TFolder{Utf8(name), false, {}, 0});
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
        Queue.Post([this, alive, node, folders = std::move(folders)]() mutable {
            if (alive->load())
                ShowChildren(node, folders);
        });
    });
}

void TFolderTree::ShowChildren(std::size_t node, std::vector<TFolder>& folders)
{
    const HTREEITEM parent = Nodes[node]->Item;
    const std::string parentPath = Nodes[node]->Path;
    Nodes[node]->Listing = false;
    Nodes[node]->Listed = true;
    ::SendMessageW(Tree, WM_SETREDRAW, FALSE, 0);
    for (TFolder& folder : folders) {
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
        const int icon = folder.Drive ? folder.Icon : FolderIcon;
        Nodes.back()->Item = AddNode(parent, path, text, icon, folder.Drive ? icon : OpenFolderIcon, true);
    }
    if (folders.empty()) {
        // No plus sign where there is nothing to open.
        TVITEMW tv{};
        tv.mask = TVIF_CHILDREN;
        tv.hItem = parent;
        tv.cChildren = 0;
        TreeView_SetItem(Tree, &tv);
    }
    ::SendMessageW(Tree, WM_SETREDRAW, TRUE, 0);
    if (node == 0)
        TreeView_Expand(Tree, parent, TVE_EXPAND);
    RevealFrom(node);
}

void TFolderTree::Reveal(const std::string& path)
{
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
            TreeView_SelectItem(Tree, child);
            TreeView_EnsureVisible(Tree, child);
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
    if (OnNotFound)
        OnNotFound(target);
}

std::string TFolderTree::SelectedPath() const
{
    const TNode* node = NodeOf(TreeView_GetSelection(Tree));
    return node ? node->Path : std::string();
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
        if (OnSelect)
            OnSelect();
        result = 0;
        return true;
    default: return false;
    }
}

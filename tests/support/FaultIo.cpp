// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FaultIo.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

// Wraps a real TFileIo so that chosen calls fail or move fewer bytes than asked. The overrides,
// apart from Unmap, first go through Check, which counts the call, runs the BeforeCall hook and
// looks for an armed fault that matches. An error from Check goes back to the caller without
// reaching the real object, except in Close, which still closes. Without an error the real object
// does the work. FaultError turns a POSIX number into the platform's own form of the error, and
// the counts and the list of faults last until Reset.
const char* IoCallName(TIoCall call)
{
    switch (call) {
    case TIoCall::OpenReadWrite: return "open-rw";
    case TIoCall::OpenReadOnly: return "open-ro";
    case TIoCall::Fstat: return "fstat";
    case TIoCall::Stat: return "stat";
    case TIoCall::Pread: return "pread";
    case TIoCall::Pwrite: return "pwrite";
    case TIoCall::Ftruncate: return "ftruncate";
    case TIoCall::Close: return "close";
    case TIoCall::CheckWritable: return "check-writable";
    case TIoCall::SyncData: return "fdatasync";
    case TIoCall::CreateNew: return "create-new";
    case TIoCall::MakeFolder: return "make-folder";
    case TIoCall::ListFolder: return "list-folder";
    case TIoCall::Remove: return "remove";
    case TIoCall::Reserve: return "reserve";
    case TIoCall::Map: return "map";
    case TIoCall::TakeLease: return "take-lease";
    case TIoCall::LeaseBroken: return "lease-broken";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new kind. This return covers a value outside the enum.
    return "?";
}

#ifdef _WIN32

// On Windows the system's code is a Windows error, so the fault carries the
// one the file calls would meet for that POSIX error.
TIoError FaultError(int errnoValue)
{
    switch (errnoValue) {
    case EINTR: return {TIoErrc::Interrupted, ERROR_OPERATION_ABORTED};
    case ENOENT: return {TIoErrc::NotFound, ERROR_FILE_NOT_FOUND};
    case ENOTDIR: return {TIoErrc::NotFound, ERROR_PATH_NOT_FOUND};
    case EISDIR: return {TIoErrc::IsFolder, ERROR_DIRECTORY};
    case EACCES:
    case EPERM: return {TIoErrc::AccessDenied, ERROR_ACCESS_DENIED};
    case EROFS: return {TIoErrc::ReadOnlyMedia, ERROR_WRITE_PROTECT};
    case ETXTBSY:
    case EAGAIN: return {TIoErrc::InUse, ERROR_SHARING_VIOLATION};
    case ENAMETOOLONG: return {TIoErrc::NameTooLong, ERROR_FILENAME_EXCED_RANGE};
    case ENOSPC: return {TIoErrc::NoSpace, ERROR_DISK_FULL};
    // No TIoErrc of its own here: the class is Other, and only the system code tells this case
    // from the ones below.
    case EMFILE: return {TIoErrc::Other, ERROR_TOO_MANY_OPEN_FILES};
    case EIO: return {TIoErrc::Other, ERROR_IO_DEVICE};
    default: return {TIoErrc::Other, ERROR_GEN_FAILURE};
    }
}

#else

// Here the system code is the errno value itself, so two numbers that share a class, such as
// ENOENT and ENOTDIR, can still be told apart by it.
TIoError FaultError(int errnoValue)
{
    switch (errnoValue) {
    case EINTR: return {TIoErrc::Interrupted, errnoValue};
    case ENOENT:
    case ENOTDIR: return {TIoErrc::NotFound, errnoValue};
    case EISDIR: return {TIoErrc::IsFolder, errnoValue};
    case EACCES:
    case EPERM: return {TIoErrc::AccessDenied, errnoValue};
    case EROFS: return {TIoErrc::ReadOnlyMedia, errnoValue};
    case ETXTBSY:
    case EAGAIN: return {TIoErrc::InUse, errnoValue};
    case ENAMETOOLONG: return {TIoErrc::NameTooLong, errnoValue};
    case ENOSPC:
    // An exhausted quota counts as a full disk.
    case EDQUOT: return {TIoErrc::NoSpace, errnoValue};
    default: return {TIoErrc::Other, errnoValue};
    }
}

#endif

// Sums the counts of all kinds. Unmap is not in it, since it never goes through Check.
int TFaultIo::Total() const
{
    int total = 0;
    for (int c : Counts)
        total += c;
    return total;
}

// Clears counts and faults together, so the Nth of a fault injected afterwards counts from 1
// again. BeforeCall and LastHandle stay as they are.
void TFaultIo::Reset()
{
    for (int& c : Counts)
        c = 0;
    Faults.clear();
}

// Decides the fate of one call. An empty result with shortTransfer false means pass it on
// unchanged; only Read and Write act on shortTransfer, so for other kinds a short fault lets the
// call through whole.
TIoError TFaultIo::Check(TIoCall call, bool& shortTransfer)
{
    shortTransfer = false;
    // Counted before anything can fail, so failed calls count too and n is this call's 1-based
    // number among its kind.
    const int n = ++Counts[static_cast<int>(call)];
    // Runs ahead of the search below, so it also runs for a call that is about to fail, and a
    // fault it injects can already hit this call.
    if (BeforeCall)
        BeforeCall(call);
    for (TArmed& armed : Faults) {
        const TFault& f = armed.Fault;
        // With Nth 2, Once hits call 2 alone, while Once false hits calls 2, 3, 4 and on. The
        // first fault in the list that matches settles the call; later ones are not looked at.
        if (f.Call != call || (f.Once ? n != f.Nth : n < f.Nth))
            continue;
        // With Nth 2, Once false, ShortFirst and ENOSPC, call 2 is short and sets ShortDone, so
        // call 3 goes past this and returns ENOSPC. With Errno 0 each matching call is short.
        if ((f.ShortFirst && !armed.ShortDone) || !f.Errno) {
            armed.ShortDone = true;
            shortTransfer = true;
            return {};
        }
        return FaultError(f.Errno);
    }
    return {};
}

// The mode picks the counter, so read-write and read-only opens are numbered separately.
TIoError TFaultIo::Open(const char* path, TOpenMode mode, TFileHandle& handle)
{
    bool shortTransfer;
    if (const TIoError e =
            Check(mode == TOpenMode::ReadWrite ? TIoCall::OpenReadWrite : TIoCall::OpenReadOnly, shortTransfer)) {
        // The real Open has not run, so the caller's handle is set here rather than left with an
        // old value.
        handle = NoFileHandle;
        return e;
    }
    const TIoError e = Real.Open(path, mode, handle);
    // A failed open keeps the handle of the last one that worked.
    if (!e)
        LastHandle = handle;
    return e;
}

TIoError TFaultIo::Fstat(TFileHandle handle, TFileStat& st)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::Fstat, shortTransfer))
        return e;
    return Real.Fstat(handle, st);
}

TIoError TFaultIo::Stat(const char* path, TFileStat& st)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::Stat, shortTransfer))
        return e;
    return Real.Stat(path, st);
}

// Shares the counter of Stat: one Stat and then one StatIdentity make this call number 2 for a
// fault on TIoCall::Stat.
TIoError TFaultIo::StatIdentity(const char* path, TFileStat& st)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::Stat, shortTransfer))
        return e;
    return Real.StatIdentity(path, st);
}

TIoError TFaultIo::CheckWritable(const char* path, TFileHandle handle, const TFileStat& stat)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::CheckWritable, shortTransfer))
        return e;
    return Real.CheckWritable(path, handle, stat);
}

TIoError TFaultIo::Read(TFileHandle handle, void* buf, std::size_t count, std::uint64_t offset, std::size_t& done)
{
    bool shortTransfer;
    // Set before Check, so an injected error reports no bytes moved.
    done = 0;
    if (const TIoError e = Check(TIoCall::Pread, shortTransfer))
        return e;
    // 4096 bytes become 2048 and 5 become 2. A count of 1 stays, because half of it would be 0,
    // and a read of 0 bytes looks like the end of the file.
    if (shortTransfer && count > 1)
        count /= 2;
    return Real.Read(handle, buf, count, offset, done);
}

TIoError TFaultIo::Write(TFileHandle handle, const void* buf, std::size_t count, std::uint64_t offset,
                         std::size_t& done)
{
    bool shortTransfer;
    done = 0;
    if (const TIoError e = Check(TIoCall::Pwrite, shortTransfer))
        return e;
    // The real write gets the first half only, so those bytes do land in the file and the caller
    // has to carry on from done.
    if (shortTransfer && count > 1)
        count /= 2;
    return Real.Write(handle, buf, count, offset, done);
}

TIoError TFaultIo::Truncate(TFileHandle handle, std::uint64_t length)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::Ftruncate, shortTransfer))
        return e;
    return Real.Truncate(handle, length);
}

TIoError TFaultIo::SyncData(TFileHandle handle)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::SyncData, shortTransfer))
        return e;
    return Real.SyncData(handle);
}

TIoError TFaultIo::Close(TFileHandle handle)
{
    // The handle is released even when close reports an error.
    bool shortTransfer;
    const TIoError e = Check(TIoCall::Close, shortTransfer);
    // Runs whatever Check said, so an injected error does not leak the handle. When both report an
    // error, the injected one is returned.
    const TIoError rc = Real.Close(handle);
    return e ? e : rc;
}

// Does not touch LastHandle, which follows Open alone.
TIoError TFaultIo::CreateNew(const char* path, TFileHandle& handle)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::CreateNew, shortTransfer)) {
        handle = NoFileHandle;
        return e;
    }
    return Real.CreateNew(path, handle);
}

TIoError TFaultIo::MakePrivateFolder(const char* path)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::MakeFolder, shortTransfer))
        return e;
    return Real.MakePrivateFolder(path);
}

TIoError TFaultIo::ListFolder(const char* path, std::vector<std::string>& names)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::ListFolder, shortTransfer))
        return e;
    return Real.ListFolder(path, names);
}

TIoError TFaultIo::Remove(const char* path)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::Remove, shortTransfer))
        return e;
    return Real.Remove(path);
}

TIoError TFaultIo::TakeLease(TFileHandle handle)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::TakeLease, shortTransfer))
        return e;
    return Real.TakeLease(handle);
}

bool TFaultIo::LeaseBroken(TFileHandle handle)
{
    bool shortTransfer;
    // The result has no room for an error, so any injected Errno gives the same answer: broken.
    if (Check(TIoCall::LeaseBroken, shortTransfer))
        return true;
    return Real.LeaseBroken(handle);
}

TIoError TFaultIo::Reserve(TFileHandle handle, std::uint64_t length)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::Reserve, shortTransfer))
        return e;
    return Real.Reserve(handle, length);
}

TIoError TFaultIo::Map(TFileHandle handle, std::uint64_t length, void*& base)
{
    bool shortTransfer;
    if (const TIoError e = Check(TIoCall::Map, shortTransfer)) {
        // Gives the caller a null base instead of whatever the pointer held before.
        base = nullptr;
        return e;
    }
    return Real.Map(handle, length, base);
}

// Goes straight to the real object: not counted, not announced to BeforeCall, and no fault can
// stop it.
void TFaultIo::Unmap(void* base, std::uint64_t length)
{
    Real.Unmap(base, length);
}

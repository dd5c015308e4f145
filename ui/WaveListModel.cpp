// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveListModel.h"

#include "acid/AcidReader.h"
#include "ui/Graphics.h"
#include "ui/HandOff.h"

#include <QThreadPool>

#include <QFont>

#include <algorithm>
#include <cmath>
#include <memory>

// Feeds the wave list's views from a path list and a store of per-file details, and lets a few
// cells be edited. DetailRows decides how many rows the views see; Files may already hold more
// names, which Reveal shows in order. Columns can be hidden, so a view's column number is
// translated to a TListColumn by ColumnAt and back by ColumnOf. "Will write" texts are worked out
// on demand from the plan, the details, the sound and a file's own values, and a change to one of
// these drops the kept texts before the views are told. TWaveNameModel passes on column 0 alone,
// and WaveItemSize gives one size that its items can share.
TWaveListModel::TWaveListModel(TPathList& files, QObject* parent)
    : QAbstractTableModel(parent), Files(files), FileIcon(Graphics::WaveFileIcon())
{
    // Names already in the list count as shown from the start, with details still to be set.
    DetailRows.resize(Files.size());
}

// Clears only the flags; an old text stays until WillWriteText overwrites it. The kept texts may
// be fewer than the rows, so the range is cut to them: with 10 kept, first 8 and count 5 clear two
// flags, and first 12 clears none.
void TWaveListModel::ForgetWillWrite(std::size_t first, std::size_t count)
{
    const std::size_t kept = WillWriteKnown.size();
    count = std::min(count, kept - std::min(first, kept));
    std::fill_n(WillWriteKnown.begin() + static_cast<std::ptrdiff_t>(std::min(first, kept)), count, false);
}

void TWaveListModel::ShowFolderColumn(bool show)
{
    ShowColumn(ColFolder, show);
}

void TWaveListModel::ShowColumn(TListColumn column, bool show)
{
    if (show == Shown[column])
        return;
    if (show) {
        // The new column's place is the number of shown columns before it. With Folder hidden,
        // "Will write" comes after Name, Length, Format, Mode, Beats, Root note and Tempo, so at
        // is 7.
        int at = 0;
        for (int c = 0; c < column; ++c)
            at += Shown[c] ? 1 : 0;
        beginInsertColumns({}, at, at);
        // The flag changes between begin and end, because columnCount reads it and Qt expects the
        // old count before and the new one after.
        Shown[column] = true;
        endInsertColumns();
    } else {
        // Asked while the column is still shown: once the flag is off, ColumnOf gives -1.
        const int at = ColumnOf(column);
        beginRemoveColumns({}, at, at);
        Shown[column] = false;
        endRemoveColumns();
    }
}

void TWaveListModel::SetPlan(const TAcidSettings& settings, const TValueChoices& choices, bool keepExisting)
{
    PlanSettings = settings;
    PlanChoices = choices;
    // Texts of another plan: the rows they were kept for go too.
    WillWriteRows = {};
    WillWriteKnown = {};
    // The status text depends on keepExisting, so that column is drawn again only when the choice
    // changes. The new value is stored first, since a view may read the cells as soon as the
    // signal comes.
    if (keepExisting != PlanKeepExisting) {
        PlanKeepExisting = keepExisting;
        if (DetailRows.size() > 0)
            emit dataChanged(index(0, ColumnOf(ColStatus)),
                             index(static_cast<int>(DetailRows.size()) - 1, ColumnOf(ColStatus)));
    }
    // Comes before the signal below: it may insert the column, and ColumnOf is -1 until then.
    ShowWillWrite();
    // Worked out from the names and the formats already read: memory only.
    if (Shown[ColWillWrite] && DetailRows.size() > 0)
        emit dataChanged(index(0, ColumnOf(ColWillWrite)),
                         index(static_cast<int>(DetailRows.size()) - 1, ColumnOf(ColWillWrite)));
}

void TWaveListModel::ShowWillWrite()
{
    // Files' own values make bodies differ as the choices do.
    ShowColumn(ColWillWrite, ValuesPerFile(PlanSettings, PlanChoices) || !Own.empty());
}

// Hidden columns take no place: with Folder and "Will write" hidden, ColStatus stands at 7, not 9.
// Ask again after a column is shown or hidden, as the places behind it move.
int TWaveListModel::ColumnOf(TListColumn column) const
{
    if (!Shown[column])
        return -1;
    int at = 0;
    for (int c = 0; c < column; ++c)
        at += Shown[c] ? 1 : 0;
    return at;
}

TListColumn TWaveListModel::ColumnAt(int column) const
{
    // The && keeps hidden columns from counting down. With Folder hidden, column 1 drops to 0 at
    // Name, skips Folder and matches at Length.
    for (int c = 0; c < WaveColumnCount; ++c)
        if (Shown[c] && column-- == 0)
            return static_cast<TListColumn>(c);
    // A column outside the shown ones, negative ones too, gives WaveColumnCount. It is no real
    // column, so callers must not index an array with it.
    return WaveColumnCount;
}

void TWaveListModel::Clear()
{
    // With no rows shown the views have nothing to forget, but the list may still hold names not
    // yet revealed.
    if (DetailRows.size() == 0) {
        Files.Clear();
        return;
    }
    // One reset costs the views less than removing 100,000 rows.
    beginResetModel();
    // Takes over the storage of the old rows, so that the reset only has to swap containers and
    // not free them one by one.
    struct TRows {
        std::shared_ptr<const void> Files;
        TWaveRowStore Details;
        std::deque<std::optional<TSoundValues>> Sound;
        std::deque<QString> WillWrite;
    };
    auto gone = std::make_shared<TRows>();
    // Taken before Files.Clear(), while the list still has the paths to hand over.
    gone->Files = Files.Holder();
    Files.Clear();
    gone->Details.swap(DetailRows);
    gone->Sound.swap(SoundRows);
    gone->WillWrite.swap(WillWriteRows);
    // Goes together with WillWriteRows, since a flag left set would vouch for a text that is gone.
    // Own is not touched: it is kept by path and applies again if the same file is found later.
    WillWriteKnown = {};
    AcidRows = 0;
    endResetModel();
    // Given back off the window's thread: freeing 600,000 rows held it for
    // a tenth of a second.
    HandOff::Start(*QThreadPool::globalInstance(), [gone]() mutable { gone.reset(); });
}

void TWaveListModel::Append(const std::vector<std::string>& batch)
{
    for (const std::string& path : batch)
        Files.Add(path);
    // Reveal goes on from the last shown row, so it shows this very batch only if the names before
    // it were all shown already.
    Reveal(batch.size());
}

void TWaveListModel::Reveal(std::size_t count)
{
    const std::size_t first = DetailRows.size();
    // Cut to what the list still holds: with 100 rows shown, 130 names and a count of 50, rows 100
    // to 129 are inserted. The inner min keeps the unsigned subtraction from wrapping.
    count = std::min(count, Files.size() - std::min(first, Files.size()));
    // An empty insert would give a last row before the first, which beginInsertRows does not
    // allow.
    if (count == 0)
        return;
    beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count) - 1);
    DetailRows.resize(first + count);
    endInsertRows();
}

void TWaveListModel::SetDetails(std::size_t first, std::vector<TWaveDetails>& details)
{
    // Details may arrive for rows that are no longer there; those past the end are dropped here
    // and by the min below.
    if (first >= DetailRows.size() || details.empty())
        return;
    const std::size_t count = std::min(details.size(), DetailRows.size() - first);
    // The old details leave the count before they are overwritten and the new ones join it after,
    // so a row read twice is counted once.
    CountAcid(first, count, -1);
    for (std::size_t i = 0; i < count; ++i)
        DetailRows.Set(first + i, details[i]);
    CountAcid(first, count, +1);
    ForgetWillWrite(first, count);
    // From Length to the last column shown: the name and the folder come from the path and do not
    // change with the details.
    emit dataChanged(index(static_cast<int>(first), ColumnOf(ColLength)),
                     index(static_cast<int>(first + count) - 1, columnCount() - 1));
}

// AcidRows is unsigned, so a row may be taken out only with the same details it was added with.
// Call this with -1 before a row's details change and with +1 after.
void TWaveListModel::CountAcid(std::size_t first, std::size_t count, int sign)
{
    for (std::size_t row = first; row < first + count; ++row)
        if (DetailRows.Read(row) && DetailRows.HasAcid(row))
            AcidRows = sign > 0 ? AcidRows + 1 : AcidRows - 1;
}

void TWaveListModel::ForgetDetails(std::size_t first, std::size_t count)
{
    if (first >= DetailRows.size() || count == 0)
        return;
    count = std::min(count, DetailRows.size() - first);
    // Must run before the loop, which wipes the very details it counts by.
    CountAcid(first, count, -1);
    // Only the details go back to their defaults. The sound values and the file's own values stay,
    // ready for the plan when the details are read again.
    for (std::size_t row = first; row < first + count; ++row)
        DetailRows.Set(row, TWaveDetails{});
    ForgetWillWrite(first, count);
    emit dataChanged(index(static_cast<int>(first), ColumnOf(ColLength)),
                     index(static_cast<int>(first + count) - 1, columnCount() - 1));
}

void TWaveListModel::SetSound(std::size_t row, const TSoundValues& values)
{
    if (row >= DetailRows.size())
        return;
    // Grows only as far as this row, and skipped rows get empty entries. A first call for row 5
    // makes six entries, and FirstUnheard still answers 0.
    if (row >= SoundRows.size())
        SoundRows.resize(row + 1);
    SoundRows[row] = values;
    ForgetWillWrite(row, 1);
    if (Shown[ColWillWrite])
        emit dataChanged(index(static_cast<int>(row), ColumnOf(ColWillWrite)),
                         index(static_cast<int>(row), ColumnOf(ColWillWrite)));
}

std::size_t TWaveListModel::FirstUnheard(std::size_t from) const
{
    while (from < SoundRows.size() && SoundRows[from])
        ++from;
    // SoundRows may be shorter than the list, and rows beyond its end count as unheard. With 10
    // rows and the first 3 heard the answer is 3; with all heard it is 10.
    return std::min(from, DetailRows.size());
}

std::size_t TWaveListModel::FirstUnread(std::size_t from) const
{
    while (from < DetailRows.size() && DetailRows.Read(from))
        ++from;
    return from;
}

int TWaveListModel::rowCount(const QModelIndex& parent) const
{
    // Counts the shown rows, not Files, which may be ahead. A valid parent has no rows because the
    // table is flat.
    return parent.isValid() ? 0 : static_cast<int>(DetailRows.size());
}

int TWaveListModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(std::count(std::begin(Shown), std::end(Shown), true));
}

// Here column is a TListColumn, already translated by ColumnAt, not a place in the view. The row
// must exist: it is not checked here.
QString TWaveListModel::CellText(std::size_t row, int column) const
{
    // Name and folder need only the path, so they are answered before the row's details are
    // fetched.
    if (column == ColName)
        return NativePath::ToShown(Files.Name(row));
    if (column == ColFolder)
        return RelativeFolder(Files[row], Root);
    const TWaveDetails details = DetailRows[row];
    switch (column) {
    case ColLength: return LengthText(details);
    case ColFormat: return FormatText(details);
    case ColMode: return ModeText(details);
    case ColBeats:
    case ColRootNote:
    case ColTempo:
        // An own value stands in front of what the file carries; without one the cell shows the
        // file's own properties.
        if (const std::optional<QString> own = OwnText(row, static_cast<TListColumn>(column)))
            return *own;
        return column == ColBeats      ? BeatsText(details)
               : column == ColRootNote ? RootNoteText(details)
                                       : TempoText(details);
    case ColWillWrite: return WillWriteText(row);
    case ColStatus: {
        const std::string& status = StatusOf(row);
        return QString::fromUtf8(status.data(), static_cast<qsizetype>(status.size()));
    }
    default: return {};
    }
}

// The text takes keepExisting into account. The plan's methods read a non-empty status as "a run
// leaves this file".
const std::string& TWaveListModel::StatusOf(std::size_t row) const
{
    return DetailRows.Status(row, PlanKeepExisting);
}

// Sorting by this column asks for two rows' texts at every comparison, so
// each row's text is worked out once and kept until its inputs change.
QString TWaveListModel::WillWriteText(std::size_t row) const
{
    if (row >= DetailRows.size())
        return {};
    // Both containers grow to the full row count in one step. Rows revealed later end up past the
    // old size and get here again; texts already kept survive the resize.
    if (row >= WillWriteKnown.size()) {
        WillWriteRows.resize(DetailRows.size());
        WillWriteKnown.resize(DetailRows.size());
    }
    if (!WillWriteKnown[row]) {
        WillWriteRows[row] = PlanText(row);
        WillWriteKnown[row] = true;
    }
    return WillWriteRows[row];
}

// Resolves the row with its own settings and choices. The sound is handed over as a callback,
// which runs only if the resolving asks for it, so a row can have a result without any sound being
// known.
std::optional<TFileValues> TWaveListModel::PlannedValues(std::size_t row) const
{
    // The sound is asked only for what the name does not give.
    bool unheard = false;
    const TSoundSource sound = [&](bool, bool) {
        if (row < SoundRows.size() && SoundRows[row])
            return *SoundRows[row];
        // The empty values returned next only let the resolving finish; with this flag set its
        // result is thrown away.
        unheard = true;
        return TSoundValues{};
    };
    const TFileJob job = RowJob(row);
    TFileValues values =
        ResolveFileValues(job.Settings, job.Choices, Files[row], WaveLengthOf(DetailRows[row].Format), sound);
    if (unheard)
        return std::nullopt;
    return values;
}

// The checks go from what is known soonest to what needs most work: details not read, left because
// of its status, sound missing, values that cannot be written. Only a row that passes them all
// shows the values themselves.
QString TWaveListModel::PlanText(std::size_t row) const
{
    const TWaveDetails& details = DetailRows[row];
    if (!details.Read)
        return {};
    // Said as a run line says it after the path.
    if (!StatusOf(row).empty())
        return QStringLiteral("not changed: ") + QString::fromStdString(StatusOf(row));
    // A row whose sound is still being worked out says so.
    const std::optional<TFileValues> resolved = PlannedValues(row);
    if (!resolved)
        return QStringLiteral("working out from the sound...");
    const TFileValues& values = *resolved;
    if (!values.Writable())
        return QStringLiteral("not changed: ") + QString::fromStdString(values.Reason);
    // The text needs the same job PlannedValues used, with the row's own values applied, or it
    // could describe the plain settings instead.
    const TFileJob job = RowJob(row);
    QString text = QString::fromStdString(FileValuesText(job.Settings, job.Choices, values));
    text += QString::fromStdString(NoKeyMark(values.NoKeyInName, values.NoClearPitch));
    if (!values.FromSound.empty())
        text += QStringLiteral(" (") + QString::fromStdString(values.FromSound) + QLatin1Char(')');
    return text;
}

// Follows the same checks as PlanText in the same order, so that the answer agrees with the "Will
// write" text. Change the two together.
std::optional<TAcidChunkData> TWaveListModel::PropertiesAfterRun(std::size_t row) const
{
    if (row >= DetailRows.size() || !DetailRows.Read(row))
        return std::nullopt;
    const TWaveDetails& details = DetailRows[row];
    const TAcidChunkData held = details.HasAcid ? details.Acid : TAcidChunkData{};
    // A file the run leaves keeps what it holds, and this needs no sound.
    if (!StatusOf(row).empty())
        return held;
    const std::optional<TFileValues> values = PlannedValues(row);
    if (!values)
        return std::nullopt;
    return values->Writable() ? values->Body : held;
}

std::string_view TWaveListModel::NameBytes(std::size_t row) const
{
    return Files.Name(row);
}

TRowFacts TWaveListModel::Facts(std::size_t row, bool plan) const
{
    TRowFacts facts;
    const TWaveDetails& details = DetailRows[row];
    facts.Read = details.Read;
    facts.HasAcid = details.HasAcid;
    if (!plan || !details.Read)
        return facts;
    // The status alone settles it, so the values are not worked out.
    if (!StatusOf(row).empty()) {
        facts.PlanKnown = true;
        facts.LeftByRun = true;
        return facts;
    }
    // With one body for every file, a row the reader does not leave is written.
    if (!ValuesPerFile(PlanSettings, PlanChoices) && !OwnValuesOf(row)) {
        facts.PlanKnown = true;
        return facts;
    }
    // While the sound is missing, PlanKnown is false and LeftByRun is false too. Read LeftByRun
    // only when PlanKnown is set.
    const std::optional<TFileValues> values = PlannedValues(row);
    facts.PlanKnown = values.has_value();
    facts.LeftByRun = values && !values->Writable();
    return facts;
}

// Own values come first, as in the cells, so the order matches what is shown. Rows without a value
// sort as 0.
double TWaveListModel::SortNumber(std::size_t row, TListColumn column) const
{
    const TWaveDetails& details = DetailRows[row];
    const TOwnValues* own = OwnValuesOf(row);
    switch (column) {
    case ColLength: return static_cast<double>(LengthMs(details));
    case ColBeats:
        if (own && own->Beats)
            return *own->Beats;
        return details.HasAcid ? AcidBeats32(details.Acid) : 0.0;
    case ColTempo:
        if (own && own->Tempo)
            return *own->Tempo;
        return details.HasAcid ? static_cast<double>(details.Acid.Tempo) : 0.0;
    default: return 0.0;
    }
}

bool TWaveListModel::Editable(TListColumn column)
{
    return column == ColBeats || column == ColRootNote || column == ColTempo;
}

const TOwnValues* TWaveListModel::OwnValuesOf(std::size_t row) const
{
    // The empty check comes first because most calls end there: drawing and sorting ask for each
    // row, and the path lookup is then skipped.
    if (Own.empty() || row >= DetailRows.size())
        return nullptr;
    const auto found = Own.find(Files[row]);
    // Points into the map. It stays good while other entries are added, but not once this one is
    // erased or the map is cleared.
    return found == Own.end() ? nullptr : &found->second;
}

void TWaveListModel::SetOwnValues(std::size_t row, const TOwnValues& own)
{
    if (row >= DetailRows.size())
        return;
    const TOwnValues* now = OwnValuesOf(row);
    // Nothing to do if the values are the same, or if there are none and none are given.
    if (now ? *now == own : own.Empty())
        return;
    // An empty set is erased, not stored, because Own.empty() decides whether "Will write" is
    // shown and whether the model has own values.
    if (own.Empty())
        Own.erase(Files[row]);
    else
        Own[Files[row]] = own;
    ForgetWillWrite(row, 1);
    // May add or remove a column, so it runs before columnCount() is asked for the signal below.
    ShowWillWrite();
    // The whole row, since an own value changes its cell, the bold type and the "Will write" text
    // at once.
    emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), columnCount() - 1));
}

void TWaveListModel::ForgetOwnValues()
{
    if (Own.empty())
        return;
    Own.clear();
    ForgetWillWrite(0, DetailRows.size());
    ShowWillWrite();
    if (DetailRows.size() > 0)
        emit dataChanged(index(0, 0), index(static_cast<int>(DetailRows.size()) - 1, columnCount() - 1));
}

std::shared_ptr<const TOwnValuesByPath> TWaveListModel::OwnValuesForRun() const
{
    // No own values gives a null pointer, not an empty map, so the caller must check for it.
    if (Own.empty())
        return nullptr;
    return std::make_shared<const TOwnValuesByPath>(Own.begin(), Own.end());
}

TFileJob TWaveListModel::RowJob(std::size_t row) const
{
    // A copy: own values are applied to it and the plan for the other rows stays as it is.
    TFileJob job{PlanSettings, PlanChoices};
    if (const TOwnValues* own = OwnValuesOf(row))
        ApplyOwnValues(job.Settings, job.Choices, *own);
    return job;
}

// Returns an optional because data() also uses it to ask whether there is an own value, for the
// bold type, the tooltip and the spoken text.
std::optional<QString> TWaveListModel::OwnText(std::size_t row, TListColumn column) const
{
    const TOwnValues* own = OwnValuesOf(row);
    if (!own)
        return std::nullopt;
    switch (column) {
    case ColBeats:
        if (own->Beats)
            return QString::number(*own->Beats);
        break;
    case ColRootNote:
        // The index is checked against the item list before use; one outside it counts as no own
        // text.
        if (own->RootNoteIndex && *own->RootNoteIndex >= 0 &&
            static_cast<std::size_t>(*own->RootNoteIndex) < RootNoteItems.size()) {
            const std::string_view item = RootNoteItems[static_cast<std::size_t>(*own->RootNoteIndex)];
            return QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
        }
        break;
    case ColTempo:
        if (own->Tempo)
            return QString::number(*own->Tempo);
        break;
    default: break;
    }
    return std::nullopt;
}

QVariant TWaveListModel::EditValue(std::size_t row, TListColumn column) const
{
    // An editor opens on the row's own value, else on what the file carries,
    // else on the settings' value: a start the user only has to change.
    const TOwnValues* own = OwnValuesOf(row);
    const TWaveDetails& details = DetailRows[row];
    switch (column) {
    case ColBeats:
        if (own && own->Beats)
            return *own->Beats;
        // A value outside the editor's range is passed over, and the settings' value is offered
        // instead.
        if (details.HasAcid && AcidBeats32(details.Acid) >= BeatsMin && AcidBeats32(details.Acid) <= BeatsMax)
            return static_cast<int>(AcidBeats32(details.Acid));
        return PlanSettings.Beats;
    case ColRootNote:
        if (own && own->RootNoteIndex)
            return *own->RootNoteIndex;
        // Notes 60 to 71 become items 1 to 12: 60 gives 1 and 71 gives 12. Other notes fall
        // through to the settings.
        if (details.HasAcid && details.Acid.RootNote >= 60 && details.Acid.RootNote <= 71)
            return details.Acid.RootNote - 60 + 1;
        // A negative index in the settings opens the editor on item 0.
        return std::max(0, PlanSettings.RootNoteIndex);
    case ColTempo:
        if (own && own->Tempo)
            return *own->Tempo;
        // Rounded to the nearest whole number, as own tempos are whole: 119.6 opens as 120.
        if (details.HasAcid && details.Acid.Tempo >= TempoMin && details.Acid.Tempo <= TempoMax)
            return static_cast<int>(std::lround(details.Acid.Tempo));
        return PlanSettings.Tempo;
    default: return {};
    }
}

Qt::ItemFlags TWaveListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
    // The index holds a place in the view, which moves when Folder is shown, so it must be
    // translated before the test.
    if (index.isValid() && Editable(ColumnAt(index.column())))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TWaveListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= static_cast<int>(DetailRows.size()))
        return false;
    const TListColumn column = ColumnAt(index.column());
    if (!Editable(column))
        return false;
    const auto row = static_cast<std::size_t>(index.row());
    // Starts from the values the row has, so that editing one column keeps the other two.
    TOwnValues own = OwnValuesOf(row) ? *OwnValuesOf(row) : TOwnValues{};
    // Stays empty for blank input, which clears this column's own value. If nothing else is left,
    // SetOwnValues drops the file's entry.
    std::optional<int> number;
    if (value.isValid() && !value.isNull() && !value.toString().trimmed().isEmpty()) {
        bool ok = false;
        number = value.toInt(&ok);
        // Text that is no whole number is refused, and the earlier value stays.
        if (!ok)
            return false;
    }
    // An empty number passes each range check, since clearing is allowed in all three columns.
    const auto within = [&](int low, int high) { return !number || (*number >= low && *number <= high); };
    switch (column) {
    case ColBeats:
        if (!within(BeatsMin, BeatsMax))
            return false;
        own.Beats = number;
        break;
    case ColRootNote:
        if (!within(0, static_cast<int>(RootNoteItems.size()) - 1))
            return false;
        own.RootNoteIndex = number;
        break;
    case ColTempo:
        if (!within(TempoMin, TempoMax))
            return false;
        own.Tempo = number;
        break;
    default: return false;
    }
    // Sends the change signal itself, so none is sent here.
    SetOwnValues(row, own);
    return true;
}

QVariant TWaveListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(DetailRows.size()))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    // For a place beyond the shown columns this is WaveColumnCount, which the roles below answer
    // with empty values.
    const TListColumn column = ColumnAt(index.column());
    switch (role) {
    case Qt::DisplayRole: return CellText(row, column);
    case Qt::AccessibleTextRole:
        // Bold is not read out: an own value says what it is.
        if (Editable(column) && OwnText(row, column))
            return CellText(row, column) + QStringLiteral(" (this file's own value)");
        return CellText(row, column);
    case Qt::FontRole:
        if (Editable(column) && OwnText(row, column)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ToolTipRole:
        if (Editable(column))
            return OwnText(row, column)
                       ? QStringLiteral("This file's own value: empty the field or press Delete to use the settings")
                       : QStringLiteral("Type a value (F2) to give this file its own");
        return {};
    case Qt::EditRole: return Editable(column) ? EditValue(row, column) : QVariant(CellText(row, column));
    case SortRole:
        // These three sort as numbers, so that 9 comes before 10; the other columns, the root note
        // among them, sort by their text.
        if (column == ColLength || column == ColBeats || column == ColTempo)
            return SortNumber(row, column);
        return CellText(row, column);
    case Qt::DecorationRole: return column == ColName ? QVariant(FileIcon) : QVariant();
    // Until SetItemSize is given a valid size, the view has to find its own.
    case Qt::SizeHintRole: return column == ColName && ItemSize.isValid() ? QVariant(ItemSize) : QVariant();
    case Qt::TextAlignmentRole:
        if (column == ColLength || column == ColBeats || column == ColTempo)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

QVariant TWaveListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    // In the order of TListColumn: a new column needs its title at the same place here.
    static const char* const Titles[WaveColumnCount] = {"Name",  "Folder",    "Length", "Format",     "Mode",
                                                        "Beats", "Root note", "Tempo",  "Will write", "Status"};
    // The range is checked first, because ColumnAt would give WaveColumnCount for a bad section,
    // one past the last title.
    return section >= 0 && section < columnCount() ? QString::fromLatin1(Titles[ColumnAt(section)]) : QString();
}

// Each "about to" signal of the table begins a change here and its partner ends it, so the pairs
// must stay complete. Column changes are not passed on: only Folder and "Will write" come and go,
// and column 0 stays the name.
TWaveNameModel::TWaveNameModel(QAbstractItemModel& table, QObject* parent) : QAbstractProxyModel(parent), Table(table)
{
    QAbstractProxyModel::setSourceModel(&table);
    // The rows of the table's first column, one for one: inserts, removals
    // and resets are the table's own, and so is a name's change.
    connect(&table, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(&table, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&table, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(&table, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(&table, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&table, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(&table, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Only changes that start at the name column matter here. New details start at
                // Length, so reading files does not make the list view draw again.
                if (topLeft.column() == 0)
                    emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), 0));
            });
}

QModelIndex TWaveNameModel::mapToSource(const QModelIndex& proxyIndex) const
{
    return proxyIndex.isValid() ? Table.index(proxyIndex.row(), 0) : QModelIndex();
}

QModelIndex TWaveNameModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    // The table's other columns have no counterpart here and map to an invalid index.
    return sourceIndex.isValid() && sourceIndex.column() == 0 ? index(sourceIndex.row(), 0) : QModelIndex();
}

QModelIndex TWaveNameModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks the place against rowCount and columnCount, so only column 0 of an existing
    // row gets an index.
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex TWaveNameModel::parent(const QModelIndex&) const
{
    return {};
}

int TWaveNameModel::rowCount(const QModelIndex& parent) const
{
    // Asked of the table each time, so there is no count of its own to fall out of step.
    return parent.isValid() ? 0 : Table.rowCount();
}

int TWaveNameModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant TWaveNameModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    // Each role goes through, so the icon, the item size and the sort value are the table's.
    return Table.data(Table.index(index.row(), 0), role);
}

Qt::ItemFlags TWaveNameModel::flags(const QModelIndex& index) const
{
    // Set here without asking the table: names can be selected but not edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

QSize WaveItemSize(const std::vector<std::string>& files, const QFontMetrics& metrics, int iconSide)
{
    constexpr std::size_t Measured = 64;
    std::vector<std::size_t> nameLengths;
    nameLengths.reserve(files.size());
    for (const std::string& path : files) {
        nameLengths.push_back(path.size() - NativePath::NameStart(path));
    }
    // Row numbers are sorted instead of the paths, so no string is moved or copied.
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const std::size_t count = std::min(Measured, order.size());
    // Puts only the 64 longest names in front, longest first, and leaves the rest unsorted. With
    // fewer files, count covers them all.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                      [&](std::size_t a, std::size_t b) { return nameLengths[a] > nameLengths[b]; });
    // A least width, which is also what an empty list gets.
    int widest = metrics.horizontalAdvance(QStringLiteral("WWWWWWWW.wav"));
    // More bytes do not always mean more pixels, so each of the candidates is measured and the
    // widest wins.
    for (std::size_t i = 0; i < count; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(FileNamePart(files[order[i]])));
    const int padding = metrics.averageCharWidth() * 2;
    // With an icon of 16, a widest name of 120, an average character of 7 and a text height of 15,
    // this gives 16 + 120 + 14 + 8 = 158 by 16 + 4 = 20.
    return {iconSide + widest + padding + 8, std::max(iconSide, metrics.height()) + 4};
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WaveListModel.h"

#include "acid/AcidReader.h"
#include "ui/Graphics.h"
#include "ui/HandOff.h"

#include <QThreadPool>

#include <algorithm>
#include <memory>

TWaveListModel::TWaveListModel(std::vector<std::string>& files, QObject* parent)
    : QAbstractTableModel(parent), Files(files), FileIcon(Graphics::WaveFileIcon())
{
    DetailRows.resize(Files.size());
    SoundRows.resize(Files.size());
    ForgetWillWrite(0, Files.size());
}

void TWaveListModel::ForgetWillWrite(std::size_t first, std::size_t count)
{
    WillWriteRows.resize(Files.size());
    WillWriteKnown.resize(Files.size());
    count = std::min(count, Files.size() - std::min(first, Files.size()));
    std::fill_n(WillWriteKnown.begin() + static_cast<std::ptrdiff_t>(first), count, false);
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
        int at = 0;
        for (int c = 0; c < column; ++c)
            at += Shown[c] ? 1 : 0;
        beginInsertColumns({}, at, at);
        Shown[column] = true;
        endInsertColumns();
    } else {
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
    ForgetWillWrite(0, Files.size());
    if (keepExisting != PlanKeepExisting) {
        PlanKeepExisting = keepExisting;
        if (!Files.empty())
            emit dataChanged(index(0, ColumnOf(ColStatus)),
                             index(static_cast<int>(Files.size()) - 1, ColumnOf(ColStatus)));
    }
    ShowColumn(ColWillWrite, ValuesPerFile(settings, choices));
    // Worked out from the names and the formats already read: memory only.
    if (Shown[ColWillWrite] && !Files.empty())
        emit dataChanged(index(0, ColumnOf(ColWillWrite)),
                         index(static_cast<int>(Files.size()) - 1, ColumnOf(ColWillWrite)));
}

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
    for (int c = 0; c < WaveColumnCount; ++c)
        if (Shown[c] && column-- == 0)
            return static_cast<TListColumn>(c);
    return WaveColumnCount;
}

void TWaveListModel::Clear()
{
    if (Files.empty())
        return;
    // One reset costs the views less than removing 100,000 rows.
    beginResetModel();
    struct TRows {
        std::vector<std::string> Files;
        std::deque<TWaveDetails> Details;
        std::deque<std::optional<TSoundValues>> Sound;
        std::deque<QString> WillWrite;
    };
    auto gone = std::make_shared<TRows>();
    gone->Files.swap(Files);
    gone->Details.swap(DetailRows);
    gone->Sound.swap(SoundRows);
    gone->WillWrite.swap(WillWriteRows);
    WillWriteKnown.clear();
    endResetModel();
    // Given back off the window's thread: freeing 600,000 rows held it for
    // a tenth of a second.
    HandOff::Start(*QThreadPool::globalInstance(), [gone]() mutable { gone.reset(); });
}

void TWaveListModel::Append(std::vector<std::string>& batch)
{
    if (batch.empty())
        return;
    const int first = static_cast<int>(Files.size());
    beginInsertRows({}, first, first + static_cast<int>(batch.size()) - 1);
    Files.insert(Files.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    DetailRows.resize(Files.size());
    SoundRows.resize(Files.size());
    ForgetWillWrite(static_cast<std::size_t>(first), batch.size());
    endInsertRows();
}

void TWaveListModel::SetDetails(std::size_t first, std::vector<TWaveDetails>& details)
{
    if (first >= DetailRows.size() || details.empty())
        return;
    const std::size_t count = std::min(details.size(), DetailRows.size() - first);
    std::move(details.begin(), details.begin() + static_cast<std::ptrdiff_t>(count),
              DetailRows.begin() + static_cast<std::ptrdiff_t>(first));
    ForgetWillWrite(first, count);
    emit dataChanged(index(static_cast<int>(first), ColumnOf(ColLength)),
                     index(static_cast<int>(first + count) - 1, columnCount() - 1));
}

void TWaveListModel::ForgetDetails(std::size_t first, std::size_t count)
{
    if (first >= DetailRows.size() || count == 0)
        return;
    count = std::min(count, DetailRows.size() - first);
    std::fill_n(DetailRows.begin() + static_cast<std::ptrdiff_t>(first), count, TWaveDetails{});
    ForgetWillWrite(first, count);
    emit dataChanged(index(static_cast<int>(first), ColumnOf(ColLength)),
                     index(static_cast<int>(first + count) - 1, columnCount() - 1));
}

void TWaveListModel::SetSound(std::size_t row, const TSoundValues& values)
{
    if (row >= SoundRows.size())
        return;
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
    return from;
}

std::size_t TWaveListModel::FirstUnread(std::size_t from) const
{
    while (from < DetailRows.size() && DetailRows[from].Read)
        ++from;
    return from;
}

int TWaveListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(Files.size());
}

int TWaveListModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(std::count(std::begin(Shown), std::end(Shown), true));
}

QString TWaveListModel::CellText(std::size_t row, int column) const
{
    const TWaveDetails& details = DetailRows[row];
    switch (column) {
    case ColName: return FileNamePart(Files[row]);
    case ColFolder: return RelativeFolder(Files[row], Root);
    case ColLength: return LengthText(details);
    case ColFormat: return FormatText(details);
    case ColMode: return ModeText(details);
    case ColBeats: return BeatsText(details);
    case ColRootNote: return RootNoteText(details);
    case ColTempo: return TempoText(details);
    case ColWillWrite: return WillWriteText(row);
    case ColStatus: {
        const std::string& status = StatusOf(row);
        return QString::fromUtf8(status.data(), static_cast<qsizetype>(status.size()));
    }
    default: return {};
    }
}

const std::string& TWaveListModel::StatusOf(std::size_t row) const
{
    const TWaveDetails& details = DetailRows[row];
    return PlanKeepExisting ? details.StatusIfKept : details.Status;
}

// Sorting by this column asks for two rows' texts at every comparison, so
// each row's text is worked out once and kept until its inputs change.
QString TWaveListModel::WillWriteText(std::size_t row) const
{
    if (row >= WillWriteKnown.size())
        return PlanText(row);
    if (!WillWriteKnown[row]) {
        WillWriteRows[row] = PlanText(row);
        WillWriteKnown[row] = true;
    }
    return WillWriteRows[row];
}

std::optional<TFileValues> TWaveListModel::PlannedValues(std::size_t row) const
{
    // The sound is asked only for what the name does not give.
    bool unheard = false;
    const TSoundSource sound = [&](bool, bool) {
        if (SoundRows[row])
            return *SoundRows[row];
        unheard = true;
        return TSoundValues{};
    };
    TFileValues values =
        ResolveFileValues(PlanSettings, PlanChoices, Files[row], WaveLengthOf(DetailRows[row].Format), sound);
    if (unheard)
        return std::nullopt;
    return values;
}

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
    QString text = QString::fromStdString(FileValuesText(PlanSettings, PlanChoices, values));
    text += QString::fromStdString(NoKeyMark(values.NoKeyInName, values.NoClearPitch));
    if (!values.FromSound.empty())
        text += QStringLiteral(" (") + QString::fromStdString(values.FromSound) + QLatin1Char(')');
    return text;
}

std::optional<TAcidChunkData> TWaveListModel::PropertiesAfterRun(std::size_t row) const
{
    if (row >= DetailRows.size() || !DetailRows[row].Read)
        return std::nullopt;
    const TWaveDetails& details = DetailRows[row];
    const TAcidChunkData held = details.HasAcid ? details.Acid : TAcidChunkData{};
    if (!StatusOf(row).empty())
        return held;
    const std::optional<TFileValues> values = PlannedValues(row);
    if (!values)
        return std::nullopt;
    return values->Writable() ? values->Body : held;
}

QVariant TWaveListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(Files.size()))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const TListColumn column = ColumnAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return CellText(row, column);
    case SortRole: {
        const TWaveDetails& details = DetailRows[row];
        switch (column) {
        case ColLength: return QVariant::fromValue<qulonglong>(LengthMs(details));
        case ColBeats: return QVariant::fromValue<qulonglong>(details.HasAcid ? AcidBeats32(details.Acid) : 0);
        case ColTempo: return details.HasAcid ? static_cast<double>(details.Acid.Tempo) : 0.0;
        default: return CellText(row, column);
        }
    }
    case Qt::DecorationRole: return column == ColName ? QVariant(FileIcon) : QVariant();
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
    static const char* const Titles[WaveColumnCount] = {"Name",  "Folder",    "Length", "Format",     "Mode",
                                                        "Beats", "Root note", "Tempo",  "Will write", "Status"};
    return section >= 0 && section < columnCount() ? QString::fromLatin1(Titles[ColumnAt(section)]) : QString();
}

TWaveNameModel::TWaveNameModel(TWaveListModel& table, QObject* parent) : QAbstractListModel(parent), Table(table)
{
    // The table changes its rows only by these: inserts at the end and resets.
    connect(&table, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(&table, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&table, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(&table, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(&table, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&table, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

int TWaveNameModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Table.rowCount();
}

QVariant TWaveNameModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    return Table.data(Table.index(index.row(), 0), role);
}

QSize WaveItemSize(const std::vector<std::string>& files, const QFontMetrics& metrics, int iconSide)
{
    constexpr std::size_t Measured = 64;
    std::vector<std::size_t> nameLengths;
    nameLengths.reserve(files.size());
    for (const std::string& path : files) {
        nameLengths.push_back(path.size() - NativePath::NameStart(path));
    }
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const std::size_t count = std::min(Measured, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                      [&](std::size_t a, std::size_t b) { return nameLengths[a] > nameLengths[b]; });
    int widest = metrics.horizontalAdvance(QStringLiteral("WWWWWWWW.wav"));
    for (std::size_t i = 0; i < count; ++i)
        widest = std::max(widest, metrics.horizontalAdvance(FileNamePart(files[order[i]])));
    const int padding = metrics.averageCharWidth() * 2;
    return {iconSide + widest + padding + 8, std::max(iconSide, metrics.height()) + 4};
}

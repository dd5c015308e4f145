#include "ui/WaveListModel.h"

#include "ui/Graphics.h"

#include <QFile>

#include <algorithm>

TWaveListModel::TWaveListModel(QObject* parent) : QAbstractListModel(parent), FileIcon(Graphics::WaveFileIcon()) {}

void TWaveListModel::ShowFiles(const std::vector<std::string>* files)
{
    beginResetModel();
    Files = files;
    endResetModel();
}

int TWaveListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !Files)
        return 0;
    return static_cast<int>(Files->size());
}

QVariant TWaveListModel::data(const QModelIndex& index, int role) const
{
    if (!Files || !index.isValid() || index.row() >= static_cast<int>(Files->size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return FileNamePart((*Files)[static_cast<std::size_t>(index.row())]);
    case Qt::DecorationRole:
        return FileIcon;
    case Qt::SizeHintRole:
        return ItemSize.isValid() ? QVariant(ItemSize) : QVariant();
    default:
        return {};
    }
}

QSize WaveItemSize(const std::vector<std::string>& files, const QFontMetrics& metrics, int iconSide)
{
    constexpr std::size_t Measured = 64;
    std::vector<std::size_t> nameLengths;
    nameLengths.reserve(files.size());
    for (const std::string& path : files) {
        const std::size_t slash = path.find_last_of('/');
        nameLengths.push_back(slash == std::string::npos ? path.size() : path.size() - slash - 1);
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

QString FileNamePart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return QFile::decodeName(QByteArray::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1)));
}

QString DisplayPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

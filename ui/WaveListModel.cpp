#include "ui/WaveListModel.h"

#include "ui/Graphics.h"

#include <QFile>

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
    default:
        return {};
    }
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

#pragma once
// The items of the wave list: one per found file, showing its name part. The
// paths stay bytes; they are decoded only when an item is drawn.

#include <QAbstractListModel>
#include <QIcon>

#include <string>
#include <vector>

class TWaveListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TWaveListModel(QObject* parent = nullptr);

    // Shows the given files; the list must outlive the model's use of it.
    void ShowFiles(const std::vector<std::string>* files);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<std::string>* Files = nullptr;
    QIcon FileIcon;
};

// The text after the last "/" of a path, decoded for display.
QString FileNamePart(const std::string& path);
// A whole path decoded for display.
QString DisplayPath(const std::string& path);

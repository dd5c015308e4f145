#pragma once
// The items of the wave list: one per found file, showing its name part. The
// paths stay bytes; they are decoded only when an item is drawn.

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QIcon>
#include <QSize>

#include <string>
#include <vector>

class TWaveListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TWaveListModel(QObject* parent = nullptr);

    // Shows the given files; the list must outlive the model's use of it.
    void ShowFiles(const std::vector<std::string>* files);
    // One size for every item, so the view never measures them one by one.
    void SetItemSize(QSize size) { ItemSize = size; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<std::string>* Files = nullptr;
    QIcon FileIcon;
    QSize ItemSize;
};

// An item size that fits the longest names: only the names longest in bytes
// are measured, so a list of 100,000 files costs no more than one of 100.
QSize WaveItemSize(const std::vector<std::string>& files, const QFontMetrics& metrics, int iconSide);

// The text after the last "/" of a path, decoded for display.
QString FileNamePart(const std::string& path);
// A whole path decoded for display.
QString DisplayPath(const std::string& path);

#pragma once
// What a long run shows while it lasts: a busy cursor, the output box brought
// up to date a few times a second, and after a second a modal progress box
// whose Cancel stops the run between two files.

#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <memory>

class QProgressDialog;
class QWidget;

class TRunProgress {
public:
    TRunProgress(QWidget* window, std::size_t total);
    ~TRunProgress();
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    // After each file; lets the window repaint when it is time.
    void FileDone(std::size_t visited);
    void Cancel() { Cancelled = true; }
    bool IsCancelled() const { return Cancelled; }

private:
    void ShowDialog();

    QWidget* Window;
    std::size_t Total;
    bool Cancelled = false;
    QElapsedTimer Clock;
    qint64 LastRepaint = 0;
    std::unique_ptr<QProgressDialog> Dialog;
};

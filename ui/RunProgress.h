// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a run shows while its worker writes: a busy cursor over the window and,
// once the run has lasted a second, a progress box whose Cancel (or Esc)
// stops the run after the file at hand. The window's event loop keeps
// turning throughout; the worker's progress reaches the box through Update.

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

class QProgressBar;
class QProgressDialog;
class QTimer;
class QWidget;

class TRunProgress {
public:
    // label holds %1 for the files done and %2 for the total.
    TRunProgress(QWidget* window, std::size_t total, QString label, std::function<void()> cancel);
    ~TRunProgress();
    TRunProgress(const TRunProgress&) = delete;
    TRunProgress& operator=(const TRunProgress&) = delete;

    // The worker's count; total may become known only once the run has begun.
    void Update(std::size_t done, std::size_t total);
    bool IsCancelled() const { return Cancelled; }
    void Cancel();

private:
    void ShowDialog();

    QWidget* Window;
    std::size_t Total;
    std::size_t Done = 0;
    QString Label;
    std::function<void()> OnCancel;
    bool Cancelled = false;
    std::unique_ptr<QTimer> DialogDue;
    std::unique_ptr<QProgressDialog> Dialog;
    QProgressBar* Bar = nullptr; // the dialog's own
};

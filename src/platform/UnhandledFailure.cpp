#include "platform/UnhandledFailure.h"

#include <QApplication>
#include <QMessageBox>
#include <mutex>

namespace {

std::mutex sinkLock;
UnhandledFailureSink currentSink;

void ShowMessageBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

} // namespace

void ReportUnhandledFailure(const std::exception& failure) {
    ReportUnhandledFailure(QString::fromUtf8(failure.what()));
}

void ReportUnhandledFailure(const QString& message) {
    UnhandledFailureSink sink;
    {
        std::lock_guard guard(sinkLock);
        sink = currentSink;
    }
    if (sink)
        sink(message);
    else
        ShowMessageBox(message);
}

UnhandledFailureSink SetUnhandledFailureSink(UnhandledFailureSink sink) {
    std::lock_guard guard(sinkLock);
    std::swap(currentSink, sink);
    return sink;
}

#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <mutex>

namespace {

std::mutex answererLock;
MessageBoxAnswerer currentAnswerer;

MessageBoxAnswerer Answerer()
{
    std::lock_guard guard(answererLock);
    return currentAnswerer;
}

} // namespace

void ShowMessage(const QString& text)
{
    if (const MessageBoxAnswerer answerer = Answerer()) {
        answerer(MessageBoxKind::Message, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

// A dialog rather than a message box: a message box with a single button takes Esc and its
// window's close button as a click on that button, and here only "Yes" may count as "Yes".
bool AskYes(const QString& text)
{
    if (const MessageBoxAnswerer answerer = Answerer())
        return answerer(MessageBoxKind::YesOnly, text);
    QDialog box;
    box.setWindowTitle(QApplication::applicationName());
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(text, &box));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    return box.exec() == QDialog::Accepted;
}

MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    std::lock_guard guard(answererLock);
    std::swap(currentAnswerer, answerer);
    return answerer;
}

#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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

bool AskYes(const QString& text)
{
    if (const MessageBoxAnswerer answerer = Answerer())
        return answerer(MessageBoxKind::YesOnly, text);
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text);
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    return box.clickedButton() == yes;
}

MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    std::lock_guard guard(answererLock);
    std::swap(currentAnswerer, answerer);
    return answerer;
}

/*
 * Runs the blocking exchange on a second thread while the calling thread processes Qt events, so
 * that a server living in the calling thread can answer it.
 */
#include "support/TestController.h"

#include <QCoreApplication>
#include <future>

TestController::TestController(const QString& keyText, int port)
    : client_(keyText, 10000)
    , port_(port)
{
}

QString TestController::Send(const QString& command)
{
    auto answer = std::async(std::launch::async, [&]() -> QString {
        try {
            if (!client_.Connected())
                client_.Connect(QStringLiteral("127.0.0.1"), quint16(port_));
            return client_.Command(command);
        } catch (const std::exception& failure) {
            // Drops the connection, so the next Send connects afresh instead of reading a late
            // answer to this command.
            client_.Disconnect();
            return QStringLiteral("failed: ") + QString::fromUtf8(failure.what());
        }
    });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents(); // the steps the request posted, and its log lines
    return answer.get();
}

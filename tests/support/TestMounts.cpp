/*
 * Mounts file systems over test folders and fills them up, so that tests can meet full or
 * read-only disks. Both factories check for a separate mount namespace before they touch anything,
 * and hand out an owner whose destructor unmounts. On failure they return null and leave the
 * reason in one string shared by all mounts, which a later success does not clear.
 */
#include "support/TestMounts.h"

#include "support/OwnComputerName.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

QString lastError;

std::unique_ptr<TestMount> Refused(const QString& why)
{
    lastError = why;
    return nullptr;
}

} // namespace

std::unique_ptr<TestMount> TestMount::Tmpfs(const QString& folder, const char* size)
{
    if (!InNamespaceOfItsOwn("mnt"))
        return Refused(
            QStringLiteral("not in a mount namespace of its own (run it through ctest)"));
    const QByteArray options = QByteArray("size=") + size;
    if (mount("roomplayer-test", QFile::encodeName(folder).constData(), "tmpfs",
              MS_NOSUID | MS_NODEV, options.constData()) != 0)
        return Refused(QString::fromLocal8Bit(std::strerror(errno)));
    return std::unique_ptr<TestMount>(new TestMount(folder));
}

std::unique_ptr<TestMount> TestMount::ReadOnly(const QString& folder)
{
    if (!InNamespaceOfItsOwn("mnt"))
        return Refused(
            QStringLiteral("not in a mount namespace of its own (run it through ctest)"));
    const QByteArray path = QFile::encodeName(folder);
    if (mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return Refused(QString::fromLocal8Bit(std::strerror(errno)));
    // Owned from here on, so that a failed remount below also undoes the bind.
    auto bound = std::unique_ptr<TestMount>(new TestMount(folder));
    // Linux ignores MS_RDONLY on the first bind, so read-only takes this second call.
    if (mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return Refused(QString::fromLocal8Bit(std::strerror(errno)));
    return bound;
}

QString TestMount::LastError()
{
    return lastError;
}

TestMount::TestMount(QString folder)
    : folder_(std::move(folder))
{
}

TestMount::~TestMount()
{
    // MNT_DETACH takes the mount out of the tree even while files on it are still open.
    umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

QString FillDisk(const QString& folder, qint64 leave)
{
    QFile filler(folder + QStringLiteral("/filler.bin"));
    // Unbuffered, so that a full disk shows at once as a short or failed write, which ends the
    // loop below.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QString();
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    // With 1048576 bytes written and 8192 to leave, the file shrinks to 1040384; leaving more than
    // was written empties it.
    if (!filler.resize(std::max<qint64>(0, filler.size() - leave)))
        return QString();
    return filler.fileName();
}

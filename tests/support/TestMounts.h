#pragma once

#include <QString>
#include <memory>

// File systems that a test mounts on folders of its own, for its own length. Only in a mount
// namespace of the test's own (ctest starts such tests under `unshare --mount`, whose mounts
// nothing outside sees); started any other way, nothing is mounted.
class TestMount {
public:
    // A tmpfs of `size` ("1m") on the folder.
    static std::unique_ptr<TestMount> Tmpfs(const QString& folder, const char* size);
    // The folder bound onto itself read-only: files already open for writing there stay
    // writable, new ones cannot be made.
    static std::unique_ptr<TestMount> ReadOnly(const QString& folder);
    // Why the last Tmpfs or ReadOnly gave nothing.
    static QString LastError();

    ~TestMount(); // unmounts

private:
    explicit TestMount(QString folder);
    QString folder_;
};

// Fills the file system that holds the folder, but for `leave` bytes (whole pages), with one
// file that the caller removes to make room again. Returns its path, or nothing when it could
// not be written.
QString FillDisk(const QString& folder, qint64 leave);

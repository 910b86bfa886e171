/*
 * Checks how IPC object names and the per-user runtime folder come from the OMBRIX_IPC_PREFIX and
 * XDG_RUNTIME_DIR environment variables. Each case sets those variables through ScopedEnv, which
 * puts the previous values back at scope end, so no case leaks its settings into another test.
 * Within one test a later ScopedEnv overrides an earlier one until the test ends, and they are
 * undone in reverse order. modeOf reads permission bits without following links, so a planted
 * symlink shows its own mode rather than its target's.
 */
#include "platform/ipc/IpcName.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace ombrix;

namespace {

// Sets an environment variable (or unsets it for a null value) and puts the old one back.
class ScopedEnv {
public:
    // The old state is captured before anything changes, and hadValue_ keeps a variable set to an
    // empty string apart from one that was not set at all.
    ScopedEnv(const char* name, const char* value)
        : name_(name)
        , hadValue_(qEnvironmentVariableIsSet(name))
        , oldValue_(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        // Restoring by hadValue_ rather than by an empty oldValue_ means an empty but set variable
        // comes back set.
        if (hadValue_)
            qputenv(name_, oldValue_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool hadValue_;
    QByteArray oldValue_;
};

// lstat does not follow a link; if it fails, st stays zeroed and the result is 0, which fails any
// 0700 expectation instead of reading garbage.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(path.toLocal8Bit().constData(), &st);
    // The 07777 mask drops the file-type bits and keeps permission, setuid, setgid and sticky
    // bits.
    return st.st_mode & 07777;
}

} // namespace

TEST(IpcName, ObjectNamesCarryThePrefixAndStayInTheirFolder)
{
    struct Case {
        const char* prefix;
        const char* name;
        const char* expected;
    };
    // An empty expected string means the name is refused; otherwise the prefix sits between the
    // slash and the name, as "t42_" plus "OmbrixMap0Data" gives "/t42_OmbrixMap0Data".
    const Case cases[] = {
        {"", "OmbrixMap0", "/OmbrixMap0"},
        {"t42_", "OmbrixMap0Data", "/t42_OmbrixMap0Data"},
        {"", "", ""},
        {"", "a/b", ""},
        {"", "../etc", ""},
        {"", "..", ""},
        {"", ".", ""},
        {"x/", "OmbrixMap0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + "|" + c.name);
        ScopedEnv prefix("OMBRIX_IPC_PREFIX", c.prefix);
        EXPECT_EQ(shmObjectName(QString::fromLatin1(c.name)), c.expected);
    }
    ScopedEnv prefix("OMBRIX_IPC_PREFIX", nullptr);
    // With no prefix, 240 characters are the longest accepted name and 241 are refused; an
    // embedded NUL is refused too.
    EXPECT_EQ(shmObjectName(QString(240, 'n')), "/" + std::string(240, 'n'));
    EXPECT_EQ(shmObjectName(QString(241, 'n')), "");
    EXPECT_EQ(shmObjectName(QString("a") + QChar(0) + "b"), "");
}

TEST(IpcName, SystemErrorMessage)
{
    EXPECT_EQ(systemErrorMessage(ENOENT), "No such file or directory");
    EXPECT_EQ(systemErrorMessage(EEXIST), "File exists");
}

TEST(IpcName, RuntimeFolderIsPrivate)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    ScopedEnv xdg("XDG_RUNTIME_DIR", base.path().toLocal8Bit().constData());
    ScopedEnv prefix("OMBRIX_IPC_PREFIX", "p1_");

    const QString folder = runtimeFolder();
    // The folder is the XDG base plus "/ombrix", the prefix and a trailing slash, here
    // "<base>/ombrixp1_/".
    EXPECT_EQ(folder, base.path() + "/ombrixp1_/");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(runtimeFolder(), folder) << "an existing folder of ours is used as it is";

    ::chmod(folder.toLocal8Bit().constData(), 0750);
    // Permissions are put back right after, since the same folder is reused by the calls below.
    EXPECT_EQ(runtimeFolder(), "") << "open to the group";
    ::chmod(folder.toLocal8Bit().constData(), 0700);

    // A link planted where the folder belongs is not followed.
    ScopedEnv other("OMBRIX_IPC_PREFIX", "p2_");
    QTemporaryDir elsewhere;
    ::chmod(elsewhere.path().toLocal8Bit().constData(), 0700);
    ASSERT_EQ(
        ::symlink(elsewhere.path().toLocal8Bit().constData(), (base.path() + "/ombrixp2_").toLocal8Bit().constData()),
        0);
    EXPECT_EQ(runtimeFolder(), "");

    // A prefix that climbs out of the base is refused rather than creating a folder elsewhere.
    ScopedEnv badPrefix("OMBRIX_IPC_PREFIX", "../x");
    EXPECT_EQ(runtimeFolder(), "");
}

TEST(IpcName, RuntimeFolderWithoutXdgIsPerUserInTmp)
{
    ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
    // The process id in the prefix keeps concurrent runs from meeting in the shared /tmp location.
    const QByteArray prefix = "ipcname" + QByteArray::number(::getpid()) + "_";
    ScopedEnv ipc("OMBRIX_IPC_PREFIX", prefix.constData());
    // The folder the programs set XDG_RUNTIME_DIR to when it is unset: a process that did not set
    // it still meets them there.
    const QString expected
        = "/tmp/runtime-" + QString::number(::getuid()) + "/ombrix" + QString::fromLatin1(prefix) + "/";
    const QString folder = runtimeFolder();
    EXPECT_EQ(folder, expected);
    EXPECT_EQ(modeOf(folder), 0700u);
    // The folder is not temporary, so the test removes it itself.
    QDir().rmdir(expected);
}

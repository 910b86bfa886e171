// The private runtime folder a program falls back to when the session names none.
#include "platform/system/RuntimeDirectory.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Restores `XDG_RUNTIME_DIR` as it was found; `had_` tells an unset variable from an empty one,
// which `qgetenv` alone cannot.
class SavedXdg {
public:
    SavedXdg()
        : had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        , value_(qgetenv("XDG_RUNTIME_DIR"))
    {
    }
    ~SavedXdg()
    {
        if (had_)
            qputenv("XDG_RUNTIME_DIR", value_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    bool had_;
    QByteArray value_;
};

} // namespace

TEST(RuntimeDirectory, UnsetOrEmptyPointsAtAPrivateFolderAndAGivenOneIsKept)
{
    SavedXdg saved;
    const QString expected = "/tmp/runtime-" + QString::number(::getuid());
    // A null pointer stands for unset, and "" for set but empty; both must lead to
    // `/tmp/runtime-<uid>`.
    for (const char* value : { static_cast<const char*>(nullptr), "" }) {
        SCOPED_TRACE(value ? "empty" : "unset");
        if (value)
            qputenv("XDG_RUNTIME_DIR", value);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(ombrix::useRuntimeDirectory(), expected);
        EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), expected);
        struct stat st { };
        // `lstat` does not follow a link, so the checks below see the folder itself: a directory,
        // owned by this user, with mode 0700.
        ASSERT_EQ(::lstat(expected.toLocal8Bit().constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    // A value the session set is returned and left in the environment unchanged.
    qputenv("XDG_RUNTIME_DIR", "/somewhere/the/session/chose");
    EXPECT_EQ(ombrix::useRuntimeDirectory(), "/somewhere/the/session/chose");
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), "/somewhere/the/session/chose");
}

// Numbered sequences: the frame names a file name gives, and how many frames the probe finds,
// both against a recorded existence predicate (to see which frames it asks for) and on disk.
#include "medialib/media/FrameSequence.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace ombrix;

TEST(FrameSequenceName, SplitsNamesAndNamesFrames)
{
    struct Case {
        const char* file;
        const char* prefix;
        int firstNumber;
        int digits;
        const char* extension;
        int index;
        const char* frame;
    } cases[] = {
        {"C:\\Anim\\logo_0010.tga", "C:\\Anim\\logo_", 10, 4, ".tga", 5, "C:\\Anim\\logo_0015.tga"},
        {"/anim/shot.tga", "/anim/shot", 0, 0, ".tga", 0, "/anim/shot0.tga"},
        {"/anim/shot.tga", "/anim/shot", 0, 0, ".tga", 12, "/anim/shot12.tga"},
        {"/a/x12345678.png", "/a/x", 12345678, 8, ".png", 1, "/a/x12345679.png"},
        // Nine digits: only the last eight are the number.
        {"/a/x123456789.png", "/a/x1", 23456789, 8, ".png", 2, "/a/x123456791.png"},
        // The number grows past its width instead of being cut.
        {"/a/f_99.PNG", "/a/f_", 99, 2, ".PNG", 3, "/a/f_102.PNG"},
        {"/a/f_0000.png", "/a/f_", 0, 4, ".png", 999, "/a/f_0999.png"},
        // A dot in a folder is not an extension; a name of digits only keeps its folder.
        {"/a.b/f0007", "/a.b/f", 7, 4, "", 1, "/a.b/f0008"},
        {"C:\\in\\0001.tga", "C:\\in\\", 1, 4, ".tga", 1, "C:\\in\\0002.tga"},
        {"0003.tga", "", 3, 4, ".tga", 2, "0005.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const FrameSequenceName name = SplitFrameSequenceName(QString::fromUtf8(c.file));
        EXPECT_EQ(name.Prefix, QString::fromUtf8(c.prefix));
        EXPECT_EQ(name.FirstNumber, c.firstNumber);
        EXPECT_EQ(name.Digits, c.digits);
        EXPECT_EQ(name.Extension, QString::fromUtf8(c.extension));
        EXPECT_EQ(FrameFileName(name, c.index), QString::fromUtf8(c.frame));
    }
}

TEST(FrameSequenceName, KnownLengthWrapsTheIndex)
{
    const FrameSequenceName name = SplitFrameSequenceName(QStringLiteral("/s/f_0010.tga"));
    EXPECT_EQ(FrameFileName(name, 7, 5), QStringLiteral("/s/f_0012.tga"));
    EXPECT_EQ(FrameFileName(name, -1, 5), QStringLiteral("/s/f_0014.tga"));
    EXPECT_EQ(FrameFileName(name, 7, 0), QStringLiteral("/s/f_0017.tga"));
    EXPECT_EQ(ZeroPadNumber(7, 3), QStringLiteral("007"));
    EXPECT_EQ(ZeroPadNumber(12345, 3), QStringLiteral("12345"));
    EXPECT_EQ(ZeroPadNumber(5, 0), QStringLiteral("5"));
}

TEST(CountFrames, ProbesInTheDocumentedOrder)
{
    struct Case {
        int frames;
        std::vector<int> probes;
    } cases[] = {
        {450, {200, 400, 600, 500, 450, 425, 450, 437, 449, 461, 455, 452, 450}},
        {1, {200, 100, 50, 25, 12, 6, 3, 1}},
        {201, {200, 400, 300, 250, 225, 212, 206, 203, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        std::vector<int> probes;
        const int count = CountFrames([&](int index) {
            probes.push_back(index);
            return index < c.frames;
        });
        EXPECT_EQ(count, c.frames);
        EXPECT_EQ(probes, c.probes);
    }
}

TEST(CountFrames, GapEndsOrIsJumpedDependingOnTheProbes)
{
    // Frames 0-99 and 101-999: the probes land past the gap and count through it.
    EXPECT_EQ(CountFrames([](int i) { return i < 1000 && i != 100; }), 1000);
    // Frames 0-36 and 38-39: a probe lands on the gap and the sequence ends there.
    EXPECT_EQ(CountFrames([](int i) { return i < 40 && i != 37; }), 37);
    // Frames 0-29 and 31-39: the gap at 30 is never probed.
    EXPECT_EQ(CountFrames([](int i) { return i < 40 && i != 30; }), 40);
}

TEST(CountFrames, EndlessSequenceStops)
{
    EXPECT_GT(CountFrames([](int) { return true; }), 1000000);
}

TEST(CountFrames, CountsFilesOnDisk)
{
    for (int frames : {1, 7, 250, 1000}) {
        SCOPED_TRACE(frames);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The first file's number need not be 0.
        for (int i = 0; i < frames; ++i) {
            QFile file(dir.filePath(QStringLiteral("anim_%1.tga").arg(i + 3, 4, 10, QChar(u'0'))));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const FrameSequenceName name = SplitFrameSequenceName(dir.filePath(QStringLiteral("anim_0003.tga")));
        EXPECT_EQ(CountFrames(name), frames);
    }
}

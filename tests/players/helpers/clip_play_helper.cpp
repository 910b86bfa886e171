// A program that plays one clip through the video player's graph, for the test that starts it
// with an empty environment: it must find the capture elements of its own build by itself.
//
// clip_play_helper <clip> <layer number>
// Exits 0 once the clip has played to its end, 1 when it cannot play (the reason on stderr) or
// has not ended within a minute, 2 on bad arguments.
#include "players/video/TDecklinkVideo.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool numeric = false;
    const int layer = args.value(2).toInt(&numeric);
    if (args.size() != 3 || !numeric)
        return 2;
    TDecklinkVideo::SetAudioToFakeSinkForTesting(true);
    TDecklinkVideo video;
    QObject::connect(&video, &TDecklinkVideo::graphEvent, &video, [&video] { video.HandleGraphEvents(); });
    if (video.CreatePlay({}, 0, false, false, false, layer, QStringLiteral("Default"), args[1])) {
        video.Run();
        ombrix::test::waitFor([&video] { return video.Finished() || video.Failed(); }, 60000);
    }
    if (video.Finished())
        return 0;
    std::fprintf(
        stderr, "%s\n", qUtf8Printable(video.Failed() ? video.ErrorText() : QStringLiteral("no end within a minute")));
    return 1;
}

// What a benchmark of the playout's paths sets up before its QApplication: the playout program's
// heap, a private world (no other program's layers, settings or messages are touched) and an
// offscreen platform unless one is chosen.
#pragma once

#include "platform/system/FrameMemory.h"
#include "support/PrivateWorld.h"

#include <QTemporaryDir>
#include <QtGlobal>

struct PlayoutBenchWorld {
    PlayoutBenchWorld()
    {
        ombrix::KeepFrameMemory();
        qputenv("OMBRIX_CONFIG_DIR", config.path().toUtf8());
        ombrix::test::enterWorld("bench");
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir config;
};

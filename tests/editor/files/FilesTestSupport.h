// What the page-file and on-air window tests share: one-colour pages, a hand that answers the
// programs' message boxes, and the four output layers of a test world.
#pragma once

#include "support/BoxAnswerer.h"
#include "medialib/forms/TMessageForm.h"
#include "medialib/layers/ProgramLayers.h"
#include "medialib/layers/TMemoryLayer.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"
#include "support/OutputLayers.h"
#include "support/RawMapping.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace editor::test {

// A page of one opaque colour.
inline void savePage(const QString& path, int r, int g, int b)
{
    TFailas failas;
    failas.ShowMessages = false;
    failas.Title->TopFonas.SetRGBA(r, g, b, 255);
    failas.Title->BottomFonas.SetRGBA(r, g, b, 255);
    ASSERT_TRUE(failas.SavePage(path)) << failas.LastError().toStdString();
}

using ombrix::test::BoxAnswerer;

// A fresh settings folder, a temporary folder and the four output layers, off air.
class WithLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(ombrix::test::openOutputLayers(720, 576));
        for (auto& layer : OutputLayers)
            layer->SetOnAir(0);
    }
    void TearDown() override
    {
        CloseOutputLayers();
        ombrix::test::removeLayerObjects(ProgramLayers::Count);
    }
    QTemporaryDir dir_;
};

} // namespace editor::test

// Frame files for the tool tests, written through the writer under test's neighbours only where
// the bytes themselves do not matter.
#pragma once

#include "tools/ExportUnit.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace toolstest {

inline void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A frame: transparent except for the rectangle (inclusive) filled with color.
inline TBitmap32 frameWithArea(int width, int height, int left, int top, int right, int bottom, Color32 color)
{
    TBitmap32 frame(width, height);
    frame.FillRectS(left, top, right + 1, bottom + 1, color);
    return frame;
}

inline void saveTga(const QString& path, const TBitmap32& frame)
{
    const ExportUnit::FileResult saved = ExportUnit::SaveTGAFile(path, frame, true);
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();
}

} // namespace toolstest

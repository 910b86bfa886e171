#include "medialib/forms/ColorFrameLogic.h"

#include "medialib/text/TColor32.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace styles {

QString FilterChannelText(const QString& Text)
{
    QString digits;
    for (QChar c : Text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.isEmpty())
        return digits;
    // Compared by length first: a long run of digits does not fit an int.
    const QString trimmed = digits.size() > 1 ? QString(digits).remove(QRegularExpression(QStringLiteral("^0+(?=.)"))) : digits;
    return trimmed.size() > 3 || trimmed.toInt() >= 256 ? QStringLiteral("255") : digits;
}

int PaletteXChannel(int Channel)
{
    return Channel == ChannelR ? ChannelG : ChannelR;
}

int PaletteYChannel(int Channel)
{
    return Channel == ChannelB ? ChannelG : ChannelB;
}

QRgb PalettePixel(int Channel, int X, int Y, int Value)
{
    int rgb[3] = {0, 0, 0};
    rgb[std::clamp(Channel, 0, 2)] = std::clamp(Value, 0, 255);
    rgb[PaletteXChannel(Channel)] = std::clamp(2 * X, 0, 255);
    rgb[PaletteYChannel(Channel)] = std::clamp(255 - 2 * Y, 0, 255);
    return qRgb(rgb[0], rgb[1], rgb[2]);
}

void PaletteChannels(QPoint Point, int& XValue, int& YValue)
{
    XValue = std::clamp(2 * Point.x(), 0, 255);
    YValue = std::clamp(255 - 2 * Point.y(), 0, 255);
}

QPoint PalettePoint(int Channel, int R, int G, int B)
{
    const int values[3] = {R, G, B};
    return QPoint(values[PaletteXChannel(Channel)] / 2, (255 - values[PaletteYChannel(Channel)]) / 2);
}

ColorPart PartAtPreviewY(int Y, int Height)
{
    if (Y < Height / 3)
        return PartTop;
    if (Y > Height * 2 / 3)
        return PartBottom;
    return PartSolid;
}

int LabelRow(ColorPart Part, int Height)
{
    switch (Part) {
    case PartTop: return Height / 6;
    case PartBottom: return Height * 5 / 6;
    default: return Height / 2;
    }
}

QString PartLabel(ColorPart Part)
{
    switch (Part) {
    case PartTop: return QStringLiteral("Top");
    case PartBottom: return QStringLiteral("Bottom");
    default: return QStringLiteral("Solid");
    }
}

QRgb PreviewRowColour(const TColor32& Top, const TColor32* Bottom, int Row, int Rows)
{
    if (!Bottom || Rows <= 1)
        return qRgb(Top.Red(), Top.Green(), Top.Blue());
    const double f = std::clamp(double(Row) / (Rows - 1), 0.0, 1.0);
    const auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
    return qRgb(mix(Top.Red(), Bottom->Red()), mix(Top.Green(), Bottom->Green()), mix(Top.Blue(), Bottom->Blue()));
}

} // namespace styles

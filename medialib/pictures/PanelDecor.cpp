/*
 * Draws what a panel shows over or in place of its thumbnail, and composites the two layers onto
 * the screen. DrawPanelFrame and DrawPanelNotes paint the info layer with TBitmap32 rectangle
 * fills and, for text, a QPainter on Info.AsQImage(). DrawLoadingPicture and DrawFailedPicture
 * replace the picture layer with a grey placeholder. PaintPanel draws Picture ignoring its alpha
 * and then blends Info over it. Text is skipped unless a QGuiApplication exists.
 */
#include "medialib/pictures/PanelDecor.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr Color32 FrameLight = 0xFFF6F6F6;
constexpr Color32 FrameShade = 0xFFACA899;
constexpr Color32 FrameWhite = 0xFFFFFFFF;
constexpr Color32 LoadingGrey = 0xFFB8BAB6;
constexpr Color32 LoadingBlue = 0xFF0000FF;
constexpr Color32 FailedRed = 0xFFC00000;
constexpr Color32 NotesBorder = 0xFF808080;
constexpr Color32 NotesFill = 0xA0C0C0C0;
constexpr Color32 NotesText = 0xFFF0F0F0;
// The most wrapped lines drawn; the box height grows with the line count up to this.
constexpr int MaxNotesLines = 4;
// Four lines on a panel never show more than this; a comment from a file may be any length.
constexpr qsizetype MaxNotesLayoutChars = 2000;

// The size is in pixels, so the text looks the same whatever the screen's dpi.
QFont tahoma(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The comment broken into lines no wider than width.
QStringList wrapLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Each created line takes as many words as fit in width, and the loop stops when the text is
    // used up. The trimmed substring drops the space left at each break.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Text needs the font system, which only a GUI application has.
bool canDrawText()
{
    // qobject_cast gives null both for a plain QCoreApplication and when no application exists.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void DrawPanelFrame(TBitmap32& Info)
{
    const int w = Info.Width();
    const int h = Info.Height();
    // Below 6 pixels the three inset lines from opposite edges would overlap.
    if (w < 6 || h < 6)
        return;
    // Raised bevel: light outer and inner lines with a shade between them on the top and left;
    // light, white, light on the right and bottom.
    const Color32 topLeft[3] = {FrameLight, FrameShade, FrameLight};
    const Color32 bottomRight[3] = {FrameLight, FrameWhite, FrameLight};
    for (int i = 0; i < 3; ++i) {
        // Layer i is inset by i on every side. Right and bottom are drawn after top and left, so
        // they own the top-right and bottom-left corner pixels.
        Info.FillRectS(i, i, w - i, i + 1, topLeft[i]);
        Info.FillRectS(i, i, i + 1, h - i, topLeft[i]);
        Info.FillRectS(w - 1 - i, i, w - i, h - i, bottomRight[i]);
        Info.FillRectS(i, h - 1 - i, w - i, h - i, bottomRight[i]);
    }
}

void DrawPanelNotes(TBitmap32& Info, const QString& Notes)
{
    const int w = Info.Width();
    if (w < 40 || Info.Height() < 30 || !canDrawText())
        return;
    const QFont textFont = tahoma(13, true);   // 10 pt at 96 dpi
    const int h = QFontMetrics(textFont).boundingRect(QStringLiteral("A")).height();
    // The area for all four lines is cleared whatever the note's length, so an earlier, longer box
    // leaves nothing behind.
    Info.FillRectS(15, 21, w - 15, 4 * h + 29, 0);
    if (Notes.isEmpty())
        return;
    // Line breaks are measured with the 15-pixel font, w - 25 wide, while the lines are drawn in
    // 13 pixels.
    const QStringList lines = wrapLines(Notes.left(MaxNotesLayoutChars), tahoma(15, true), w - 25);   // 11 pt
    const int n = std::min<int>(int(lines.size()), MaxNotesLines);
    Info.FrameRectS(18, 21, w - 18, h * n + 25, NotesBorder);
    Info.FillRectS(19, 22, w - 19, h * n + 24, NotesFill);
    QImage image = Info.AsQImage();
    QPainter painter(&image);
    painter.setFont(textFont);
    const QFontMetrics metrics(textFont);
    for (int i = 0; i < n; ++i) {
        // Each line is centred together with 40 extra pixels. For w = 200 and a 100-pixel line, x
        // = 30: the text starts at 51 and its shadow at 53, inside the box from 18 to 182.
        const int x = (w - (metrics.horizontalAdvance(lines[i]) + 40)) / 2;
        painter.setPen(Qt::black);
        // The shadow is drawn first, 2 pixels right and down, so the light text lies over it.
        painter.drawText(x + 23, h * i + 25 + metrics.ascent(), lines[i]);
        painter.setPen(QColor::fromRgba(NotesText));
        painter.drawText(x + 21, h * i + 23 + metrics.ascent(), lines[i]);
    }
}

namespace {

void drawPanelState(TBitmap32& Picture, Color32 Colour, const QString& Text)
{
    // The grey is set before the text checks, so the placeholder is grey even where no text can be
    // drawn.
    Picture.Clear(LoadingGrey);
    QImage image = Picture.AsQImage();
    if (image.isNull() || !canDrawText())
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QColor::fromRgba(Colour));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(30, 70, Text);
}

} // namespace

void DrawLoadingPicture(TBitmap32& Picture)
{
    drawPanelState(Picture, LoadingBlue, QStringLiteral("Loading..."));
}

void DrawFailedPicture(TBitmap32& Picture)
{
    drawPanelState(Picture, FailedRed, QStringLiteral("Cannot be shown"));
}

void PaintPanel(QPainter& Painter, const QRect& Target, const TBitmap32& Picture, const TBitmap32& Info)
{
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // This QImage wraps Picture's pixels without copying them, with rows packed at 4 bytes a
    // pixel. RGB32 ignores the alpha byte, so the picture is drawn opaque.
    const QImage picture(reinterpret_cast<const uchar*>(Picture.Bits()), Picture.Width(), Picture.Height(),
                         Picture.Width() * 4, QImage::Format_RGB32);
    // Both images are scaled to Target; the smooth-transform hint makes that scaling bilinear.
    Painter.drawImage(Target, picture);
    Painter.drawImage(Target, Info.AsQImage());
}

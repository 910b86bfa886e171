/*
 * Rules behind the main window's font controls, kept free of widgets: the shadow toggles flip one
 * bit and clear the other, sizes are checked against the menus' bounds, menu item names are built
 * from sizes, and the size box's text is parsed into points.
 */
#include "editor/styles/FontAttributes.h"

namespace styles {

TAtributai ToggleShadowOffset(TAtributai Attributes)
{
    // XOR flips Shadow, and clearing Block afterwards keeps the two shadow kinds exclusive; for
    // example Block|Border becomes Shadow|Border, and Shadow|Border becomes Border.
    Attributes ^= TAtributas::Shadow;
    Attributes &= ~TAtributai(TAtributas::Block);
    return Attributes;
}

TAtributai ToggleShadowDrop(TAtributai Attributes)
{
    Attributes ^= TAtributas::Block;
    Attributes &= ~TAtributai(TAtributas::Shadow);
    return Attributes;
}

TAtributai ToggleBorder(TAtributai Attributes)
{
    return Attributes ^ TAtributas::Border;
}

int CheckedAttributeSize(int Size)
{
    // For example 0 or 21 becomes 3, while 1 and 20 stay as they are.
    return Size < MinAttributeSize || Size > MaxAttributeSize ? ResetAttributeSize : Size;
}

QString BorderSizeItemName(int Size)
{
    return QStringLiteral("N") + QString::number(Size) + QLatin1Char('1');
}

QString ShadowSizeItemName(int Size)
{
    return QStringLiteral("S%1").arg(Size);
}

QString SizePopupItemName(int Size)
{
    return QStringLiteral("N") + QString::number(Size) + QLatin1Char('2');
}

int FontSizeFromText(const QString& Text)
{
    bool ok = false;
    // Trimmed first, so " 12 " reads as 12; "abc", "0" or "5000" all give 26.
    const int size = Text.trimmed().toInt(&ok);
    // A size no style can hold would be dropped by the style's own record; 26 keeps the box usable.
    return ok && size >= 1 && size <= MaxFontSize ? size : DefaultFontSize;
}

void ToggleItalic(TNewFontDialog& Style)
{
    TFont& font = Style.Font();
    font.SetStyle(font.Style() ^ fsItalic);
}

} // namespace styles

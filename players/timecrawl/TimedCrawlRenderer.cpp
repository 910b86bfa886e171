/*
 * Draws a crawling text into two band bitmaps and lays them into a layer frame. SetBand,
 * SetBackground and SetText set the geometry, the rows outside the band and the text. Each Render
 * repaints both fields from the background and the first style's colours, draws the visible units
 * at x_ and at x_ - Step, and moves x_ two steps left. ConsumeLeft then drops the units whose
 * right edge has passed 0, and AtEnd reports when none remain. WriteFrame copies the fields into
 * alternate frame rows, and RenderTimeBar draws the window's timing bar.
 */
#include "players/timecrawl/TimedCrawlRenderer.h"

#include "medialib/layers/TMemoryLayer.h"
#include "medialib/pictures/BitmapFills.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

TimedCrawlRenderer::TimedCrawlRenderer(int Width, int Height, bool Narrow)
    : width_(std::clamp(Width, 1, int(LayerLayout::FrameWidth)))
    , height_(std::clamp(Height, 1, int(LayerLayout::FrameHeight)))
    , narrow_(Narrow)
{
    // Until SetBand runs the band is one row high; the text begins at the right edge.
    fieldA_.SetSize(width_, bandHeight_);
    fieldB_.SetSize(width_, bandHeight_);
    x_ = width_;
}

bool TimedCrawlRenderer::BandIsValid(int Top, int Height, int OutputHeight)
{
    // The bottom is summed in 64 bits so a Top near INT_MAX cannot overflow; Height 0 or less
    // counts as one line. Top -5 with Height 10 reaches row 4 and is valid; Top -5 with Height 3
    // ends above the picture.
    const std::int64_t bottom = std::int64_t(Top) + std::max(1, Height);
    return OutputHeight > 0 && Top < OutputHeight && bottom > 0;
}

void TimedCrawlRenderer::SetBand(int Top, int Height, const TNewFontDialog& Style)
{
    // A huge font or band height from a damaged record is held to the picture.
    lineHeight_ = std::clamp(StyledLineHeight(Style), 1, height_);
    // Output 1080 high, line height 40: Height 60 at Top 100 gives rows 100..159 and text offset
    // 10. At Top 1060 the band is cut to 20 rows, but the offset stays 10 because it comes from
    // the wanted height.
    const int wanted = Height > 0 ? std::min(Height, height_) : lineHeight_;
    bandTop_ = std::clamp(Top, 0, height_ - 1);
    bandHeight_ = std::clamp(wanted, 1, height_ - bandTop_);
    textOffset_ = int(std::nearbyint((wanted - lineHeight_) / 2.0));
    fieldA_.SetSize(width_, bandHeight_);
    fieldB_.SetSize(width_, bandHeight_);
}

void TimedCrawlRenderer::SetBackground(const TBitmap32* Background)
{
    // A background of any other size is dropped, so the row copies in clearFields and WriteFrame
    // can read width_ pixels from any row of it.
    if (Background && Background->Width() == width_ && Background->Height() == height_)
        background_ = *Background;
    else
        background_ = TBitmap32();
}

void TimedCrawlRenderer::SetText(TCrawlText Text)
{
    text_ = std::move(Text);
    // Widths is padded with zeros or cut to the text's length, because Render and ConsumeLeft
    // index it by unit.
    if (text_.Widths.size() != std::size_t(text_.Text.size()))
        text_.Widths.resize(std::size_t(text_.Text.size()), 0);
    position_ = 0;
    x_ = width_;
}

void TimedCrawlRenderer::clearFields()
{
    for (TBitmap32* field : {&fieldA_, &fieldB_}) {
        if (background_.Empty()) {
            field->Clear(0);
        } else {
            for (int y = 0; y < bandHeight_; ++y)
                std::memcpy(field->ScanLine(y), background_.ScanLine(bandTop_ + y), std::size_t(width_) * 4);
        }
        if (!text_.Styles.empty()) {
            const TNewFontDialog& style = *text_.Styles.front().Style;
            // The first style's top and bottom background colours are laid over the copied or
            // cleared rows.
            FillBitmap32Gradient(field, style.ColorBackgroundT(), style.ColorBackgroundB());
        }
    }
}

void TimedCrawlRenderer::Render(float Step)
{
    // Step is held to 0..width; NaN or infinity counts as 0, giving a still frame.
    const double step = std::isfinite(Step) ? std::clamp(double(Step), 0.0, double(width_)) : 0.0;
    clearFields();
    const qsizetype count = text_.Text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text_.Text.constData());
    // FieldB lies a step to the left: the units that enter it reach a step further right.
    const double limit = width_ + step;
    const std::size_t firstMark = text_.StyleIndexAt(int(position_));

    // Shadows and borders of the visible units first, so no face is covered by a neighbour's.
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t mark = firstMark;
        double x = x_;
        // Units are drawn while their left edge lies before the limit; each adds its width whether
        // drawn or not, so every pass places units at the same x.
        for (qsizetype i = position_; i < count && x < limit; ++i) {
            // Styles are walked alongside the units: mark moves to the last style that begins at
            // or before unit i, starting from the one in force at position_.
            while (mark + 1 < text_.Styles.size() && text_.Styles[mark + 1].Position <= i)
                ++mark;
            const TNewFontDialog& style = *text_.Styles[mark].Style;
            const QChar ch(units[i]);
            // A zero unit stands for an inline picture and gets no shadow or border.
            if (units[i] != 0) {
                if (pass == 0) {
                    if (style.Attributes() & (TAtributas::Shadow | TAtributas::Block)) {
                        DrawCharShadowAtX(textOffset_, lineHeight_, ch, narrow_, style, &fieldA_, x);
                        DrawCharShadowAtX(textOffset_, lineHeight_, ch, narrow_, style, &fieldB_, x - step);
                    }
                } else if (style.Attributes() & TAtributas::Border) {
                    DrawCharBorderAtX(textOffset_, lineHeight_, ch, narrow_, style, &fieldA_, x);
                    DrawCharBorderAtX(textOffset_, lineHeight_, ch, narrow_, style, &fieldB_, x - step);
                }
            }
            x += text_.Widths[std::size_t(i)];
        }
    }
    // Faces and inline pictures.
    std::size_t mark = firstMark;
    double x = x_;
    for (qsizetype i = position_; i < count && x < limit; ++i) {
        while (mark + 1 < text_.Styles.size() && text_.Styles[mark + 1].Position <= i)
            ++mark;
        const TTextStyle& current = text_.Styles[mark];
        if (units[i] != 0) {
            const QChar ch(units[i]);
            DrawCharForegroundAtX(textOffset_, lineHeight_, ch, narrow_, *current.Style, &fieldA_, x);
            DrawCharForegroundAtX(textOffset_, lineHeight_, ch, narrow_, *current.Style, &fieldB_, x - step);
        } else if (current.Position == i && current.Bitmap && !current.Bitmap->Empty()) {
            const int top = (bandHeight_ - current.Bitmap->Height()) / 2;
            fieldA_.Draw(int(std::floor(x)), top, *current.Bitmap);
            fieldB_.Draw(int(std::floor(x - step)), top, *current.Bitmap);
        }
        x += text_.Widths[std::size_t(i)];
    }
    // Two fields per frame, each Step apart: at Step 3 the text moves 6 pixels, x_ 720 becoming
    // 714.
    x_ -= 2 * step;
}

void TimedCrawlRenderer::ConsumeLeft()
{
    const qsizetype count = text_.Text.size();
    while (position_ < count) {
        const int width = text_.Widths[std::size_t(position_)];
        // A unit is dropped once its right edge is left of 0: with x_ at -25 and widths 20 and 10,
        // the first goes (x_ becomes -5) and the second, reaching 5, stays.
        if (x_ + width >= 0)
            break;
        x_ += width;
        ++position_;
    }
}

void TimedCrawlRenderer::RenderEnd()
{
    clearFields();
}

void TimedCrawlRenderer::WriteFrame(std::uint8_t* Frame, int StrideBytes) const
{
    // A null frame, or rows too narrow for width_ pixels, gets nothing written.
    if (!Frame || StrideBytes < width_ * 4)
        return;
    const std::size_t rowBytes = std::size_t(width_) * 4;
    const int bandBottom = bandTop_ + bandHeight_ - 1;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = Frame + std::size_t(y) * std::size_t(StrideBytes);
        if (y >= bandTop_ && y <= bandBottom) {
            // Parity is that of the frame row, not the band row: a band starting on an odd line
            // takes its first row from row 0 of FieldB.
            const TBitmap32& field = (y & 1) ? fieldB_ : fieldA_;
            std::memcpy(row, field.ScanLine(y - bandTop_), rowBytes);
        } else if (!background_.Empty()) {
            std::memcpy(row, background_.ScanLine(y), rowBytes);
        } else {
            std::memset(row, 0, rowBytes);
        }
    }
}

QImage RenderTimeBar(double Milliseconds)
{
    constexpr int Width = 262;
    constexpr int Height = 5;
    QImage bar(Width, Height, QImage::Format_ARGB32);
    const auto dark = [](int column) -> QRgb {
        return column < 240 ? 0xFF008000u : column < 300 ? 0xFF808000u : 0xFF800000u;
    };
    const auto bright = [](int column) -> QRgb {
        return column < 240 ? 0xFF00FF00u : column < 300 ? 0xFFFFFF00u : 0xFFFF0000u;
    };
    const double ms = std::isfinite(Milliseconds) ? std::clamp(Milliseconds, 0.0, 1000.0) : 0.0;
    // Six columns a millisecond: 10 ms lights columns 1..60, and the colours switch near column
    // 240, which is 40 ms. Times are held to 0..1000 ms, and NaN counts as 0.
    const int lit = int(std::nearbyint(ms * 6));
    for (int y = 0; y < Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(bar.scanLine(y));
        for (int x = 0; x < Width; ++x) {
            if (y == 0 || y == Height - 1 || x == 0 || x == Width - 1)
                line[x] = 0xFF000000u;   // the frame
            else
                line[x] = (x - 1) < lit ? bright(x - 1) : dark(x);
        }
    }
    return bar;
}

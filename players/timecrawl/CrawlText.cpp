#include "players/timecrawl/CrawlText.h"

#include "medialib/pictures/PictureLoader.h"
#include "medialib/text/CodePages.h"
#include "medialib/text/GlyphDrawing.h"
#include "medialib/text/TNewFontDialog.h"
#include "page/io/SourceFiles.h"
#include "page/text/DocumentText.h"
#include "page/text/TextTags.h"
#include "platform/system/WindowsPath.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcCrawlText, "ombrix.players.timecrawl")

namespace {

std::shared_ptr<TNewFontDialog> copyStyle(const TNewFontDialog& source)
{
    auto copy = std::make_shared<TNewFontDialog>();
    copy->AssignStyle(&source);
    return copy;
}

bool sameFace(const TNewFontDialog& a, const TNewFontDialog& b)
{
    return a.ColorForegroundT().GetValue() == b.ColorForegroundT().GetValue()
        && a.ColorForegroundB().GetValue() == b.ColorForegroundB().GetValue();
}

} // namespace

std::int64_t TCrawlText::TravelWidth(int OutputWidth) const
{
    std::int64_t total = std::max(0, OutputWidth);
    for (const int w : Widths)
        total += w;
    return total;
}

std::size_t TCrawlText::StyleIndexAt(int Unit) const
{
    const auto it = std::upper_bound(Styles.begin(), Styles.end(), Unit,
        [](int unit, const TTextStyle& mark) { return unit < mark.Position; });
    return it == Styles.begin() ? 0 : std::size_t(it - Styles.begin() - 1);
}

bool ReadCrawlFileText(const QString& FileName, bool AllowDocuments, int CodePage, QString& Text, QString* Error)
{
    Text.clear();
    if (ombrix::IsWordDocument(FileName)) {
        // Documents are read only where the panel allows them; otherwise the crawl is empty.
        if (!AllowDocuments)
            return true;
        return ombrix::ReadDocumentText(FileName, CodePage, Text, Error);
    }
    if (FileName.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return ombrix::ReadDocumentText(FileName, CodePage, Text, Error);
    // Any other file is crawled as the text it holds.
    QByteArray bytes;
    if (!FieldSources::ReadRegularFile(ombrix::localPathFromStored(FileName), ombrix::MaxDocumentFileBytes, bytes)) {
        if (Error)
            *Error = QStringLiteral("cannot read %1").arg(FileName);
        return false;
    }
    Text = ombrix::PlainTextFromBytes(bytes, CodePage);
    return true;
}

TCrawlText BuildCrawlText(
    const QString& Decoded, const TNewFontDialog& Style, bool Narrow, QString* Warning, qint64 MaxPictureBytes)
{
    TCrawlText out;
    auto current = std::make_shared<TNewFontDialog>();
    current->AssignStyle(&Style);
    out.Styles.push_back(TTextStyle{0, copyStyle(*current), {}, 0, {}});
    // Advances of the characters met so far in the current mark's style.
    std::unordered_map<char16_t, int> widths;
    QHash<QString, std::shared_ptr<const TBitmap32>> pictures;
    const std::shared_ptr<const TTextTagTable> table = TextTags::CurrentTable();
    const QStringView text(Decoded);
    const qsizetype length = std::min<qsizetype>(text.size(), ombrix::MaxDocumentTextChars);
    out.Text.reserve(std::min<qsizetype>(length, MaxCrawlUnits));
    out.Widths.reserve(std::size_t(std::min<qsizetype>(length, MaxCrawlUnits)));
    bool warnedMarks = false;
    qint64 pictureBytes = 0;
    bool warnedPictures = false;
    const auto refusePicture = [&](const QString& path, const QString& why) {
        if (warnedPictures)
            return;
        warnedPictures = true;
        const QString text = QStringLiteral("inline picture %1 is left out of the crawl: %2").arg(path, why);
        qCWarning(lcCrawlText).noquote() << text;
        if (Warning)
            *Warning = text;
    };

    const auto canMark = [&] {
        if (int(out.Styles.size()) < MaxCrawlMarks)
            return true;
        if (!warnedMarks)
            qCWarning(lcCrawlText) << "more than" << MaxCrawlMarks << "style changes: the rest keep the last style";
        warnedMarks = true;
        return false;
    };

    qsizetype pos = 0;
    while (pos < length && out.Text.size() < MaxCrawlUnits) {
        QString path;
        const qsizetype before = pos;
        const bool picture = ApplyTextCodesAt(*table, text.first(length), pos, path, current.get());
        if (picture && !path.isEmpty()) {
            std::shared_ptr<const TBitmap32> bitmap = pictures.value(path);
            if (!bitmap && !pictures.contains(path)) {
                if (pictures.size() >= MaxCrawlPictures) {
                    refusePicture(path, QStringLiteral("the crawl already holds %1 different pictures").arg(MaxCrawlPictures));
                } else if (auto loaded = std::make_shared<TBitmap32>();
                           !LoadPictureForAir(-1, -1, path, Narrow, *loaded)) {
                    // Left out of the band (never its failure picture), named in the log once.
                } else {
                    const qint64 bytes = qint64(loaded->ByteSize());
                    if (pictureBytes + bytes > MaxPictureBytes) {
                        refusePicture(path, QStringLiteral("the crawl's pictures would take more than %1 MiB")
                                                .arg(double(MaxPictureBytes) / (1 << 20), 0, 'f', 1));
                        loaded.reset();
                    } else {
                        pictureBytes += bytes;
                        // Laid over the band with both alphas counted, as a painter draws it.
                        loaded->SetDrawMode(DrawMode::Blend);
                        loaded->SetCombineMode(CombineMode::Merge);
                        bitmap = std::move(loaded);
                    }
                }
                // A refused picture is remembered as none, so it is neither loaded nor counted again.
                pictures.insert(path, bitmap);
            }
            if (bitmap && canMark()) {
                const int width = std::clamp(bitmap->Width(), 0, MaxCrawlPictureWidth);
                out.Styles.push_back(TTextStyle{int(out.Text.size()), copyStyle(*current), path, width, bitmap});
                out.Text.append(QChar(0));
                out.Widths.push_back(width);
                widths.clear();
            }
            continue;
        }
        if (!sameFace(*out.Styles.back().Style, *current) && canMark()) {
            out.Styles.push_back(TTextStyle{int(out.Text.size()), copyStyle(*current), {}, 0, {}});
            widths.clear();
        }
        if (pos > before)
            continue;   // tags consumed: look for more at the new position
        char16_t unit = text[pos].unicode();
        const bool afterReturn = pos > 0 && text[pos - 1].unicode() == 13;
        ++pos;
        // CR LF is one space; a lone LF (a line end written on this system) is a space too, so
        // the lines of such a file do not run together.
        if ((unit == 10 && afterReturn) || unit == 0xFEFF)
            continue;
        // Other control characters (and a stray 0, which would read as a picture) show as spaces.
        if (unit <= 13)
            unit = u' ';
        auto [it, added] = widths.try_emplace(unit, 0);
        if (added)
            it->second = MeasureCharWidth(out.Styles.back().Style->Font(), QChar(unit), Narrow);
        out.Text.append(QChar(unit));
        out.Widths.push_back(it->second);
    }
    // A mark after the last unit draws nothing.
    while (out.Styles.size() > 1 && out.Styles.back().Position >= out.Text.size())
        out.Styles.pop_back();
    return out;
}

TCrawlText ReadCrawlText(const QString& FileName, bool AllowDocuments, const TNewFontDialog& Style, bool Narrow,
    QString* Error)
{
    QString decoded;
    QString error;
    if (!ReadCrawlFileText(FileName, AllowDocuments, TextFileCodePage(Style.Font()), decoded, &error)) {
        qCWarning(lcCrawlText).noquote() << FileName << ":" << error << "- crawling an empty text";
        if (Error)
            *Error = error;
        decoded.clear();
    }
    return BuildCrawlText(decoded, Style, Narrow);
}

int SpeedTenthsForShowTime(std::int64_t TravelWidth, int ShowTime)
{
    if (ShowTime <= 0)
        return 0;
    // Pixels per field = width / seconds / 50 fields; the control holds tenths.
    const double tenths = double(std::max<std::int64_t>(0, TravelWidth)) / ShowTime / 50.0 * 10.0;
    return int(std::clamp(std::nearbyint(tenths), 1.0, 500.0));
}

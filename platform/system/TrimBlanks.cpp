/*
 * Trims blanks, as isTrimBlank defines them, from the ends of text or raw bytes and returns a new
 * copy. trimBlanks passes the index of the first non-blank to the trailing scan, so an all-blank
 * input yields an empty result.
 */
#include "platform/system/TrimBlanks.h"

namespace ombrix {

namespace {

qsizetype leadingBlanks(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isTrimBlank(text[n].unicode()))
        ++n;
    return n;
}

qsizetype endWithoutTrailingBlanks(QStringView text, qsizetype begin)
{
    qsizetype end = text.size();
    // Stopping at begin keeps the two scans from crossing: for two spaces, begin is 2, end stays 2
    // and the slice is empty.
    while (end > begin && isTrimBlank(text[end - 1].unicode()))
        --end;
    return end;
}

} // namespace

QString trimBlanks(QStringView text)
{
    const qsizetype begin = leadingBlanks(text);
    return text.sliced(begin, endWithoutTrailingBlanks(text, begin) - begin).toString();
}

QString trimLeadingBlanks(QStringView text)
{
    return text.sliced(leadingBlanks(text)).toString();
}

QString trimTrailingBlanks(QStringView text)
{
    return text.first(endWithoutTrailingBlanks(text, 0)).toString();
}

QByteArray trimBlankBytes(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isTrimBlank(static_cast<unsigned char>(bytes[begin])))
        ++begin;
    while (end > begin && isTrimBlank(static_cast<unsigned char>(bytes[end - 1])))
        --end;
    return bytes.sliced(begin, end - begin).toByteArray();
}

} // namespace ombrix

// ANSI code pages through iconv. Each call opens its own conversion descriptor, so the functions
// are safe to call from any thread.
#include "platform/system/AnsiText.h"

#include "platform/system/Registry.h"
#include "platform/system/SettingsKeys.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

namespace ombrix {

namespace {

constexpr int DefaultCodePage = 1252;

const char* iconvName(int codePage)
{
    switch (codePage) {
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1250:
        return "WINDOWS-1250";
    case 1251:
        return "WINDOWS-1251";
    case 1252:
        return "WINDOWS-1252";
    case 1253:
        return "WINDOWS-1253";
    case 1254:
        return "WINDOWS-1254";
    case 1255:
        return "WINDOWS-1255";
    case 1256:
        return "WINDOWS-1256";
    case 1257:
        return "WINDOWS-1257";
    case 1258:
        return "WINDOWS-1258";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

// The configured code page, kept: reading the settings store costs far more than a conversion,
// and play lists and automation convert line by line. It is read again when this process changed
// the store, when the store's folder is another, or a second after it was read (another program
// may change the setting).
class ConfiguredCodePage {
public:
    int get()
    {
        const quint64 changes = registryChangeCount();
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        if (!known_ || changes != changes_ || !sameFolder() || now - readAt_ >= RereadAfter) {
            const RegistryKey settings(QString::fromLatin1(SettingsKeys::Root));
            codePage_ = settings.readInteger(QStringLiteral("CodePage")).value_or(DefaultCodePage);
            for (std::size_t i = 0; i < std::size(FolderVariables); ++i) {
                const char* value = std::getenv(FolderVariables[i]);
                folder_[i] = value ? std::optional<std::string>(value) : std::nullopt;
            }
            changes_ = changes;
            readAt_ = now;
            known_ = true;
        }
        return codePage_;
    }

private:
    // The variables that choose the store's folder (registryRoot), compared as they are: far
    // cheaper than working out the folder at each conversion.
    static constexpr const char* FolderVariables[] = {"OMBRIX_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};

    // getenv, not Qt's locked copy: the programs set these before their first thread starts.
    bool sameFolder() const
    {
        for (std::size_t i = 0; i < std::size(FolderVariables); ++i) {
            const char* value = std::getenv(FolderVariables[i]);
            if (value ? !folder_[i] || *folder_[i] != value : folder_[i].has_value())
                return false;
        }
        return true;
    }

    static constexpr std::chrono::seconds RereadAfter{1};
    std::mutex mutex_;
    bool known_ = false;
    std::optional<std::string> folder_[std::size(FolderVariables)];
    quint64 changes_ = 0;
    std::chrono::steady_clock::time_point readAt_;
    int codePage_ = DefaultCodePage;
};

int resolveCodePage(int codePage)
{
    if (codePage == 0) {
        // Never destroyed: conversions may still run while the program's statics go.
        static auto* configured = new ConfiguredCodePage;
        codePage = configured->get();
    }
    return iconvName(codePage) ? codePage : DefaultCodePage;
}

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) { }
    ~Converter()
    {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in. unitSize is the size of one input character, skipped after one that
    // has no counterpart (1 for bytes, which also resynchronises a broken multi-byte sequence);
    // replacement is '?' in the output encoding.
    QByteArray run(const char* in, size_t inLeft, size_t unitSize, const QByteArray& replacement)
    {
        QByteArray out;
        char* src = const_cast<char*>(in);
        while (inLeft > 0) {
            char buffer[4096];
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t rc = iconv(cd_, &src, &inLeft, &dst, &dstLeft);
            const int error = errno;
            out.append(buffer, dst - buffer);
            if (rc != static_cast<size_t>(-1) || error == E2BIG)
                continue;
            // Emit what the converter still holds so the '?' lands in its place.
            flush(out);
            out.append(replacement);
            if (error == EINVAL) // a multi-byte sequence cut off at the end
                break;
            const size_t skip = std::min(unitSize, inLeft);
            src += skip;
            inLeft -= skip;
        }
        flush(out);
        return out;
    }

private:
    // Stateful code pages (1258 combines a letter with a following accent) keep the last
    // character until told that the input ended.
    void flush(QByteArray& out)
    {
        char buffer[64];
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, dst - buffer);
    }

    iconv_t cd_;
};

} // namespace

QString ansiToUnicode(const QByteArray& bytes, int codePage)
{
    if (bytes.isEmpty())
        return {};
    Converter converter("UTF-16LE", iconvName(resolveCodePage(codePage)));
    if (!converter.valid())
        return QString::fromLatin1(bytes); // iconv without the table: keep the bytes readable
    const QByteArray question("?\0", 2);
    const QByteArray utf16 = converter.run(bytes.constData(), size_t(bytes.size()), 1, question);
    return QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
}

QByteArray unicodeToAnsi(const QString& text, int codePage)
{
    if (text.isEmpty())
        return {};
    Converter converter(iconvName(resolveCodePage(codePage)), "UTF-32LE");
    if (!converter.valid())
        return text.toLatin1();
    // One 32-bit unit per character, so an unmappable one is skipped whole (surrogate pairs
    // included; a lone surrogate arrives as U+FFFD and becomes '?').
    const QList<uint> ucs4 = text.toUcs4();
    QByteArray in;
    in.reserve(ucs4.size() * 4);
    for (uint c : ucs4) {
        const char unit[4] = {char(c & 0xff), char((c >> 8) & 0xff), char((c >> 16) & 0xff), char(c >> 24)};
        in.append(unit, 4);
    }
    return converter.run(in.constData(), size_t(in.size()), 4, QByteArray("?"));
}

} // namespace ombrix

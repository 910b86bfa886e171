// Names of files in several scripts and the code pages a station may be configured for. Every
// writer of a stored name and the reader it pairs with give each name back unchanged under each
// code page: in the code page where its bytes read back as the name, else as UTF-8.
#pragma once

#include "platform/system/Registry.h"

#include <QString>

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace ombrix::test {

// Stems without an extension, so a test gives each the extension its reader wants.
inline const QString StoredNameStems[] = {
    QStringLiteral("plain"),
    QString::fromUtf8("\xc4\x97gl\xc4\x97"),                 // Lithuanian "ėglė"
    QString::fromUtf8("\xc5\xba\x64\xc5\xba\x62\xc5\x82o"),  // Polish "źdźbło"
    QString::fromUtf8("\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"), // Cyrillic "привет"
    QString::fromUtf8("\xe7\x89\x87\xe5\xa4\xb4"),           // Chinese "片头": cp936 bytes are valid UTF-8
    QString::fromUtf8("\xc3\x83\xc2\xa9tat"),                // "Ã©tat": cp1252 bytes are UTF-8 for "é"
    QString::fromUtf8("\xec\xb1\x95"),                       // Korean "챕": cp949 bytes are UTF-8 for "é"
};

inline constexpr int StoredNameCodePages[] = {1252, 1257, 1251, 936, 949};

// Runs Check for every configured code page and every stem, with the code page written to the
// settings as a station configures it. Call after the test's settings folder is set up.
inline void forEachStoredName(const std::function<void(int CodePage, const QString& Stem)>& Check)
{
    RegistryKey settings(QStringLiteral("\\Software\\Ombrix"));
    for (int codePage : StoredNameCodePages) {
        ASSERT_TRUE(settings.writeInteger(QStringLiteral("CodePage"), codePage));
        for (const QString& stem : StoredNameStems) {
            SCOPED_TRACE("code page " + std::to_string(codePage) + ", " + stem.toStdString());
            Check(codePage, stem);
        }
    }
    ASSERT_TRUE(settings.writeInteger(QStringLiteral("CodePage"), 1252));
}

} // namespace ombrix::test

// Names of files a field keeps (its source, its picture, its picture value, its separation picture)
// come back as written under every configured code page, through each writer of the page model and
// the reader it pairs with; and a picture value read from a source names the file the field draws.
#include "page/dialogs/FieldSetupValues.h"
#include "page/fields/FieldSources.h"
#include "page/fields/FieldType.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/StoredText.h"
#include "support/StoredNames.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr Color32 PictureColour = 0xFF20A040u;

class StoredFieldNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ombrix::test::freshConfigDir();
        ASSERT_TRUE(dir_.isValid());
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        return ombrix::test::writeTestFile(dir_.path(), name, bytes);
    }

    QString picture(const QString& stem)
    {
        const QString path = dir_.filePath(stem + QStringLiteral(".png"));
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(PictureColour));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir dir_;
};

// The Field Properties values and the page's named-field writes (automation grids, remote
// control) store the names; the dialog reads them back.
TEST_F(StoredFieldNames, WritersAndTheDialogGiveTheNamesBack)
{
    ombrix::test::forEachStoredName([&](int, const QString& stem) {
        const QString path = dir_.filePath(stem + QStringLiteral(".png"));
        const QString source = dir_.filePath(stem + QStringLiteral(".txt"));
        TTitle page;
        TGrafika* object = page.InsertField(QRect(QPoint(0, 0), QPoint(99, 49)), nullptr);
        ASSERT_NE(object, nullptr);

        FieldSetupValues values = FieldSetupValues::FromObject(*object, false);
        values.Name = QStringLiteral("Score");
        values.Source = source;
        values.PictureSource = path;
        values.PictureValue = path;
        values.SeparationImage = path;
        values.ApplyTo(*object, false);
        const FieldSetupValues back = FieldSetupValues::FromObject(*object, false);
        EXPECT_EQ(back.Source, source);
        EXPECT_EQ(back.PictureSource, path);
        EXPECT_EQ(back.PictureValue, path);
        EXPECT_EQ(back.SeparationImage, path);

        const FieldType& field = *object->Field();
        const QString other = dir_.filePath(stem + QStringLiteral("2.png"));
        for (const char* property : {"picture", "picturevalue", "source"}) {
            SCOPED_TRACE(property);
            EXPECT_TRUE(page.SetFieldProperty(QStringLiteral("score"), QString::fromLatin1(property), other));
        }
        EXPECT_EQ(ombrix::storedToUnicode(field.PictureSource), other);
        EXPECT_EQ(ombrix::storedToUnicode(field.PictureValue), other);
        EXPECT_EQ(ombrix::storedToUnicode(field.Source), other);
    });
}

// A picture value read from an ini file or an XML document (whose element path may hold the same
// letters) is the file the field then draws.
TEST_F(StoredFieldNames, PictureValuesFromSourcesAreDrawn)
{
    ombrix::test::forEachStoredName([&](int, const QString& stem) {
        const QString path = picture(stem);
        const QString ini = write(stem + QStringLiteral(".ini"),
            "\xEF\xBB\xBF[Score]\r\nValue=1:0\r\nPictureValue=" + path.toUtf8() + "\r\n");
        // The element named in the stem's letters ("©" names no element).
        QString element;
        for (QChar c : stem)
            if (c.isLetter())
                element += c;
        const QString xml = write(stem + QStringLiteral(".xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><doc><" + element.toUtf8() + ">" + path.toUtf8() + "</"
                + element.toUtf8() + "></doc>");
        const struct {
            const char* kind;
            QString source;
        } sources[] = {
            {"ini", ini},
            {"xml", xml + QStringLiteral("#$") + element},
        };
        for (const auto& s : sources) {
            SCOPED_TRACE(s.kind);
            FieldType field(nullptr);
            field.Name = "Score";
            field.TextVisible = 0;
            field.PictureVisible = 1;
            field.Source = ombrix::unicodeToStored(s.source);
            QString text;
            QByteArray value = "old.png";
            ASSERT_TRUE(FieldSources::ReadSourceValue(field, text, value, false));
            EXPECT_EQ(ombrix::storedToUnicode(value), path);
            field.SetPictureValue(value);
            TBitmap32 drawn(8, 8);
            drawn.Clear(0);
            field.DrawValuePicture(drawn);
            EXPECT_EQ(drawn.Pixel(4, 4), PictureColour);
        }
    });
}

} // namespace

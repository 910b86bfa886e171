#include "air/news/NewsPageFields.h"

#include "air/panels/PageFileLock.h"
#include "page/fields/FieldType.h"
#include "page/model/TFailas.h"
#include "page/model/TGrafika.h"
#include "page/model/TTitle.h"
#include "platform/system/AnsiText.h"

bool SetFieldProperty(TTitle& Page, const QString& Name, const QString& Property, const QString& Value)
{
    bool changed = false;
    const QByteArray ansi = ombrix::unicodeToAnsi(Value);
    const auto assign = [&changed](QByteArray& target, const QByteArray& value) {
        if (target != value) {
            target = value;
            changed = true;
        }
    };
    for (TGrafika* object : Page.Objects()) {
        FieldType* field = object ? object->Field() : nullptr;
        if (!field || ombrix::ansiToUnicode(field->Name).compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        if (Property.compare(QLatin1String("picture"), Qt::CaseInsensitive) == 0) {
            assign(field->PictureSource, ansi);
        } else if (Property.compare(QLatin1String("picturevalue"), Qt::CaseInsensitive) == 0) {
            if (field->PictureValue != ansi) {
                field->SetPictureValue(ansi);
                changed = true;
            }
        } else if (Property.compare(QLatin1String("textvalue"), Qt::CaseInsensitive) == 0) {
            if (field->GetText() != Value) {
                field->SetText(Value);
                changed = true;
            }
        } else if (Property.compare(QLatin1String("source"), Qt::CaseInsensitive) == 0) {
            assign(field->Source, ansi);
        }
    }
    return changed;
}

bool UpdateFieldsFromRows(TTitle& Page, const std::vector<TNewsFieldRow>& Rows)
{
    bool changed = false;
    for (const TNewsFieldRow& row : Rows)
        changed = SetFieldProperty(Page, row.Field, row.Property, row.Value) || changed;
    return changed;
}

bool ApplyFieldRowsToPageFile(const QString& PageFile, const std::vector<TNewsFieldRow>& Rows, QString* Error)
{
    if (Rows.empty())
        return true;
    TFailas file;
    file.ShowMessages = false;
    // Panels and takes render this page beside us: read and write it whole under its lock.
    const PageFileLock lock(PageFile);
    if (!file.LoadPage(PageFile) || !file.Title) {
        if (Error)
            *Error = file.LastError();
        return false;
    }
    if (!UpdateFieldsFromRows(*file.Title, Rows))
        return true;
    if (!file.SavePage(PageFile)) {
        if (Error)
            *Error = file.LastError();
        return false;
    }
    return true;
}

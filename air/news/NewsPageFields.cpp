/*
 * Writes a set-up's field rows into a page file, loading and saving it under the page file lock
 * and saving only when some row changed a field.
 */
#include "air/news/NewsPageFields.h"

#include "air/panels/PageFileLock.h"
#include "page/model/TFailas.h"
#include "page/model/TTitle.h"

bool UpdateFieldsFromRows(TTitle& Page, const std::vector<TNewsFieldRow>& Rows)
{
    bool changed = false;
    // Every row is applied because changed comes after the call in the ||; with the operands
    // swapped, the rows after the first change would be skipped.
    for (const TNewsFieldRow& row : Rows)
        changed = Page.SetFieldProperty(row.Field, row.Property, row.Value) || changed;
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

// The field changes a news set-up carries for its pages: each row names a page field, a property
// ("picture", "picturevalue", "textvalue" or "source") and the new value. A set-up is how a
// station brands one page file for several lines, so the rows are written into the page file
// itself, and only when they change something: an unchanged page file is never rewritten.
#pragma once

#include "air/news/TXMLSetup.h"

#include <QString>

#include <vector>

class TTitle;

// Applies the rows in order through the page's own field update; true when any changed a field.
bool UpdateFieldsFromRows(TTitle& Page, const std::vector<TNewsFieldRow>& Rows);

// Loads PageFile, applies Rows and saves the page back when anything changed. False when the page
// could not be read or written (Error says why); true otherwise, changed or not.
bool ApplyFieldRowsToPageFile(const QString& PageFile, const std::vector<TNewsFieldRow>& Rows, QString* Error);

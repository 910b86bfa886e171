// The stored body of a new data field, which the page inserts without building a field first.
#pragma once

#include <QByteArray>

class TNewFontDialog;

// The body of a new data field with default settings; its style is style's when given, else
// the new-field style (transparent background, shadow 3, border 3, Arial 14).
QByteArray DefaultFieldBody(const TNewFontDialog* style = nullptr);

// The main window's page objects: selection, insertion, the focus frame, layer order, clipboard.
#include "editor/forms/TForm1.h"

#include "page/model/TGrafika.h"

void TForm1::CreateObjectActions()
{
}

void TForm1::SelectObject(TGrafika* Object)
{
    selected_ = Object;
}

void TForm1::PlaceFocusFrame()
{
}

void TForm1::DeleteObject(TGrafika*)
{
}

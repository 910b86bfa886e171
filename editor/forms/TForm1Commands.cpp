// The main window's object commands, field changes and small dialogs.
#include "editor/forms/TForm1.h"

void TForm1::CreateCommandActions()
{
}

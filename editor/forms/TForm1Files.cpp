// The main window's page files, recent files, projects and on-air actions.
#include "editor/forms/TForm1.h"

void TForm1::CreateFileActions()
{
}

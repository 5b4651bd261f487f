/*
 * Initializes the application, creates the main window and runs it.
 */
#include "Unit1.h"

#include "ui/Application.h"

int main()
{
    ui::Application->Initialize();
    ui::Application->MainFormOnTaskbar = true;
    ui::Application->CreateForm(Form1);
    ui::Application->Run();
    return 0;
}

/*
 * Defines a help routine whose body is empty: calling it prints nothing.
 */
#include "app/HelpScreen.h"

void PrintHelpScreen()
{
}

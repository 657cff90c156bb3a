#pragma once

// Prints the fixed help screen that opens every search run.
void PrintHelpScreen();

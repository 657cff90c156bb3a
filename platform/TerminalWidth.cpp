/*
 * Asks standard error's terminal for its width; failure or zero gives 80.
 */
#include "platform/TerminalWidth.h"

#include <sys/ioctl.h>
#include <unistd.h>

unsigned StandardErrorColumns()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

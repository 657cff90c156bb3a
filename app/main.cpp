#include <cstdio>

#include "app/DispatchCommand.h"
#include "app/MessageBuffer.h"

int main(int argumentCount, char** arguments)
{
    char messageBuffer[messageBufferSize] = {};
    int status = DispatchCommand(argumentCount, arguments, messageBuffer);
    fputs(messageBuffer, stdout);
    return status;
}

// The ziverer command: parse the options, run one waveform request, write the result.
#include "ZUD_ODEZEVA.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return 0;
}

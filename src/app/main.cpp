// The agent's entry: the capture probe mode, the rest of the command line, the environment repair, then one
// of the two instances, chosen by the real user id before any application object exists.
#include "shell/AgentProcess.h"
#include "shell/ProcessEntry.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    if (hasCaptureProbeSwitch(argc, argv))
        return runCaptureProbe();
    if (const auto status = answerCommandLine(readCommandLine(argc, argv)))
        return *status;
    repairEnvironment(passwordEntryOfRealUser());
    if (::getuid() == 0)
        return runLoginWindowInstance(argc, argv);
    return runUserInstance(argc, argv);
}

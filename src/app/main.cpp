// The agent's entry: the capture probe mode, the environment repair, then one of the two instances,
// chosen by the real user id before any application object exists.
#include "shell/AgentProcess.h"
#include "shell/ProcessEntry.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    if (hasCaptureProbeSwitch(argc, argv))
        return runCaptureProbe();
    repairEnvironment(passwordEntryOfRealUser());
    if (::getuid() == 0)
        return runLoginWindowInstance(argc, argv);
    return runUserInstance(argc, argv);
}

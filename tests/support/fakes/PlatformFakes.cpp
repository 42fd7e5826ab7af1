// Compiles every platform fake once, so a fake that drifts from its interface fails the build here
// and not first in some model test.
#include "FakeClipboard.h"
#include "FakeDesktopApplications.h"
#include "FakeDisplayGrabber.h"
#include "FakeFilePicker.h"
#include "FakeProcessLauncher.h"
#include "FakeSessionProbe.h"
#include "FakeSoundPlayer.h"
#include "FakeSystemRestarter.h"
#include "FakeVolumeControl.h"

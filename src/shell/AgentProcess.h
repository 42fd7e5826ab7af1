#pragma once

// The two kinds of agent process. The choice is made by the real user id before any application object
// exists, because the login-window instance runs as root without a display connection.

// Root at the login window: the model with its polls and timers, and of the servers only the bridge.
int runLoginWindowInstance(int argc, char** argv);

// The logged-in user's instance: the model with both screen servers.
int runUserInstance(int argc, char** argv);

#pragma once

#include <windows.h>

// Waits for a semaphore release, unless the thread that should release it ends first.
// True when the semaphore was released.
bool WaitForReleaseOrThreadEnd(HANDLE semaphore, HANDLE thread);

// Takes the first message of this thread's queue, waiting for one unless `thread` ends
// first without leaving one there. True when a message was taken.
bool WaitForMessageOrThreadEnd(HANDLE thread, MSG& message);

// Makes sure this thread has a message queue, so that messages posted to it from now on are
// kept until it asks for them.
void EnsureMessageQueue();

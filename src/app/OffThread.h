#pragma once

#include <functional>
#include <vector>

// Runs each piece of work on a thread of its own and returns once all are
// done, rethrowing the first error thrown. Meanwhile the calling (window's)
// thread keeps turning its event loop: it paints, its timers fire and
// results queued to it arrive; user input waits until the work is done, so
// no other action starts halfway. For reads whose length grows with the
// files (a long recording, thousands of photos) in actions whose callers
// want them finished when they return.
void RunOffWindowThread(const std::vector<std::function<void()>>& works);

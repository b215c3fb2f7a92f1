// Presence: one running copy per user, the start-at-login agent that keeps
// the program alive, and restarting the program.
//
// The copy that holds the instance lock in the data folder is the running
// one; a launch that finds it there asks it to come forward and leaves. A copy run by the agent (supervised) always wins: it asks a copy
// started another way to quit, and forces it 3 seconds later. A copy that is
// not supervised and finds another one leaves at once. Another copy is only
// ever signalled after its pid and /proc/<pid>/exe say it is this program.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace Presence {

// The instance lock and the socket beside it, in the data folder: one place
// for every copy of the user's, whatever its environment (su, ssh, cron and
// services leave XDG_RUNTIME_DIR unset), beside the files two copies would
// fight over.
QString lockPath();
QString socketPath();

// Called at start-up before anything else of the normal start; may end the
// process. A copy that leaves because another one runs asks that one to come
// forward, unless it was started at login (launchedByUser false).
void yieldIfDuplicate(bool launchedByUser = true);
// Told, before the process leaves, when the folder of the lock is not the
// user's alone (the sentence says why); the program shows it in a window.
extern std::function<void(const QString& sentence)> onRefused;
// Brings the agent in line with the keepAlive setting.
void adopt(bool wanted);
// The start-at-login switch: registers or unregisters the agent. The error's
// readable text on failure.
std::optional<QString> set(bool on);

// The agent's service manager may take seconds to answer (systemctl), so the
// program asks it from a queue of its own ("pellix.presence"), one request
// after the other in the order made; the calling thread never waits.
// adopt() there.
void adoptInBackground(bool wanted);
// set() there; done gets its answer on the main thread.
void setInBackground(bool on, std::function<void(const std::optional<QString>& error)> done = {});
// Starts a new copy and quits this one: through the agent when it keeps the
// program alive, otherwise directly (never through a shell), with word of
// which copy started it, so that it waits for this one to let go. The agent
// is asked on the presence queue; the quit follows on the main thread.
void relaunch();

// This process is the agent's job (computed once).
bool isSupervised();

// Test hooks: how the process leaves, and forgetting the lock, the
// supervision answer and the presence queue.
void setExitForTesting(std::function<void(int)> exit);
void resetForTesting();

} // namespace Presence

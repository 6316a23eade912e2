#pragma once
// Makes waits on the GUI thread keep the Qt event loop running: the engine's pumping waits call
// the installed pump between their slices, and this pump processes pending Qt events (painting,
// timers such as the grid refresh, input).
namespace tarvo {

// Call on the GUI thread once the QApplication exists. False (and nothing installed) when there
// is no application object or the caller is not on its thread.
bool installQtMessagePump();

// Removes the pump; waits then no longer process events on any thread.
void removeQtMessagePump();

}  // namespace tarvo

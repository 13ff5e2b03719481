#include "SettingsSheet.h"

// The "Audio & MIDI" rows' menus and actions on the device manager. Until they are built the
// device chips show the set-up but open nothing.
void SettingsSheet::installDeviceHandlers()
{
}

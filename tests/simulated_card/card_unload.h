/* The part of a node's removal that Wine's Plug and Play manager leaves out: unloading the
 * drivers that have no device left. */
#pragma once

#include <ntddk.h>

/* Notes the drivers above the started node, to unload each once it has no device left. */
void NoteStackDrivers(PDEVICE_OBJECT node);
/* Unloads the noted drivers that have no device left. */
void UnloadDriversWithoutDevices(void);

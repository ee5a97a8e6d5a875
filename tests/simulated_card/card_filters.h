/* The part of loading a node's drivers that Wine's Plug and Play manager leaves out: the upper
 * filters. */
#pragma once

#include <ntddk.h>

/* Loads the drivers that the started node's UpperFilters name, lets each attach above the
 * node's function driver and starts the node's stack through them; `loaded` counts them. */
NTSTATUS LoadUpperFilters(PDEVICE_OBJECT node, ULONG* loaded);

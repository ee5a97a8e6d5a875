/* The simulated card's record of what reached its drives and its nodes, in order, for the tests
 * to read back through the control device. */
#pragma once

#include <ntddk.h>

#include "card_protocol.h"

/* Keeps a copy of the event, stamped with the time it arrived. */
void RecordEvent(const KitCardEvent* event);
NTSTATUS ReadRecord(KitCardRecord* out, ULONG outputBytes, ULONG_PTR* returned);
void ClearRecord(void);

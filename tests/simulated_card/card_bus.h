/* The simulated card as a bus: the driver of a root-enumerated node of the test tree, whose
 * children are the card's nodes in its modem mode. The card's storage mode does not need it. */
#pragma once

#include <ntddk.h>

#include "card_protocol.h"

NTSTATUS NTAPI AddCardBus(PDRIVER_OBJECT driver, PDEVICE_OBJECT rootNode);
/* Every request to the bus or to one of its nodes. */
NTSTATUS BusDispatch(PDEVICE_OBJECT device, PIRP irp);
/* The card comes back in this modem mode, or (product 0) is pulled out. */
NTSTATUS ShowModem(const KitCardModem* modem);
/* Returns once the system has dealt with the card's last change. */
NTSTATUS SettleBus(void);

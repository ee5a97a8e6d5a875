/* What the tests and the simulated card's driver say to each other through the card's control
 * device: plug a drive in with the storage answer it gives, pull it out, show or end the card's
 * modem mode, and read what was asked of the card's drives and nodes. Shared by the driver (C,
 * kernel) and the tests (C++); the layout is the same for the i686 and x86_64 builds. */
#pragma once

#define KIT_CARD_CONTROL_DEVICE L"\\Device\\KitSimulatedCard"
#define KIT_CARD_CONTROL_LINK L"\\DosDevices\\KitSimulatedCard"
#define KIT_CARD_CONTROL_PATH "\\\\.\\KitSimulatedCard"

/* Drives the card can show at once, the largest storage answer, the requests it keeps. */
#define KIT_CARD_SLOTS 4
#define KIT_CARD_ANSWER_BYTES 1024
#define KIT_CARD_EVENTS 1024

#define KIT_CARD_PLUG CTL_CODE(FILE_DEVICE_UNKNOWN, 0x900, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define KIT_CARD_UNPLUG CTL_CODE(FILE_DEVICE_UNKNOWN, 0x901, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define KIT_CARD_READ_RECORD CTL_CODE(FILE_DEVICE_UNKNOWN, 0x902, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define KIT_CARD_CLEAR_RECORD CTL_CODE(FILE_DEVICE_UNKNOWN, 0x903, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define KIT_CARD_MODEM CTL_CODE(FILE_DEVICE_UNKNOWN, 0x904, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define KIT_CARD_SETTLE CTL_CODE(FILE_DEVICE_UNKNOWN, 0x905, METHOD_BUFFERED, FILE_ANY_ACCESS)

/* The card in its modem mode, as its USB composite device shows itself: vendor and product
 * number and the device's revision (bcdDevice, REV_rrrr). A product number of 0 is no modem
 * mode. */
typedef struct KitCardModem {
    unsigned short vendor;
    unsigned short product;
    unsigned short revision;
} KitCardModem;

/* KIT_CARD_PLUG's input: a drive that answers the storage query with the first `length` bytes
 * of `answer` (cut to the caller's buffer, as a storage stack does), or fails it. Its eject
 * shows `modem`, when that names one: the card leaves its storage mode and comes back as a
 * modem. */
typedef struct KitCardPlug {
    unsigned short letter; /* 'A' to 'Z' */
    unsigned short failQuery;
    unsigned long length;
    unsigned char answer[KIT_CARD_ANSWER_BYTES];
    KitCardModem modem;
} KitCardPlug;

/* KIT_CARD_UNPLUG's input: the drive letter; 0 pulls out every drive. */
typedef struct KitCardUnplug {
    unsigned short letter;
} KitCardUnplug;

/* KIT_CARD_MODEM's input: the card shows this modem mode, or (product 0) is pulled out. The
 * modem mode needs the card's bus, the root node that install-card.sh makes with "bus"; without
 * it the request fails with STATUS_DEVICE_NOT_CONNECTED.
 *
 * KIT_CARD_SETTLE takes no input and returns once the system has dealt with the card's last
 * change: its nodes made or taken away, their drivers installed and started where it found
 * any. */

enum KitCardEventKind {
    KIT_CARD_OPEN = 1,
    KIT_CARD_CLOSE = 2,
    KIT_CARD_CONTROL = 3,
    KIT_CARD_PNP = 4,    /* a Plug and Play request that reached one of the card's nodes */
    KIT_CARD_FILTER = 5  /* the card loaded a node's upper filters (card_filters.c) */
};

/* The card's nodes in its modem mode: its USB device, its modem function (&MI_00) and its
 * diagnostics port function (&MI_01). */
enum KitCardNode {
    KIT_CARD_DEVICE = 0,
    KIT_CARD_MODEM_FUNCTION = 1,
    KIT_CARD_PORT_FUNCTION = 2,
    KIT_CARD_NODES = 3
};

typedef struct KitCardEvent {
    unsigned short letter;     /* a drive's; 0 for a node's */
    unsigned short kind;
    unsigned long code;        /* KIT_CARD_CONTROL: the control code; KIT_CARD_PNP: the minor
                                  function; KIT_CARD_FILTER: the status of the filter's load */
    unsigned long inputBytes;  /* KIT_CARD_CONTROL: the lengths the caller gave */
    unsigned long outputBytes;
    unsigned long propertyId;  /* the storage query's, when its input held one; KIT_CARD_PNP of
                                  IRP_MN_QUERY_ID: the ID type */
    unsigned long queryType;
    unsigned long node;        /* KIT_CARD_PNP, KIT_CARD_FILTER: a KitCardNode */
    long long time;            /* the performance counter when it arrived */
} KitCardEvent;

/* KIT_CARD_READ_RECORD's output: the requests since the record was last cleared, in order. */
typedef struct KitCardRecord {
    unsigned long count;
    unsigned long lost; /* requests beyond KIT_CARD_EVENTS */
    KitCardEvent events[KIT_CARD_EVENTS];
} KitCardRecord;

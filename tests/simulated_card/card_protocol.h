/* What the tests and the simulated card's driver say to each other through the card's control
 * device: plug a drive in with the storage answer it gives, pull it out, and read what was asked
 * of the card's drives. Shared by the driver (C, kernel) and the tests (C++); the layout is the
 * same for the i686 and x86_64 builds. */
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

/* KIT_CARD_PLUG's input: a drive that answers the storage query with the first `length` bytes
 * of `answer` (cut to the caller's buffer, as a storage stack does), or fails it. */
typedef struct KitCardPlug {
    unsigned short letter; /* 'A' to 'Z' */
    unsigned short failQuery;
    unsigned long length;
    unsigned char answer[KIT_CARD_ANSWER_BYTES];
} KitCardPlug;

/* KIT_CARD_UNPLUG's input: the drive letter; 0 pulls out every drive. */
typedef struct KitCardUnplug {
    unsigned short letter;
} KitCardUnplug;

enum KitCardEventKind { KIT_CARD_OPEN = 1, KIT_CARD_CLOSE = 2, KIT_CARD_CONTROL = 3 };

typedef struct KitCardEvent {
    unsigned short letter;
    unsigned short kind;
    unsigned long code;        /* KIT_CARD_CONTROL: the control code */
    unsigned long inputBytes;  /* KIT_CARD_CONTROL: the lengths the caller gave */
    unsigned long outputBytes;
    unsigned long propertyId;  /* the storage query's, when its input held one */
    unsigned long queryType;
    long long time;            /* the performance counter when it arrived */
} KitCardEvent;

/* KIT_CARD_READ_RECORD's output: the requests since the record was last cleared, in order. */
typedef struct KitCardRecord {
    unsigned long count;
    unsigned long lost; /* requests beyond KIT_CARD_EVENTS */
    KitCardEvent events[KIT_CARD_EVENTS];
} KitCardRecord;
